/*
 * Builds PathMgr over throwaway folders and compares the paths it reports with what is really on
 * disk. Most tests hand it explicit application, home and temporary roots from a Roots sandbox;
 * the TMPDIR test builds it without arguments, and the HOME test asks only the static homeDir(),
 * so both of these change the process environment and put it back. The temporary folder is chosen
 * in steps: a shared name, then a name with the user's id, then a folder inside the user's own,
 * and the tests block these one after the other.
 */
#include "../TestApplication.h"

#include "settings/PathMgr.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A sandbox holding a home folder, a system temporary folder and an application folder.
struct Roots
{
    // Removed with the Roots object, so a test that makes one for each case starts from an
    // untouched disk every time.
    QTemporaryDir base;
    QString home() const { return base.filePath("home"); }
    QString temp() const { return base.filePath("tmp"); }
    QString app() const { return base.filePath("app"); }
    Roots()
    {
        // Makes home and Documents in one call. The app folder is only named, not made.
        QDir(base.path()).mkpath("home/Documents");
        QDir(base.path()).mkpath("tmp");
    }
    // All three arguments are strings, so a swapped order would still compile: application, home,
    // temporary.
    PathMgr make() const { return PathMgr(app(), home(), temp()); }
};

// Permission bits of what stands at the path itself. lstat does not follow a link, so a link
// cannot pass for the private folder it leads to; -1 for a missing entry equals no real mode.
int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Follows links, unlike modeOf: a link to a folder counts as a folder here.
bool isDir(const QString& path) { return QFileInfo(path).isDir(); }

// TMPDIR as a case sets it, put back afterwards; the program's folders that a fallback to
// /tmp makes there go too (only those that were not there before, and only when empty).
class TmpdirAs
{
public:
    // The old value is taken in the initializer list, before the body overwrites the variable.
    explicit TmpdirAs(const QString& value) : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(value));
        // One entry for each fallback name, in the same order: the destructor pairs the two lists
        // by index.
        for (const QString& name : m_fallbacks)
            m_existed.append(QFileInfo::exists(name));
    }
    ~TmpdirAs()
    {
        qputenv("TMPDIR", m_old);
        for (int i = 0; i < m_fallbacks.size(); ++i) {
            // rmdir fails on a folder that holds anything, so contents put there by another
            // program survive.
            if (!m_existed[i])
                QDir().rmdir(m_fallbacks[i]);
        }
    }

private:
    QByteArray m_old;
    // For user id 1000 the second name is /tmp/.Strativo-1000.
    const QStringList m_fallbacks = {"/tmp/.Strativo", "/tmp/.Strativo-" + QString::number(::geteuid())};
    QList<bool> m_existed;
};

} // namespace

TEST(PathMgr, FreshAccountGetsEveryUserFolder)
{
    Roots r;
    const PathMgr p = r.make();
    const QString user = r.home() + "/.Strativo";
    EXPECT_EQ(p.m_userDir, user);
    EXPECT_EQ(p.m_adDir, user + "/ad");
    EXPECT_EQ(p.m_sliceProfileDir, user + "/slice_profile");
    EXPECT_EQ(p.m_userFirmwareDir, user + "/firmware2.00");
    EXPECT_EQ(p.m_dataDir, r.app() + "/data");
    EXPECT_EQ(p.m_docDir, r.app() + "/doc");
    EXPECT_EQ(p.m_engineDir, r.app() + "/engine");
    EXPECT_EQ(p.m_exampleDir, r.app() + "/example");
    EXPECT_EQ(p.m_firmwareDir, r.app() + "/firmware");
    EXPECT_EQ(p.m_homeDir, r.home());
    EXPECT_EQ(p.m_appDir, r.app());
    EXPECT_EQ(p.m_tempDir, r.temp() + "/.Strativo");
    EXPECT_EQ(p.m_documentDir, r.home() + "/Documents/Strativo");
    // The strings alone would match even if nothing had been created, so the folders are looked up
    // on disk too.
    for (const QString& dir : {p.m_userDir, p.m_adDir, p.m_sliceProfileDir, p.m_userFirmwareDir,
                               p.m_tempDir, p.m_documentDir})
        EXPECT_TRUE(isDir(dir)) << dir.toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.m_dataDir)); // installation folders are only read
    EXPECT_EQ(modeOf(p.m_tempDir), 0700);
}

TEST(PathMgr, SecondStartCreatesNothingAndGivesTheSamePaths)
{
    Roots r;
    const PathMgr first = r.make();
    // A file left in the ad folder shows that the second start neither empties nor replaces a
    // folder it finds.
    QFile marker(first.m_adDir + "/kept");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const PathMgr second = r.make();
    EXPECT_EQ(second.m_tempDir, first.m_tempDir);
    EXPECT_EQ(second.m_documentDir, first.m_documentDir);
    EXPECT_TRUE(QFile::exists(first.m_adDir + "/kept"));
}

// The documents folder is where the first Load opens: a home without "Documents" gets it made
// with its parent; a file in the way of either is left as it is, and so is a missing home.
TEST(PathMgr, TheDocumentsFolderIsMadeWithItsParentInsideTheHome)
{
    const struct
    {
        const char* what;
        // A plain function pointer is enough because no case captures anything; the home path
        // comes in as the argument.
        void (*prepare)(const QString& home);
        bool made;
    } cases[] = {
        {"Documents there", [](const QString&) {}, true},
        {"no Documents", [](const QString& home) { QDir(home).rmdir("Documents"); }, true},
        {"a file named Documents",
         [](const QString& home) {
             // Works because Roots leaves Documents empty; rmdir would refuse a filled folder.
             QDir(home).rmdir("Documents");
             // The unnamed QFile closes at the end of the statement and leaves an empty file under
             // the name.
             QFile(home + "/Documents").open(QIODevice::WriteOnly);
         },
         false},
        {"no home", [](const QString& home) { QDir(home).removeRecursively(); }, false},
    };
    for (const auto& c : cases) {
        Roots r;
        c.prepare(r.home());
        const PathMgr p = r.make();
        // The path is the same whether or not the folder could be made, so a caller cannot tell
        // from it that the folder exists.
        EXPECT_EQ(p.m_documentDir, r.home() + "/Documents/Strativo") << c.what;
        EXPECT_EQ(isDir(p.m_documentDir), c.made) << c.what;
        // isDir is also false for a plain file, so this makes sure that nothing at all stands at
        // the name.
        if (!c.made) {
            EXPECT_FALSE(QFileInfo::exists(p.m_documentDir)) << c.what;
        }
    }
}

TEST(PathMgr, FilesInTheWayAreNotReported)
{
    Roots r;
    // A plain file takes the name of the user folder. Construction still finishes, the file is not
    // replaced, and the folders below it cannot come into being.
    QFile blocker(r.home() + "/.Strativo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const PathMgr p = r.make();
    EXPECT_TRUE(QFileInfo(p.m_userDir).isFile());
    EXPECT_FALSE(QFileInfo::exists(p.m_adDir));
}

TEST(PathMgr, RootEndingInSeparatorGetsOneSeparator)
{
    Roots r;
    // Each root ends in a slash, and the exact comparison below fails if a joined path holds a
    // double one.
    const PathMgr p(r.app() + "/", r.home() + "/", r.temp() + "/");
    EXPECT_EQ(p.m_userDir, r.home() + "/.Strativo");
    EXPECT_EQ(p.m_dataDir, r.app() + "/data");
    EXPECT_EQ(p.m_tempDir, r.temp() + "/.Strativo");
}

TEST(PathMgr, TemporaryFolderIsOnlyUsedWhenPrivate)
{
    const QString perUser = "/.Strativo-" + QString::number(::geteuid());
    struct Case
    {
        const char* name;
        void (*prepare)(const QString& shared);
        // Null means the shared name is given up and the name with the user's id is expected
        // instead.
        const char* expectedSuffix; // below the temporary root
    };
    // Only the mode is wrong in the first case, so the folder stays in use and goes from 0777 to
    // 0700. In the other two, something that is no real folder holds the name.
    const Case cases[] = {
        {"our folder, too open: tightened", [](const QString& s) { QDir().mkdir(s); ::chmod(QFile::encodeName(s), 0777); }, "/.Strativo"},
        {"plain file in the way", [](const QString& s) { QFile f(s); f.open(QIODevice::WriteOnly); }, nullptr},
        {"link to another folder", [](const QString& s) { QDir().mkdir(s + "-target"); QFile::link(s + "-target", s); }, nullptr},
    };
    for (const auto& c : cases) {
        Roots r;
        const QString shared = r.temp() + "/.Strativo";
        c.prepare(shared);
        const PathMgr p = r.make();
        const QString expected = r.temp() + (c.expectedSuffix ? QString(c.expectedSuffix) : perUser);
        EXPECT_EQ(p.m_tempDir, expected) << c.name;
        EXPECT_EQ(modeOf(p.m_tempDir), 0700) << c.name;
    }
}

TEST(PathMgr, FolderOfAnotherUserIsNeverUsed)
{
    // Only the superuser may give a folder away with chown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to hand a folder to another user";
    Roots r;
    const QString shared = r.temp() + "/.Strativo";
    // The test runs as user id 0 here, so the name with the user's id ends in -0.
    const QString perUser = shared + "-0";
    for (const QString& dir : {shared, perUser}) {
        ASSERT_TRUE(QDir().mkdir(dir));
        // Both folders get mode 0700 as well, so only the owner can be the reason to refuse them.
        ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    const PathMgr p = r.make();
    // With both names under the temporary root taken, the third choice is a tmp folder inside the
    // user's own.
    EXPECT_EQ(p.m_tempDir, p.m_userDir + "/tmp");
    EXPECT_EQ(modeOf(p.m_tempDir), 0700);
}

// The program's own folder: a TMPDIR naming no folder once put it at the filesystem root.
TEST(PathMgr, TemporaryFolderIsInTmpdirOnlyWhenThatIsAFolder)
{
    // Has to come before the first PathMgr built without arguments, which is given no home of the
    // sandbox.
    testApplication<QApplication>("settings_tests"); // its own home folder
    Roots r;
    QFile(r.base.filePath("file")).open(QIODevice::WriteOnly);
    const struct
    {
        const char* what;
        QString tmpdir;
        QString expectedParent; // of the temporary folder
    } cases[] = {
        {"a sound folder", r.temp(), r.temp()},
        {"a missing folder", r.base.filePath("missing"), "/tmp"},
        {"a regular file", r.base.filePath("file"), "/tmp"},
    };
    for (const auto& c : cases) {
        // Declared before p, so TMPDIR is set when the constructor runs, and put back only after p
        // is gone.
        const TmpdirAs tmpdir(c.tmpdir);
        const PathMgr p;
        const QString parent = QFileInfo(p.m_tempDir).path();
        // Where someone else holds both names in /tmp, the user's own folder serves.
        if (parent != p.m_userDir)
            EXPECT_EQ(parent.toStdString(), c.expectedParent.toStdString()) << c.what;
        EXPECT_TRUE(isDir(p.m_tempDir)) << c.what << ": " << p.m_tempDir.toStdString();
        EXPECT_EQ(modeOf(p.m_tempDir), 0700) << c.what;
    }
    // The missing folder is passed over, not created.
    EXPECT_FALSE(QFileInfo::exists(r.base.filePath("missing")));
}

// The toolkit's home for an unset HOME is the root, where the settings would then go.
TEST(PathMgr, HomeIsTheAccountsFolderWhenHomeIsNoAbsoluteName)
{
    const QByteArray old = qgetenv("HOME");
    // qgetenv gives empty bytes both for an unset and for an empty variable; this flag tells them
    // apart for the restore.
    const bool had = qEnvironmentVariableIsSet("HOME");
    struct passwd* account = ::getpwuid(::geteuid());
    // Stands before the first change to HOME, so a failure that leaves the test here needs no
    // restore.
    ASSERT_TRUE(account && account->pw_dir && *account->pw_dir);
    // Copied at once, as getpwuid returns storage that a later call may overwrite.
    const QString accountHome = QFile::decodeName(account->pw_dir);
    QTemporaryDir own;
    const struct
    {
        const char* what;
        bool set;
        QByteArray home;
        QString expected;
    } cases[] = {
        {"a folder", true, QFile::encodeName(own.path()), own.path()},
        {"unset", false, "", accountHome},
        {"empty", true, "", accountHome},
        {"relative", true, "somewhere", accountHome},
    };
    for (const auto& c : cases) {
        if (c.set)
            qputenv("HOME", c.home);
        else
            qunsetenv("HOME");
        // homeDir() has to look at HOME on each call: a value remembered from the first row would
        // fail the second.
        EXPECT_EQ(PathMgr::homeDir().toStdString(), c.expected.toStdString()) << c.what;
    }
    if (had)
        qputenv("HOME", old);
    else
        qunsetenv("HOME");
}
