// The basic settings panel on the real catalogue and stored settings: what loading reports,
// the support and raft choices as a profile sees them, the quality radios by preset, and
// the refusals of a two-extruder machine made through the test seam.
#include "SliceTestSupport.h"

#include "slice/SliceCfgWgt.h"

#include <QSignalSpy>

namespace {

// Ids of catalogue materials. They match the item data of the material lists, not positions in
// them, so the tests look entries up with findData.
const int kAbs = 0;
const int kPla = 1;

// Fixture of the panel tests. The helpers write into the live configuration and catalogue, so a
// test must store its values before it calls loadPanel, which reads them.
class SliceCfgWgtTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
    }
    // Returns the live settings by reference. What a test writes here is what the next loadConfig
    // sees.
    static CfgSlice& cfg() { return Singleton<ConfigMgr>::instance()->m_slice; }
    // Also a reference, so assigning to stored() replaces the whole entry of the machine, which
    // must already exist. The default matches the machine chosen in SetUp.
    static CfgSliceMachine& stored(int machine = 6) { return cfg().machines.at(machine); }
    static bool loadPanel(SliceCfgWgt& panel)
    {
        // Starts as false, so a true result can come from loadConfig alone.
        bool changed = false;
        panel.loadConfig(changed, false);
        return changed;
    }
    // Edits the data of machine 6. The tests call it before they create the panel, so that the
    // panel is built for two extruders.
    static void twoExtruders(bool soluble = false)
    {
        useMachine(6, [soluble](DatMachine& m) {
            m.dualExtruder = true;
            m.solubleSupport = soluble;
        });
    }
    static void modelsOn(graph::ExtruderType extruder)
    {
        // The extruder is set through the selection, so everything has to be picked first.
        // Otherwise models outside the selection would stay where they were.
        graphMgr()->pickAll();
        graphMgr()->setPickedModelExtruder(extruder, graph::FM_SINGLE);
    }

    StoredSlicing m_stored;
};

TEST_F(SliceCfgWgtTest, LoadingReportsWhatTheListsCannotShow)
{
    // The first row stores nothing unusual and is the control. Each other row spoils one value, so
    // a wrong report points to that value.
    const struct
    {
        const char* name;
        void (*store)(CfgSliceMachine&, CfgSlice&);
        bool changed;
    } cases[] = {
        {"all offered", [](CfgSliceMachine&, CfgSlice&) {}, false},
        {"material without presets", [](CfgSliceMachine& m, CfgSlice&) { m.materialR = 8; }, true},
        {"support code", [](CfgSliceMachine& m, CfgSlice&) { m.support = 7; }, true},
        {"raft code", [](CfgSliceMachine& m, CfgSlice&) { m.raft = 3; }, true},
        {"quality level", [](CfgSliceMachine& m, CfgSlice&) { m.solution = SSln(7); }, true},
        {"print without printer", [](CfgSliceMachine&, CfgSlice& c) { c.printAfterSlice = true; }, true},
    };
    for (const auto& c : cases) {
        // The configuration is shared between the cases. Without this reset the raft code 3 of one
        // row, say, would still be stored in the next and would report a change there too.
        stored() = CfgSliceMachine{kPla, kPla, SSupportNone, SRaftNone, SSlnStandard, false, false};
        cfg().printAfterSlice = false;
        c.store(stored(), cfg());
        SliceCfgWgt panel;
        EXPECT_EQ(loadPanel(panel), c.changed) << c.name;
        // A stored value that is not in a list must still leave a real entry selected. Index -1
        // would mean an empty box with nothing to put in a profile.
        EXPECT_NE(panel.materialRCmb().currentIndex(), -1) << c.name;
        EXPECT_NE(panel.supportCmb().currentIndex(), -1) << c.name;
        EXPECT_NE(panel.raftCmb().currentIndex(), -1) << c.name;
        // No case connects a printer, so the box stays clear even in the row that stores
        // printAfterSlice as true.
        EXPECT_FALSE(panel.printChk().isChecked()) << c.name;
    }
}

TEST_F(SliceCfgWgtTest, UnknownMaterialShowsTheFirstPresetMaterial)
{
    stored().materialR = 8;
    SliceCfgWgt panel;
    EXPECT_TRUE(loadPanel(panel));
    EXPECT_EQ(panel.materialRCmb().currentData().toInt(), DataMgr::machine(6).solutions.at(0.4f).single[0].first);
    // The list holds the preset materials and nothing else: the unknown id 8 is not added as an
    // entry of its own.
    EXPECT_EQ(panel.materialRCmb().count(), DataMgr::machine(6).solutions.at(0.4f).single.size());
}

TEST_F(SliceCfgWgtTest, QualityRadiosFollowThePresetLevels)
{
    // Both rows store the hyper level. Material 0 has no such preset, so its radio is hidden and
    // the choice drops to standard; material 1 has one and keeps it.
    const struct
    {
        int material;
        bool hyperShown;
        SSln checked;
    } cases[] = {{kAbs, false, SSlnStandard}, {kPla, true, SSlnHyper}};
    for (const auto& c : cases) {
        stored().materialR = c.material;
        stored().solution = SSlnHyper;
        SliceCfgWgt panel;
        loadPanel(panel);
        // The panel is not shown in this test, so isVisible would be false for each radio.
        // isVisibleTo tells whether the radio would appear once the panel does.
        EXPECT_EQ(panel.solutionRdo(SSlnHyper).isVisibleTo(&panel), c.hyperShown) << c.material;
        EXPECT_TRUE(panel.solutionRdo(SSlnLow).isVisibleTo(&panel)) << c.material;
        EXPECT_TRUE(panel.solutionRdo(c.checked).isChecked()) << c.material;
    }
}

TEST_F(SliceCfgWgtTest, SupportAndRaftAsTheProfileSeesThem)
{
    load(cube(QStringLiteral("c.stl")));
    twoExtruders();
    // The two results count differently: the support extruder is 0 for none, 2 for right and 3 for
    // left, while the raft extruder is 0 for right and 1 for left. The automatic choices follow
    // the models, so left models give 3 and 1, the same as choosing left by hand.
    const struct
    {
        graph::ExtruderType models;
        int support;
        int raft;
        int supportExtruder;
        bool raftOn;
        int raftExtruder;
    } cases[] = {
        {graph::ET_RIGHT, SSupportAuto, SRaftAuto, 2, true, 0},
        {graph::ET_LEFT, SSupportAuto, SRaftAuto, 3, true, 1},
        {graph::ET_RIGHT, SSupportNone, SRaftNone, 0, false, -1},
        {graph::ET_RIGHT, SSupportRight, SRaftRight, 2, true, 0},
        {graph::ET_LEFT, SSupportLeft, SRaftLeft, 3, true, 1},
    };
    for (const auto& c : cases) {
        modelsOn(c.models);
        stored() = CfgSliceMachine{kPla, kPla, c.support, c.raft, SSlnStandard, false, false};
        SliceCfgWgt panel;
        EXPECT_FALSE(loadPanel(panel));
        engine::SliceProfile profile = baseProfile();
        // Seeded with a value that is no extruder, since 0 already means the right one. The row
        // without a raft expects to find -1 afterwards.
        profile.config.raft.extruderId = -1;
        panel.getProfile(profile);
        EXPECT_EQ(profile.supportExtruder, c.supportExtruder) << c.support;
        EXPECT_EQ(profile.config.raft.enable, c.raftOn) << c.raft;
        EXPECT_EQ(profile.config.raft.extruderId, c.raftExtruder) << c.raft;
    }
}

// With no model, neither extruder of a two-extruder machine is in use: the settings shown
// are still the right material's.
TEST_F(SliceCfgWgtTest, EmptyPlateSupportsGoToTheRightExtruder)
{
    twoExtruders();
    stored() = CfgSliceMachine{kPla, kPla, SSupportAuto, SRaftNone, SSlnStandard, false, false};
    SliceCfgWgt panel;
    loadPanel(panel);
    // Compares addresses: the tab has to be bound to the stored preset object itself, not to an
    // equal copy.
    EXPECT_EQ(panel.moreTab().boundPref(), &ConfigMgr::solution(6, 0.4f, kPla, SSlnStandard));
    engine::SliceProfile profile = baseProfile();
    panel.getProfile(profile);
    EXPECT_EQ(profile.supportExtruder, 2);
}

TEST_F(SliceCfgWgtTest, AutomaticRaftExtruderByMaterials)
{
    SliceCfgWgt panel;
    const struct
    {
        // The arguments are material ids, with -1 for an extruder without one. Beside material 1,
        // material 8 wins on either side: (1, 8) gives 1 and (8, 1) gives 0. If one side is -1 the
        // other is taken, and equal materials or the pair (0, 1) go to the right extruder, 0.
        int right, left, extruder;
    } cases[] = {{1, 8, 1}, {8, 1, 0}, {1, -1, 0}, {-1, 1, 1}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(panel.getAutoRaftExtruderId(c.right, c.left), c.extruder) << c.right << "," << c.left;
}

TEST_F(SliceCfgWgtTest, SecondDifferentMaterialIsRefused)
{
    load(cube(QStringLiteral("c.stl")));
    twoExtruders();
    stored() = CfgSliceMachine{kPla, kPla, SSupportNone, SRaftNone, SSlnStandard, false, false};
    SliceCfgWgt panel;
    loadPanel(panel);
    ASSERT_TRUE(panel.materialLCmb().isVisibleTo(&panel));
    // Both lists start on material 1. Changing the left one would leave two different materials,
    // so the right list has to follow.
    panel.materialLCmb().setCurrentIndex(panel.materialLCmb().findData(kAbs));
    EXPECT_EQ(panel.materialRCmb().currentData().toInt(), kAbs) << "both take the material just chosen";
    EXPECT_EQ(panel.materialLCmb().currentData().toInt(), kAbs);
}

TEST_F(SliceCfgWgtTest, LeftSupportUnderRightModelsIsWarnedAndUndone)
{
    load(cube(QStringLiteral("c.stl")));
    twoExtruders(true);
    modelsOn(graph::ET_RIGHT);
    // A left support chosen by hand goes back to the choice before it, here none. One that was
    // already stored has no earlier choice to return to and becomes automatic.
    const struct
    {
        int before;
        int after;
    } cases[] = {{SSupportNone, SSupportNone}, {SSupportLeft, SSupportAuto}};
    for (const auto& c : cases) {
        stored() = CfgSliceMachine{kPla, kPla, c.before, SRaftNone, SSlnStandard, false, false};
        SliceCfgWgt panel;
        loadPanel(panel);
        panel.show();
        ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
        // Has to exist before the change: the warning is modal and holds up the call until
        // something presses its button.
        ModalAnswer ok(ModalAnswer::press(QMessageBox::Ok));
        // Setting a combo box to the index it already has emits no change signal, so this case
        // calls the reaction directly.
        if (c.before == SSupportLeft)
            panel.onSupportChanged(); // the list already shows it: the reaction as a change would run it
        else
            panel.supportCmb().setCurrentIndex(panel.supportCmb().findData(int(SSupportLeft)));
        EXPECT_TRUE(ok.answered());
        EXPECT_EQ(ok.text(), text(579));
        EXPECT_EQ(panel.supportCmb().currentData().toInt(), c.after) << c.before;
    }
}

// A KIV II with two tools takes models put on its left extruder from this single-extruder
// panel without the question to convert them: the left extruder is heated for the one
// material the panel shows, and stays cold when nothing prints on it.
TEST_F(SliceCfgWgtTest, TwoToolPrinterHeatsTheLeftExtruderItPrintsWith)
{
    load(cube(QStringLiteral("c.stl")));
    stored() = CfgSliceMachine{kPla, kPla, SSupportNone, SRaftNone, SSlnStandard, false, false};
    const int materialTemp = ConfigMgr::solution(6, 0.4f, kPla, SSlnStandard).rightTemp;
    // With a preset temperature of 0 a heated left extruder could not be told from a cold one, and
    // the table below would prove nothing.
    ASSERT_GT(materialTemp, 0);
    ScopedCom com;
    SimPrinter printer(2);
    ASSERT_TRUE(comMgr()->setCurrentConnection(printer.id));
    const struct
    {
        graph::ExtruderType models;
        int leftTemp;
    } cases[] = {{graph::ET_LEFT, materialTemp}, {graph::ET_RIGHT, 0}};
    for (const auto& c : cases) {
        modelsOn(c.models);
        SliceCfgWgt panel;
        loadPanel(panel);
        ASSERT_TRUE(panel.checkDblExtruder()) << "the printer has a left extruder";
        engine::SliceProfile profile = baseProfile();
        panel.getProfile(profile);
        EXPECT_EQ(profile.config.rightTemp, materialTemp) << c.models;
        EXPECT_EQ(profile.config.leftTemp, c.leftTemp) << c.models;
    }
    // Connections are closed and waited for while the simulated printer still exists, because both
    // it and the ScopedCom go away at the end of the test.
    comMgr()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
}

TEST_F(SliceCfgWgtTest, PrintAfterSlicingNeedsAPrinter)
{
    SliceCfgWgt panel;
    loadPanel(panel);
    // Created after loading, so that signals sent while the panel fills itself are not counted.
    QSignalSpy changes(&panel, &SliceCfgWgt::configChanged);
    // Without the window there is no connect dialog to offer: no printer can be made current.
    panel.printChk().setChecked(true);
    EXPECT_FALSE(panel.printChk().isChecked());
    // A tick that is taken back must not count as a change of the settings.
    EXPECT_EQ(changes.count(), 0);

    ScopedCom com;
    {
        SimPrinter printer;
        ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
        panel.printChk().setChecked(true);
        EXPECT_TRUE(panel.printChk().isChecked());
        EXPECT_EQ(changes.count(), 1);
        // Starts as true, the opposite of what is expected, so the check shows that loadConfig
        // writes the flag and does not merely leave it alone.
        bool changed = true;
        cfg().printAfterSlice = true;
        panel.loadConfig(changed, false);
        EXPECT_FALSE(changed) << "stored and possible";
        EXPECT_TRUE(panel.printChk().isChecked());
        comMgr()->closeAllConnection();
        EXPECT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
    }
}

} // namespace
