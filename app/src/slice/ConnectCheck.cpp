/*
 * Takes a current connection of -1 as none: it then shows a modal box over the main window and
 * returns false.
 */
#include "slice/ConnectCheck.h"

#include "back/TextMgr.h"
#include "back/printer/MultiComMgr.h"
#include "widgets/MainWndAid.h"

#include <QMainWindow>
#include <QMessageBox>

bool checkAndSetCurrent()
{
    if (Singleton<MultiComMgr>::instance()->getCurrentConnection() != -1)
        return true;
    QMessageBox::information(Singleton<MainWndAid>::instance()->m_mainWnd, TextMgr::ts(TextId{14}),
                             TextMgr::ts(TextId{554}), QMessageBox::Ok);
    return false;
}
