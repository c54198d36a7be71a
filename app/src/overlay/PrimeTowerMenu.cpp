/*
 * Sets up a bar of two edit modes whose callback passes the mode and source to UiStateMgr.
 */
#include "overlay/PrimeTowerMenu.h"

#include "back/UiStateMgr.h"

PrimeTowerMenu::PrimeTowerMenu()
    : EditModeBar({{"add", true, 121, 0, Qt::Key_A, Add}, {"del", false, 122, 0, Qt::Key_D, Delete}}, {60, 90, 120},
                  [](int mode, QObject* source) {
                      Singleton<UiStateMgr>::instance()->setPrimeTowerEditMode(mode, source);
                  })
{
}
