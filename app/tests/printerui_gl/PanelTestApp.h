#pragma once

#include "PrinterUiTestSupport.h"

#include "../WaitUntil.h"
#include "../appback/CurrentPrinter.h"

#include "back/Application.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "settings/DataMgr.h"

#include <gtest/gtest.h>

#include <QTest>

inline Application& panelApp() { return uiApp(); }

inline UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
inline MultiComMgr* coms() { return Singleton<MultiComMgr>::instance(); }

// Makes the catalogue machine `id` current in the user interface, as the machine menu
// does while a printer of that type is current; a test may change the record.
template <class Edit>
void chooseMachine(int id, Edit edit)
{
    DatMachine machine = DataMgr::machine(id);
    edit(machine);
    uiState()->setMachineForTest(machine, nullptr);
}
inline void chooseMachine(int id)
{
    chooseMachine(id, [](DatMachine&) {});
}

// Presses a widget's button and lets go, as the user's mouse does.
inline void press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
inline void release(QWidget* w)
{
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}
