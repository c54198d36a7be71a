#include "settings/PathMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A sandbox holding a home folder, a system temporary folder and an application folder.
struct Roots
{
    QTemporaryDir base;
    QString home() const { return base.filePath("home"); }
    QString temp() const { return base.filePath("tmp"); }
    QString app() const { return base.filePath("app"); }
    Roots()
    {
        QDir(base.path()).mkpath("home/Documents");
        QDir(base.path()).mkpath("tmp");
    }
    PathMgr make() const { return PathMgr(app(), home(), temp()); }
};

int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

bool isDir(const QString& path) { return QFileInfo(path).isDir(); }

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
    QFile marker(first.m_adDir + "/kept");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const PathMgr second = r.make();
    EXPECT_EQ(second.m_tempDir, first.m_tempDir);
    EXPECT_EQ(second.m_documentDir, first.m_documentDir);
    EXPECT_TRUE(QFile::exists(first.m_adDir + "/kept"));
}

TEST(PathMgr, MissingParentsAndFilesInTheWayAreNotReported)
{
    Roots r;
    QDir(r.home()).rmdir("Documents");
    QFile blocker(r.home() + "/.Strativo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const PathMgr p = r.make();
    EXPECT_EQ(p.m_documentDir, r.home() + "/Documents/Strativo");
    EXPECT_FALSE(QFileInfo::exists(p.m_documentDir));
    EXPECT_TRUE(QFileInfo(p.m_userDir).isFile());
    EXPECT_FALSE(QFileInfo::exists(p.m_adDir));
}

TEST(PathMgr, RootEndingInSeparatorGetsOneSeparator)
{
    Roots r;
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
        const char* expectedSuffix; // below the temporary root
    };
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
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to hand a folder to another user";
    Roots r;
    const QString shared = r.temp() + "/.Strativo";
    const QString perUser = shared + "-0";
    for (const QString& dir : {shared, perUser}) {
        ASSERT_TRUE(QDir().mkdir(dir));
        ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    const PathMgr p = r.make();
    EXPECT_EQ(p.m_tempDir, p.m_userDir + "/tmp");
    EXPECT_EQ(modeOf(p.m_tempDir), 0700);
}
