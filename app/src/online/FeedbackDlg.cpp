/*
 * Collects a feedback form, checks it and sends it as a mail through one SmtpClient that also
 * serves the connection test. exec() first runs checkConnection() and shows the form only on
 * success; onSubmit() then takes the texts from getMailText(), the chosen files from the list and,
 * if ticked, the logs from getLogFiles(). Both the test and the sending connect to the client's
 * done signal for their own duration only, because the same signal answers both. Each keeps an
 * answered flag, since the answer can come before the window that waits for it is opened.
 */
#include "online/FeedbackDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/PathMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr Qt::WindowFlags kFlags = Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
constexpr int kMaxFiles = 3;
constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;
constexpr int kMaxTitleBytes = 80;
constexpr int kMaxContentBytes = 3000;
constexpr qint64 kLogTailBytes = 4 * 1024 * 1024;

QString text(int id) { return TextMgr::ts(TextId{id}); }

QWidget* mainWnd() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

// The newest plain file of `dir` matching `pattern`; of equal times, the first listed.
QFileInfo newestFile(const QDir& dir, const QString& pattern)
{
    QFileInfo newest;
    const QFileInfoList found =
        dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& info : found) {
        if (newest.filePath().isEmpty() || info.lastModified() > newest.lastModified())
            newest = info;
    }
    return newest;
}

// Copies the last `bytes` of `from` into `to`; false when anything failed.
bool copyTail(const QString& from, QFile& to, qint64 bytes)
{
    QFile log(from);
    // Starts at most `bytes` before the end: a 5 MiB log with a 4 MiB limit is read from 1 MiB on,
    // a shorter one from 0.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(std::max<qint64>(0, log.size() - bytes)))
        return false;
    qint64 copied = 0;
    for (;;) {
        const QByteArray chunk = log.read(1024 * 1024);
        // An empty chunk means the end or a read error, so the error state decides; a copy of
        // nothing also counts as failed.
        if (chunk.isEmpty())
            return log.error() == QFileDevice::NoError && copied > 0;
        if (to.write(chunk) != chunk.size())
            return false;
        copied += chunk.size();
    }
}

} // namespace

// The client is built from m_config, which is therefore declared before it. setupLayout() must run
// before onFontSizeChanged(), which uses the grid created there.
FeedbackDlg::FeedbackDlg(QWidget* parent)
    : QDialog(parent, kFlags), m_config(FeedbackConfig::builtIn()), m_titleEdit(this),
      m_suggestionBtn(this), m_problemBtn(this), m_contentEdit(this), m_attachLbl(this),
      m_fileList(this), m_addBtn(QStringLiteral("+"), this), m_removeBtn(QStringLiteral("-"), this),
      m_sendLogsBox(this), m_emailLbl(this), m_emailEdit(this), m_validator(this),
      m_submitBtn(this), m_progDlg(this),
      m_client(m_config.account, m_config.password, m_config.host, m_config.port, m_config.timeout)
{
    m_emailEdit.setValidator(&m_validator);
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    m_suggestionBtn.setChecked(true);
    onTypeChanged();
}

int FeedbackDlg::exec()
{
    if (!checkConnection())
        return 0;
    return QDialog::exec();
}

// The form opens only when the server greets. Its text shows from the start, also while
// the connection is being made, and closing it gives up the test.
bool FeedbackDlg::checkConnection()
{
    QDialog dlg(mainWnd(), kFlags);
    dlg.setWindowTitle(text(34));
    auto* label = new QLabel(QStringLiteral("<font size=5>%1</font>").arg(text(489)), &dlg);
    (new QVBoxLayout(&dlg))->addWidget(label);
    bool answered = false;
    connect(&m_client, &SmtpClient::done, &dlg, [&](SmtpClient::Errno code, const QString& msg) {
        // Set before the dialog is closed, so that the rejected handler below doesn't stop a test
        // that has already ended.
        answered = true;
        if (code == SmtpClient::Success) {
            dlg.accept();
            return;
        }
        dlg.reject();
        PlainText::critical(mainWnd(), text(10), QStringLiteral("%1 %2").arg(text(510), msg));
    });
    connect(&dlg, &QDialog::rejected, &m_client, [this, &answered] {
        if (!answered)
            m_client.stopSend();
    });
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    if (!m_client.testHost())
        return false;
    // The answer came during testHost() and the dialog is closed already; exec() would open it
    // again with nothing left to close it.
    if (answered)
        return dlg.result() == QDialog::Accepted;
    return dlg.exec() == QDialog::Accepted;
}

// Each change of type sets the box anew, replacing the user's own tick: on for a problem, off for
// a suggestion.
void FeedbackDlg::onTypeChanged() { m_sendLogsBox.setChecked(m_problemBtn.isChecked()); }

void FeedbackDlg::onAddFile()
{
    if (m_fileList.count() >= kMaxFiles) {
        inform(609, DblValidator::fieldText(kMaxFiles, 0));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(this, text(487));
    if (path.isEmpty())
        return;
    // A file of exactly 10 MiB passes; the box names the limit in MiB.
    if (QFileInfo(path).size() > kMaxFileBytes) {
        inform(610, DblValidator::fieldText(kMaxFileBytes / (1024 * 1024), 0));
        return;
    }
    // The list shows the bare name and keeps the full path as item data, which onSubmit() reads.
    m_fileList.addItem(QFileInfo(path).fileName(), path);
    m_fileList.setCurrentIndex(m_fileList.count() - 1);
}

void FeedbackDlg::onDeleteFile()
{
    if (m_fileList.currentIndex() >= 0)
        m_fileList.removeItem(m_fileList.currentIndex());
}

bool FeedbackDlg::getMailText(QString& subject, QString& body)
{
    subject = m_titleEdit.text().trimmed();
    if (subject.isEmpty()) {
        inform(605);
        return false;
    }
    // The limit counts UTF-8 bytes, not characters: 26 characters of three bytes make 78 and pass,
    // 27 make 81 and are refused. The prefix added below isn't counted.
    if (subject.toUtf8().size() > kMaxTitleBytes) {
        inform(607, DblValidator::fieldText(kMaxTitleBytes, 0));
        return false;
    }
    subject.prepend(m_suggestionBtn.isChecked() ? QStringLiteral("Suggestion: ")
                                                : QStringLiteral("Problem: "));
    // The checks look at the plain text, while the body carries the HTML form, so what is sent can
    // be longer than the limit.
    const QString plain = m_contentEdit.toPlainText();
    if (plain.trimmed().isEmpty()) {
        inform(606);
        return false;
    }
    if (plain.toUtf8().size() > kMaxContentBytes) {
        inform(608, DblValidator::fieldText(kMaxContentBytes, 0));
        return false;
    }
    body = m_contentEdit.toHtml();
    const QString email = m_emailEdit.text().trimmed();
    if (!email.isEmpty())
        body += QStringLiteral("<br/><br/>Email: %1<br/>").arg(email);
    return true;
}

// Adds what it finds and reports no failure: a missing log or a failed copy just leaves the list
// shorter, and the mail still goes out.
void FeedbackDlg::getLogFiles(QStringList& files, QTemporaryFile& tail)
{
    const QDir dir(Singleton<PathMgr>::instance()->m_tempDir);
    if (dir.exists(QStringLiteral("ui.log")))
        files << dir.filePath(QStringLiteral("ui.log"));
    const QFileInfo log = newestFile(dir, QStringLiteral("libcom-*.log"));
    if (log.filePath().isEmpty())
        return;
    if (log.size() <= kLogTailBytes) {
        files << log.filePath();
        return;
    }
    // The name is added only after a complete copy, so a failed one isn't attached.
    if (tail.open() && copyTail(log.filePath(), tail, kLogTailBytes))
        files << tail.fileName();
    // Closing writes out what is still buffered, so the file is complete when read by name; it is
    // removed only with the object.
    tail.close();
}

void FeedbackDlg::onSubmit()
{
    if (!m_submitBtn.isEnabled())
        return;
    QString subject;
    QString body;
    if (!getMailText(subject, body))
        return;
    QStringList files;
    for (int i = 0; i < m_fileList.count(); ++i)
        files << m_fileList.itemData(i).toString();
    QTemporaryFile tail; // the copy of a large log lives as long as the sending
    if (m_sendLogsBox.isChecked())
        getLogFiles(files, tail);
    // The sending waits in a loop that still takes input: a second press (or Enter, the
    // button being the default) would start another sending and cut this one off.
    m_submitBtn.setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { m_submitBtn.setEnabled(true); });

    // The connection ends with this object on return; the lambda refers to locals and must not be
    // called after that.
    QObject context;
    bool answered = false;
    connect(&m_client, &SmtpClient::done, &context, [&](SmtpClient::Errno code, const QString& msg) {
        answered = true;
        // Accepting closes the progress window without its question, which is asked only for a
        // rejection.
        m_progDlg.accept();
        if (code != SmtpClient::Success) {
            PlainText::critical(mainWnd(), text(10), QStringLiteral("%1 %2").arg(text(611), msg));
            return;
        }
        PlainText::information(mainWnd(), text(14), text(612), QMessageBox::Ok);
        accept();
    });
    // When the answer came during sendMail(), the progress window must stay closed, as nothing
    // would be left to accept it.
    if (m_client.sendMail(m_config.account, subject, body, files) && !answered) {
        m_progDlg.setProgerss(0);
        m_progDlg.exec();
    }
}

void FeedbackDlg::onFontSizeChanged(int size)
{
    // Sizes outside 0 to 2 are taken as the nearest of them. Size 1 gives a column of at least 300
    // pixels and buttons of 96.
    size = std::clamp(size, 0, 2);
    m_grid->setColumnMinimumWidth(1, 200 + 100 * size);
    m_addBtn.setFixedWidth(64 + 32 * size);
    m_removeBtn.setFixedWidth(64 + 32 * size);
}

void FeedbackDlg::translate()
{
    setWindowTitle(text(34));
    m_titleEdit.setPlaceholderText(text(480));
    m_suggestionBtn.setText(text(481));
    m_problemBtn.setText(text(482));
    m_contentEdit.setPlaceholderText(text(483));
    m_attachLbl.setText(TextMgr::getAppendColon(TextId{484}));
    m_sendLogsBox.setText(text(485));
    m_emailLbl.setText(TextMgr::getAppendColon(TextId{486}));
    m_submitBtn.setText(text(161));
}

void FeedbackDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QDialog::changeEvent(e);
}

void FeedbackDlg::setupLayout()
{
    m_grid = new QGridLayout(this);
    m_grid->addWidget(&m_titleEdit, 0, 0, 1, 4);
    auto* types = new QHBoxLayout;
    types->addWidget(&m_suggestionBtn);
    types->addWidget(&m_problemBtn);
    m_grid->addLayout(types, 1, 0, 1, 4);
    m_grid->addWidget(&m_contentEdit, 2, 0, 1, 4);
    m_grid->addWidget(&m_attachLbl, 3, 0);
    m_grid->addWidget(&m_fileList, 3, 1);
    m_grid->addWidget(&m_addBtn, 3, 2);
    m_grid->addWidget(&m_removeBtn, 3, 3);
    m_grid->addWidget(&m_emailLbl, 4, 0);
    m_grid->addWidget(&m_emailEdit, 4, 1, 1, 3);
    m_grid->addWidget(&m_sendLogsBox, 5, 0, 1, 4);
    m_grid->addWidget(&m_submitBtn, 6, 2, 1, 2);
    // Enter in a field sends the form, as in other dialogs: as the first buttons, the file
    // buttons would take that role and Enter in the title would open the file chooser.
    m_addBtn.setAutoDefault(false);
    m_removeBtn.setAutoDefault(false);
    m_submitBtn.setDefault(true);
}

void FeedbackDlg::connectEvent()
{
    // One button is enough to watch: the two exclude each other, so a change of type toggles this
    // one either way.
    connect(&m_suggestionBtn, &QRadioButton::toggled, this, &FeedbackDlg::onTypeChanged);
    connect(&m_addBtn, &QPushButton::clicked, this, &FeedbackDlg::onAddFile);
    connect(&m_removeBtn, &QPushButton::clicked, this, &FeedbackDlg::onDeleteFile);
    connect(&m_submitBtn, &QPushButton::clicked, this, &FeedbackDlg::onSubmit);
    connect(&m_client, &SmtpClient::progressUpdated, &m_progDlg, &FeedbackProgDlg::setProgerss);
    connect(&m_progDlg, &QDialog::rejected, &m_client, &SmtpClient::stopSend);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            &FeedbackDlg::onFontSizeChanged);
}

void FeedbackDlg::inform(int textId, const QString& arg)
{
    // arg() on a text without a placeholder would log a warning, so it is used only when there is
    // a value.
    const QString message = arg.isEmpty() ? text(textId) : text(textId).arg(arg);
    PlainText::warning(this, text(14), message);
}
