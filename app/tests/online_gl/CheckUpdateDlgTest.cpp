// The update check as the user meets it: the waiting dialog, the notice and the boxes,
// against a local content server.
#include "OnlineTestApp.h"
#include "../HttpTestServer.h"

#include "back/TextMgr.h"
#include "online/CheckUpdateDlg.h"
#include "online/HttpFetch.h"
#include "online/UpdateInfoDlg.h"
#include "online/_CheckUpdateThd.h"
#include "settings/ConfigMgr.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <memory>

namespace {

// Looks up the program's own text by its id, so the expected values follow the text table and the
// current language.
QString text(int id) { return TextMgr::ts(TextId{id}); }

// Joined from two pieces because a hex escape takes in every hex digit that follows it: written as
// one literal, the A of APP_INTRO would become part of the last escape.
const QByteArray kMark = QByteArray("\xEF\xBB\xBF") + "APP_INTRO:";

// What the user saw of one check: nothing, a box (its text) or the notice (its buttons).
struct Seen
{
    QString what; // "", "notice" or the box text
    bool skipOffered = false;
    bool operator==(const Seen& o) const { return what == o.what && skipOffered == o.skipOffered; }
};

// Found by GoogleTest through the namespace of Seen, so it has to stay in the same one; it makes
// failed comparisons readable.
void PrintTo(const Seen& s, std::ostream* os)
{
    *os << '"' << s.what.toStdString() << "\" skip " << s.skipOffered;
}

class CheckUpdateDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.serveContent();
        cfg()->language = QStringLiteral("en_US");
        // Puts back the running version, since the test that skips a version leaves 4.3.0 in the
        // shared settings.
        cfg()->imaginaryVer = QString::fromLatin1(ConfigMgr::s_version);
        // These paths have to agree with the introUrl that serveVersion() builds, such as
        // /n/Strativo_4.3.0_en_US.intro.
        for (const char* v : {"4.3.0", "4.3.1"}) {
            server.route(QStringLiteral("/n/Strativo_%1_en_US.intro").arg(v),
                         HttpTestServer::ok(kMark + "Line one\nLine two"));
        }
    }
    void TearDown() override { server.dropStalled(); }

    static ConfigMgr* cfg() { return Singleton<ConfigMgr>::instance(); }

    // May be called again within a test: the new answer then replaces the one given for the same
    // path.
    void serveVersion(const char* ver, const char* page = "https://get.strativo.invalid/")
    {
        server.route("/c/appInfo1",
                     HttpTestServer::ok(QByteArray("mac64Ver=") + ver + "\nmac64Url=" + page
                                        + "\nintroUrl=" + server.url("/n/Strativo_").toLatin1()
                                        + ver + "_en_US.intro\n"));
    }

    // Answers what the check shows: the notice with `button`, a box with OK.
    ModalAnswer::Action answer(const char* button)
    {
        return [this, button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                // The text is read before the click, which closes the box.
                seen.what = box->text();
                box->button(QMessageBox::Ok)->click();
                return true;
            }
            auto* notice = qobject_cast<UpdateInfoDlg*>(w);
            if (!notice)
                return false;
            seen.what = QStringLiteral("notice");
            // A pass of its own before any click, because a click may close the notice.
            // isVisibleTo() asks about the button's state within the notice, whether or not the
            // notice itself is on screen.
            for (QPushButton* b : notice->findChildren<QPushButton*>()) {
                if (b->text() == text(160))
                    seen.skipOffered = b->isVisibleTo(notice);
            }
            for (QPushButton* b : notice->findChildren<QPushButton*>()) {
                // Compared with the English caption, hence the language set in SetUp. A caption
                // that matches no button clicks nothing.
                if (b->text() == QString::fromLatin1(button))
                    b->click();
            }
            return true;
        };
    }

    // The automatic check of a new dialog, to its end.
    Seen automatic(const char* button = "No")
    {
        seen = {};
        // Set before the dialog is made, because a new dialog reads it to start a check without
        // being asked.
        cfg()->autoCheckUpdate = true;
        ModalAnswer a(answer(button));
        auto dlg = std::make_unique<CheckUpdateDlg>(nullptr);
        int done = 0;
        // Queued after the dialog's own handling, which shows whatever it shows.
        QObject::connect(dlg->thread(), &_CheckUpdateThd::checkDone, dlg.get(), [&done] { ++done; });
        // Waits for the end of the check and not for a window, since an automatic check may
        // rightly show nothing.
        EXPECT_TRUE(waitUntil([&] { return done == 1; }));
        EXPECT_TRUE(dlg->exitThread(30000));
        return seen;
    }

    // A check by the user through the waiting dialog.
    Seen manual(const char* button = "No")
    {
        seen = {};
        cfg()->autoCheckUpdate = false;
        CheckUpdateDlg dlg(nullptr);
        ModalAnswer a(answer(button));
        dlg.exec();
        // Unlike the automatic check, one asked for by the user has to show something in every
        // case.
        EXPECT_TRUE(a.answered());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_TRUE(dlg.exitThread(30000));
        return seen;
    }

    // Members are initialised in the order of their declaration; the comma expression is there
    // only to run onlineApp() at this point.
    bool m_app = (onlineApp(), true); // before the server
    HttpTestServer server;
    Seen seen;
};

} // namespace

TEST_F(CheckUpdateDlgTest, EachResultIsShownAsTheKindOfCheckAsks)
{
    const Seen nothing{};
    const Seen notice{QStringLiteral("notice"), false};
    const Seen noticeWithSkip{QStringLiteral("notice"), true};
    const Seen error{text(510)};
    const Seen latest{text(587)};
    struct Case
    {
        const char* name;
        const char* ver; // null: the server has no version information
        Seen automatic;
        Seen manual;
    };
    // The rows assume a running version below 4.3.0 and not below 4.2.1, so raising the program's
    // version past that means changing them.
    const Case cases[] = {
        {"updated", "4.3.0", noticeWithSkip, notice},
        {"errored", nullptr, nothing, error},
        {"latest", "4.2.1", nothing, latest},
    };
    for (const Case& c : cases) {
        if (c.ver)
            serveVersion(c.ver);
        else
            server.route("/c/appInfo1", HttpTestServer::status(404));
        // Both checks get the same answer from the server. The automatic one presses No, which
        // stores no skipped version that could affect later checks.
        EXPECT_EQ(automatic(), c.automatic) << c.name;
        EXPECT_EQ(manual(), c.manual) << c.name;
    }
}

TEST_F(CheckUpdateDlgTest, ASkippedVersionSilencesOnlyAutomaticChecksOfThatVersion)
{
    serveVersion("4.3.0");
    EXPECT_EQ(automatic("Skip This Version").what, "notice");
    EXPECT_EQ(cfg()->imaginaryVer.get(), "4.3.0");
    EXPECT_EQ(QSettings(cfg()->m_settings.fileName(), QSettings::IniFormat)
                  .value("general_/imaginaryVer").toString(), "4.3.0");

    // The skipped version equals the offered one, so the automatic check stays silent while the
    // manual one still shows the notice. Offering 4.3.1 ends the silence, because only 4.3.0 was
    // stored.
    EXPECT_EQ(automatic().what, "");
    EXPECT_EQ(manual().what, "notice");
    serveVersion("4.3.1");
    EXPECT_EQ(automatic().what, "notice");
}

TEST_F(CheckUpdateDlgTest, YesOpensTheDownloadPageAndNeverAnotherKindOfAddress)
{
    UrlRecorder desktop;
    serveVersion("4.3.0", "https://get.strativo.invalid/page");
    EXPECT_EQ(manual("No").what, "notice");
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(manual("Yes").what, "notice");
    EXPECT_EQ(desktop.opened, QList<QUrl>({QUrl("https://get.strativo.invalid/page")}));

    desktop.opened.clear();
    serveVersion("4.3.0", "file:///etc/passwd");
    // An address of another kind turns the whole check into the error box, so there is no Yes to
    // press and the helper answers with OK.
    EXPECT_EQ(manual("Yes").what, text(510));
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(CheckUpdateDlgTest, AStalledServerEndsTheCheckByTheUsersBoxAndTheThreadAtClose)
{
    server.route("/c/appInfo1", HttpTestServer::stalled(HttpTestServer::Stall::AfterHeaders));
    // The server sends headers and then nothing, so only this short time-out can end the user's
    // check.
    HttpFetch::s_timeoutMs = 300;
    EXPECT_EQ(manual().what, text(510));

    HttpFetch::s_timeoutMs = 600000;
    cfg()->autoCheckUpdate = true;
    CheckUpdateDlg dlg(nullptr);
    // The manual check above made the first request. Waiting for the second makes sure that one is
    // in flight when the thread is told to stop.
    ASSERT_TRUE(waitUntil([&] { return server.count("/c/appInfo1") == 2; }));
    // Far below the time-out: the request in flight was ended.
    EXPECT_TRUE(dlg.exitThread(10000));
}

TEST_F(CheckUpdateDlgTest, TheNoticeShowsTheNotesLineByLine)
{
    // A variable and not a literal, because the dialog changes the text it is given in place.
    QString intro = QStringLiteral("first\nsecond");
    UpdateInfoDlg notice(nullptr, intro, QString());
    EXPECT_EQ(intro, "first<br/>second");
    bool found = false;
    for (QLabel* label : notice.findChildren<QLabel*>())
        found = found || label->text().contains("first<br/>second");
    EXPECT_TRUE(found);
}


