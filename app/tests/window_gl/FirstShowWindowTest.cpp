// The first show of the real main window with a new settings file: the machine choice
// comes once the event loop runs, after the command-line files started loading, and the
// firmware watcher waits for it.
#include "WindowTestApp.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "online/FirmwareMgr.h"
#include "overlay/WizardMenu.h"
#include "printerui/MSelectDlg.h"
#include "window/MainWindow.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

class FirstShowWindowTest : public ::testing::Test
{
protected:
    FirstShowWindowTest()
    {
        newSettingsFile() = true;
        windowApp({writeBoxFile(testHome().filePath(QStringLiteral("box.stl")))});
    }
    void TearDown() override
    {
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(FirstShowWindowTest, NewSettingsFileAsksForTheMachineAfterTheFilesStartedLoading)
{
    ASSERT_TRUE(Singleton<ConfigMgr>::instance()->m_newConfig);
    QSignalSpy started(Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted);
    int startedWhenAsked = -1;
    ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
    ModalAnswer choice([&](QWidget* w) {
        auto* d = qobject_cast<MSelectDlg*>(w);
        if (!d)
            return false;
        startedWhenAsked = started.count();
        EXPECT_FALSE(Singleton<FirmwareMgr>::instance()->isRunning());
        d->machineBox()->setCurrentIndex(d->machineBox()->findText("KIV"));
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisible())
                QTimer::singleShot(0, b, &QPushButton::click);
        return true;
    });
    window = std::make_unique<MainWindow>();
    window->show();
    window->loadArgFile();
    ASSERT_TRUE(waitUntil([&] { return choice.answered() && Singleton<FirmwareMgr>::instance()->isRunning(); }));
    EXPECT_GE(startedWhenAsked, 1);
    EXPECT_EQ(Singleton<UiStateMgr>::instance()->machineId(), 9);
    // A new user meets the guide after the choice, at its first page.
    ASSERT_TRUE(waitUntil([this] { return window->guide()->isVisible(); }));
    EXPECT_EQ(window->guide()->currentIndex(), 1);
    window->guide()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
}
