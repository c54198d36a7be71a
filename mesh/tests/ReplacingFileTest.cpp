#include "ReplacingFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using cwmesh::ReplacingFile;
namespace fs = std::filesystem;

namespace
{

const std::string kSentinel = "the user's own file, never to be written";
const std::string kNew = "new content\n";

class ReplacingFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "replacing-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
        m_mask = ::umask(022);
        write(path("sentinel"), kSentinel);
    }
    void TearDown() override
    {
        ::umask(m_mask);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    static void write(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    static mode_t modeOf(const std::string& file)
    {
        struct stat info = {};
        ::lstat(file.c_str(), &info);
        return info.st_mode;
    }
    static gid_t groupOf(const std::string& file)
    {
        struct stat info = {};
        ::lstat(file.c_str(), &info);
        return info.st_gid;
    }
    static uid_t ownerOf(const std::string& file)
    {
        struct stat info = {};
        ::lstat(file.c_str(), &info);
        return info.st_uid;
    }
    static std::string linkText(const std::string& link)
    {
        char text[PATH_MAX] = {};
        return ::readlink(link.c_str(), text, sizeof text - 1) > 0 ? text : "";
    }
    // The temporary file of a replacement of target that was cut short: kept under another
    // name while the discard removes it, then put back, no longer locked.
    std::string leaveLeftover(const std::string& target)
    {
        ReplacingFile left(target);
        if (!left.open())
            return {};
        const std::string temporary = left.temporaryPath();
        if (::link(temporary.c_str(), path("kept").c_str()) != 0)
            return {};
        left.discard();
        return ::rename(path("kept").c_str(), temporary.c_str()) == 0 ? temporary : std::string();
    }
    // The names of temporary files anywhere under the test's folder.
    std::set<std::string> partFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir))
            if (entry.path().extension() == ".part")
                names.insert(entry.path().string());
        return names;
    }

    std::string m_dir;
    mode_t m_mask = 022;
};

// Whatever stood at the target's name and at the name the old writers used beside it, the
// sentinel a link beside points at keeps its bytes and the target ends a regular file. (Links
// at the target itself lead the write: ALinkAtTheTargetStaysAndTheFileItLeadsToIsReplaced.)
TEST_F(ReplacingFileTest, ATargetOfEveryKindIsReplacedOrLeftAndNothingElseIsWritten)
{
    struct Row
    {
        const char* what;
        std::function<void(const std::string& target)> place;
        bool replaced;
        mode_t mode; // of the file at the target afterwards
    };
    const Row rows[] = {
        {"nothing", [](const std::string&) {}, true, 0644},
        {"a regular file", [](const std::string& t) { write(t, "old"); ::chmod(t.c_str(), 0640); }, true, 0640},
        {"a folder", [](const std::string& t) { ::mkdir(t.c_str(), 0755); }, false, 0},
        {"a pipe", [](const std::string& t) { ::mkfifo(t.c_str(), 0600); }, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string target = path("part.gx");
        row.place(target);
        const mode_t before = modeOf(target);
        ASSERT_EQ(::symlink(path("sentinel").c_str(), (target + ".tmp").c_str()), 0);

        EXPECT_EQ(ReplacingFile::replace(target, kNew.data(), kNew.size()), row.replaced);
        EXPECT_EQ(read(path("sentinel")), kSentinel);
        EXPECT_EQ((std::set<std::string>{"part.gx", "part.gx.tmp", "sentinel"}), entries());
        if (row.replaced)
        {
            EXPECT_TRUE(S_ISREG(modeOf(target)));
            EXPECT_EQ(modeOf(target) & 07777, row.mode);
            EXPECT_EQ(read(target), kNew);
        }
        else
            EXPECT_EQ(modeOf(target), before);
        fs::remove_all(target);
        fs::remove(target + ".tmp");
    }
}

TEST_F(ReplacingFileTest, AFailureLeavesTheTargetAndNoTemporaryFile)
{
    const std::string target = path("p.vxp");
    write(target, "old");
    struct Row
    {
        const char* what;
        std::function<bool(ReplacingFile&)> run;
    };
    const Row rows[] = {
        {"given up before the commit", [](ReplacingFile& f) { return f.open() && f.write("x", 1) && false; }},
        {"the folder cannot be reached",
         [](ReplacingFile&) { return ReplacingFile::replace("/dev/null/p.vxp", "x", 1); }},
        {"the target became a folder meanwhile",
         [&](ReplacingFile& f) {
             if (!f.open() || !f.write("x", 1))
                 return true;
             fs::rename(target, path("moved"));
             fs::create_directory(target);
             const bool committed = f.commit();
             fs::remove(target);
             fs::rename(path("moved"), target);
             return committed;
         }},
        // Someone swapped a link in for the temporary file: the link must not become the target.
        {"the temporary name was taken over",
         [&](ReplacingFile& f) {
             if (!f.open() || !f.write("x", 1))
                 return true;
             ::unlink(f.temporaryPath().c_str());
             ::symlink(path("sentinel").c_str(), f.temporaryPath().c_str());
             return f.commit();
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        {
            ReplacingFile file(target);
            EXPECT_FALSE(row.run(file));
        }
        EXPECT_EQ(read(target), "old");
        EXPECT_TRUE(S_ISREG(modeOf(target)));
        EXPECT_EQ(read(path("sentinel")), kSentinel);
        EXPECT_EQ((std::set<std::string>{"p.vxp", "sentinel"}), entries());
    }
}

// The user's own permission decides, as the mode bits grant it: a file made read-only stays,
// and the refusal says why. A group that shares the file keeps it, with its permissions.
TEST_F(ReplacingFileTest, AReadOnlyTargetStaysAndASharedOneKeepsItsGroup)
{
    const gid_t shared = ::getegid() + 4242;
    struct Row
    {
        const char* what;
        mode_t mode;
        gid_t group;
        bool replaced;
    };
    const Row rows[] = {
        {"read-only", 0444, ::getegid(), false},
        {"read-only for its owner alone", 0400, ::getegid(), false},
        {"read-only, shared by a group", 0440, shared, false},
        {"writable by its owner alone", 0600, ::getegid(), true},
        {"shared by a group", 0664, shared, true},
        {"shared by a group, new files taking its group", 02775, shared, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string target = path("shared.vxp");
        write(target, "old");
        ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), row.group), 0);
        ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
        ReplacingFile file(target);
        errno = 0;
        const bool replaced = file.open() && file.write(kNew.data(), kNew.size()) && file.commit();
        const int error = errno;
        EXPECT_EQ(replaced, row.replaced);
        EXPECT_EQ(read(target), row.replaced ? kNew : "old");
        EXPECT_EQ(modeOf(target) & 07777, row.mode);
        EXPECT_EQ(groupOf(target), row.group);
        if (!row.replaced)
            EXPECT_EQ(error, EACCES);
        EXPECT_EQ((std::set<std::string>{"shared.vxp", "sentinel"}), entries());
        fs::remove(target);
    }
}

// The same rule for a plain user, whom the system itself holds to the permissions: run in a
// child process that gives up the superuser's rights.
TEST_F(ReplacingFileTest, APlainUserReplacesOnlyWhatThePermissionsLetThemWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to become another user";
    const uid_t nobody = 65534;
    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
    struct Row
    {
        const char* what;
        mode_t mode;
        bool replaced;
    };
    const Row rows[] = {
        {"another user's file", 0644, false},
        {"another user's file, writable by all", 0666, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string target = path("other.stl");
        write(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The folders above the test's own may be closed to that user: it works from inside.
            if (::chdir(m_dir.c_str()) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(2);
            ReplacingFile file("other.stl");
            const bool replaced = file.open() && file.write(kNew.data(), kNew.size()) && file.commit();
            ::_exit(replaced ? 0 : errno == EACCES ? 1 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.replaced ? 0 : 1);
        EXPECT_EQ(read(target), row.replaced ? kNew : "old");
        EXPECT_EQ((std::set<std::string>{"other.stl", "sentinel"}), entries());
        fs::remove(target);
    }
}

// Writers that open by name reach the file through writePath, which a link put at the
// temporary name does not redirect.
TEST_F(ReplacingFileTest, AWriterOpeningByNameWritesTheFileItWasGiven)
{
    const std::string target = path("m.stl");
    ReplacingFile file(target);
    ASSERT_TRUE(file.open());
    ::unlink(file.temporaryPath().c_str());
    ASSERT_EQ(::symlink(path("sentinel").c_str(), file.temporaryPath().c_str()), 0);
    std::ofstream(file.writePath(), std::ios::binary | std::ios::trunc) << kNew;
    EXPECT_EQ(read(path("sentinel")), kSentinel);
    struct stat written = {};
    ASSERT_EQ(::fstat(file.handle(), &written), 0);
    EXPECT_EQ(written.st_size, off_t(kNew.size()));
}

// A name as long as a folder entry may be is saved as well, and what a save of it left is found.
TEST_F(ReplacingFileTest, ATargetOfTheLongestNameIsReplacedAndItsLeftoversFound)
{
    for (std::size_t length : {std::size_t(1), std::size_t(243), std::size_t(244), std::size_t(NAME_MAX)})
    {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        ASSERT_TRUE(ReplacingFile::replace(path(name), kNew.data(), kNew.size()));
        EXPECT_EQ(read(path(name)), kNew);
        ASSERT_FALSE(leaveLeftover(path(name)).empty());
        EXPECT_EQ(ReplacingFile::removeLeftovers(path(name)), 1);
        EXPECT_EQ((std::set<std::string>{name, "sentinel"}), entries());
        fs::remove(path(name));
    }
}

TEST_F(ReplacingFileTest, LeftoversOfTheTargetsOwnReplacementsAloneAreRemoved)
{
    struct Row
    {
        const char* name;
        bool removed;
    };
    const Row rows[] = {
        {"p.vxp.Ab12Cd.part", true},   {"p.vxp.zzzzzz.part", true},  {"p.vxp.Ab12C.part", false},
        {"p.vxp.Ab12Cde.part", false}, {"p.vxp.Ab-2Cd.part", false}, {"p.vxp.Ab12Cd.parts", false},
        {"p.vxp.tmp", false},          {"q.vxp.Ab12Cd.part", false}, {"xp.vxp.Ab12Cd.part", false},
        {"p.vxp.t-Ab12Cd.part", false},
    };
    for (const Row& row : rows)
        write(path(row.name), "left");
    ASSERT_EQ(::symlink(path("sentinel").c_str(), path("p.vxp.Link00.part").c_str()), 0);
    EXPECT_EQ(ReplacingFile::removeLeftovers(path("p.vxp")), 2);
    for (const Row& row : rows)
        EXPECT_EQ(entries().count(row.name), row.removed ? 0u : 1u) << row.name;
    EXPECT_EQ(entries().count("p.vxp.Link00.part"), 1u) << "only regular files go";
    EXPECT_EQ(ReplacingFile::removeLeftovers(path("p.vxp"), "t-"), 1);
    EXPECT_EQ(read(path("sentinel")), kSentinel);
}

// A link as dotfile managers make it stays a link and the file it leads to gets the change and
// keeps its mode; the temporary file lies beside that file, where the clean-up finds what a save
// cut short left.
TEST_F(ReplacingFileTest, ALinkAtTheTargetStaysAndTheFileItLeadsToIsReplaced)
{
    ASSERT_TRUE(fs::create_directory(path("real")));
    struct Row
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name beside the test's folder, text
        std::string file;                                      // where they lead, under the test's folder
        bool exists;
        mode_t mode; // of that file afterwards
    };
    const std::string real = path("real/cfg.ini");
    const Row rows[] = {
        {"an absolute link", {{"cfg", real}}, "real/cfg.ini", true, 0600},
        {"a relative link", {{"cfg", "real/cfg.ini"}}, "real/cfg.ini", true, 0600},
        // The second hop lies in real/ and is read from there.
        {"a chain of two", {{"cfg", "real/hop"}, {"real/hop", "cfg.ini"}}, "real/cfg.ini", true, 0600},
        {"a dangling link", {{"cfg", "real/new.ini"}}, "real/new.ini", false, 0644},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string file = path(row.file);
        if (row.exists)
        {
            write(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        }
        for (const auto& link : row.links)
            ASSERT_EQ(::symlink(link.second.c_str(), path(link.first).c_str()), 0);

        EXPECT_TRUE(ReplacingFile::mayReplace(path("cfg")));
        ASSERT_TRUE(ReplacingFile::replace(path("cfg"), kNew.data(), kNew.size()));
        for (const auto& link : row.links)
            EXPECT_EQ(linkText(path(link.first)), link.second);
        EXPECT_TRUE(S_ISREG(modeOf(file)));
        EXPECT_EQ(modeOf(file) & 07777, row.mode);
        EXPECT_EQ(read(path("cfg")), kNew);
        EXPECT_EQ(read(path("sentinel")), kSentinel);
        EXPECT_TRUE(partFiles().empty());

        const std::string left = leaveLeftover(path("cfg"));
        EXPECT_EQ(fs::path(left).parent_path(), fs::path(file).parent_path());
        EXPECT_EQ(ReplacingFile::removeLeftovers(path("cfg")), 1);
        EXPECT_TRUE(partFiles().empty());
        for (const auto& link : row.links)
            fs::remove(path(link.first));
        fs::remove(file);
    }
}

// Links that lead round in a circle fail the save and change nothing.
TEST_F(ReplacingFileTest, LinksInACircleFailTheSave)
{
    ASSERT_EQ(::symlink("b", path("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", path("b").c_str()), 0);
    ReplacingFile file(path("a"));
    EXPECT_FALSE(file.open());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(linkText(path("a")), "b");
    EXPECT_EQ(linkText(path("b")), "a");
    EXPECT_TRUE(partFiles().empty());
}

// In a sticky folder that all may write, a link another user planted does not lead the write to
// the user's file. The user's own links, and those of the folder's owner, are followed there;
// anywhere else every link is. The superuser follows another user's link only to a file of that
// user's: the link cannot lead the save to a system file. A link the superuser's save does not
// follow is refused and left as it is, nothing created beside it, and it is not read either.
TEST_F(ReplacingFileTest, ALinkPlantedInASharedFolderByAnotherUserIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to give a link and a folder to another user";
    const uid_t other = 65534;
    struct Row
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        uid_t fileOwner; // -1: no file, the link dangles
        bool followed;
    };
    const Row rows[] = {
        {"another user's link in a sticky folder all may write", 01777, 0, other, other, false},
        {"the user's own link there", 01777, 0, 0, 0, true},
        {"the folder owner's link there", 01777, other, other, other, true},
        {"another user's link in a folder all may write, not sticky", 0777, 0, other, other, true},
        {"another user's link in a sticky folder only its owner may write", 01755, 0, other, other, true},
        {"another user's link to a file not theirs, in their own folder", 0755, other, other, 0, false},
        {"another user's dangling link, in their own folder", 0755, other, other, uid_t(-1), false},
    };
    const std::string own = path("own.ini");
    const std::string link = path("shared/cfg");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const bool there = row.fileOwner != uid_t(-1);
        fs::remove(own);
        if (there)
        {
            write(own, "old");
            ASSERT_EQ(::chmod(own.c_str(), 0600), 0);
            ASSERT_EQ(::chown(own.c_str(), row.fileOwner, static_cast<gid_t>(-1)), 0);
        }
        ASSERT_TRUE(fs::create_directory(path("shared")));
        ASSERT_EQ(::chmod(path("shared").c_str(), row.folderMode), 0);
        ASSERT_EQ(::chown(path("shared").c_str(), row.folderOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), row.linkOwner, static_cast<gid_t>(-1)), 0);

        EXPECT_EQ(ReplacingFile::mayReplace(link), row.followed);
        const int read = ReplacingFile::openForReading(link, O_RDONLY);
        const int readError = errno;
        EXPECT_EQ(read >= 0, row.followed && there);
        if (read >= 0)
            ::close(read);
        else if (!row.followed)
            EXPECT_EQ(readError, EPERM);
        errno = 0;
        EXPECT_EQ(ReplacingFile::replace(link, kNew.data(), kNew.size()), row.followed);
        if (!row.followed)
            EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(fs::exists(own), there || row.followed);
        EXPECT_EQ(this->read(own), row.followed ? kNew : there ? "old" : "");
        EXPECT_TRUE(S_ISLNK(modeOf(link)));
        EXPECT_EQ(linkText(link), own);
        EXPECT_TRUE(partFiles().empty());
        fs::remove_all(path("shared"));
    }
}

// A link is read by the rule it is written by: what a save would replace is what is read, and a
// link a save would not follow is not read either, so that no save copies what it leads to.
TEST_F(ReplacingFileTest, ALinkIsReadByTheRuleItIsWrittenBy)
{
    ASSERT_TRUE(fs::create_directory(path("real")));
    write(path("real/cfg.ini"), "linked");
    ASSERT_EQ(::symlink("real/hop", path("chain").c_str()), 0);
    ASSERT_EQ(::symlink("cfg.ini", path("real/hop").c_str()), 0);
    ASSERT_EQ(::symlink("real", path("folder").c_str()), 0);
    ASSERT_EQ(::symlink("circle", path("circle").c_str()), 0);
    struct Row
    {
        const char* what;
        std::string name;
        bool opens;
        std::string read; // what a read gives; for a refusal, why
        int error;
    };
    const Row rows[] = {
        {"a file", "sentinel", true, kSentinel, 0},
        {"a chain of links to a file", "chain", true, "linked", 0},
        {"nothing", "none", false, "", ENOENT},
        {"a folder on the path that is not one", "sentinel/x", false, "", ENOTDIR},
        {"links in a circle", "circle", false, "", ELOOP},
        // Not followed by a save, which replaces it; opened only as what it is, no file to read.
        {"a link to a folder", "folder", true, "", EISDIR},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        errno = 0;
        const int fd = ReplacingFile::openForReading(path(row.name), O_RDONLY);
        int error = errno;
        std::string bytes(64, '\0');
        const ssize_t got = fd >= 0 ? ::read(fd, &bytes[0], bytes.size()) : -1;
        if (fd >= 0)
        {
            error = got < 0 ? errno : 0;
            ::close(fd);
        }
        EXPECT_EQ(fd >= 0, row.opens);
        EXPECT_EQ(got >= 0 ? bytes.substr(0, std::size_t(got)) : std::string(), row.read);
        EXPECT_EQ(error, row.error);
    }
}

// A save of the superuser's while a user swaps a folder of the path for a link to another
// folder, again and again: each save writes in the folder it judged, whole, with the owner and
// mode of the file it replaced there, or fails; nothing is left behind. Where the link lies in a
// sticky folder all may write, the rule does not follow it, and the other folder is never
// written. Whatever the moment of each swap, the verdict is the same.
TEST_F(ReplacingFileTest, AFolderSwappedForALinkNeverTakesTheSuperusersSaveElsewhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to give files to another user";
    const uid_t user = 4242;
    struct Row
    {
        const char* what;
        uid_t parentOwner;
        mode_t parentMode;
        bool otherMayBeJudged; // the link is followed where a save finds it
    };
    const Row rows[] = {
        {"in the user's own folder", user, 0755, true},
        {"in a sticky folder all may write", 0, 01777, false},
    };
    const int kSaves = 300;
    const int kMostSwaps = 1000000;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string parent = path("work");
        const std::string swapped = parent + "/sw";
        const std::string aside = parent + "/aside";
        const std::string link = parent + "/link";
        const std::string other = path("system");
        ASSERT_TRUE(fs::create_directory(parent) && fs::create_directory(swapped) && fs::create_directory(other));
        ASSERT_EQ(::chown(parent.c_str(), row.parentOwner, row.parentOwner), 0);
        ASSERT_EQ(::chmod(parent.c_str(), row.parentMode), 0);
        ASSERT_EQ(::chown(swapped.c_str(), user, user), 0);
        ASSERT_EQ(::chmod(other.c_str(), 0700), 0);
        write(swapped + "/file", "user's");
        ASSERT_EQ(::chown((swapped + "/file").c_str(), user, user), 0);
        ASSERT_EQ(::chmod((swapped + "/file").c_str(), 0640), 0);
        write(other + "/file", "system's");
        ASSERT_EQ(::chmod((other + "/file").c_str(), 0600), 0);
        // The user's folder, wherever the swaps put it.
        const int judged = ::open(swapped.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int system = ::open(other.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(judged, 0);
        ASSERT_GE(system, 0);
        const auto fileIn = [](int folder) {
            std::string bytes;
            const int fd = ::openat(folder, "file", O_RDONLY | O_CLOEXEC);
            char buffer[64];
            ssize_t got;
            while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
                bytes.append(buffer, std::size_t(got));
            if (fd >= 0)
                ::close(fd);
            return bytes;
        };
        const auto keeps = [](int folder, uid_t owner, mode_t mode) {
            struct stat info = {};
            return ::fstatat(folder, "file", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                   info.st_uid == owner && (info.st_mode & 07777) == mode;
        };

        // The user's link, made once: it takes the folder's name and gives it back.
        ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), user, user), 0);
        std::atomic<bool> saving{true};
        std::thread swapper([&] {
            for (int swap = 0; swap < kMostSwaps && saving; ++swap)
            {
                ::rename(swapped.c_str(), aside.c_str());
                ::rename(link.c_str(), swapped.c_str());
                ::rename(swapped.c_str(), link.c_str());
                ::rename(aside.c_str(), swapped.c_str());
            }
        });
        int landed = 0, elsewhere = 0;
        for (int save = 0; save < kSaves; ++save)
        {
            const std::string bytes = "save " + std::to_string(save);
            if (!ReplacingFile::replace(swapped + "/file", bytes.data(), bytes.size()))
                continue;
            const bool inJudged = fileIn(judged) == bytes;
            const bool inOther = fileIn(system) == bytes;
            EXPECT_NE(inJudged, inOther) << bytes;
            EXPECT_TRUE(!inOther || row.otherMayBeJudged) << bytes;
            landed += inJudged ? 1 : 0;
            elsewhere += inOther ? 1 : 0;
        }
        saving = false;
        swapper.join();
        EXPECT_TRUE(keeps(judged, user, 0640));
        EXPECT_TRUE(keeps(system, 0, 0600));
        if (!row.otherMayBeJudged)
            EXPECT_EQ(fileIn(system), "system's");
        EXPECT_TRUE(partFiles().empty());
        ::close(judged);
        ::close(system);
        std::error_code ignored;
        fs::remove_all(parent, ignored);
        fs::remove_all(other, ignored);
        std::printf("%s: %d saves in the user's folder, %d in the other\n", row.what, landed, elsewhere);
    }
}

// A process that ends without its writers' end abandons what they had under way: their
// temporary files go, none is committed any more, none begins; every target stays as it was.
// In a child process, as the abandonment is for good.
TEST_F(ReplacingFileTest, AnEndAbandonsEveryReplacementUnderWay)
{
    write(path("old.vxp"), "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ReplacingFile existing(path("old.vxp"));
        ReplacingFile fresh(path("new.vxp"));
        if (!existing.open() || !fresh.open() || !existing.write("x", 1) || !fresh.write("y", 1))
            ::_exit(2);
        if (ReplacingFile::abandonAll() != 2)
            ::_exit(3);
        if (existing.commit() || errno != ECANCELED || fresh.commit())
            ::_exit(4);
        ReplacingFile later(path("later.vxp"));
        ::_exit(!later.open() && errno == ECANCELED ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(path("old.vxp")), "old");
    EXPECT_EQ((std::set<std::string>{"old.vxp", "sentinel"}), entries());
}

// A file of the user's saved by the superuser stays the user's, with its group and every mode
// bit, the set-id ones included (a change of owner clears them: they are given after it).
TEST_F(ReplacingFileTest, TheSuperusersSaveKeepsTheFilesOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give a file to another user";
    struct Row
    {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const Row rows[] = {
        {"a user's private file", 4242, 4343, 0600},
        {"a user's shared file", 4242, 4343, 0664},
        {"a user's set-id program", 4242, 4343, 06755},
        {"the superuser's own file", 0, 0, 0640},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string target = path("settings.ini");
        write(target, "old");
        ASSERT_EQ(::chown(target.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
        ASSERT_TRUE(ReplacingFile::replace(target, kNew.data(), kNew.size()));
        EXPECT_EQ(read(target), kNew);
        EXPECT_EQ(ownerOf(target), row.owner);
        EXPECT_EQ(groupOf(target), row.group);
        EXPECT_EQ(modeOf(target) & 07777, row.mode);
        fs::remove(target);
    }
}

// The clean-up of a folder of one kind of file finds the leftovers of every file of that kind,
// those of a name cut to the longest a folder entry may hold included, and leaves the rest.
TEST_F(ReplacingFileTest, TheFolderCleanUpFindsLeftoversOfEveryNameOfTheKind)
{
    const std::string cut = std::string(238, 'p') + ".profi"; // what the writer keeps of a long name
    ASSERT_EQ(cut.size() + 11, std::size_t(NAME_MAX));
    struct Row
    {
        std::string name;
        int removedBy; // 1: the clean-up without tag, 2: the one with the tag, 0: neither
    };
    const Row rows[] = {
        {"a.profile.Ab12Cd.part", 1},
        {"b.PROFILE.zzzzzz.part", 1},
        {"a.profile.probeAb12Cd.part", 2},
        {cut + "Ab12Cd.part", 1},
        {std::string(NAME_MAX - 11, 'q') + "Ab12Cd.part", 1},
        {std::string(NAME_MAX - 11, 'q') + "Ab-2Cd.part", 0},
        {std::string(NAME_MAX - 12, 'q') + "Ab12Cd.parts", 0},
        {std::string(NAME_MAX - 12, 'q') + "Ab12Cd.part", 0},
        {"a.profile", 0},
        {"a.stl.Ab12Cd.part", 0},
        {"a.profile.Ab12C.part", 0},
        {"a.profile.Ab12Cde.part", 0},
        {"a.profile.tmp", 0},
        {"a.profile.otherAb12Cd.part", 0},
    };
    for (const Row& row : rows)
        write(path(row.name), "left");
    EXPECT_EQ(ReplacingFile::removeLeftoversIn(m_dir, ".profile"), 4);
    EXPECT_EQ(ReplacingFile::removeLeftoversIn(m_dir, ".profile", "probe"), 1);
    for (const Row& row : rows)
        EXPECT_EQ(entries().count(row.name), row.removedBy ? 0u : 1u) << row.name;
    EXPECT_EQ(read(path("sentinel")), kSentinel);
}

// A profile file of a name near the limit whose save was cut short leaves a temporary file of a
// cut name, no longer showing the kind; the
// folder's clean-up removes it, but not that of a save still under way.
TEST_F(ReplacingFileTest, TheFolderCleanUpTakesACutNameLeftButNotALiveOne)
{
    const std::string target = path(std::string(238, 'p') + ".profile");
    const std::string left = leaveLeftover(target);
    ASSERT_EQ(fs::path(left).filename().string().size(), std::size_t(NAME_MAX));
    ReplacingFile live(target, "probe");
    ASSERT_TRUE(live.open());
    ASSERT_EQ(fs::path(live.temporaryPath()).filename().string().size(), std::size_t(NAME_MAX));

    EXPECT_EQ(ReplacingFile::removeLeftoversIn(m_dir, ".profile"), 1);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(live.temporaryPath()));
    ASSERT_TRUE(live.write(kNew.data(), kNew.size()) && live.commit());
    EXPECT_EQ(read(target), kNew);
    EXPECT_TRUE(partFiles().empty());
}

// From here on the calls that set a file's mode and owner answer as a file system that keeps
// none answers (0: as usual). For this process alone, which it cannot undo.
bool answerModeCallsWith(int modeError, int ownerError)
{
    const auto answer = [](int error) {
        return static_cast<__u32>(error ? SECCOMP_RET_ERRNO | static_cast<__u32>(error) : SECCOMP_RET_ALLOW);
    };
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, answer(modeError)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchown, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, answer(ownerError)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// A file system that keeps no modes or owners (FAT through FUSE answers "not implemented") is no
// reason to fail a save; any other failure to set them still is, and leaves the file as it was.
TEST_F(ReplacingFileTest, AFileSystemThatKeepsNoModesIsNoReasonToFail)
{
    struct Row
    {
        const char* what;
        int modeError;
        int ownerError;
        bool existing;
        bool replaced;
    };
    const Row rows[] = {
        {"neither call implemented", ENOSYS, ENOSYS, true, true},
        {"neither call implemented, a new file", ENOSYS, ENOSYS, false, true},
        {"neither call supported", EOPNOTSUPP, EOPNOTSUPP, true, true},
        {"an owner not the user's to give", 0, EPERM, true, true},
        {"the mode refused", EPERM, 0, true, false},
        {"the mode met a failing disk", EIO, 0, true, false},
        {"the owner met a failing disk", 0, EIO, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string target = path("fat.ini");
        if (row.existing)
            write(target, "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (!answerModeCallsWith(row.modeError, row.ownerError))
                ::_exit(2);
            ::_exit(ReplacingFile::replace(target, kNew.data(), kNew.size()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "the calls could not be made to answer so here";
        EXPECT_EQ(WEXITSTATUS(status), row.replaced ? 0 : 1);
        EXPECT_EQ(read(target), row.replaced ? kNew : "old");
        EXPECT_EQ((std::set<std::string>{"fat.ini", "sentinel"}), entries());
        fs::remove(target);
    }
}

} // namespace
