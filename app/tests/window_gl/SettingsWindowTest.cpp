// The settings the real main window lets the user choose: the Print menu's machine and
// nozzle submenus and the preferences.
#include "ShownWindowTest.h"

#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "dialogs/PrefDlg.h"
#include "online/FirmwareMgr.h"
#include "printerui/MSelectDlg.h"
#include "settings/DataMgr.h"
#include "window/MainWindow.h"

#include <QTest>

#include <memory>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

class SettingsWindowTest : public ShownWindowTest
{
protected:
    QMenu* submenu(Entry e) const { return window->action(e)->menu(); }
};

} // namespace

TEST_F(SettingsWindowTest, MachineTypeEntriesSwitchTheMachineAndItsNozzleSizes)
{
    ASSERT_NE(submenu(Entry::MachineType), nullptr);
    ASSERT_NE(submenu(Entry::NozzleSize), nullptr);
    EXPECT_TRUE(window->action(Entry::MachineType)->isEnabled());
    for (QAction* machine : submenu(Entry::MachineType)->actions()) {
        SCOPED_TRACE(machine->text().toStdString());
        machine->trigger();
        EXPECT_EQ(uiState()->machineId(), machine->data().toInt());
        const QList<QAction*> sizes = submenu(Entry::NozzleSize)->actions();
        ASSERT_EQ(sizes.size(), DataMgr::machine(machine->data().toInt()).nozzleSizes.size());
        EXPECT_EQ(sizes.front()->text(), QStringLiteral("0.4 mm"));
        EXPECT_TRUE(sizes.front()->isChecked());
        // One size per machine in this catalogue: nothing to choose.
        EXPECT_FALSE(window->action(Entry::NozzleSize)->isEnabled());
    }
}

TEST_F(SettingsWindowTest, PreferencesEntryOpensThePreferences)
{
    EXPECT_TRUE(window->action(Entry::Preferences)->isEnabled());
    ModalAnswer answer([](QWidget* w) {
        auto* d = qobject_cast<PrefDlg*>(w);
        if (d)
            d->close();
        return d != nullptr;
    });
    window->action(Entry::Preferences)->trigger();
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.title(), text(19));
}

TEST_F(SettingsWindowTest, SettingsFileOfThisVersionAsksForNoMachine)
{
    ModalAnswer choice([](QWidget* w) { return qobject_cast<MSelectDlg*>(w) != nullptr; });
    // The watcher starts at once, and whatever the first show queued has run once the
    // queue is drained.
    EXPECT_TRUE(Singleton<FirmwareMgr>::instance()->isRunning());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(choice.answered());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
