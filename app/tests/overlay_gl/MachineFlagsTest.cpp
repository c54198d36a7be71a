/*
 * Checks that the status bar, the slicing parameters, the print information and the weight dialog
 * follow the machine currently set. The fixture copies the current machine, alters its flags and
 * holds the copy back until a test sets it, so a test can build its widget under the catalogue's
 * machine and then switch. That switch alone must bring the widget up to date. The machine is
 * state shared through uiState(), so teardown puts the catalogue's id and the 0.4 nozzle back.
 */
#include "OverlayTestApp.h"

#include "overlay/EstimateWeightDlg.h"
#include "overlay/GinfoDlg.h"
#include "overlay/SliceParamDlg.h"
#include "overlay/StatusBar.h"
#include "printerui/MultiMStatusDlg.h"

#include <QComboBox>
#include <QLabel>

namespace {

QString colon(int id) { return TextMgr::getAppendColon(TextId{id}); }

// A machine with two extruders, two nozzle sizes and no heated platform made current; the
// catalogue's machine comes back afterwards.
class MachineFlagsTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        // Read before a test can switch machines, since teardown and the switches back rely on it.
        m_catalogueId = uiState()->machineId();
        uiState()->setNozzleSize(0.4f, nullptr);
        // A copy: the edits below touch nothing shared until setMachineForTest is given it.
        duo = uiState()->machine();
        duo.name = QStringLiteral("Duo");
        duo.dualExtruder = true;
        duo.heatedPlatform = false;
        duo.nozzleSizes = {0.4f, 0.6f};
    }
    void TearDown() override
    {
        uiState()->setMachineId(m_catalogueId, nullptr);
        uiState()->setNozzleSize(0.4f, nullptr);
    }

    DatMachine duo;
    int m_catalogueId = 0;
};

} // namespace

TEST_F(MachineFlagsTest, StatusBarNamesTheNozzleOfAMachineWithSeveral)
{
    MultiMStatusDlg statusList;
    StatusBar bar(&statusList);
    QLabel* label = bar.findChild<QLabel*>();
    uiState()->setMachineForTest(duo, nullptr);
    EXPECT_EQ(label->text(), "Duo - 0.4mm");
    uiState()->setNozzleSize(0.6f, nullptr);
    EXPECT_EQ(label->text(), "Duo - 0.6mm");
    // Back on the catalogue's machine the label is the bare name, with no nozzle size after it.
    uiState()->setMachineId(m_catalogueId, nullptr);
    EXPECT_EQ(label->text(), uiState()->machine().name);
}

TEST_F(MachineFlagsTest, ParameterRowsAndExtruderCaptionFollowTheMachine)
{
    SliceParamDlg dlg(nullptr);
    graph::GcodeCommentValue v;
    v.rightExtruderTemperature = 210;
    v.leftExtruderTemperature = 200;
    v.platformTemperature = 60;
    ASSERT_TRUE(dlg.setGcodeComment(v));
    const QString deg = text(0);
    struct Row
    {
        bool dual;
        QStringList shown, hidden;
    };
    // 210 shows on both machines and only its caption changes, from 186 with two extruders to 185
    // with one. 200 needs the second extruder and 60 the heated platform, which duo lacks.
    const Row rows[] = {
        {true, {colon(186), "210" + deg, colon(187), "200" + deg}, {colon(185), colon(188), "60" + deg}},
        {false, {colon(185), "210" + deg, colon(188), "60" + deg}, {colon(186), colon(187), "200" + deg}},
    };
    for (const Row& r : rows) {
        // The values were set once, above, so each switch must rebuild the rows from what the
        // dialog kept.
        if (r.dual)
            uiState()->setMachineForTest(duo, nullptr);
        else
            uiState()->setMachineId(m_catalogueId, nullptr);
        const QStringList shown = shownTexts(dlg);
        for (const QString& s : r.shown)
            EXPECT_TRUE(shown.contains(s)) << s.toStdString() << " in " << shown.join('|').toStdString();
        for (const QString& s : r.hidden)
            EXPECT_FALSE(shown.contains(s)) << s.toStdString() << " in " << shown.join('|').toStdString();
    }
}

TEST_F(MachineFlagsTest, InformationPanelNamesTheRightExtruderOnATwoExtruderMachine)
{
    GinfoDlg info;
    info.show();
    preview(printFile(4, 600, 2000, 0));
    EXPECT_TRUE(shownTexts(info).contains(colon(170)));
    // A machine change during the preview renames the row and keeps the values.
    uiState()->setMachineForTest(duo, nullptr);
    const QStringList shown = shownTexts(info);
    EXPECT_TRUE(shown.contains(colon(171))) << shown.join('|').toStdString();
    EXPECT_FALSE(shown.contains(colon(172)));
    // The 2000 and 600 given to printFile, shown as 2.00 (divided by 1000) and 10 (divided by 60).
    EXPECT_TRUE(shown.contains("2.00 " + text(175)));
    EXPECT_TRUE(shown.contains("10 " + text(174)));
}

TEST_F(MachineFlagsTest, WeightDialogNamesTheExtruderOnATwoExtruderMachine)
{
    uiState()->setMachineForTest(duo, nullptr);
    EstimateWeightDlg dlg(nullptr);
    auto* lengths = dlg.findChild<QComboBox*>();
    // Set up before exec, which blocks until the callback rejects the dialog.
    ModalAnswer close([&](QWidget* w) {
        if (w != &dlg)
            return false;
        // The second length is 0 and gets no entry, even with two extruders.
        EXPECT_EQ(lengths->count(), 1);
        EXPECT_EQ(lengths->itemText(0), text(222) + ": 3.00 " + text(175));
        dlg.reject();
        return true;
    });
    dlg.exec(3.0f, 0.0f);
    EXPECT_TRUE(close.answered());
}
