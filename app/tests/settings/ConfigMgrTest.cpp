/*
 * Checks the life of the general settings: first start, version change, repair of bad values,
 * restart, failed writes and reading from another thread. A test prepares the file, lets the
 * fixture's make() load it into a manager, and then looks at the manager's fields, the file's
 * bytes or the captured standard output. Assigning a field changes memory only; the write call of
 * its group carries it to the file. The version question stays open across starts until
 * confirmVersion() is called, so a test that expects a settled next start has to call it first.
 */
#include "ConfigMgrFixture.h"

#include "settings/DataMgr.h"
#include "../FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include <sys/stat.h>

TEST(ConfigMgr, FirstRunCreatesVersionAndThreeGroups)
{
    ConfigMgrFixture fx;
    const auto cfg = fx.make();
    EXPECT_TRUE(cfg->m_newConfig);
    EXPECT_TRUE(cfg->m_versionChanged);
    EXPECT_TRUE(cfg->showOpenGLExcept);
    EXPECT_EQ(cfg->windowRect, ConfigMgr::defaultWindowRect());
    // Without a stored value this starts as the program's own version.
    EXPECT_EQ(cfg->imaginaryVer.get(), "4.2.1");
    EXPECT_EQ(cfg->machineId, 6);
    EXPECT_EQ(cfg->nozzleSize.at(6), 0.4f);
    EXPECT_EQ(cfg->nozzleSize.at(9), 0.4f);
    EXPECT_EQ(cfg->nozzleSize.size(), 2u);

    const auto f = fx.file();
    EXPECT_EQ(f->value("version").toString(), "4.2.1");
    // The version is a top-level key for QSettings and so is no group here, although the file
    // shows it under [General]. Slice, support and preset groups appear only once their own write
    // call has run.
    EXPECT_EQ(sorted(f->childGroups()), (QStringList{"ad", "general_", "history"}));
    EXPECT_EQ(f->value("general_/showOpenGLExcept").toBool(), true);
    // QSettings keeps a float in typed form in an INI file. Had it been stored as plain decimal
    // text, it would come back as a string.
    EXPECT_EQ(f->value("history/nozzleSize6").type(), QVariant::Type(QMetaType::Float));
    // A start ended before the machine question was answered: the next one is a first start
    // again.
    const auto unanswered = fx.make();
    // The version is already in the file at this point, so its presence alone cannot be what ends
    // a first start; the confirmation does.
    EXPECT_TRUE(unanswered->m_newConfig);
    EXPECT_TRUE(unanswered->m_versionChanged);
    unanswered->confirmVersion();
    // The start after the answer finds its own version and neither flag is set.
    const auto again = fx.make();
    EXPECT_FALSE(again->m_newConfig);
    EXPECT_FALSE(again->m_versionChanged);
}

TEST(ConfigMgr, VersionChangeKeepsGeneralHistoryAndAdOnly)
{
    ConfigMgrFixture fx;
    // The file carries an older version. The first four groups are ones whose contents matter
    // after the change; the slice, support, solution and custom groups are there to be dropped.
    fx.writeConfig("[General]\nversion=4.2.0\n"
                   "[general_]\nlanguage=de_DE\nautoLayout=true\nshowOpenGLExcept=false\n"
                   "[history]\nwindowRect=@Rect(1 2 300 200)\nrecentFile=/a.stl, /b.stl\n"
                   "machineId=9\n"
                   "[ad]\ndisabledList=3, 4\n"
                   "[slice]\nmaterialR_9=1\n[support]\noverhagThresh=30\n"
                   "[solution]\nsingle6_0.4_1_1=garbage\n[custom]\nx=1\n");
    const auto cfg = fx.make();
    EXPECT_FALSE(cfg->m_newConfig);
    EXPECT_TRUE(cfg->m_versionChanged);
    EXPECT_EQ(cfg->language.get(), "de_DE");
    EXPECT_TRUE(cfg->autoLayout);
    EXPECT_EQ(cfg->recentFile, (QStringList{"/a.stl", "/b.stl"}));
    EXPECT_EQ(cfg->machineId, 9);
    EXPECT_EQ(cfg->disabledList, (QList<int>{3, 4}));
    // Two values are reset although their groups are kept: the file said false here and held a 300
    // by 200 window.
    EXPECT_TRUE(cfg->showOpenGLExcept);
    EXPECT_EQ(cfg->windowRect, ConfigMgr::defaultWindowRect());
    // The file said materialR_9=1 and overhagThresh=30, so the default 0 and 55.0 show that the
    // dropped groups were not read before they went.
    EXPECT_EQ(cfg->m_slice.machines.at(9).materialR, 0);
    EXPECT_EQ(cfg->m_support.overhagThresh, 55.0);

    const auto f = fx.file();
    EXPECT_EQ(f->value("version").toString(), "4.2.1");
    // The dropped groups must be gone from the file as well, or the next start, which finds the
    // current version, would load them.
    EXPECT_EQ(sorted(f->childGroups()), (QStringList{"ad", "general_", "history"}));
    EXPECT_EQ(f->value("general_/language").toString(), "de_DE");
    // Until the question is answered it comes back, the settings kept.
    const auto unanswered = fx.make();
    EXPECT_FALSE(unanswered->m_newConfig);
    EXPECT_TRUE(unanswered->m_versionChanged);
    EXPECT_EQ(unanswered->language.get(), "de_DE");
    unanswered->confirmVersion();
    const auto again = fx.make();
    EXPECT_FALSE(again->m_versionChanged);
}

TEST(ConfigMgr, CurrentVersionFileIsNotRewrittenEvenWhenRepaired)
{
    ConfigMgrFixture fx;
    // Each known value here is unusable: extruder 5 does not exist, 90 is above the limit of 75,
    // and nan is no number.
    fx.writeConfig(kCurrentConfig + "[general_]\ndefExtruder=5\noverhangThresh=90\n"
                              "[support]\noverhagThresh=nan\n[unknown]\nkey=1\n");
    const QByteArray before = fx.configBytes();
    const auto cfg = fx.make();
    EXPECT_FALSE(cfg->m_versionChanged);
    EXPECT_EQ(cfg->defExtruder, 0);
    EXPECT_EQ(cfg->overhangThresh, 45.0f);
    // Repairs stay in memory. Comparing raw bytes also shows that the unknown group and the order
    // of the lines survive a start.
    EXPECT_EQ(fx.configBytes(), before);
}

// Hand-edited values of the general and history groups and what the program makes of them.
TEST(ConfigMgr, RepairsOutOfRangeGeneralAndHistoryValues)
{
    // One row is a piece of INI text and a predicate over the manager that loads it; the text
    // doubles as the message on failure.
    struct Case
    {
        const char* ini;
        std::function<bool(const ConfigMgr&)> holds;
    };
    // The fallback font level depends on the screen the test runs on, so it is asked for once and
    // captured by value in the rows that need it.
    const int screenLevel = ConfigMgr::defaultFontSize();
    // The overhang limits are inclusive: 20 and 75 stay, while 19.5 and 75.5 go to the default 45
    // and not to the nearest limit. Text that is no number and nan take the same way. A nozzle
    // size stored for machine 4, which is not held, must not create an entry.
    const Case cases[] = {
        {"[general_]\noverhangThresh=20", [](auto& c) { return c.overhangThresh == 20.0f; }},
        {"[general_]\noverhangThresh=75", [](auto& c) { return c.overhangThresh == 75.0f; }},
        {"[general_]\noverhangThresh=19.5", [](auto& c) { return c.overhangThresh == 45.0f; }},
        {"[general_]\noverhangThresh=75.5", [](auto& c) { return c.overhangThresh == 45.0f; }},
        {"[general_]\noverhangThresh=nan", [](auto& c) { return c.overhangThresh == 45.0f; }},
        {"[general_]\noverhangThresh=abc", [](auto& c) { return c.overhangThresh == 45.0f; }},
        {"[general_]\ndefExtruder=-1", [](auto& c) { return c.defExtruder == 0; }},
        {"[general_]\ndefExtruder=2", [](auto& c) { return c.defExtruder == 0; }},
        {"[general_]\ndefExtruder=1", [](auto& c) { return c.defExtruder == 1; }},
        {"[general_]\nfontSize=3", [=](auto& c) { return c.fontSize == screenLevel; }},
        {"[general_]\nfontSize=-1", [=](auto& c) { return c.fontSize == screenLevel; }},
        {"[general_]\nfontSize=2", [](auto& c) { return c.fontSize == 2; }},
        {"[general_]\nlanguage=xx_XX",
         [](auto& c) { return c.language.get() == ConfigMgr::defaultLanguage(); }},
        {"[general_]\nlanguage=ko_KR", [](auto& c) { return c.language.get() == "ko_KR"; }},
        {"[history]\nconnectMode=2", [](auto& c) { return c.connectMode == 0; }},
        {"[history]\nconnectMode=1", [](auto& c) { return c.connectMode == 1; }},
        {"[history]\nmachineId=7", [](auto& c) { return c.machineId == 6; }},
        {"[history]\nmachineId=x", [](auto& c) { return c.machineId == 6; }},
        {"[history]\nmachineId=9", [](auto& c) { return c.machineId == 9; }},
        {"[history]\nnozzleSize9=0.5", [](auto& c) { return c.nozzleSize.at(9) == 0.4f; }},
        {"[history]\nnozzleSize9=inf", [](auto& c) { return c.nozzleSize.at(9) == 0.4f; }},
        {"[history]\nnozzleSize9=0.4", [](auto& c) { return c.nozzleSize.at(9) == 0.4f; }},
        {"[history]\nnozzleSize4=0.5", [](auto& c) { return c.nozzleSize.count(4) == 0; }},
    };
    for (const Case& c : cases) {
        // A fixture per row keeps one row's file from reaching the next.
        ConfigMgrFixture fx;
        fx.writeConfig(kCurrentConfig + c.ini + "\n");
        // The temporary manager lives until the end of this full expression, long enough for the
        // predicate to read it.
        EXPECT_TRUE(c.holds(*fx.make())) << c.ini;
    }
}

TEST(ConfigMgr, DefaultLanguageFollowsTheLocale)
{
    // An exact match wins, as with zh_TW. Otherwise the language part picks the one region on
    // offer, so es_ES gives es_CL and zh_HK gives zh_CN. A language without a translation, or the
    // C locale, gives en_US.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "en_US"}, {"de_AT", "de_DE"}, {"es_ES", "es_CL"}, {"pt_PT", "pt_BR"},
        {"zh_HK", "zh_CN"}, {"zh_TW", "zh_TW"}, {"nl_NL", "en_US"}, {"C", "en_US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigMgr::languageForLocale(c.first), c.second) << c.first;
}

TEST(ConfigMgr, FontLevelFromScreenResolution)
{
    // The upper ends belong to the lower level: 96 is still level 0 and 144 still level 1, and one
    // more dot per inch moves to the next.
    EXPECT_EQ(ConfigMgr::fontSizeForDpi(72), 0);
    EXPECT_EQ(ConfigMgr::fontSizeForDpi(96), 0);
    EXPECT_EQ(ConfigMgr::fontSizeForDpi(97), 1);
    EXPECT_EQ(ConfigMgr::fontSizeForDpi(144), 1);
    EXPECT_EQ(ConfigMgr::fontSizeForDpi(145), 2);
}

// The level sets the largest size: 960x720, 1440x1080 or 1920x1440. On the first screen this
// leaves (1440 - 960) / 2 = 240 at the left and (900 - 720) / 2 = 90 at the top. The 800x600
// screen is too small for the cap, so the window takes 784x560, which leaves 8 at each side and
// 20, the title bar height, above and below.
TEST(ConfigMgr, DefaultWindowRectIsCappedAndCentred)
{
    // Input and expected result of one call; the screen is passed in, so the outcome does not
    // depend on the machine running the test.
    struct Case
    {
        QRect available;
        int titleBar;
        int level;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1440, 900), 22, 0, QRect(240, 90, 960, 720)},
        {QRect(0, 0, 2560, 1600), 22, 1, QRect(560, 260, 1440, 1080)},
        {QRect(0, 0, 3840, 2160), 30, 2, QRect(960, 360, 1920, 1440)},
        {QRect(0, 0, 800, 600), 20, 0, QRect(8, 20, 784, 560)},
        // Centred from the screen's origin, not from the corner of the free area.
        {QRect(0, 25, 1440, 875), 22, 0, QRect(240, 77, 960, 720)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigMgr::windowRectFor(c.available, c.titleBar, c.level), c.expected)
            << c.available.width() << "x" << c.available.height();
}

// Values differ from what a first start gives, so a field that is not stored or not read back
// shows up as its default. The inner block ends the first manager before the second one loads the
// file.
TEST(ConfigMgr, RestartReadsBackEveryGroup)
{
    ConfigMgrFixture fx;
    {
        const auto cfg = fx.make();
        cfg->imaginaryVer = QStringLiteral("4.3.0");
        cfg->language = QStringLiteral("fr_FR");
        cfg->autoCheckUpdate = false;
        cfg->defExtruder = 1;
        // 62.5, like 2.5 and 3.5 below, is exact in binary, which lets the checks after the
        // restart use plain equality.
        cfg->overhangThresh = 62.5f;
        cfg->fontSize = 2;
        cfg->hideBoardTip = true;
        cfg->windowRect = QRect(10, 20, 800, 600);
        // The comma is deliberate: in an INI file an unquoted comma separates list items, so the
        // path has to be stored quoted to come back as one string.
        cfg->loadFileDir = QStringLiteral("/data/models, with comma");
        // QSettings writes a list of one item like a plain string; reading has to turn it back
        // into a list of one.
        cfg->recentFile = QStringList{"/only.stl"};
        cfg->recentIpPort = QStringList{"10.0.0.2:8899", "10.0.0.3:8899"};
        cfg->connectMode = 1;
        cfg->machineId = 9;
        cfg->showSteepOverhang = true;
        // The subscript creates the entry, so exactly one is expected after the restart.
        cfg->lastShowTimeMap[7] = QDateTime(QDate(2024, 5, 1), QTime(12, 30));
        cfg->disabledList = {12};
        cfg->m_slice.printAfterSlice = true;
        cfg->m_slice.machines[6].materialR = 1;
        cfg->m_slice.machines[6].solution = SSlnHigh;
        cfg->m_slice.machines[6].brim = true;
        cfg->m_sliceExpert.machines[9].prefName = QStringLiteral("my profile");
        cfg->m_sliceExpert.machines[9].prefSln = SSlnHyper;
        cfg->m_support.type = 1;
        cfg->m_support.linePillarSize = 2.5;
        cfg->m_primeTower.size = 35.0;
        cfg->m_primeTower.thickness = 2.5;
        cfg->m_img2stl.shape = 4;
        cfg->m_img2stl.topThickness = 3.5;
        cfg->m_img2stl.darkBulge = false;
        // Every group has a write call of its own; leaving one out would lose the values of that
        // group alone.
        cfg->writeGeneral();
        cfg->writeHistory();
        cfg->writeAd();
        cfg->writeSlice();
        cfg->writeSliceExpert();
        cfg->writeSupport();
        cfg->writePrimeTower();
        cfg->writeImg2Stl();
        // The first start's machine question was answered.
        cfg->confirmVersion();
    }
    const auto cfg = fx.make();
    // This holds only because the version was confirmed above; otherwise the question would be
    // open again.
    EXPECT_FALSE(cfg->m_versionChanged);
    EXPECT_EQ(cfg->imaginaryVer.get(), "4.3.0");
    EXPECT_EQ(cfg->language.get(), "fr_FR");
    EXPECT_FALSE(cfg->autoCheckUpdate);
    EXPECT_EQ(cfg->defExtruder, 1);
    EXPECT_EQ(cfg->overhangThresh, 62.5f);
    EXPECT_EQ(cfg->fontSize, 2);
    EXPECT_TRUE(cfg->hideBoardTip);
    EXPECT_EQ(cfg->windowRect, QRect(10, 20, 800, 600));
    EXPECT_EQ(cfg->loadFileDir, "/data/models, with comma");
    EXPECT_EQ(cfg->recentFile, QStringList{"/only.stl"});
    EXPECT_EQ(cfg->recentIpPort, (QStringList{"10.0.0.2:8899", "10.0.0.3:8899"}));
    EXPECT_EQ(cfg->connectMode, 1);
    EXPECT_EQ(cfg->machineId, 9);
    EXPECT_TRUE(cfg->showSteepOverhang);
    // Fatal on purpose: at() in the next line would throw if the entry were missing.
    ASSERT_EQ(cfg->lastShowTimeMap.size(), 1u);
    EXPECT_EQ(cfg->lastShowTimeMap.at(7), QDateTime(QDate(2024, 5, 1), QTime(12, 30)));
    EXPECT_EQ(cfg->disabledList, QList<int>{12});
    EXPECT_TRUE(cfg->m_slice.printAfterSlice);
    EXPECT_EQ(cfg->m_slice.machines.at(6).materialR, 1);
    EXPECT_EQ(cfg->m_slice.machines.at(6).solution, SSlnHigh);
    EXPECT_TRUE(cfg->m_slice.machines.at(6).brim);
    EXPECT_EQ(cfg->m_sliceExpert.machines.at(9).prefName, "my profile");
    EXPECT_EQ(cfg->m_sliceExpert.machines.at(9).prefSln, SSlnHyper);
    EXPECT_EQ(cfg->m_support.type, 1);
    EXPECT_EQ(cfg->m_support.linePillarSize, 2.5);
    EXPECT_EQ(cfg->m_primeTower.size, 35.0);
    EXPECT_EQ(cfg->m_primeTower.thickness, 2.5);
    EXPECT_EQ(cfg->m_img2stl.shape, 4);
    EXPECT_EQ(cfg->m_img2stl.topThickness, 3.5);
    EXPECT_FALSE(cfg->m_img2stl.darkBulge);
}

// Ids are map keys in text form but numbers in memory. QVariantMap runs in key order, "05" before
// "5", and both become 5, so the 2020 date is kept and the 2021 one is dropped. "x" is no number
// and ends up under 0, which makes two entries in all.
TEST(ConfigMgr, AnnouncementMapTakesTheFirstOfDuplicateIds)
{
    ConfigMgrFixture fx;
    {
        QSettings s(fx.configPath(), QSettings::IniFormat);
        s.setValue("version", "4.2.1");
        QVariantMap shown;
        shown.insert("05", QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        shown.insert("5", QDateTime(QDate(2021, 1, 1), QTime(0, 0)));
        shown.insert("x", QDateTime(QDate(2022, 1, 1), QTime(0, 0)));
        s.setValue("ad/lastShowTimeMap", shown);
        s.setValue("ad/disabledList", "9"); // as a hand-edited single id reads
    }
    const auto cfg = fx.make();
    ASSERT_EQ(cfg->lastShowTimeMap.size(), 2u);
    EXPECT_EQ(cfg->lastShowTimeMap.at(5).date().year(), 2020);
    EXPECT_EQ(cfg->lastShowTimeMap.at(0).date().year(), 2022);
    EXPECT_EQ(cfg->disabledList, QList<int>{9});
}

TEST(ConfigMgr, UnwritableFileIsReportedAndNothingIsLost)
{
    ConfigMgrFixture fx;
    QDir().mkpath(fx.configPath()); // a folder where the file belongs
    // Capture starts before make(), so messages from the start itself are caught too.
    testing::internal::CaptureStdout();
    const auto cfg = fx.make();
    cfg->autoLayout = true;
    cfg->writeGeneral();
    const std::string log = testing::internal::GetCapturedStdout();
    // The name is taken: the settings were not read, so this is no new user to ask the
    // first-start question.
    EXPECT_FALSE(cfg->m_newConfig);
    // The failed save must not take back the value in memory.
    EXPECT_TRUE(cfg->autoLayout);
    EXPECT_NE(log.find("Fail To Write Settings File("), std::string::npos) << log;
}

// Only the write itself decides whether a failure is logged, whatever happened before it.
TEST(ConfigMgr, SaveReportsTheStatusOfItsOwnWrite)
{
    // The first group header has no closing bracket and later lines are malformed, so the read
    // meets errors while the file itself stays writable.
    const QByteArray damaged = "[general_\nautoLayout=true\n\x01[[\n=\n";
    // The four rows cross both kinds of file with both outcomes of the write. The expected log
    // follows the folder column alone; what was read makes no difference.
    const struct {
        const char* what;
        QByteArray read;     // the file at start
        bool folderIsAFile;  // the settings folder becomes a regular file before the save
        bool failureLogged;
    } cases[] = {
        {"damaged file read", damaged, false, false},
        {"sound file read", kCurrentConfig, false, false},
        {"sound file read, write fails", kCurrentConfig, true, true},
        {"damaged file read, write fails", damaged, true, true},
    };
    // The steps must keep this order: the manager reads the file first, then the folder is
    // replaced, then the capture begins. A message from the start would otherwise count as one of
    // the save.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigMgrFixture fx;
        const QString folder = QFileInfo(fx.configPath()).path();
        QDir().mkpath(folder);
        {
            QFile file(fx.configPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.read);
        }
        const auto cfg = fx.make();
        if (c.folderIsAFile) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            // With a regular file in the folder's place no path below it can be opened, which also
            // fails for a user with full rights, unlike a permission change.
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        testing::internal::CaptureStdout();
        // A change, whatever was read: a value saved unchanged is no write.
        const bool changed = !cfg->autoLayout;
        cfg->autoLayout = changed;
        cfg->writeGeneral();
        cfg->writeGeneral(); // a second save after the first
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("Fail To Write Settings File(") != std::string::npos, c.failureLogged) << log;
        // Whether or not the write worked, the value set before it stays in effect.
        EXPECT_EQ(cfg->autoLayout, changed);
    }
}

namespace {

// The marker text makes a file that cannot be opened differ from an empty one in comparisons.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// A settings file with a group larger than the writer's buffer, which it writes in one go.
QByteArray largeConfig()
{
    // Each of the 60 names has 8 + 400 + 4 = 412 characters; with 59 separators of 2 the list
    // comes to 24838 bytes, well over the 8192 allowed in the failing row below.
    QByteArray ini = kCurrentConfig + "\n[history]\nrecentFile=";
    for (int i = 0; i < 60; ++i)
        ini += (i ? ", /models/" : "/models/") + QByteArray(400, 'a' + char(i % 26)) + ".stl";
    return ini + "\n";
}

} // namespace

// Each failed write is logged with the file and why; the user is told of the first one only,
// and the file stays as it was.
TEST(ConfigMgr, UnwrittenSettingsAreToldOnceAndLoggedAndTheOldFileStays)
{
    // One way for writes to fail, with the error number expected and the bytes that must survive
    // it.
    struct Row
    {
        const char* what;
        // Makes the writes fail from the start, or (late) only after the settings were read.
        std::function<void(const ConfigMgrFixture&)> prepare;
        bool late;
        // The errno value of the failed call, not a code of the manager's own.
        int cause;
        // What must stay as it was: the old file, what stands in the folder's place, or the link.
        std::function<QByteArray(const ConfigMgrFixture&)> kept;
    };
    // Used in the rows for preparing and checking; in the first row this path is a regular file.
    const auto folderOf = [](const ConfigMgrFixture& fx) { return QFileInfo(fx.configPath()).path(); };
    const Row rows[] = {
        {"a path under a regular file",
         [&](const ConfigMgrFixture& fx) {
             QFile blocker(folderOf(fx));
             // ASSERT_TRUE returns from the enclosing function, here the lambda, which must
             // therefore return void.
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             blocker.write("not a folder");
         },
         false, ENOTDIR, [&](const ConfigMgrFixture& fx) { return bytesOf(folderOf(fx)); }},
        {"the disk fills during the write", [](const ConfigMgrFixture& fx) { fx.writeConfig(largeConfig()); },
         true, EFBIG, [](const ConfigMgrFixture& fx) { return bytesOf(fx.configPath()); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ConfigMgrFixture fx;
        r.prepare(fx);
        // Taken after the preparation and before the manager starts, so a change made by the start
        // would be noticed as well.
        const QByteArray before = r.kept(fx);
        testing::internal::CaptureStdout();
        int told = 0;
        std::string log;
        {
            const auto cfg = fx.make();
            // The listener captures the counter by reference, so the counter is declared outside
            // the block and outlives the manager.
            cfg->setWriteFailureListener([&] { ++told; });
            std::unique_ptr<FileSizeLimit> full;
            // In the late row the large file must load whole first; only then does the limit
            // apply. Writing past a file size limit fails with EFBIG, where a full disk would give
            // ENOSPC, hence the cause in that row.
            if (r.late)
                full = std::make_unique<FileSizeLimit>(8192);
            cfg->windowRect = QRect(10, 20, 800, 600);
            cfg->writeHistory();
            cfg->autoLayout = true;
            cfg->writeGeneral();
            // Lifts the limit before the checks; on the row without one the pointer is empty and
            // this does nothing.
            full.reset();
            log = testing::internal::GetCapturedStdout();
            // Taking the failure also clears it, so the second call further down yields kWritten.
            const WholeIniFile::Unwritten failure = cfg->takeWriteFailure();
            EXPECT_EQ(failure.path, fx.configPath());
            EXPECT_EQ(failure.cause, r.cause) << std::strerror(failure.cause);
            EXPECT_EQ(cfg->takeWriteFailure().cause, WholeIniFile::kWritten) << "handed over once";
            EXPECT_EQ(cfg->windowRect, QRect(10, 20, 800, 600)) << "kept for this run";
        }
        // Two groups were saved and both writes failed, yet one call is expected. Counting after
        // the block includes calls made while the manager is destroyed.
        EXPECT_EQ(told, 1);
        const std::string line = "Fail To Write Settings File(" + fx.configPath().toStdString() + "): ";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(r.kept(fx), before);
        struct stat full;
        EXPECT_TRUE(::stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode));
        // The writer fills a temporary file ending in .part before it replaces the old one; a
        // failed write has to remove it.
        EXPECT_EQ(QDir(folderOf(fx)).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());
    }
}

TEST(ConfigMgr, WrittenSettingsAreNotTold)
{
    // Three starting points: no file, a small current one, and one with a long list that does not
    // fit the writer's buffer.
    for (const QByteArray& old : {QByteArray(), kCurrentConfig, largeConfig()}) {
        ConfigMgrFixture fx;
        // Empty bytes stand for a file that does not exist, which makes that round a first start.
        if (!old.isEmpty())
            fx.writeConfig(old);
        testing::internal::CaptureStdout();
        int told = 0;
        const auto cfg = fx.make();
        cfg->setWriteFailureListener([&] { ++told; });
        cfg->windowRect = QRect(10, 20, 800, 600);
        cfg->writeHistory();
        cfg->confirmVersion();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(told, 0);
        // kWritten as the cause means that no failure is waiting.
        EXPECT_EQ(cfg->takeWriteFailure().cause, WholeIniFile::kWritten);
        EXPECT_EQ(log.find("Fail To Write"), std::string::npos) << log;
        EXPECT_EQ(fx.file()->value("history/windowRect").toRect(), QRect(10, 20, 800, 600));
    }
}

// The settings thread assigns while a worker reads. A torn or half-built string would be neither
// of the two codes and would be counted; the count is atomic because both threads touch it.
TEST(ConfigMgr, WorkersReadLanguageWhileItChanges)
{
    ConfigMgrFixture fx;
    const auto cfg = fx.make();
    // Set before the thread starts, since the default language follows the locale and could be a
    // third value.
    cfg->language = QStringLiteral("de_DE");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            // Taking a copy gives the comparisons below one stable value; reading the field twice
            // could yield a different code each time.
            const QString code = cfg->language;
            if (code != "de_DE" && code != "fr_FR")
                ++bad;
        }
    });
    for (int i = 0; i < 20000; ++i)
        cfg->language = QString::fromLatin1(i % 2 ? "de_DE" : "fr_FR");
    // Has to come before join(), or the reader would loop forever.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}
