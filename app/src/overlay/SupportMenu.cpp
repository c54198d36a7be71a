/*
 * Gives the shared mode bar its three support tools and a callback passing mode and source on to
 * UiStateMgr's support edit mode.
 */
#include "overlay/SupportMenu.h"

#include "back/UiStateMgr.h"

SupportMenu::SupportMenu()
    : EditModeBar({{"add", true, 115, 0, Qt::Key_A, Add},
                   {"del", false, 116, 736, Qt::Key_D, Delete},
                   {"sel", false, 117, 737, Qt::Key_S, ModelSelect}},
                  {64, 96, 128},
                  [](int mode, QObject* source) { Singleton<UiStateMgr>::instance()->setSupportEditMode(mode, source); })
{
}
