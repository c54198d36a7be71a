// The feedback form and its progress dialog on the X server, sending to the tests' mail
// server or to a scripted one.
#include "../LocaleScope.h"
#include "../ModalAnswer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"
#include "../smtp/RandomBytes.h"
#include "../smtp/ScriptedPeer.h"
#include "../smtp/SmtpServer.h"

#include "back/Application.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "online/FeedbackConfig.h"
#include "online/FeedbackDlg.h"
#include "online/SmtpClient.h"
#include "settings/PathMgr.h"
#include "widgets/ScreenFit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so failures print the readable text; it
// therefore stands in the global namespace, next to QString.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }

// Answers the message box showing `message` (or beginning with it) with `button`.
ModalAnswer::Action box(const QString& message, QMessageBox::StandardButton button = QMessageBox::Ok,
                        std::function<void()> after = {})
{
    // Returning false leaves the answer waiting for another window. An empty message matches
    // whatever message box comes up, which lets a test notice a box it did not expect. The
    // captures are copies, because the action outlives this call.
    return [=](QWidget* w) {
        auto* b = qobject_cast<QMessageBox*>(w);
        if (!b || !b->text().startsWith(message))
            return false;
        b->button(button)->click();
        if (after)
            after();
        return true;
    };
}

// The form with handles on its widgets, found as a user finds them: by their texts.
struct Form
{
    explicit Form(const QString& server)
    {
        // Set before the dialog is made, so the address is in place whenever the dialog comes to
        // read it.
        qputenv("STRATIVO_SMTP_SERVER", server.toUtf8());
        dlg = std::make_unique<FeedbackDlg>(nullptr);
        for (auto* e : dlg->findChildren<QLineEdit*>())
            (e->placeholderText() == text(480) ? title : email) = e;
        content = dlg->findChild<QTextEdit*>();
        for (auto* r : dlg->findChildren<QRadioButton*>())
            (r->text() == text(481) ? suggestion : problem) = r;
        logs = dlg->findChild<QCheckBox*>();
        files = dlg->findChild<QComboBox*>();
        for (auto* b : dlg->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String("+"))
                add = b;
            else if (b->text() == QLatin1String("-"))
                remove = b;
            else if (b->text() == text(161))
                submit = b;
        }
        // The progress dialog is a child of the form and exists before a sending, so tests can
        // compare a waiting window with it.
        progress = dlg->findChild<FeedbackProgDlg*>();
        dlg->show();
        // Mouse events need a window that is really on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    void fill(const QString& t, const QString& c)
    {
        title->setText(t);
        content->setPlainText(c);
    }
    // The file dialog opens in the working folder, where the name is typed.
    bool addFile(const QString& path)
    {
        // The click blocks while the file dialog is open, so the working folder is changed just
        // for that time and put back afterwards. The result tells that a name was typed, not that
        // the form took the file: for a file that is too large it is true while the list stays
        // empty.
        const QString saved = QDir::currentPath();
        QDir::setCurrent(QFileInfo(path).path());
        ModalAnswer typing(ModalAnswer::typeFileName(QFileInfo(path).fileName()));
        QTest::mouseClick(add, Qt::LeftButton);
        QDir::setCurrent(saved);
        return typing.answered();
    }
    // A click on the round mark, as a user aims.
    static void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // Owns the widgets the plain pointers below refer to, so they are valid as long as the Form
    // is.
    std::unique_ptr<FeedbackDlg> dlg;
    QLineEdit* title = nullptr;
    QLineEdit* email = nullptr;
    QTextEdit* content = nullptr;
    QRadioButton* suggestion = nullptr;
    QRadioButton* problem = nullptr;
    QCheckBox* logs = nullptr;
    QComboBox* files = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* submit = nullptr;
    FeedbackProgDlg* progress = nullptr;
};

// A loopback port where no server is expected, for tests that never get as far as sending and for
// the one that needs a refused connection.
const QString kClosedPort = QStringLiteral("127.0.0.1:1");

class FeedbackDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication<Application>("feedback_gl_tests", false);
        // The scripted servers offer no encryption; the real one offers STARTTLS.
        SmtpClient::s_plainAuthAllowed = true;
    }
    // The flag is static and would otherwise stay on for later tests in the process.
    void TearDown() override { SmtpClient::s_plainAuthAllowed = false; }

    // Returns the full path; the file is closed on return and lasts until the fixture removes its
    // folder.
    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return f.fileName();
    }

    QTemporaryDir m_dir;
    // The same account data the form logs in with, handed to the test server so that it accepts
    // the login.
    FeedbackConfig m_config = FeedbackConfig::builtIn();
};

} // namespace

namespace {

// The form filled with `title` and `content` is taken, or refused with `refusal` in its box.
void refusesAsTold(Form& form, const QString& title, const QString& content, const QString& refusal)
{
    form.fill(title, content);
    // Armed before getMailText(), which blocks in the refusal box. When no refusal is expected,
    // the empty text catches a box of whatever wording, and the answered() check then fails.
    ModalAnswer answer(box(refusal));
    QString subject;
    QString body;
    const bool accepted = form.dlg->getMailText(subject, body);
    EXPECT_EQ(accepted, refusal.isEmpty()) << title.toStdString() << content.left(20).toStdString();
    EXPECT_EQ(answer.answered(), !refusal.isEmpty()) << title.toStdString();
    if (accepted) {
        // The form starts as a suggestion, hence the prefix; the title goes in without its outer
        // blanks.
        EXPECT_EQ(subject, QStringLiteral("Suggestion: ") + title.trimmed());
        EXPECT_EQ(body, form.content->toHtml());
    } else {
        EXPECT_EQ(answer.title(), text(14));
    }
}

} // namespace

TEST_F(FeedbackDlgTest, FormRefusesBlankAndOverlongTextsByTheirUtf8Bytes)
{
    struct Case
    {
        QString title;
        QString content;
        QString refusal; // empty: accepted
    };
    const QString euro = QString::fromUtf8("\xe2\x82\xac"); // three bytes
    const QString umlaut = QString::fromUtf8("\xc3\xa4");   // two bytes
    // Limits count bytes, not characters: 26 euro signs and "ab" make 26 * 3 + 2 = 80 and pass,
    // while 27 euro signs make 81 and fail. For the content, 1500 umlauts are exactly 3000 bytes
    // and one more letter is too much. The title padded with blanks passes because it is trimmed
    // to 80 before it is measured.
    const std::vector<Case> cases = {
        {QString(80, 'T'), QStringLiteral("c"), {}},
        {QString(81, 'T'), QStringLiteral("c"), text(607).arg(80)},
        {euro.repeated(26) + QStringLiteral("ab"), QStringLiteral("c"), {}},
        {euro.repeated(27), QStringLiteral("c"), text(607).arg(80)},
        {QStringLiteral("  ") + QString(80, 'T') + QStringLiteral("\t"), QStringLiteral("c"), {}},
        {QString(), QStringLiteral("c"), text(605)},
        {QStringLiteral(" \t "), QStringLiteral("c"), text(605)},
        {QStringLiteral("t"), QString(3000, 'x'), {}},
        {QStringLiteral("t"), QString(3001, 'x'), text(608).arg(3000)},
        {QStringLiteral("t"), umlaut.repeated(1500), {}},
        {QStringLiteral("t"), umlaut.repeated(1500) + QStringLiteral("x"), text(608).arg(3000)},
        {QStringLiteral("t"), QStringLiteral(" \n\t\n "), text(606)},
        {QString(81, 'T'), QString(), text(607).arg(80)}, // the title is checked first
    };
    Form form(kClosedPort);
    for (const Case& c : cases)
        refusesAsTold(form, c.title, c.content, c.refusal);
    // The limits are told in the locale's digits.
    const LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    // The locale object lasts to the end of the test, so both refusals are built under it; the
    // expected digits are written out as text.
    refusesAsTold(form, QString(81, 'T'), QStringLiteral("c"), text(607).arg(QString::fromUtf8("٨٠")));
    refusesAsTold(form, QStringLiteral("t"), QString(3001, 'x'), text(608).arg(QString::fromUtf8("٣٠٠٠")));
}

TEST_F(FeedbackDlgTest, TypeSetsTheLogsBoxAndTheReplyAddressEndsTheBody)

{
    Form form(kClosedPort);
    EXPECT_TRUE(form.suggestion->isChecked());
    EXPECT_FALSE(form.logs->isChecked());
    Form::click(form.problem);
    EXPECT_TRUE(form.logs->isChecked());
    Form::click(form.logs);
    EXPECT_FALSE(form.logs->isChecked()); // the user's choice holds until the type changes
    Form::click(form.suggestion);
    EXPECT_FALSE(form.logs->isChecked());
    // Choosing the problem type ticks the box again although the user had cleared it, and going
    // back to a suggestion clears it.
    Form::click(form.problem);
    Form::click(form.suggestion);
    EXPECT_FALSE(form.logs->isChecked());

    form.fill(QStringLiteral("t"), QStringLiteral("some text"));
    QString subject;
    QString body;
    ASSERT_TRUE(form.dlg->getMailText(subject, body));
    // With the address field empty nothing is added to the content.
    EXPECT_EQ(body, form.content->toHtml());
    // Mixed case and a trailing blank, to show that the address is lowered and trimmed before it
    // is appended.
    QTest::keyClicks(form.email, QStringLiteral("Me@Example.ORG "));
    ASSERT_TRUE(form.dlg->getMailText(subject, body));
    EXPECT_EQ(body, form.content->toHtml() + QStringLiteral("<br/><br/>Email: me@example.org<br/>"));
    Form::click(form.problem);
    ASSERT_TRUE(form.dlg->getMailText(subject, body));
    EXPECT_EQ(subject, QStringLiteral("Problem: t"));
}

TEST_F(FeedbackDlgTest, EnterInAFieldSubmitsAndNeverOpensTheFileChooser)
{
    Form form(kClosedPort);
    // The missing content ends each submission in a refusal, so no connection is tried.
    form.fill(QStringLiteral("a title"), QString());
    for (QLineEdit* field : {form.title, form.email}) {
        // Armed though no chooser is expected: should Enter press the "+" button, the file dialog
        // is cancelled and reported, where it would otherwise block the test.
        ModalAnswer chooser(ModalAnswer::cancelFileDialog());
        ModalAnswer refusal(box(text(606)));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(refusal.answered()) << "the form was checked for sending";
        EXPECT_FALSE(chooser.answered()) << "no file chooser";
    }
    EXPECT_TRUE(form.submit->isDefault());
    EXPECT_EQ(form.files->count(), 0);
}

TEST_F(FeedbackDlgTest, AtMostThreeFilesOfAtMostTenMebibytes)
{
    Form form(kClosedPort);
    // 10485760 bytes; a file of just this size is taken and one with a single byte more is
    // refused.
    const qint64 limit = 10 * 1024 * 1024;
    const QString exact = file(QStringLiteral("exact.bin"), QByteArray(int(limit), 'x'));
    const QString over = file(QStringLiteral("over.bin"), QByteArray(int(limit + 1), 'x'));
    {
        ModalAnswer refused(box(text(610).arg(10)));
        ASSERT_TRUE(form.addFile(over));
        EXPECT_TRUE(waitUntil([&refused] { return refused.answered(); }));
        EXPECT_EQ(form.files->count(), 0);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(form.addFile(exact)); // the same file may come twice
    EXPECT_EQ(form.files->count(), 3);
    EXPECT_EQ(form.files->currentText(), QStringLiteral("exact.bin"));
    // The list shows the bare name and keeps the full path as data, which tells files of the same
    // name apart.
    EXPECT_EQ(form.files->currentData().toString(), exact);
    {
        // With three files in the list the refusal comes in place of the file dialog, so no answer
        // for a chooser is armed here.
        ModalAnswer refused(box(text(609).arg(3)));
        QTest::mouseClick(form.add, Qt::LeftButton);
        EXPECT_TRUE(refused.answered());
        EXPECT_EQ(refused.title(), text(14));
        EXPECT_EQ(form.files->count(), 3);
    }
    QTest::mouseClick(form.remove, Qt::LeftButton);
    EXPECT_EQ(form.files->count(), 2);
    // Below the limit again, "+" opens the file dialog; cancelling it adds nothing.
    ModalAnswer cancelled(ModalAnswer::cancelFileDialog());
    QTest::mouseClick(form.add, Qt::LeftButton);
    EXPECT_TRUE(cancelled.answered());
    EXPECT_EQ(form.files->count(), 2);
}

TEST_F(FeedbackDlgTest, UnreachableServerKeepsTheFormClosedAndSaysWhy)
{
    Form form(kClosedPort);
    // Form shows the dialog on creation. It is hidden here so that exec() can be seen to leave it
    // closed when the server cannot be reached.
    form.dlg->hide();
    // The trailing blank belongs to the check: the reason from the connection has to follow the
    // fixed text.
    ModalAnswer error(box(text(510) + QStringLiteral(" ")));
    EXPECT_EQ(form.dlg->exec(), 0);
    EXPECT_TRUE(error.answered());
    EXPECT_EQ(error.title(), text(10));
    EXPECT_TRUE(error.text().endsWith(QStringLiteral("Connection refused"))) << error.text().toStdString();
    EXPECT_FALSE(form.dlg->isVisible());
}

TEST_F(FeedbackDlgTest, FeedbackArrivesWithFilesAndTheNewestLogsLastFourMebibytes)
{
    SmtpServer server(m_config.account, m_config.password);
    ASSERT_NE(server.port(), 0);
    QDir logDir(Singleton<PathMgr>::instance()->m_tempDir);
    const QByteArray uiLog = "ui log lines\n";
    // Random bytes, larger than the part that is sent, so a cut at the wrong place would show in
    // the comparison.
    const QByteArray newLog = randomBytes(5 * 1024 * 1024, 1);
    auto writeLog = [&logDir](const QString& name, const QByteArray& bytes, int age) {
        QFile f(logDir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.flush(); // a later flush would stamp the file anew
        f.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime);
    };
    writeLog(QStringLiteral("ui.log"), uiLog, 0);
    writeLog(QStringLiteral("libcom-2026-01-02_10-00-00.log"), newLog, 10);
    // Its time stamp is 1000 seconds old against 10 for the other libcom log, so this one must be
    // left out.
    writeLog(QStringLiteral("libcom-2026-01-01_10-00-00.log"), "older", 1000);
    const QByteArray mine = randomBytes(3000, 2);
    const QString minePath = file(QStringLiteral("Foto 1.png"), mine);

    Form form(server.address());
    // The line break has to arrive inside the subject. If it were sent as it is, the rest would
    // become a header line of its own, which the check on bcc would reveal.
    const QString title = QStringLiteral("Hi\r\nBcc: x@y.z");
    form.fill(title, QStringLiteral("It broke.\n.\nTwice."));
    ASSERT_TRUE(form.addFile(minePath));
    // Ticked by hand while the type stays a suggestion, so the logs go along with a mail of either
    // type.
    Form::click(form.logs);
    ASSERT_TRUE(form.logs->isChecked());
    ModalAnswer thanks(box(text(612)));
    QTest::mouseClick(form.submit, Qt::LeftButton);
    // Read straight after the click, which returns once the sending is over and its box is
    // answered.
    EXPECT_TRUE(thanks.answered());
    EXPECT_EQ(thanks.title(), text(14));
    EXPECT_EQ(form.dlg->result(), QDialog::Accepted);

    const QJsonObject mail = server.message(1);
    EXPECT_EQ(mail["subject"].toString(), QStringLiteral("Suggestion: ") + title);
    EXPECT_TRUE(mail["bcc"].isNull());
    EXPECT_EQ(mail["rcpt_tos"].toArray(), QJsonArray{m_config.account});
    const QJsonArray parts = server.parts(1);
    // Expected order: the text, the end of the newest libcom log, ui.log, then the user's file.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(SmtpServer::partBytes(parts[0]).contains("It broke."));
    // 4194304 bytes are 4 MiB, so the first 1048576 bytes of the 5 MiB log are dropped.
    EXPECT_EQ(SmtpServer::partBytes(parts[1]), newLog.right(4194304));
    // The shortened log travels under the name of a temporary copy, not under its own.
    const QString tailName = parts[1]["filename"].toString();
    EXPECT_FALSE(tailName.startsWith(QStringLiteral("libcom-")));
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath(tailName))); // the copy is gone
    EXPECT_EQ(parts[2]["filename"].toString(), QStringLiteral("ui.log"));
    EXPECT_EQ(SmtpServer::partBytes(parts[2]), uiLog);
    EXPECT_EQ(parts[3]["filename"].toString(), QFileInfo(minePath).fileName());
    EXPECT_EQ(SmtpServer::partBytes(parts[3]), mine);
    // Nothing is cleared, not even by a sending.
    EXPECT_EQ(form.title->text(), title);
    EXPECT_EQ(form.files->count(), 1);
    EXPECT_TRUE(form.logs->isChecked());
    // The folder belongs to the whole process; logs left in it would be found by later tests.
    for (const QString& name : logDir.entryList({QStringLiteral("*.log")}, QDir::Files))
        logDir.remove(name);
}

TEST_F(FeedbackDlgTest, ServerLostMidFileShowsTheErrorAndKeepsTheForm)
{
    auto server = std::make_unique<SmtpServer>(m_config.account, m_config.password);
    Form form(server->address());
    form.fill(QStringLiteral("big one"), QStringLiteral("see file"));
    // Right at the size limit, so it is accepted and the transfer takes long enough to be
    // interrupted.
    ASSERT_TRUE(form.addFile(file(QStringLiteral("big.bin"), randomBytes(10 * 1024 * 1024, 3))));
    auto* bar = form.progress->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // Kills the server at the first sign of progress, which means in the middle of the file. The
    // captured reference stays valid because form is declared after server and is destroyed first.
    QObject::connect(bar, &QProgressBar::valueChanged, [&server](int value) {
        if (value > 0)
            server->kill();
    });
    ModalAnswer error(box(text(611) + QStringLiteral(" ")));
    QTest::mouseClick(form.submit, Qt::LeftButton);
    EXPECT_TRUE(error.answered());
    EXPECT_EQ(error.title(), text(10));
    // Longer than the fixed text and its blank, so a reason is given; its wording depends on how
    // the connection broke.
    EXPECT_GT(error.text().size(), text(611).size() + 1);
    EXPECT_FALSE(form.progress->isVisible());
    EXPECT_TRUE(form.dlg->isVisible());
    // The form stays open with its contents, so the user can submit again.
    EXPECT_NE(form.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(form.title->text(), QStringLiteral("big one"));
    EXPECT_EQ(form.files->count(), 1);
}

// Closing the progress dialog asks first: No keeps the mail going, Yes abandons it.
TEST_F(FeedbackDlgTest, ClosingTheProgressAsksAndOnlyYesStopsTheSending)
{
    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        // The server holds its answer to the message until the question is answered.
        ScriptedPeer peer({"220 hi\r\n", "250 ok\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
                           "235 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go on\r\n"});
        Form form(peer.address());
        form.fill(QStringLiteral("t"), QStringLiteral("c"));
        // The closing replies are queued after the button has been clicked, so the mail cannot be
        // finished before the user has decided.
        ModalAnswer question(box(text(613), button, [&peer] {
            peer.queue("250 queued\r\n");
            peer.queue("221 bye\r\n");
            peer.release();
        }));
        // Waits for the progress dialog and closes it as a user would. reject() brings up the
        // question, which the answer above handles before this one returns.
        ModalAnswer closing([&form](QWidget* w) {
            if (w != form.progress)
                return false;
            form.progress->reject();
            return true;
        });
        // Armed in both rounds, but the thanks may appear after No alone, where the mail goes
        // through.
        ModalAnswer thanks(box(text(612)));
        QTest::mouseClick(form.submit, Qt::LeftButton);
        EXPECT_TRUE(closing.answered());
        EXPECT_TRUE(question.answered());
        EXPECT_EQ(question.title(), text(14));
        EXPECT_FALSE(form.progress->isVisible());
        EXPECT_EQ(thanks.answered(), button == QMessageBox::No);
        EXPECT_EQ(form.dlg->result() == QDialog::Accepted, button == QMessageBox::No);
        // After Yes too the client has to drop the connection and not leave it open.
        EXPECT_TRUE(waitUntil([&peer] { return !peer.connected(); }));
    }
}

// A second press of Submit, or Enter, while a mail is on its way starts nothing: one
// connection, one mail, one box.
TEST_F(FeedbackDlgTest, SubmitPressedAgainWhileSendingSendsOnce)
{
    // The server holds its answer to the message until the second presses are done.
    ScriptedPeer peer({"220 hi\r\n", "250 ok\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
                       "235 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go on\r\n"});
    Form form(peer.address());
    form.fill(QStringLiteral("t"), QStringLiteral("c"));
    bool enabledWhileSending = true;
    // Acts when the progress dialog appears, which is when the mail is on its way and the server
    // is holding back its last replies.
    ModalAnswer again([&](QWidget* w) {
        if (w != form.progress)
            return false;
        enabledWhileSending = form.submit->isEnabled();
        // After the answering poll has returned, as a user's presses come.
        QTimer::singleShot(0, form.dlg.get(), [&] {
            // Tries both ways of submitting: the button, which should be disabled by now, and
            // Enter in a field, which does not need the mouse. The local variables captured by
            // reference are alive, as the test is still inside its first click.
            QTest::mouseClick(form.submit, Qt::LeftButton);
            QTest::keyClick(form.title, Qt::Key_Return);
            peer.queue("250 queued\r\n");
            peer.queue("221 bye\r\n");
            peer.release();
        });
        return true;
    });
    QStringList boxes;
    // Collects the text of the message boxes, so a second thanks or an error would show up in the
    // list.
    ModalAnswer every(ModalAnswer::everyBox(boxes));
    QTest::mouseClick(form.submit, Qt::LeftButton);
    EXPECT_TRUE(again.answered());
    EXPECT_FALSE(enabledWhileSending);
    EXPECT_TRUE(waitUntil([&peer] { return !peer.connected(); }));
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_TRUE(peer.dataComplete());
    EXPECT_EQ(boxes, QStringList{text(612)});
    EXPECT_EQ(form.dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(form.submit->isEnabled()) << "ready for the next opening";
}

TEST_F(FeedbackDlgTest, WidthsFollowTheFontPreset)
{
    Form form(kClosedPort);
    auto* bar = form.progress->findChild<QProgressBar*>();
    auto* grid = qobject_cast<QGridLayout*>(form.dlg->layout());
    ASSERT_NE(grid, nullptr);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    const struct
    {
        // The values grow evenly with the preset: the column is 200 + 100 * preset, the buttons 64
        // + 32 * preset and the bar 300 + 150 * preset.
        int preset, column, button, bar;
    } rows[] = {{2, 400, 128, 600}, {1, 300, 96, 450}, {0, 200, 64, 300}};
    // Ends with preset 0, so the shared state manager is not left on a larger font.
    for (const auto& r : rows) {
        ui->setFontSize(r.preset, nullptr);
        EXPECT_EQ(grid->columnMinimumWidth(1), r.column) << r.preset;
        EXPECT_EQ(form.add->width(), r.button) << r.preset;
        // Equal minimum and maximum mean a fixed width, which the layout cannot stretch.
        EXPECT_EQ(form.remove->minimumWidth(), r.button) << r.preset;
        EXPECT_EQ(form.remove->maximumWidth(), r.button) << r.preset;
        EXPECT_EQ(bar->minimumWidth(), r.bar) << r.preset;
        EXPECT_EQ(bar->maximumWidth(), r.bar) << r.preset;
    }
}

// On a screen too small for the form its layout moves onto a scrolled page; a font change
// afterwards still sizes the form's own grid.
TEST_F(FeedbackDlgTest, WidthsFollowTheFontPresetOnAScrolledPage)
{
    Form form(kClosedPort);
    // Taken before the fit, because afterwards layout() returns a different one and the grid could
    // not be reached that way.
    auto* grid = qobject_cast<QGridLayout*>(form.dlg->layout());
    ASSERT_NE(grid, nullptr);
    // Three times the free height cannot fit on whatever screen the test runs on, so the scrolled
    // page is certain to be needed.
    form.content->setMinimumHeight(3 * ScreenFit::freeArea(form.dlg.get()).height());
    ScreenFit::fit(form.dlg.get(), false);
    ASSERT_NE(form.dlg->findChild<QScrollArea*>(), nullptr);
    ASSERT_NE(form.dlg->layout(), grid) << "the dialog's layout is now the scroll area's";
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    for (int preset : {2, 1, 0}) {
        ui->setFontSize(preset, nullptr);
        // The same sizes as without scrolling: preset 2 gives 200 + 200 = 400 for the column and
        // 64 + 64 = 128 for the button.
        EXPECT_EQ(grid->columnMinimumWidth(1), 200 + 100 * preset) << preset;
        EXPECT_EQ(form.add->width(), 64 + 32 * preset) << preset;
    }
}
