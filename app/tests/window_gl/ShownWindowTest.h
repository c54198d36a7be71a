#pragma once

#include "WindowTestApp.h"

#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "window/MainWindow.h"

#include <QTest>

#include <memory>

// A main window of its own per test, shown; the task thread stopped and machine 6 made
// current again afterwards.
class ShownWindowTest : public ::testing::Test
{
protected:
    ShownWindowTest() { windowApp(); }
    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
        Singleton<UiStateMgr>::instance()->setMachineId(6, nullptr);
    }

    std::unique_ptr<MainWindow> window;
};
