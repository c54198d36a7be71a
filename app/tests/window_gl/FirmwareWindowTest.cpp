// The firmware entries of the Tools menu in the real main window: which machines show
// them, the watcher's reports, and the dialogs they open.
#include "WindowTestApp.h"

#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "online/FirmwareMgr.h"
#include "printerui/FirmwareDlg.h"
#include "printerui/ResetPrinterDlg.h"
#include "settings/DataMgr.h"
#include "window/MainWindow.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

// A hand-made machine record made current through the test seam.
void useRecord(int id, const std::function<void(DatMachine&)>& edit)
{
    // Fields that the edit leaves alone keep the values of machine 6. The edit runs last, so it
    // can override the id and name too.
    DatMachine machine = DataMgr::machine(6);
    machine.id = id;
    machine.name = QStringLiteral("Hand-made");
    edit(machine);
    uiState()->setMachineForTest(machine, nullptr);
}

class FirmwareWindowTest : public ::testing::Test
{
protected:
    // Qt needs its application object before any widget exists, so this runs in the constructor,
    // ahead of the window made in SetUp.
    FirmwareWindowTest() { windowApp(); }
    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The task thread is ended while the window still exists; the window goes only after it.
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
        // The state manager is a singleton that outlives the window, so a hand-made record would
        // otherwise stay current for the next test.
        uiState()->setMachineId(6, nullptr);
    }
    bool shown(Entry e) const { return window->action(e)->isVisible(); }
    bool enabled(Entry e) const { return window->action(e)->isEnabled(); }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(FirmwareWindowTest, ThisEditionsMachinesShowNeitherEntry)
{
    for (int id : {9, 6}) {
        SCOPED_TRACE(id);
        uiState()->setMachineId(id, nullptr);
        EXPECT_FALSE(shown(Entry::UpdateFirmware));
        EXPECT_FALSE(shown(Entry::ResetBoard));
    }
    EXPECT_TRUE(Singleton<FirmwareMgr>::instance()->isRunning()); // started at the first show
}

TEST_F(FirmwareWindowTest, BoardMachineShowsTheResetWhichOpensItsDialog)
{
    // With an empty edit, only the id and name differ from machine 6, for which the test above
    // expects no reset entry.
    useRecord(5, [](DatMachine&) {});
    EXPECT_TRUE(shown(Entry::ResetBoard));
    EXPECT_TRUE(enabled(Entry::ResetBoard));
    bool opened = false;
    // Set up before the trigger, because the dialog has to be answered while the trigger is still
    // running. Returning false for another widget leaves the answer open.
    ModalAnswer answer([&](QWidget* w) {
        auto* dlg = qobject_cast<ResetPrinterDlg*>(w);
        if (dlg) {
            opened = true;
            dlg->reject();
        }
        return dlg != nullptr;
    });
    window->action(Entry::ResetBoard)->trigger();
    EXPECT_TRUE(opened);
}

TEST_F(FirmwareWindowTest, UpdateEntryFollowsTheRecordAndTheWatchersReports)
{
    useRecord(7, [](DatMachine& m) { m.firmwareUpdate = true; });
    EXPECT_TRUE(shown(Entry::UpdateFirmware));
    EXPECT_TRUE(enabled(Entry::UpdateFirmware));
    FirmwareMgr* watcher = Singleton<FirmwareMgr>::instance();

    // Opened from the menu; a report of absence for the current machine closes it, one for
    // another machine changes nothing.
    bool stayedForOther = false, closedForCurrent = false, shownForOther = false;
    ModalAnswer answer([&](QWidget* w) {
        auto* dlg = qobject_cast<FirmwareDlg*>(w);
        if (dlg) {
            // Deferred so that the handler returns first and the reports arrive while the dialog
            // is open. With the dialog as context, the call is dropped if the dialog is destroyed
            // earlier.
            QTimer::singleShot(0, dlg, [&, dlg] {
                emit watcher->machineDetectFinished(8, false);
                // Serves queued events, so a close that was merely posted would show up in the
                // next check.
                QCoreApplication::processEvents();
                stayedForOther = dlg->isVisible();
                shownForOther = shown(Entry::UpdateFirmware);
                emit watcher->machineDetectFinished(7, false);
                // Read with no event processing in between: the close must happen within the emit
                // itself.
                closedForCurrent = !dlg->isVisible();
                // Without this fallback a dialog that ignored the report would stay open and hang
                // the test.
                if (!closedForCurrent)
                    dlg->reject();
            });
        }
        return dlg != nullptr;
    });
    window->action(Entry::UpdateFirmware)->trigger();
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(stayedForOther);
    EXPECT_TRUE(shownForOther);
    EXPECT_TRUE(closedForCurrent);
    // The record still has firmwareUpdate set, so the report of absence for machine 7 outweighs
    // it.
    EXPECT_FALSE(shown(Entry::UpdateFirmware));

    emit watcher->machineDetectFinished(7, true);
    EXPECT_TRUE(shown(Entry::UpdateFirmware));
}
