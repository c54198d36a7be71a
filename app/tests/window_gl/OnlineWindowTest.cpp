// The online services in the real main window, against a local content server.
#include "WindowTestApp.h"
#include "../HttpTestServer.h"

#include "back/TaskMgr.h"
#include "online/AdDlg.h"
#include "online/AdMgr.h"
#include "online/CheckUpdateDlg.h"
#include "online/UpdateInfoDlg.h"
#include "online/_CheckUpdateThd.h"
#include "overlay/WizardMenu.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "window/MainWindow.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

// Runs the real main window against a local HTTP server, with dialogs answered from inside the
// test. A test puts its settings, files and routes in place first and then calls open(), because
// the window may send requests as soon as it is up. A ModalAnswer looks at each dialog offered to
// it and returns true once it has dealt with it, while waitUntil polls for the outcome. TearDown
// ends the workers, so a test may leave requests hanging.
class OnlineWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveContent();
    }
    void TearDown() override
    {
        // Goes first, so that no worker is still held by a stalled reply when it is told to end.
        server.dropStalled();
        // The window is null when a test stops before open(), and then there is no window to take
        // down.
        if (window) {
            Singleton<TaskMgr>::instance()->exit(-1);
            window.reset();
        }
        Singleton<AdMgr>::instance()->exit(30000);
    }

    // Returns void because ASSERT_TRUE leaves the enclosing function with a plain return.
    void open()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The announcements follow once the user leaves the guide.
        closeFirstRunGuide(*window);
    }
    _CheckUpdateThd* checkThread() const
    {
        // Valid only after open(), as window is null until then.
        return window->findChild<CheckUpdateDlg*>()->thread();
    }

    // Members are initialised in the order of declaration, so the comma expression runs
    // windowApp() before the server is built. Destruction goes the other way, window before
    // server.
    bool m_app = (windowApp(), true); // before the server
    HttpTestServer server;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(OnlineWindowTest, CheckForUpdatesEndsInTheNoticeOrABox)
{
    Singleton<ConfigMgr>::instance()->autoCheckUpdate = false;
    open();
    QAction* entry = window->action(Entry::CheckUpdates);
    EXPECT_TRUE(entry->isEnabled());
    // The byte order mark stands in its own literal because the A of APP_INTRO is a hex digit:
    // written together, \xBF would take it in.
    server.route("/n/Strativo_4.3.0_en_US.intro",
                 HttpTestServer::ok(QByteArray("\xEF\xBB\xBF") + "APP_INTRO:notes"));
    const QByteArray newer = "mac64Ver=4.3.0\nmac64Url=https://get.strativo.invalid/\nintroUrl="
                             + server.url("/n/Strativo_4.3.0_en_US.intro").toLatin1() + "\n";
    struct Case
    {
        HttpTestServer::Reply appInfo;
        QString shown; // a box text, or "notice"
    };
    // A failed request gives text 510, version 4.2.1 gives text 587 as nothing newer, and 4.3.0
    // gives the notice.
    const Case cases[] = {
        {HttpTestServer::status(404), text(510)},
        {HttpTestServer::ok("mac64Ver=4.2.1\nmac64Url=x\nintroUrl=y\n"), text(587)},
        {HttpTestServer::ok(newer), QStringLiteral("notice")},
    };
    for (const Case& c : cases) {
        server.route("/c/appInfo1", c.appInfo);
        QString shown;
        ModalAnswer answer([&](QWidget* w) {
            // The waiting dialog is left to close by itself once the answer is there.
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
                return true;
            }
            if (auto* notice = qobject_cast<UpdateInfoDlg*>(w)) {
                shown = QStringLiteral("notice");
                notice->reject();
                return true;
            }
            return false;
        });
        entry->trigger();
        ASSERT_TRUE(waitUntil([&] { return answer.answered(); }));
        EXPECT_EQ(shown, c.shown);
        // The same dialog serves each pass, so it must be hidden again before the next trigger.
        EXPECT_TRUE(waitUntil([&] { return !window->findChild<CheckUpdateDlg*>()->isVisible(); }));
    }
}

TEST_F(OnlineWindowTest, AKeptAnnouncementIsShownAtTheFirstShow)
{
    const QString adDir = Singleton<PathMgr>::instance()->m_adDir;
    ASSERT_TRUE(QDir().mkpath(adDir));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    ASSERT_TRUE(picture.save(QDir(adDir).filePath("0_pic.png")));
    QFile info(QDir(adDir).filePath("adInfo"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    // The item is due at any present date, as its period runs from 2000 to 2999. Its url and img
    // keys end in en_US, which is why the language is set to match below.
    info.write("version=2.0\nupdateTime=2026-01-01T00:00:00\nitemCount=1\n[item0]\nid=5\n"
               "beginTime=2000-01-01T00:00:00\nendTime=2999-01-01T00:00:00\nshowInterval=60\n"
               "canDisable=true\nurl_en_US=https://news.strativo.invalid/\nimg_en_US=0_pic.png\n");
    info.close();
    Singleton<ConfigMgr>::instance()->language = QStringLiteral("en_US");

    bool shown = false;
    ModalAnswer answer([&](QWidget* w) {
        auto* ad = qobject_cast<AdDlg*>(w);
        if (!ad)
            return false;
        // Stays false if the announcement opens under another parent, so the check below covers
        // the parent too.
        shown = ad->parentWidget() == window.get();
        ad->reject();
        return true;
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return answer.answered(); }));
    EXPECT_TRUE(shown);
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->lastShowTimeMap.count(5), 1u);
    // The refresh starts once the announcement is closed.
    EXPECT_TRUE(waitUntil([&] { return server.count("/c/adInfo1") == 1; }));
}

TEST_F(OnlineWindowTest, ClosingWhileRequestsStallEndsTheWorkers)
{
    Singleton<ConfigMgr>::instance()->autoCheckUpdate = true;
    server.route("/c/appInfo1", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders));
    server.route("/c/adInfo1", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders));
    open();
    // Both requests must have reached the server before the window closes, or the workers would
    // not be caught in the middle of one.
    ASSERT_TRUE(waitUntil([&] {
        return server.count("/c/appInfo1") == 1 && server.count("/c/adInfo1") == 1;
    }));
    // Fetched while the window is open; close() leaves the window object in place until TearDown,
    // so the pointer can still be polled.
    _CheckUpdateThd* checker = checkThread();
    EXPECT_TRUE(window->close());
    // The requests would run for 30 s: the workers end far sooner, as they were ended.
    EXPECT_TRUE(waitUntil([&] { return checker->isFinished(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return Singleton<AdMgr>::instance()->isFinished(); }, 10000));
}
