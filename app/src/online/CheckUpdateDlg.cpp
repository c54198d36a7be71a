/*
 * Starts an update check on a worker thread and turns its answer into a window. A request goes out
 * through request(), which notes whether the program or the user asked. The answer comes back to
 * onCheckDone(), which uses that note to choose between a notice, a box and silence. The texts are
 * set again when the language changes.
 */
#include "online/CheckUpdateDlg.h"

#include "back/TextMgr.h"
#include "online/UpdateInfoDlg.h"
#include "online/WebLink.h"
#include "online/_CheckUpdateThd.h"
#include "settings/ConfigMgr.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }

QWidget* mainWnd() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

} // namespace

CheckUpdateDlg::CheckUpdateDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_thread(new _CheckUpdateThd)
{
    m_msg.setMargin(5);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_msg);
    translate();
    connect(m_thread, &_CheckUpdateThd::checkDone, this, &CheckUpdateDlg::onCheckDone);
    if (Singleton<ConfigMgr>::instance()->autoCheckUpdate)
        request(true);
}

void CheckUpdateDlg::translate()
{
    setWindowTitle(text(7));
    m_msg.setText(QStringLiteral("<font size=5>%1</font>").arg(text(497)));
}

void CheckUpdateDlg::request(bool automatic)
{
    // Read again when the answer arrives, so the latest request decides how it is reported.
    m_auto = automatic;
    m_thread->startCheck(Singleton<ConfigMgr>::instance()->language.get(), automatic);
}

int CheckUpdateDlg::exec()
{
    request(false);
    return QDialog::exec();
}

bool CheckUpdateDlg::exitThread(int timeout) { return m_thread->exit(timeout); }

void CheckUpdateDlg::onCheckDone(bool updated, bool errored, QString ver)
{
    // Queued, so the waiting dialog closes from the event loop that the notice or box below runs,
    // instead of staying up until that is closed.
    QMetaObject::invokeMethod(this, "accept", Qt::QueuedConnection);
    if (updated) {
        QString intro = m_thread->intro();
        UpdateInfoDlg notice(mainWnd(), intro, m_auto ? ver : QString());
        if (notice.exec() == QDialog::Accepted)
            WebLink::open(m_thread->downloadUrl());
    } else if (!m_auto && errored) {
        PlainText::warning(mainWnd(), text(10), text(510), QMessageBox::Ok);
    } else if (!m_auto) {
        PlainText::information(mainWnd(), text(14), text(587), QMessageBox::Ok);
    }
}

void CheckUpdateDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        // The size is brought up to date at the next showing, since the new text may need another
        // width.
        m_resizePending = true;
    }
    QDialog::changeEvent(e);
}

void CheckUpdateDlg::showEvent(QShowEvent* e)
{
    if (m_resizePending) {
        adjustSize();
        m_resizePending = false;
    }
    QDialog::showEvent(e);
}
