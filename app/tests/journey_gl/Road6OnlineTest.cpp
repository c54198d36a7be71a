// Road 6: the program online. A newer version on the update server is announced at the
// start and again by Help > Check for Updates; Help > Feedback sends a message with a
// screenshot to the mail server. Then both servers go away: each attempt ends in a clear
// box and nothing waits for ever.
#include "Journey.h"
#include "UserAnswers.h"
#include "../HttpTestServer.h"
#include "../smtp/SmtpServer.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "online/CheckUpdateDlg.h"
#include "online/FeedbackConfig.h"
#include "online/FeedbackDlg.h"
#include "online/HttpFetch.h"
#include "online/UpdateInfoDlg.h"
#include "overlay/WizardMenu.h"
#include "overlay/WizardWgt.h"
#include "printerui/MSelectDlg.h"
#include "widgets/ImgPushBtn.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

#include <string>

using namespace journey;

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }

// Texts compared as standard strings read plainly in a failure.
std::string str(const QString& s) { return s.toStdString(); }

// Answers the first modal window of type D: `look` checks it and its picture is taken as
// `what`, then `answer` does what the user does. A window still open after that is closed,
// so that a failed check never leaves the road waiting in it.
template <class D>
ModalAnswer::Action atWindow(Road& road, const QString& what, std::function<void(D*)> look,
                             std::function<void(D*)> answer)
{
    return onDialog<D>([&road, what, look, answer](D* d) {
        QPointer<D> guard(d);
        look(d);
        road.snap(what);
        if (guard && guard->isVisible())
            answer(d);
        if (guard && guard->isVisible())
            guard->reject();
    });
}

// The message box's OK, clicked.
void pressOk(QMessageBox* box) { click(box->button(QMessageBox::Ok)); }

bool labelShows(QWidget* parent, const QString& words)
{
    for (QLabel* l : parent->findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains(words))
            return true;
    return false;
}

// Chooses Help > `entry`, which ends in an error box, pictured and answered with OK. The
// result is the box's text, empty when none came.
QString errorBoxOf(Road& road, MainWindow& window, const QString& entry)
{
    QString said;
    ModalAnswer error(atWindow<QMessageBox>(
        road, QStringLiteral("box"),
        [&](QMessageBox* box) {
            road.waitTimed(entry + QStringLiteral(" to the error box"), [box] { return box->isVisible(); });
            said = box->text();
            EXPECT_EQ(str(box->windowTitle()), str(text(10)));
        },
        pressOk));
    road.startClock();
    EXPECT_TRUE(chooseMenu(window, {QStringLiteral("Help"), entry}));
    EXPECT_TRUE(waitUntil([&] { return error.answered(); })) << "a box said why";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing left waiting";
    return said;
}

// The version information of the update server naming `ver`, its notes at /notes/.
QByteArray appInfo(const HttpTestServer& server, const QString& ver)
{
    return QStringLiteral("mac64Ver=%1\nmac64Url=https://get.strativo.invalid/\nintroUrl=%2\n")
        .arg(ver, server.url(QStringLiteral("/notes/Strativo_%1_en_US.intro").arg(ver)))
        .toLatin1();
}

} // namespace

TEST(Journey, Road6Online)
{
    app();
    Road road(QStringLiteral("6-online"));
    const QString newer = QStringLiteral("4.3.0");
    auto updates = std::make_unique<HttpTestServer>();
    updates->serveContent();
    updates->route(QStringLiteral("/notes/Strativo_4.3.0_en_US.intro"),
                   HttpTestServer::ok("\xEF\xBB\xBF" "APP_INTRO:Strativo 4.3.0\nFaster slicing.\n"));
    // The server holds its answer to the check at the start until the user is through the
    // machine choice and the guide, so that the notice comes at a known point of the road;
    // the program waits for it however slowly the first start runs.
    HttpTestServer::Reply held = HttpTestServer::ok(appInfo(*updates, newer));
    held.stall = HttpTestServer::Stall::BeforeHeaders;
    updates->route(QStringLiteral("/c/appInfo1"), held);
    HttpFetch::s_timeoutMs = 600000;
    const FeedbackConfig mailAccount = FeedbackConfig::builtIn();
    SmtpServer mail(mailAccount.account, mailAccount.password);
    std::unique_ptr<MainWindow> window;

    road.step(QStringLiteral("first start"), [&] {
        ASSERT_NE(mail.port(), 0) << "the mail server runs";
        qputenv("STRATIVO_SMTP_SERVER", mail.address().toUtf8());
        startPastTheGuide(window);
        ASSERT_TRUE(waitUntil([&] { return updates->count(QStringLiteral("/c/appInfo1")) == 1; }))
            << "the program asked the update server at its start";
    });

    road.step(QStringLiteral("the newer version announced at the start"), [&] {
        bool skipOffered = false;
        ModalAnswer notice(atWindow<UpdateInfoDlg>(
            road, QStringLiteral("notice"),
            [&](UpdateInfoDlg* d) {
                EXPECT_TRUE(labelShows(d, QStringLiteral("Strativo 4.3.0")));
                skipOffered = buttonLabelled(d, text(160)) != nullptr;
            },
            [](UpdateInfoDlg* d) { click(buttonLabelled(d, text(444))); }));
        updates->release();
        ASSERT_TRUE(waitUntil([&] { return notice.answered(); })) << "the notice came";
        EXPECT_TRUE(skipOffered) << "an automatic check offers to skip the version";
        EXPECT_TRUE(waitUntil([] { return !visibleWindow<UpdateInfoDlg>(); }));
        HttpFetch::s_timeoutMs = 30000;
    });

    road.step(QStringLiteral("Help Check for Updates"), [&] {
        updates->route(QStringLiteral("/c/appInfo1"), HttpTestServer::ok(appInfo(*updates, newer)));
        bool skipOffered = true;
        ModalAnswer notice(atWindow<UpdateInfoDlg>(
            road, QStringLiteral("notice"),
            [&](UpdateInfoDlg* d) {
                road.waitTimed(QStringLiteral("Check for Updates to the notice"), [d] { return d->isVisible(); });
                EXPECT_EQ(d->parentWidget(), window.get());
                EXPECT_TRUE(labelShows(d, QStringLiteral("Strativo 4.3.0")));
                EXPECT_TRUE(labelShows(d, QStringLiteral("Faster slicing.")));
                skipOffered = buttonLabelled(d, text(160)) != nullptr;
            },
            [](UpdateInfoDlg* d) { click(buttonLabelled(d, text(444))); }));
        road.startClock();
        ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("Help"), QStringLiteral("Check for Updates")}));
        ASSERT_TRUE(waitUntil([&] { return notice.answered(); })) << "the notice came";
        EXPECT_FALSE(skipOffered) << "a check by hand offers no skipping";
        EXPECT_EQ(updates->count(QStringLiteral("/c/appInfo1")), 2);
        EXPECT_TRUE(waitUntil([&] { return !window->findChild<CheckUpdateDlg*>()->isVisible(); }));
    });

    const QString title = QStringLiteral("The bunny's ears");
    const QString words = QStringLiteral("Thin tips come out stringy.");

    road.step(QStringLiteral("Help Feedback sends the message"), [&] {
        // The user attaches a screenshot of the program.
        const QString shot = QDir(homeFolder()).filePath(QStringLiteral("screen.png"));
        ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
        QFile shotFile(shot);
        ASSERT_TRUE(shotFile.open(QIODevice::ReadOnly));
        const QByteArray shotBytes = shotFile.readAll();
        auto fill = [&](FeedbackDlg* form) {
            QLineEdit* titleEdit = nullptr;
            QLineEdit* emailEdit = nullptr;
            for (QLineEdit* e : form->findChildren<QLineEdit*>())
                (e->placeholderText() == text(480) ? titleEdit : emailEdit) = e;
            auto* content = form->findChild<QTextEdit*>();
            auto* files = form->findChild<QComboBox*>();
            QPushButton* add = buttonLabelled(form, QStringLiteral("+"));
            QPushButton* submit = buttonLabelled(form, text(161));
            ASSERT_TRUE(titleEdit && emailEdit && content && files && add && submit);
            EXPECT_EQ(form->parentWidget(), window.get());
            QTest::mouseClick(content->viewport(), Qt::LeftButton);
            QTest::keyClicks(content->viewport(), words);
            EXPECT_EQ(str(content->toPlainText()), str(words));
            road.snap(QStringLiteral("text written"));
            // Sent without a title, the form says what is missing.
            ModalAnswer blank(atWindow<QMessageBox>(
                road, QStringLiteral("blank title refused"),
                [](QMessageBox* box) { EXPECT_EQ(str(box->text()), str(text(605))); }, pressOk));
            click(submit);
            EXPECT_TRUE(blank.answered());
            QTest::mouseClick(titleEdit, Qt::LeftButton);
            QTest::keyClicks(titleEdit, title);
            QTest::mouseClick(emailEdit, Qt::LeftButton);
            QTest::keyClicks(emailEdit, QStringLiteral("me@example.org"));
            // The file dialog opens where the program runs: the user pastes the whole path (typed
            // key by key, the dialog's completion races its folder listing and may change it)
            // into the name field, once its cursor is there.
            ModalAnswer choose(atWindow<QFileDialog>(
                road, QStringLiteral("screenshot chosen"),
                [&](QFileDialog* d) {
                    ASSERT_TRUE(waitUntil([d] { return ModalAnswer::focusedFileName(d) != nullptr; }))
                        << "the name field takes the keys";
                    QLineEdit* name = ModalAnswer::focusedFileName(d);
                    name->setText(shot);
                    // Once the dialog has listed its folder, it may show the name relative to it.
                    EXPECT_EQ(str(QDir(d->directory()).absoluteFilePath(name->text())), str(shot));
                },
                [](QFileDialog* d) {
                    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    QTest::keyClick(name, Qt::Key_Return);
                }));
            click(add);
            EXPECT_TRUE(choose.answered());
            EXPECT_EQ(str(files->currentText()), "screen.png");
            EXPECT_EQ(str(titleEdit->text()), str(title));
            road.snap(QStringLiteral("form filled"));
            ModalAnswer thanks(atWindow<QMessageBox>(
                road, QStringLiteral("thanks"),
                [&](QMessageBox* box) {
                    road.waitTimed(QStringLiteral("Enter to the thanks"), [box] { return box->isVisible(); });
                    EXPECT_EQ(str(box->text()), str(text(612)));
                },
                pressOk));
            // The user sends with Enter from the last field.
            ASSERT_TRUE(submit->isDefault()) << "Enter sends the form";
            road.startClock(); // the key returns once the thanks were answered
            QTest::keyClick(emailEdit, Qt::Key_Return);
            EXPECT_TRUE(thanks.answered()) << "the message was sent";
        };
        ModalAnswer form(atWindow<FeedbackDlg>(road, QStringLiteral("form opened"),
                                               [](FeedbackDlg* d) { EXPECT_TRUE(d->isVisible()); }, fill));
        ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("Help"), QStringLiteral("Feedback")}));
        ASSERT_TRUE(waitUntil([&] { return form.answered(); })) << "the form opened";
        EXPECT_FALSE(window->findChild<FeedbackDlg*>()->isVisible()) << "the form closed once sent";

        ASSERT_TRUE(waitUntil([&] { return mail.messageCount() == 1; })) << "the server got the message";
        const QJsonObject message = mail.message(1);
        EXPECT_EQ(str(message[QStringLiteral("subject")].toString()), "Suggestion: " + str(title));
        const QJsonArray parts = mail.parts(1);
        ASSERT_EQ(parts.size(), 2);
        const QByteArray body = SmtpServer::partBytes(parts[0]);
        EXPECT_TRUE(body.contains(words.toUtf8())) << body.toStdString();
        EXPECT_TRUE(body.contains("Email: me@example.org"));
        EXPECT_EQ(str(parts[1][QStringLiteral("filename")].toString()), "screen.png");
        EXPECT_TRUE(SmtpServer::partBytes(parts[1]) == shotBytes) << "the screenshot arrived whole";
    });

    road.step(QStringLiteral("Help Feedback with the mail server down"), [&] {
        mail.kill();
        const QString said = errorBoxOf(road, *window, QStringLiteral("Feedback"));
        EXPECT_TRUE(said.startsWith(text(510))) << str(said);
        EXPECT_TRUE(said.endsWith(QStringLiteral("Connection refused"))) << str(said);
        EXPECT_FALSE(window->findChild<FeedbackDlg*>()->isVisible()) << "no form without a server";
    });

    road.step(QStringLiteral("Help Check for Updates with the update server down"), [&] {
        updates.reset();
        const QString said = errorBoxOf(road, *window, QStringLiteral("Check for Updates"));
        EXPECT_EQ(str(said), str(text(510)));
        EXPECT_TRUE(waitUntil([&] { return !window->findChild<CheckUpdateDlg*>()->isVisible(); }))
            << "the waiting dialog closed";
    });
    quit(window);
}
