#include "printerui/PrintDlgAid.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/printer/MultiComMgr.h"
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
const int kReady = 0;

QWidget* mainWnd()
{
    return Singleton<MainWndAid>::instance()->m_mainWnd;
}

} // namespace

bool PrintDlgAid::startPrint(const QString& filePath, int connectionId)
{
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    if (tasks->isBusy()) {
        PlainText::information(mainWnd(), TextMgr::ts(kInformation), TextMgr::ts(kTaskRunning),
                               QMessageBox::Ok);
        return false;
    }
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
    // A connection that is not open reads as ready: the task then reports it missing.
    if (Singleton<MultiComMgr>::instance()->dat(connectionId).status.state != kReady) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), TextMgr::ts(kMachineBusy),
                           QMessageBox::Ok);
        return false;
    }
    s_taskPrint.setArgs(filePath, connectionId);
    return tasks->doTask(&s_taskPrint);
}
