#include "printerui/PrintDlgAid.h"

#include "back/GraphMgr.h"
#include "back/PrintFileLimits.h"
#include "back/PrintFileMachineMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/CtrlMachine.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

TaskStartPrint PrintDlgAid::s_taskPrint;

namespace {

const TextId kInformation{14};
const TextId kWarning{37};
const TextId kMachineBusy{540};
const TextId kNameTooLong{582};
const TextId kTaskRunning{592};
const TextId kNoPrinterCommands{755};
const TextId kOtherMachine{773};
const TextId kBeyondLimits{782};
const TextId kAlsoBeyond{783};
const int kReady = 0;

QWidget* mainWnd()
{
    return Singleton<MainWndAid>::instance()->m_mainWnd;
}

// True, the user told, while a task runs.
bool refusedWhileBusy()
{
    if (!Singleton<TaskMgr>::instance()->isBusy())
        return false;
    PlainText::information(mainWnd(), TextMgr::ts(kInformation), TextMgr::ts(kTaskRunning), QMessageBox::Ok);
    return true;
}

// The name of the machine a printer reported; its type as the printer gave it where the
// catalogue lacks the machine.
QString printerMachineName(const ComInfo& info)
{
    const DatMachine machine = ctrlMachine(info.machineId);
    return machine.id == info.machineId ? machine.name : info.type;
}

// The one question before a file goes to the printer, or an empty text when there is nothing
// to ask. A print file holds its machine's start code and motor currents, which would drive a
// printer of another machine, and heater settings and an extent its own machine may take and
// this printer not, whatever made the file. A file known to be for another machine is asked
// about as such, its motor currents part of what that question names, with the limits it goes
// beyond after it.
QString sendQuestion(const QString& filePath, int connectionId)
{
    const auto made = Singleton<PrintFileMachineMgr>::instance()->machineOf(filePath);
    const ComInfo info = Singleton<MultiComMgr>::instance()->dat(connectionId).info;
    const DatMachine machine = ctrlMachine(info.machineId);
    const bool other = made && info.machineId != 0 && made->id != info.machineId;
    // Only a machine of the catalogue has its limits known.
    const QStringList beyond = info.machineId != 0 && machine.id == info.machineId
                                   ? PrintFileLimits::beyond(filePath, machine, !other)
                                   : QStringList();
    const QString name = QFileInfo(filePath).fileName();
    const QString list = beyond.join(QLatin1Char('\n'));
    if (other) {
        const QString text = TextMgr::ts(kOtherMachine).arg(name, made->name, printerMachineName(info));
        return beyond.isEmpty() ? text
                                : QStringLiteral("%1\n\n%2\n\n%3").arg(text, TextMgr::ts(kAlsoBeyond).arg(machine.name), list);
    }
    return beyond.isEmpty() ? QString() : TextMgr::ts(kBeyondLimits).arg(name, machine.name, list);
}

// True when the file goes to the printer: there is nothing to ask, or the user sends it anyway.
bool confirmSend(const QString& filePath, int connectionId)
{
    const QString text = sendQuestion(filePath, connectionId);
    return text.isEmpty()
           || PlainText::question(mainWnd(), TextMgr::ts(kWarning), text, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No)
                  == QMessageBox::Yes;
}

} // namespace

bool PrintDlgAid::startPrint(const QString& filePath, int connectionId)
{
    if (refusedWhileBusy())
        return false;
    const QString name = QFileInfo(filePath).fileName();
    if (name.toUtf8().size() > kMaxNameBytes) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), TextMgr::ts(kNameTooLong).arg(name));
        return false;
    }
    // The firmware would act on whatever its parser makes of a file that is no print.
    if (!Singleton<GraphMgr>::instance()->isPrintFile(filePath)) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), TextMgr::ts(kNoPrinterCommands).arg(name),
                           QMessageBox::Ok);
        return false;
    }
    // A task may have started while the question was open.
    if (!confirmSend(filePath, connectionId) || refusedWhileBusy())
        return false;
    // A connection that is not open reads as ready: the task then reports it missing.
    if (Singleton<MultiComMgr>::instance()->dat(connectionId).status.state != kReady) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), TextMgr::ts(kMachineBusy),
                           QMessageBox::Ok);
        return false;
    }
    s_taskPrint.setArgs(filePath, connectionId);
    return Singleton<TaskMgr>::instance()->doTask(&s_taskPrint);
}
