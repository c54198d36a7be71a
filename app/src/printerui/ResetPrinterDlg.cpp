/*
 * Lets the user pick a serial port and, once a question is confirmed, runs the reset task on it
 * through the task manager. exec turns the user away while a task runs and otherwise scans the
 * ports before the dialog shows. OK only starts the task and closes the dialog. The end of the
 * task comes back through taskFinished, so this object has to outlive its closing for the closing
 * message to appear.
 */
#include "printerui/ResetPrinterDlg.h"

#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "printerui/SerialPorts.h"
#include "utils/Utils.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>

TaskResetPrinter ResetPrinterDlg::s_taskResetPrinter;

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }
QWidget* mainWnd() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

} // namespace

ResetPrinterDlg::ResetPrinterDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

void ResetPrinterDlg::translate()
{
    setWindowTitle(text(20));
    m_serialLabel.setText(TextMgr::getAppendColon(TextId{207}));
    m_rescanBtn.setText(text(157));
    m_okBtn.setText(text(156));
    m_cancelBtn.setText(text(150));
}

void ResetPrinterDlg::setupLayout()
{
    QBoxLayout* frame = Utils::makeFrame(this, QBoxLayout::TopToBottom);
    auto* ports = new QHBoxLayout;
    ports->addWidget(&m_serialLabel);
    ports->addWidget(&m_serialList, 1);
    ports->addWidget(&m_rescanBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&m_spacerLabel);
    buttons->addWidget(&m_okBtn);
    buttons->addWidget(&m_cancelBtn);
    frame->addLayout(ports);
    frame->addLayout(buttons);
}

void ResetPrinterDlg::connectEvent()
{
    connect(&m_okBtn, &QPushButton::clicked, this, &ResetPrinterDlg::onOk);
    connect(&m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_rescanBtn, &QPushButton::clicked, this, &ResetPrinterDlg::onScanSerial);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
    connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskFinished, this,
            &ResetPrinterDlg::onFinished);
}

void ResetPrinterDlg::onFontSizeChanged(int size)
{
    // Size 0 gives 320 pixels and 1 gives 480; any other value takes the widest, 640.
    setMinimumWidth(size == 0 ? 320 : size == 1 ? 480 : 640);
}

void ResetPrinterDlg::showEvent(QShowEvent* e)
{
    // Done at each show rather than once in the constructor, because a language change gives the
    // port label another text and so another width.
    Utils::alignWgts(&m_serialLabel, &m_spacerLabel, nullptr);
    QDialog::showEvent(e);
}

void ResetPrinterDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QDialog::changeEvent(e);
}

int ResetPrinterDlg::exec()
{
    if (Singleton<TaskMgr>::instance()->isBusy()) {
        PlainText::information(mainWnd(), text(14), text(592), QMessageBox::Ok);
        return 0;
    }
    onScanSerial();
    return QDialog::exec();
}

void ResetPrinterDlg::onScanSerial() { SerialPorts::fill(m_serialList); }

void ResetPrinterDlg::onOk()
{
    // The index is -1 when the scan found no port. The dialog stays open, so the user can plug the
    // board in and rescan.
    if (m_serialList.currentIndex() < 0) {
        PlainText::warning(this, text(37), text(554), QMessageBox::Ok);
        return;
    }
    // Anything but Yes, closing the box included, returns to the dialog with the chosen port kept.
    if (PlainText::question(this, text(14), text(525), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // One static task object serves every run, so the port has to be set before each start.
    s_taskResetPrinter.setArgs(m_serialList.currentText());
    Singleton<TaskMgr>::instance()->doTask(&s_taskResetPrinter);
    accept();
}

void ResetPrinterDlg::onFinished(TaskBase* task)
{
    // The signal also brings the ends of other kinds of task, which the cast filters out. The box
    // sits on the main window because accept has already hidden this dialog.
    if (dynamic_cast<TaskResetPrinter*>(task))
        PlainText::information(mainWnd(), text(14), text(578), QMessageBox::Ok);
}
