// The announcement dialog on the X server: its size, its close button, the link and the
// list of announcements the user turned off.
#include "OnlineTestApp.h"

#include "back/UiStateMgr.h"
#include "online/AdDlg.h"
#include "online/AdMgr.h"
#include "online/FolderLock.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "widgets/ImgPushBtn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QImage>
#include <QSettings>
#include <QTest>

namespace {

// Each test starts from the same state: the smallest preset, English, no announcement turned off
// or shown before, and one good picture of 320 by 200 in the folder. The settings object is a
// singleton shared by the whole test program, so the lists would otherwise carry over from test to
// test.
class AdDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, because no widget can be made before the application object exists.
        onlineApp();
        Singleton<UiStateMgr>::instance()->setFontSize(0, nullptr);
        cfg()->language = QStringLiteral("en_US");
        cfg()->disabledList.clear();
        cfg()->lastShowTimeMap.clear();
        adDir = Singleton<PathMgr>::instance()->m_adDir;
        // A failed assertion here skips the test body, but TearDown still runs, which is why adDir
        // is set beforehand.
        ASSERT_TRUE(QDir().mkpath(adDir));
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QDir(adDir).filePath("0_pic.png")));
    }
    void TearDown() override { QDir(adDir).removeRecursively(); }

    static ConfigMgr* cfg() { return Singleton<ConfigMgr>::instance(); }

    // The link and the picture are keyed by language, and only en_US is filled in. This matches
    // the language chosen in SetUp; a test in another language would need its own keys.
    static AdItem item(int id, const QString& url, const QString& img = "0_pic.png")
    {
        AdItem it;
        it.id = id;
        it.canDisable = true;
        it.urls = {{"url_en_US", url}};
        it.imgs = {{"img_en_US", img}};
        return it;
    }

    QString adDir;
};

} // namespace

// The base is multiplied by 1, 1.5 or 2 for presets 0, 1 and 2, and the result is shrunk in
// proportion if either side is too long. In the first row 1200x900 doubles to 2400x1800; the
// height limit of 877 is the tighter one, and 877 * 4 / 3 gives a width of 1169.
TEST(AdDlgFitTest, TheWindowFitsTheAvailableArea)
{
    struct Row
    {
        QSize base;
        int preset;
        QSize available;
        QSize window;
    };
    const Row rows[] = {
        {{1200, 900}, 2, {1440, 877}, {1169, 877}},
        {{400, 300}, 1, {1600, 1000}, {600, 450}},
        {{400, 300}, 0, {1600, 1000}, {400, 300}},
        {{401, 301}, 1, {1600, 1000}, {602, 452}}, // 601.5 and 451.5 rounded
        {{1000, 100}, 0, {500, 1000}, {500, 50}},  // too wide only
        {{100, 1000}, 0, {1000, 500}, {50, 500}},  // too high only
    };
    for (const Row& r : rows) {
        EXPECT_EQ(AdDlg::fitSize(r.base, r.preset, r.available), r.window)
            << r.base.width() << "x" << r.base.height() << " preset " << r.preset;
    }
    // The button grows by the same factors as the window: 40 times 1, 1.5 and 2.
    EXPECT_EQ(AdDlg::closeBtnSize(0), 40);
    EXPECT_EQ(AdDlg::closeBtnSize(1), 60);
    EXPECT_EQ(AdDlg::closeBtnSize(2), 80);
}

TEST_F(AdDlgTest, WithoutAPictureTheBaseIs400By300AndTheButtonSitsTopRight)
{
    AdDlg dlg(nullptr);
    // 400x300 times 1.5 is 600x450, and the 60 wide button starts at 600 - 60 = 540. The second
    // call gives 800 - 80 = 720, so the size is worked out from the base again and not from the
    // present window. The screen has to have room for 800x600.
    dlg.adjustWndSize(1, nullptr);
    EXPECT_EQ(dlg.size(), QSize(600, 450));
    EXPECT_EQ(dlg.closeBtn()->geometry(), QRect(540, 0, 60, 60));
    dlg.adjustWndSize(2, nullptr);
    EXPECT_EQ(dlg.closeBtn()->geometry(), QRect(720, 0, 80, 80));
}

TEST_F(AdDlgTest, ShowsThePictureRecordsTheShowingAndOpensOnlyWebLinks)
{
    struct Case
    {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://news.strativo.invalid/a", true},
        {"http://news.strativo.invalid/b", true},
        {"file:///etc/passwd", false},
        {"mailto:x@strativo.invalid", false},
    };
    int id = 1;
    for (const Case& c : cases) {
        // Lives for one case only, so each count starts at zero. It also takes the file and mailto
        // schemes, so a wrongly opened address would be recorded as well.
        UrlRecorder desktop;
        AdDlg dlg(nullptr);
        bool stayedOpen = false;
        QSize shownSize;
        bool boxShown = false;
        // Has to be in place before exec(), which returns only once this action has closed the
        // dialog.
        ModalAnswer close([&](QWidget* w) {
            auto* ad = qobject_cast<AdDlg*>(w);
            if (!ad)
                return false;
            shownSize = ad->size();
            boxShown = ad->disableBox()->isVisible();
            // The point lies on the picture and clear of the close button, which covers x from 280
            // and y below 40 at this size.
            QTest::mouseClick(ad, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
            stayedOpen = ad->isVisible();
            QTest::mouseClick(ad->closeBtn(), Qt::LeftButton);
            return true;
        });
        // One second of slack, so that a recorded time cut to whole seconds would still pass.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        EXPECT_EQ(dlg.exec(item(id, QString::fromLatin1(c.url))), 0) << c.url;
        EXPECT_TRUE(close.answered()) << c.url;
        EXPECT_TRUE(stayedOpen) << c.url;
        EXPECT_TRUE(boxShown) << c.url;
        EXPECT_EQ(shownSize, QSize(320, 200)) << c.url;
        EXPECT_EQ(desktop.opened.size(), c.opens ? 1 : 0) << c.url;
        // Asked before the lookup below, because operator[] on a map creates a missing entry.
        ASSERT_EQ(cfg()->lastShowTimeMap.count(id), 1u) << c.url;
        EXPECT_GE(cfg()->lastShowTimeMap[id], before) << c.url;
        ++id;
    }
    // The showings are in the settings file.
    QSettings stored(cfg()->m_settings.fileName(), QSettings::IniFormat);
    // One entry for each of the four ids: a showing counts even when its link was not opened.
    EXPECT_EQ(stored.value("ad/lastShowTimeMap").toMap().size(), 4);
}

TEST_F(AdDlgTest, NothingIsShownOrRecordedWithoutALinkOrAReadablePicture)
{
    QFile broken(QDir(adDir).filePath("0_broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture");
    // Closing writes out the buffered bytes, so the dialog finds a file that exists but can't be
    // decoded, unlike the missing one.
    broken.close();
    const AdItem items[] = {
        item(1, QString()), item(2, "http://news.strativo.invalid/", "0_missing.png"),
        item(3, "http://news.strativo.invalid/", "0_broken.png"),
        item(4, "http://news.strativo.invalid/", "../0_pic.png"),
    };
    // No ModalAnswer stands ready here: exec() has to return by itself for all four items.
    AdDlg dlg(nullptr);
    for (const AdItem& it : items) {
        EXPECT_EQ(dlg.exec(it), 0) << it.id;
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_TRUE(cfg()->lastShowTimeMap.empty());
}

TEST_F(AdDlgTest, TheCheckBoxKeepsAtMostFifteenTurnedOffAnnouncements)
{
    // Fills the list to its limit with 100 to 114. Turning off 9 then drops the oldest entry, so
    // the list runs from 101 to 9 and still holds 15.
    for (int id = 100; id < 115; ++id)
        cfg()->disabledList.append(id);
    AdDlg dlg(nullptr);
    AdItem fixed = item(7, "http://news.strativo.invalid/");
    fixed.canDisable = false;
    // Starts as true, so the check below fails if the action never ran.
    bool boxShown = true;
    ModalAnswer look([&](QWidget* w) {
        auto* ad = qobject_cast<AdDlg*>(w);
        if (!ad)
            return false;
        boxShown = ad->disableBox()->isVisible();
        ad->reject();
        return true;
    });
    dlg.exec(fixed);
    EXPECT_FALSE(boxShown);

    ModalAnswer toggle([&](QWidget* w) {
        auto* ad = qobject_cast<AdDlg*>(w);
        if (!ad)
            return false;
        QTest::mouseClick(ad->disableBox(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Checked while the dialog is still open: the list changes with the click and not at
        // closing.
        EXPECT_EQ(cfg()->disabledList.size(), 15);
        EXPECT_EQ(cfg()->disabledList.first(), 101);
        EXPECT_EQ(cfg()->disabledList.last(), 9);
        QTest::mouseClick(ad->disableBox(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ad->reject();
        return true;
    });
    dlg.exec(item(9, "http://news.strativo.invalid/"));
    EXPECT_TRUE(toggle.answered());
    EXPECT_FALSE(cfg()->disabledList.contains(9));
    // Clearing the tick takes out 9 alone; the dropped 100 does not come back, which leaves 14.
    EXPECT_EQ(cfg()->disabledList.size(), 14);
    QSettings stored(cfg()->m_settings.fileName(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("ad/disabledList").toList().size(), 14);
}

TEST_F(AdDlgTest, AnAnnouncementFetchedAfterTheStartIsShownOnlyRightAfterIt)
{
    QTemporaryDir work;
    const QByteArray info = "version=2.0\nupdateTime=2026-01-01T00:00:00\nitemCount=1\n[item0]\nid=3\n"
                            "beginTime=2000-01-01T00:00:00\nendTime=2999-01-01T00:00:00\n"
                            "showInterval=0\ncanDisable=true\n"
                            "url_en_US=http://news.strativo.invalid/\nimg_en_US=0_pic.png\n";
    // The bound is static, so it is put back by a destructor, which also runs when an ASSERT
    // leaves the test early.
    struct KeepBound
    {
        qint64 kept = AdMgr::s_showLateMs.load();
        ~KeepBound() { AdMgr::s_showLateMs = kept; }
    } keepBound;
    for (bool late : {false, true}) {
        // A bound no slow step of the test reaches, or one it waits past for sure.
        AdMgr::s_showLateMs = late ? 50 : 600000;
        cfg()->lastShowTimeMap.clear();
        // The round before left its list here; with it, the first doProcess() would already have
        // something to show.
        QFile::remove(QDir(adDir).filePath("adInfo"));
        AdMgr mgr(adDir, work.path());
        AdDlg dlg(nullptr);
        bool shown = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* ad = qobject_cast<AdDlg*>(w);
            if (ad)
                ad->reject();
            shown = shown || ad;
            return ad != nullptr;
        });
        QElapsedTimer sinceStart;
        sinceStart.start();
        mgr.doProcess(&dlg); // nothing kept yet: nothing to show now
        EXPECT_FALSE(shown);
        {
            // The manager's worker tidies the folder as it starts: without the list, the picture
            // counts as unnamed and goes. Holding the folder's lock, the list and its picture are
            // put in place between two tidyings, never during one.
            FolderLock lock(adDir, "announcement test");
            ASSERT_TRUE(lock.held());
            QFile file(QDir(adDir).filePath("adInfo"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(info);
            file.close();
            QImage picture(320, 200, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(QDir(adDir).filePath("0_pic.png")));
        }
        // The folder lock was released at the end of the block above. In the late round the wait
        // lasts until more than 50 + 50 = 100 ms have passed since the start.
        if (late)
            waitUntil([&] { return sinceStart.elapsed() > AdMgr::s_showLateMs + 50; });
        mgr.onDownloadReady(); // as after a refresh that kept these files
        EXPECT_EQ(shown, !late) << (late ? "late" : "in time");
        // The worker has to be finished before the manager is destroyed and the next round changes
        // the same folder.
        EXPECT_TRUE(mgr.exit(30000));
    }
}
