#include "ReplacingFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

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

    std::string m_dir;
    mode_t m_mask = 022;
};

// Whatever stood at the target's name and at the name the old writers used beside it, the
// sentinel a link there points at keeps its bytes and the target ends a regular file.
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
        {"a link to the sentinel", [this](const std::string& t) { ::symlink(path("sentinel").c_str(), t.c_str()); },
         true, 0644},
        {"a link to nowhere", [this](const std::string& t) { ::symlink(path("gone").c_str(), t.c_str()); }, true,
         0644},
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
        ReplacingFile left(path(name));
        ASSERT_TRUE(left.open());
        const std::string temporary = left.temporaryPath();
        // Kept under another name while the discard removes it, then put back: a save cut short.
        ASSERT_EQ(::link(temporary.c_str(), path("kept").c_str()), 0);
        left.discard();
        ASSERT_EQ(::rename(path("kept").c_str(), temporary.c_str()), 0);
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

} // namespace
