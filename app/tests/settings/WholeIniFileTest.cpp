// Every settings and profile file goes to disk whole or not at all: a full disk leaves the
// earlier bytes or no file, and what writers that ended left beside the files goes at the next
// start, while a live writer's file and a good copy stay.
#include "ConfigMgrFixture.h"
#include "settings/CustomPrefMgr.h"
#include "settings/WholeIniFile.h"
#include "../SmallDisk.h"

#include "ReplacingFile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

const QByteArray kEarlierProfile = "machineId=9\nnozzleSize=0.4\nprofileName=x\nlayerHeight=0.3\n";

// The settings file and a profile, new and changed, saved on a full disk: the save fails with
// the disk's error, the file keeps its earlier bytes or there is none, nothing else is left in
// the folder, a profile not made is not listed, and the log and the report say what the disk
// holds. The settings' user is told once.
TEST(WholeIniFile, ASaveOnAFullDiskLeavesTheEarlierBytesOrNoFile)
{
    struct Row
    {
        const char* what;
        bool profile;
        bool earlier;
    };
    const Row rows[] = {
        {"a new settings file", false, false},
        {"a changed settings file", false, true},
        {"a new profile", true, false},
        {"a changed profile", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ConfigMgrFixture fx;
        const QString folder = QFileInfo(fx.configPath()).path() + (r.profile ? "/slice_profile" : "");
        SmallDisk disk(folder);
        const QString target = r.profile ? folder + "/9_0.4_x.profile" : fx.configPath();
        const QByteArray earlier = r.profile ? kEarlierProfile : kCurrentConfig + "[general_]\nautoLayout=false\n";
        if (r.earlier)
            writeFile(target, earlier);
        const QStringList before = disk.entries();

        testing::internal::CaptureStdout();
        WholeIniFile::Unwritten failure;
        bool listed = false;
        int told = 0;
        if (r.profile) {
            CustomPrefMgr mgr(folder);
            SlicePrefExpert pref;
            pref.layerHeight = 0.1f;
            disk.fill();
            if (r.earlier) {
                mgr.profile(9, 0.4f, "x") = pref;
                EXPECT_FALSE(mgr.save(9, 0.4f, "x"));
            } else {
                EXPECT_FALSE(mgr.saveNew(9, 0.4f, "x", pref));
            }
            disk.empty();
            failure = mgr.lastUnwritten();
            listed = mgr.profiles(9, 0.4f).contains("x");
        } else {
            disk.fill(); // a new file would be written as the settings are first read
            const auto cfg = fx.make();
            cfg->setWriteFailureListener([&] { ++told; });
            cfg->autoLayout = true;
            cfg->writeGeneral();
            cfg->writeGeneral();
            disk.empty();
            failure = cfg->takeWriteFailure();
        }
        const std::string log = testing::internal::GetCapturedStdout();

        EXPECT_EQ(failure.path, target);
        EXPECT_EQ(failure.cause, disk.fullError()) << std::strerror(failure.cause);
        EXPECT_EQ(failure.kept, r.earlier);
        EXPECT_EQ(bytesOf(target), r.earlier ? earlier : QByteArray("(none)"));
        EXPECT_EQ(disk.entries(), before) << "no temporary file, no second name";
        const std::string line = "Fail To Write Settings File(" + target.toStdString() + "): "
                               + std::strerror(disk.fullError()) + "; "
                               + (r.earlier ? "the file keeps what it held before" : "no file was made");
        EXPECT_NE(log.find(line), std::string::npos) << log;
        if (r.profile) {
            EXPECT_EQ(listed, r.earlier) << "listed only with its earlier file";
            EXPECT_EQ(CustomPrefMgr(folder).profiles(9, 0.4f).contains("x"), r.earlier);
        } else {
            EXPECT_EQ(told, 1);
        }
    }
}

// A name too long for a second name beside it, where earlier writers kept one, is saved whole.
TEST(WholeIniFile, AFileNamedNearTheLengthLimitIsWrittenWhole)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QString(250, QLatin1Char('n')));
    writeFile(target, "[General]\nold=1\n");
    WholeIniFile file(target);
    file.setValue(QStringLiteral("new"), QString(9000, QLatin1Char('v')));
    ASSERT_EQ(file.write(), WholeIniFile::kWritten);
    const QSettings back(target, QSettings::IniFormat);
    EXPECT_EQ(back.value(QStringLiteral("old")).toInt(), 1);
    EXPECT_EQ(back.value(QStringLiteral("new")).toString().size(), 9000);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A file whose folder is not there yet (a first profile) is written, its folder made first, as
// the lock file goes beside it.
TEST(WholeIniFile, AFileInAFolderNotMadeYetIsWritten)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("profiles/sub/9_0.4_x.profile");
    WholeIniFile file(target);
    EXPECT_TRUE(file.readWhole());
    file.setValue(QStringLiteral("profileName"), QStringLiteral("x"));
    ASSERT_EQ(file.write(), WholeIniFile::kWritten);
    EXPECT_EQ(bytesOf(target), "[General]\nprofileName=x\n");
    EXPECT_FALSE(QFileInfo::exists(target + ".lock"));
}

// A settings file that is a link (as dotfile managers make it) to a private file: the link
// stays, the file it leads to takes the change and stays private.
TEST(WholeIniFile, ALinkedFileIsWrittenWhereTheLinkLeadsAndStaysPrivate)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("dotfiles/config");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
    writeFile(kept, "[general_]\nexpertMode=false\nfontSize=2\n");
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0600), 0);
    const QString target = dir.filePath("config");
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/config"), target));

    WholeIniFile file(target);
    ASSERT_TRUE(file.readWhole());
    file.setValue(QStringLiteral("general_/expertMode"), true);
    ASSERT_EQ(file.write(), WholeIniFile::kWritten);

    EXPECT_TRUE(QFileInfo(target).isSymLink());
    EXPECT_EQ(bytesOf(kept), "[general_]\nexpertMode=true\nfontSize=2\n");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Another copy of the program wrote the file since this one read it: its keys stay, as the
// toolkit's own writer kept them.
TEST(WholeIniFile, KeysAnotherWriterAddedStay)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("config");
    writeFile(target, "[General]\nmine=1\n");
    WholeIniFile file(target);
    writeFile(target, "[General]\nmine=1\ntheirs=2\n");
    file.setValue(QStringLiteral("mine"), 3);
    ASSERT_EQ(file.write(), WholeIniFile::kWritten);
    const QSettings back(target, QSettings::IniFormat);
    EXPECT_EQ(back.value(QStringLiteral("mine")).toInt(), 3);
    EXPECT_EQ(back.value(QStringLiteral("theirs")).toInt(), 2);
}

// What a writer killed at any point leaves beside the file, written as it would leave it, and
// what a live writer holds: the next start removes the one and keeps the other, and puts a
// good copy back where the file it stood for was cut short.
TEST(WholeIniFile, TheNextStartRemovesWhatEndedWritersLeftOnly)
{
    const QByteArray good = kCurrentConfig + "[general_]\nautoLayout=true\n";
    struct Row
    {
        const char* what;
        const char* left;       // the name left beside the file "config"
        QByteArray target;      // the file as the writer left it
        bool linked;            // the left name is a second name of the file itself
        bool live;              // its writer still runs
        bool leftStays;
        QByteArray targetAfter; // empty: as it was
    };
    const Row rows[] = {
        {"killed between the temporary file and the rename", "config.Ab3dE9.part", good, false, false, false, {}},
        {"a live writer's temporary file", "config.Ab3dE9.part", good, false, true, true, {}},
        {"an earlier writer's second name, the file untouched", "config.keep0a1b2c.part", good, true, false, false, {}},
        {"an earlier writer's second name, the file cut", "config.keep0a1b2c.part", "[General]\nvers", false, false,
         false, good},
        {"an earlier writer's second name, the file whole", "config.keep0a1b2c.part", good + "[x]\ny=1\n", false,
         false, false, {}},
        {"the toolkit's lock of a writer that ended", "config.lock", good, false, false, false, {}},
        // Copies the user made under names the toolkit's temporary files also take: nothing
        // tells them apart, so they stay.
        {"a copy of the user's, small letters", "config.backup", good, false, false, true, {}},
        {"a copy of the user's, numbered", "config.bak001", good, false, false, true, {}},
        {"a copy of the user's, capitalised", "config.Backup", good, false, false, true, {}},
        {"a copy of the user's, dated", "config.2024v1", good, false, false, true, {}},
        {"a copy of the user's, random letters", "config.aB3dE9", good, false, false, true, {}},
        {"a copy of the user's, a lock held meanwhile", "config.aB3dE9", good, false, true, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ConfigMgrFixture fx;
        fx.writeConfig(r.target);
        QString left = QFileInfo(fx.configPath()).dir().filePath(r.left);
        const bool replacing = QString(r.left).endsWith(".part");
        std::unique_ptr<cwmesh::ReplacingFile> writer;
        std::unique_ptr<QLockFile> toolkitLock;
        if (r.linked) {
            ASSERT_EQ(::link(QFile::encodeName(fx.configPath()).constData(), QFile::encodeName(left).constData()), 0);
        } else if (r.live && replacing) {
            writer = std::make_unique<cwmesh::ReplacingFile>(QFile::encodeName(fx.configPath()).toStdString());
            ASSERT_TRUE(writer->open());
            ASSERT_TRUE(writer->write("[General]\n", 10));
            left = QFile::decodeName(writer->temporaryPath().c_str());
        } else if (QString(r.left) == "config.lock") {
            // The lock file as a writer leaves it when killed: it names a process, and is older
            // than any write takes.
            {
                QLockFile ended(left);
                ASSERT_TRUE(ended.lock());
                ASSERT_TRUE(QFile::copy(left, left + ".held"));
            }
            ASSERT_TRUE(QFile::rename(left + ".held", left));
            QFile stale(left);
            ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
            ASSERT_TRUE(stale.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                          QFileDevice::FileModificationTime));
        } else {
            writeFile(left, good);
            if (r.live) {
                toolkitLock = std::make_unique<QLockFile>(fx.configPath() + ".lock");
                ASSERT_TRUE(toolkitLock->lock());
            }
        }
        const auto cfg = fx.make();
        EXPECT_EQ(QFileInfo::exists(left), r.leftStays);
        EXPECT_EQ(fx.configBytes(), r.targetAfter.isEmpty() ? r.target : r.targetAfter);
        EXPECT_TRUE(cfg->autoLayout) << "read from the good copy";
        if (toolkitLock) {
            EXPECT_TRUE(QFileInfo::exists(fx.configPath() + ".lock")) << "a live writer's lock";
        }
    }
}

// The profile folder alike, also for a profile whose first save was cut: it has no file yet.
TEST(WholeIniFile, TheProfileFolderLosesWhatEndedWritersLeft)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("slice_profile");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/9_0.4_x.profile", kEarlierProfile);
    for (const char* left : {"9_0.4_x.profile.Zz9Yy8.part", "9_0.4_new.profile.Zz9Yy8.part",
                             "9_0.4_x.profile.keepAb12Cd.part"})
        writeFile(folder + "/" + left, "machineId=9\nnozzleSize=0.4\nprofileName=new\n");
    // A name a user may give a copy stays.
    writeFile(folder + "/9_0.4_new.profile.q1W2e3", "machineId=9\nnozzleSize=0.4\nprofileName=new\n");
    cwmesh::ReplacingFile live(QFile::encodeName(folder + "/9_0.4_live.profile").toStdString());
    ASSERT_TRUE(live.open());
    const QString liveName = QFileInfo(QFile::decodeName(live.temporaryPath().c_str())).fileName();

    const CustomPrefMgr mgr(folder);
    EXPECT_EQ(sorted(QDir(folder).entryList(QDir::Files | QDir::Hidden)),
              sorted({"9_0.4_x.profile", liveName, "9_0.4_new.profile.q1W2e3"}));
    EXPECT_EQ(bytesOf(folder + "/9_0.4_x.profile"), kEarlierProfile);
}

// A file of garbage makes a log of a few lines: a few keys named once each, the rest counted.
TEST(WholeIniFile, AGarbageFileMakesABoundedLog)
{
    QByteArray garbage = kCurrentConfig + "[general_]\n";
    for (int i = 0; i < 20000; ++i)
        garbage += "k" + QByteArray::number(i % 15000) + "=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x2\\x1)\n";
    ConfigMgrFixture fx;
    fx.writeConfig(garbage);
    testing::internal::CaptureStdout();
    const auto cfg = fx.make();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_LE(log.count('\n'), 12) << log.left(2000).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("value of general_/k1 is")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("14990 more keys"))) << log.toStdString();
}

} // namespace

namespace {

// After another copy wrote the file and this copy read it again (at a save of another key),
// what this copy then reads is what it holds: setting a key back to the value it first read,
// or removing a key the other copy added, is written. A value handed from memory as first read,
// never read again, is no change: the other copy's value stays.
TEST(WholeIniFile, AChangeAfterAReReadIsWritten)
{
    const struct
    {
        const char* what;
        std::function<void(WholeIniFile&)> change; // by this copy, after the re-read
        const char* key;
        QVariant expected; // invalid: the key is gone
    } rows[] = {
        {"a value read again, set back to the one first read", [](WholeIniFile& f) {
             EXPECT_EQ(f.value("history/k").toInt(), 2);
             f.setValue("history/k", 1);
         }, "history/k", 1},
        {"a key the other copy added, removed", [](WholeIniFile& f) {
             EXPECT_TRUE(f.contains("history/added"));
             f.remove("history/added");
         }, "history/added", QVariant()},
        {"the group the other copy added to, removed", [](WholeIniFile& f) {
             f.beginGroup("history");
             f.clear();
             f.endGroup();
         }, "history/added", QVariant()},
        {"a value handed from memory as first read", [](WholeIniFile& f) { f.setValue("history/k", 1); },
         "history/k", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("config");
        writeFile(path, kCurrentConfig + "[history]\nk=1\n");
        WholeIniFile mine(path);
        EXPECT_EQ(mine.value("history/k").toInt(), 1);
        {
            WholeIniFile other(path);
            other.setValue("history/k", 2);
            other.setValue("history/added", 5);
            ASSERT_EQ(other.write(), WholeIniFile::kWritten);
        }
        mine.setValue("general_/other", true);
        ASSERT_EQ(mine.write(), WholeIniFile::kWritten); // reads the other copy's values first
        r.change(mine);
        ASSERT_EQ(mine.write(), WholeIniFile::kWritten);
        const QSettings back(path, QSettings::IniFormat);
        EXPECT_EQ(back.value(r.key), r.expected);
        EXPECT_TRUE(back.value("general_/other").toBool());
    }
}

} // namespace
