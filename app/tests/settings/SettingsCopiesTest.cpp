// Two running copies of the program share one settings file and one profile folder: each keeps
// the other's changes, whichever saves first or both at once. The settings depend on nothing
// in the temporary folder, and a file not read whole is never written over.
#include "ConfigMgrFixture.h"
#include "settings/CustomPrefMgr.h"
#include "settings/WholeIniFile.h"
#include "../SmallDisk.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSettings>

#include <cstdlib>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// TMPDIR for one scope, as the user's session may set it.
class TempDirEnv
{
public:
    explicit TempDirEnv(const QString& dir) : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(dir));
    }
    ~TempDirEnv()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The five values a user set.
const QByteArray kUserConfig = kCurrentConfig
    + "[general_]\nautoLayout=true\nexpertMode=true\nfontSize=2\nautoCheckUpdate=false\n\n"
      "[history]\nshowOutline=true\n";

void expectUserValues(const ConfigMgr& cfg)
{
    EXPECT_TRUE(cfg.autoLayout);
    EXPECT_TRUE(cfg.expertMode);
    EXPECT_EQ(cfg.fontSize, 2);
    EXPECT_FALSE(cfg.autoCheckUpdate);
    EXPECT_TRUE(cfg.showOutline);
    EXPECT_FALSE(cfg.m_newConfig) << "no first-start question";
    EXPECT_FALSE(cfg.m_versionChanged);
}

// A temporary folder full, one that cannot be made, one removed while the program runs: the
// settings are read, and the save (with room again) keeps every value and adds the change.
TEST(SettingsCopies, TheTemporaryFolderPlaysNoPart)
{
    const struct
    {
        const char* what;
        std::function<void(const QString& tmp, std::unique_ptr<SmallDisk>& disk)> before;
        std::function<void(const QString& tmp)> running;
    } rows[] = {
        {"full",
         [](const QString& tmp, std::unique_ptr<SmallDisk>& disk) {
             disk = std::make_unique<SmallDisk>(tmp);
             if (disk->mounted())
                 disk->fill();
         },
         [](const QString&) {}},
        {"a path under a regular file", [](const QString& tmp, std::unique_ptr<SmallDisk>&) { writeFile(tmp, "a file"); },
         [](const QString&) {}},
        {"removed while running", [](const QString& tmp, std::unique_ptr<SmallDisk>&) { QDir().mkpath(tmp); },
         [](const QString& tmp) { QDir(tmp).removeRecursively(); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ConfigMgrFixture fx;
        fx.writeConfig(kUserConfig);
        const QString tmp = QFileInfo(fx.configPath()).path() + "/../../sessiontmp";
        std::unique_ptr<SmallDisk> disk;
        r.before(tmp, disk);
        if (disk && !disk->mounted())
            continue; // no tmpfs without the superuser: nothing to fill
        const TempDirEnv env(tmp);
        {
            const auto cfg = fx.make();
            expectUserValues(*cfg);
            r.running(tmp);
            cfg->orthographicView = true;
            cfg->writeHistory();
            cfg->writeGeneral();
            EXPECT_EQ(cfg->takeWriteFailure().cause, WholeIniFile::kWritten);
        }
        disk.reset();
        const auto again = fx.make();
        expectUserValues(*again);
        EXPECT_TRUE(again->orthographicView);
        EXPECT_EQ(fx.file()->value("general_/autoCheckUpdate").toString(), "false");
    }
}

// Whatever holds the name, the program starts on its defaults without the first-start question,
// tells why once, and leaves the name as it found it, through every write and the run's end.
TEST(SettingsCopies, SettingsNotReadWholeAreNeverWrittenOver)
{
    const struct
    {
        const char* what;
        std::function<void(const QString& path)> make;
        int cause;
    } rows[] = {
        {"a folder", [](const QString& path) { QDir().mkpath(path + "/inside"); }, SafeIniFile::kNotAFile},
        {"a FIFO", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
         SafeIniFile::kNotAFile},
        {"a link to /dev/full", [](const QString& path) { QFile::link("/dev/full", path); }, SafeIniFile::kNotAFile},
        {"a file whose read fails", [](const QString& path) { QFile::link("/proc/self/mem", path); }, EIO},
        {"a file that changes as it is read", [](const QString& path) { QFile::link("/proc/self/status", path); },
         SafeIniFile::kChangedWhileRead},
    };
    const auto snapshot = [](const QString& path) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return QString("(gone)");
        return QString("%1 %2 %3 %4")
            .arg(info.st_mode)
            .arg(info.st_ino)
            .arg(QFile::symLinkTarget(path))
            .arg(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(","));
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ConfigMgrFixture fx;
        QDir().mkpath(QFileInfo(fx.configPath()).path());
        r.make(fx.configPath());
        const QString before = snapshot(fx.configPath());
        testing::internal::CaptureStdout();
        int told = 0;
        {
            const auto cfg = fx.make();
            cfg->setWriteFailureListener([&] { ++told; });
            EXPECT_EQ(cfg->readCause(), r.cause);
            EXPECT_FALSE(cfg->m_newConfig);
            EXPECT_FALSE(cfg->m_versionChanged);
            EXPECT_FALSE(cfg->autoLayout);
            cfg->autoLayout = true;
            cfg->writeGeneral();
            cfg->writeHistory();
            cfg->confirmVersion();
            EXPECT_EQ(snapshot(fx.configPath()), before);
            EXPECT_EQ(cfg->takeWriteFailure().cause, WholeIniFile::kWritten) << "told at the start instead";
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(told, 0);
        EXPECT_EQ(snapshot(fx.configPath()), before);
        EXPECT_NE(log.find("not read whole: " + std::string(SafeIniFile::causeForLog(r.cause))), std::string::npos)
            << log;
    }
}

// Another program rewrites the settings file in place, piece by piece, and this copy starts
// while it is cut at any byte: the start writes nothing and asks no first-start question, and
// the copy's save at its end, after the rewrite is done, keeps every value the user set. Only a
// file cut before its first setting, at the end of a line, reads as the empty file it then is.
TEST(SettingsCopies, AFileCaughtWhileRewrittenIsNeverWrittenWithLess)
{
    for (int cut = 1; cut < kUserConfig.size(); ++cut) {
        const QByteArray piece = kUserConfig.left(cut);
        if (!piece.contains('=') && piece.endsWith('\n'))
            continue;
        SCOPED_TRACE("cut after " + piece.toStdString());
        ConfigMgrFixture fx;
        fx.writeConfig(kCurrentConfig);
        QFile writer(fx.configPath());
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
        ASSERT_EQ(writer.write(piece), piece.size());
        testing::internal::CaptureStdout();
        const auto cfg = fx.make();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(cfg->m_newConfig);
        EXPECT_FALSE(cfg->m_versionChanged) << "no first-start question";
        EXPECT_EQ(fx.configBytes(), piece) << "the start wrote nothing";
        ASSERT_EQ(writer.write(kUserConfig.mid(cut)), kUserConfig.size() - cut);
        writer.close();

        cfg->hideScanTip = true; // the copy's own change, then every group saved, as at its end
        cfg->writeGeneral();
        cfg->writeHistory();
        cfg->writeAd();
        const auto after = fx.make();
        expectUserValues(*after);
        EXPECT_TRUE(after->hideScanTip);
    }
}

// What each copy's user changes.
struct Change
{
    const char* what;
    std::function<void(ConfigMgr&)> apply;
    std::function<bool(const ConfigMgr&)> kept;
};

const Change kOutline{"outline", [](ConfigMgr& c) { c.showOutline = true; c.writeHistory(); },
                      [](const ConfigMgr& c) { return c.showOutline; }};
const Change kOrthographic{"orthographic", [](ConfigMgr& c) { c.orthographicView = true; c.writeHistory(); },
                           [](const ConfigMgr& c) { return c.orthographicView; }};
const Change kExpert{"expert mode", [](ConfigMgr& c) { c.expertMode = true; c.writeGeneral(); },
                     [](const ConfigMgr& c) { return c.expertMode; }};
const Change kMachine{"machine", [](ConfigMgr& c) { c.machineId = 9; c.writeHistory(); },
                      [](const ConfigMgr& c) { return c.machineId == 9; }};

// Two copies on one home change different settings and end (saving every group, as at a
// logout) one after the other in either order: both changes are kept, never put back.
TEST(SettingsCopies, TwoCopiesKeepEachOthersChanges)
{
    const struct
    {
        const Change& a;
        const Change& b;
    } pairs[] = {{kOutline, kOrthographic}, {kExpert, kMachine}};
    for (const auto& pair : pairs) {
        for (const bool aEndsFirst : {true, false}) {
            SCOPED_TRACE(std::string(pair.a.what) + " / " + pair.b.what + (aEndsFirst ? ", A ends first" : ", B ends first"));
            ConfigMgrFixture fx;
            fx.make(); // the first start's file
            const auto a = fx.make();
            const auto b = fx.make();
            pair.a.apply(*a);
            pair.b.apply(*b);
            ConfigMgr& first = aEndsFirst ? *a : *b;
            ConfigMgr& second = aEndsFirst ? *b : *a;
            for (ConfigMgr* ending : {&first, &second}) {
                ending->writeGeneral();
                ending->writeHistory();
                ending->writeAd();
            }
            const auto after = fx.make();
            EXPECT_TRUE(pair.a.kept(*after));
            EXPECT_TRUE(pair.b.kept(*after));
        }
    }
}

// Two processes save one key each at the same instant, many times: every round keeps both.
TEST(SettingsCopies, TwoProcessesSavingAtOnceKeepBothKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config");
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        writeFile(path, "[General]\nversion=4.2.1\n\n[history]\na=0\nb=0\n");
        int go[2], ready[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(ready), 0);
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            children[k] = ::fork();
            ASSERT_GE(children[k], 0);
            if (children[k] == 0) {
                ::close(go[1]);
                WholeIniFile file(path);
                const QString mine = k == 0 ? QStringLiteral("history/a") : QStringLiteral("history/b");
                const QString theirs = k == 0 ? QStringLiteral("history/b") : QStringLiteral("history/a");
                // The whole group from memory: the other's key as read is no change.
                file.setValue(theirs, file.value(theirs));
                file.setValue(mine, round + 1);
                char byte = 'r';
                // Both have read the file; both go as the pipe closes.
                const bool started = ::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 0;
                ::_exit(started && file.write() == WholeIniFile::kWritten ? 0 : 1);
            }
        }
        ::close(go[0]);
        ::close(ready[1]);
        char byte[2];
        ASSERT_EQ(::read(ready[0], byte, 1) + ::read(ready[0], byte + 1, 1), 2);
        ::close(ready[0]);
        ::close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        const QSettings back(path, QSettings::IniFormat);
        ASSERT_EQ(back.value("history/a").toInt(), round + 1) << "round " << round;
        ASSERT_EQ(back.value("history/b").toInt(), round + 1) << "round " << round;
    }
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
}

const QByteArray kProfile = "machineId=9\nnozzleSize=0.4\nprofileName=x\nlayerHeight=0.3\nbaseSpeed=60\n";

// Two copies change different fields of one profile and save: both are kept.
TEST(SettingsCopies, AProfileSavedByTwoCopiesKeepsBothChanges)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("slice_profile");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/9_0.4_x.profile", kProfile);
    CustomPrefMgr a(folder);
    CustomPrefMgr b(folder);
    a.profile(9, 0.4f, "x").layerHeight = 0.1f;
    ASSERT_TRUE(a.save(9, 0.4f, "x"));
    b.profile(9, 0.4f, "x").baseSpeed = 55.0f;
    ASSERT_TRUE(b.save(9, 0.4f, "x"));
    ASSERT_TRUE(a.save(9, 0.4f, "x")) << "saved again, as at the dialog's OK";
    CustomPrefMgr after(folder);
    EXPECT_FLOAT_EQ(after.profiles(9, 0.4f).value("x").layerHeight, 0.1f);
    EXPECT_FLOAT_EQ(after.profiles(9, 0.4f).value("x").baseSpeed, 55.0f);
}

// A profile not read whole is not listed with defaulted fields, is told with its cause, and a
// new profile of its name goes to a file of its own.
TEST(SettingsCopies, AProfileNotReadWholeIsNotListedNorWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("slice_profile");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString unread = folder + "/9_0.4_x.profile";
    ASSERT_TRUE(QFile::link("/proc/self/mem", unread));
    writeFile(folder + "/9_0.4_y.profile", "machineId=9\nnozzleSize=0.4\nprofileName=y\n");
    testing::internal::CaptureStdout();
    CustomPrefMgr mgr(folder);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mgr.profiles(9, 0.4f).keys(), QStringList{"y"});
    ASSERT_EQ(mgr.unreadFiles().size(), 1);
    EXPECT_EQ(mgr.unreadFiles()[0].path, unread);
    EXPECT_EQ(mgr.unreadFiles()[0].cause, EIO);
    ASSERT_TRUE(mgr.saveNew(9, 0.4f, "x", SlicePrefExpert()));
    EXPECT_EQ(mgr.files(9, 0.4f, "x"), QStringList{folder + "/9_0.4_x_2.profile"});
    EXPECT_EQ(QFile::symLinkTarget(unread), "/proc/self/mem");
}

} // namespace
