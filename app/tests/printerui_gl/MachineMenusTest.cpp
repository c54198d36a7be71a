/*
 * Checks that the machine type menu and the nozzle size menu follow the UI state, whether a change
 * comes from code, from a triggered entry or from a connected printer. The fixture builds both
 * menus once, and the tests read them again after each change, so the entries and check marks have
 * to update in place. A stored nozzle size is written to config() before its machine is made
 * current, because that is when it is taken up. The last test lets simulated printers on loopback
 * decide the machine.
 */
#include "../DocumentView.h"
#include "../LocaleScope.h"
#include "PrinterUiTestSupport.h"

#include "back/UiStateMgr.h"
#include "printerui/MTypeMenu.h"
#include "printerui/NozzleSizeMenu.h"
#include "settings/DataMgr.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

QStringList texts(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out << a->text();
    return out;
}

// An empty string means that no entry is checked, which one test expects.
QString checkedText(const QMenu& menu)
{
    for (QAction* a : menu.actions())
        if (a->isChecked())
            return a->text();
    return QString();
}

// Reports a missing entry with ADD_FAILURE because gtest's fatal assertions need a void function;
// the result is then null.
QAction* entry(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

// Machine 9 as the catalogue has it, but with two nozzle sizes, made current.
void useTwoNozzleKiv()
{
    // A local copy that keeps id 9, so its size is still looked up and stored under 9.
    DatMachine kiv = DataMgr::machine(9);
    kiv.nozzleSizes = {0.4f, 0.6f};
    uiState()->setMachineForTest(kiv, nullptr);
}

// Both menus in a window, the machines' stored nozzle sizes and the machine put back.
class MachineMenusTest : public ::testing::Test
{
protected:
    MachineMenusTest()
    {
        uiState()->setMachineId(6, nullptr);
        m_savedSizes = config()->nozzleSize;
    }
    ~MachineMenusTest() override
    {
        // Connections go first, because a current printer chooses the machine itself.
        closeAllAndWait();
        // Put back before syncHistory(), so that the sync works on the sizes from before the test.
        config()->nozzleSize = m_savedSizes;
        ConfigMgr::syncHistory();
        uiState()->setMachineId(6, nullptr);
    }

    bool m_view = (documentView("printerui_gl_tests"), true);
    ScopedCom com;
    // Must stay above the menus that take it as parent: members are destroyed in reverse order, so
    // the menus go first. A window destroyed before them would delete its children, which are not
    // on the heap.
    QWidget window;
    MTypeMenu types{&window};
    NozzleSizeMenu nozzles{&window};
    std::map<int, float> m_savedSizes;
};

TEST_F(MachineMenusTest, TypeMenuListsTheCatalogueAndChecksTheCurrentMachine)
{
    EXPECT_EQ(texts(types), QStringList({"KIV", "KIV II"}));
    EXPECT_EQ(checkedText(types), "KIV II");
    // The menu already exists here, so the check mark has to move on the signal alone.
    uiState()->setMachineId(9, nullptr);
    EXPECT_EQ(checkedText(types), "KIV");
    for (QAction* a : types.actions())
        EXPECT_TRUE(a->isEnabled());
}

TEST_F(MachineMenusTest, NozzleMenuFollowsTheMachineAndRestoresItsStoredSize)
{
    config()->nozzleSize[9] = 0.6f;
    useTwoNozzleKiv();
    EXPECT_EQ(texts(nozzles), QStringList({"0.4 mm", "0.6 mm"}));
    EXPECT_EQ(checkedText(nozzles), "0.6 mm");
    EXPECT_FLOAT_EQ(uiState()->nozzleSize(), 0.6f);

    // One trigger has to reach three places: the UI state, the config map and the stored settings.
    entry(nozzles, "0.4 mm")->trigger();
    EXPECT_FLOAT_EQ(uiState()->nozzleSize(), 0.4f);
    EXPECT_FLOAT_EQ(config()->nozzleSize.at(9), 0.4f);
    EXPECT_FLOAT_EQ(stored("history/nozzleSize9").toFloat(), 0.4f);

    entry(types, "KIV II")->trigger();
    EXPECT_EQ(uiState()->machineId(), 6);
    EXPECT_EQ(texts(nozzles), QStringList({"0.4 mm"}));
    EXPECT_EQ(checkedText(nozzles), "0.4 mm");

    // Back on machine 9 the size is 0.4, the one chosen above, and no longer the 0.6 the test
    // began with.
    useTwoNozzleKiv();
    EXPECT_EQ(checkedText(nozzles), "0.4 mm");
    EXPECT_FLOAT_EQ(uiState()->nozzleSize(), 0.4f);
}

// The entries write the sizes in the user's locale; what is chosen and stored is the size.
TEST_F(MachineMenusTest, NozzleSizesAreWrittenInTheUsersLocale)
{
    // In force before the machine is set, as the entries are written at that point.
    LocaleScope scope(QLocale::German);
    config()->nozzleSize[9] = 0.6f;
    useTwoNozzleKiv();
    EXPECT_EQ(texts(nozzles), QStringList({"0,4 mm", "0,6 mm"}));
    EXPECT_EQ(checkedText(nozzles), "0,6 mm");
    QAction* smaller = entry(nozzles, "0,4 mm");
    ASSERT_TRUE(smaller);
    smaller->trigger();
    EXPECT_FLOAT_EQ(uiState()->nozzleSize(), 0.4f);
    // Read as the settings file is, with a decimal point.
    const QString kept = stored("history/nozzleSize9").toString();
    // QString::toFloat() reads the C locale whatever the default is, so a size stored as "0,4"
    // would give 0 and fail here.
    EXPECT_FLOAT_EQ(kept.toFloat(), 0.4f) << kept.toStdString();
}

TEST_F(MachineMenusTest, StoredSizeTheMachineLacksChecksNothingButIsCurrent)
{
    // 0.5 is neither 0.4 nor 0.6, so no entry matches, yet the size is kept and not moved to a
    // neighbour.
    config()->nozzleSize[9] = 0.5f;
    useTwoNozzleKiv();
    EXPECT_EQ(checkedText(nozzles), QString());
    EXPECT_FLOAT_EQ(uiState()->nozzleSize(), 0.5f);
}

TEST_F(MachineMenusTest, OwnChangeSetsTheMachineOnceWithoutReenteringTheMenu)
{
    QSignalSpy changes(uiState(), &UiStateMgr::machineIdChanged);
    entry(types, "KIV")->trigger();
    ASSERT_EQ(changes.count(), 1);
    // The signal carries the new id, the old id and the source of the change, here the menu.
    EXPECT_EQ(changes.at(0).at(0).toInt(), 9);
    EXPECT_EQ(changes.at(0).at(1).toInt(), 6);
    EXPECT_EQ(changes.at(0).at(2).value<QObject*>(), &types);
    EXPECT_EQ(checkedText(types), "KIV");
    // Choosing the entry already checked changes nothing.
    entry(types, "KIV")->trigger();
    EXPECT_EQ(changes.count(), 1);
}

// Simulated printers of both catalogue types on loopback.
struct TypedPrinter
{
    // Declared before the front that is built on it, so it is also destroyed after it.
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    explicit TypedPrinter(comsim::Model model) : printer(model) {}
    int open() const
    {
        connections()->openConnection(QStringLiteral("127.0.0.1"), front.port());
        // Read before another connection is opened, so the newest one is this printer's.
        const int id = newestConnection();
        EXPECT_TRUE(waitUntil([id] { return connections()->isUp(id); })) << "connection " << id;
        return id;
    }
};

TEST_F(MachineMenusTest, CurrentPrinterLocksTheMenuOnItsTypeUntilItGoes)
{
    // This model is the one the type menu shows as KIV, machine 9.
    TypedPrinter kiv(comsim::Model::OskaruIII);
    TypedPrinter kivII(comsim::Model::KivII);
    const int kivId = kiv.open();
    const int kivIIId = kivII.open();
    struct Step
    {
        int current;
        const char* checked;
        int machine;
    };
    // KIV II comes last, which is why machine 6 is expected to remain once the connections are
    // closed.
    for (const Step& step : {Step{kivId, "KIV", 9}, Step{kivIIId, "KIV II", 6}}) {
        ASSERT_TRUE(connections()->setCurrentConnection(step.current));
        EXPECT_EQ(checkedText(types), step.checked);
        EXPECT_EQ(uiState()->machineId(), step.machine);
        // The checked entry is disabled along with the others.
        for (QAction* a : types.actions())
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }

    // Losing the printer only unlocks the menu; the machine stays at the last printer's type.
    closeAllAndWait();
    EXPECT_EQ(connections()->getCurrentConnection(), -1);
    EXPECT_EQ(checkedText(types), "KIV II");
    EXPECT_EQ(uiState()->machineId(), 6);
    for (QAction* a : types.actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

} // namespace
