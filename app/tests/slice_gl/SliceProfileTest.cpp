// The base of every slicing profile, the prime tower fields, the dialog filters, and the
// checks and fixed corrections before slicing, on the current machine of the interface.
#include "SliceTestSupport.h"

#include "settings/PathMgr.h"
#include "slice/SliceCfgAdjust.h"
#include "slice/SliceStateDlgAid.h"

#include "config/ConfigParser.h"
#include "config/DiskFile.h"

#include <QDir>

namespace {

// Reads the engine's default configuration straight through the parser, which gives the tests
// values to compare with that have not passed through getBaseProfile.
cwslicer::slicer_config_t fileConfig()
{
    cwslicer::slicer_config_t config;
    const QString cfg = Singleton<PathMgr>::instance()->m_engineDir + QStringLiteral("/default-fdm.cfg");
    cwslicer::ConfigParser().load(std::make_shared<cwslicer::DiskFile>(cfg.toStdString()), config);
    return config;
}

using SliceProfileTest = SliceTest;

TEST_F(SliceProfileTest, BaseProfileOfTheCatalogueMachines)
{
    const cwslicer::slicer_config_t file = fileConfig();
    const PathMgr& paths = *Singleton<PathMgr>::instance();
    for (int id : {9, 6}) {
        SCOPED_TRACE(id);
        uiState()->setMachineId(id, nullptr);
        uiState()->setNozzleSize(0.4f, nullptr);
        const DatMachine& machine = DataMgr::machine(id);
        engine::SliceProfile profile;
        // Neither value may survive: the support extruder goes back to 0 and the layer height to
        // that of the file.
        profile.supportExtruder = 3;
        profile.config.layerHeight = 0.33f; // not the file's

        ASSERT_TRUE(sliceAid()->getBaseProfile(profile));

        EXPECT_EQ(profile.slicerPath, paths.m_engineDir + QStringLiteral("/cwslicer.exe"));
        EXPECT_EQ(profile.configPath, paths.m_engineDir + QStringLiteral("/default-fdm.cfg"));
        EXPECT_EQ(profile.tempDir, paths.m_tempDir);
        EXPECT_EQ(profile.maxSizeX, machine.frameSizeX);
        EXPECT_EQ(profile.maxSizeY, machine.frameSizeY);
        EXPECT_EQ(profile.maxSizeZ, machine.frameSizeZ);
        EXPECT_FALSE(profile.x3gOutput);
        EXPECT_EQ(profile.supportExtruder, 0);
        EXPECT_EQ(profile.extruderSwitchTime, 0.0f);
        EXPECT_EQ(profile.config.layerHeight, file.layerHeight);
        EXPECT_EQ(profile.config.stopPos, 1);
        // Of the two machines in the loop, line numbers are expected for 6 and not for 9.
        EXPECT_EQ(profile.config.lineNumber, id == 6);
        EXPECT_EQ(profile.config.lineNumberMod, machine.lineNumberMod);
        EXPECT_EQ(profile.config.travelZSpeed, machine.travelZSpeed);
        EXPECT_EQ(profile.config.chamber.enable, machine.chamber);
        EXPECT_EQ(profile.config.startEndFlavor, 0);
        EXPECT_FALSE(profile.config.wall.excludeInterior);
        // With the 0.4 nozzle this value stays as the file has it; the 0.8 nozzle chosen below
        // replaces it.
        EXPECT_EQ(profile.config.retract.overExtrudeT0, file.retract.overExtrudeT0);
        EXPECT_FALSE(profile.config.dittoPrint.enable);

        uiState()->setNozzleSize(0.8f, nullptr);
        // Fills the same profile a second time, so values left from the first call must give way
        // to those of the new nozzle.
        ASSERT_TRUE(sliceAid()->getBaseProfile(profile));
        EXPECT_FLOAT_EQ(profile.config.retract.overExtrudeT0, 0.15f);
        EXPECT_FLOAT_EQ(profile.config.retract.overExtrudeT1, 0.15f);
    }
}

// Records of machines the catalogue does not hold, made current through the seam.
TEST_F(SliceProfileTest, BaseProfileFollowsTheMachineRecord)
{
    // What depends on the id alone: 5 gives x3g output, 7 gives stop position 0, and 10 has
    // neither difference.
    struct Row
    {
        int id;
        bool x3g;
        int stopPos;
    };
    for (const Row& row : {Row{5, true, 1}, Row{7, false, 0}, Row{10, false, 1}}) {
        SCOPED_TRACE(row.id);
        // Machine 6 lends its record and only the id and the fields below are replaced. The three
        // sizes differ from each other, so swapped axes would show.
        useMachine(6, [&](DatMachine& m) {
            m.id = row.id;
            m.frameSizeX = 100;
            m.frameSizeY = 110;
            m.frameSizeZ = 120;
            m.chamber = true;
            m.startEndFlavor = 2;
            m.lineNumber = false;
            m.lineNumberMod = 40;
            m.travelZSpeed = 12;
        });
        engine::SliceProfile profile;
        ASSERT_TRUE(sliceAid()->getBaseProfile(profile));
        EXPECT_EQ(profile.x3gOutput, row.x3g);
        EXPECT_EQ(profile.config.stopPos, row.stopPos);
        EXPECT_EQ(profile.maxSizeX, 100.0f);
        EXPECT_EQ(profile.maxSizeY, 110.0f);
        EXPECT_EQ(profile.maxSizeZ, 120.0f);
        EXPECT_TRUE(profile.config.chamber.enable);
        EXPECT_EQ(profile.config.startEndFlavor, 2);
        EXPECT_FALSE(profile.config.lineNumber);
        EXPECT_EQ(profile.config.lineNumberMod, 40);
        EXPECT_EQ(profile.config.travelZSpeed, 12.0f);
    }
}

TEST_F(SliceProfileTest, SeparatedExtrudersPrintDuplicateAndMirrorTogether)
{
    // The frame mode is set through the picked model, so the scene needs one before the rows run.
    load(cube(QStringLiteral("c.stl")));
    struct Row
    {
        graph::FrameMode mode;
        bool separated;
        bool ditto;
        bool mirror;
    };
    // Ditto printing needs both separated extruders and a mode other than single. The last row has
    // the duplicate mode on a machine without separated extruders and must stay off.
    const Row rows[] = {
        {graph::FM_SINGLE, true, false, false},   {graph::FM_DUPLICATE, true, true, false},
        {graph::FM_MIRROR, true, true, true},     {graph::FM_DUPLICATE, false, false, false},
    };
    for (const Row& row : rows) {
        // The mode alone would give both duplicate rows the same trace, so the machine's kind is
        // added as the last digit.
        SCOPED_TRACE(int(row.mode) * 10 + row.separated);
        useMachine(6, [&](DatMachine& m) {
            m.separatedExtruder = row.separated;
            m.dualExtruder = true;
            m.frameSpace = 33.0f;
        });
        graphMgr()->setPickedModelExtruder(graph::ET_RIGHT, row.mode);
        // Stops here if the mode did not take hold, since every expectation below rests on it.
        ASSERT_EQ(graphMgr()->getFrameMode(), row.mode);
        EXPECT_EQ(Singleton<SliceStateDlgAid>::instance()->isDittoPrint(), row.ditto);
        engine::SliceProfile profile;
        ASSERT_TRUE(sliceAid()->getBaseProfile(profile));
        // The switch time and the excluded interior follow the machine and not the mode: the
        // single row has both without any ditto printing.
        EXPECT_EQ(profile.extruderSwitchTime, row.separated ? 6.0f : 0.0f);
        EXPECT_EQ(profile.config.wall.excludeInterior, row.separated);
        EXPECT_EQ(profile.config.calPad.enable, row.ditto);
        EXPECT_EQ(profile.config.dittoPrint.enable, row.ditto);
        // Mirroring and the gap are checked only where ditto printing is on; the gap is the
        // machine's frame space of 33.
        if (row.ditto) {
            EXPECT_EQ(profile.config.dittoPrint.mirror, row.mirror);
            EXPECT_FLOAT_EQ(profile.config.dittoPrint.extruderGap, 33.0f);
        }
    }
}

TEST_F(SliceProfileTest, UnreadableBaseConfigurationFillsNothing)
{
    // Three ways to fail: no file at all, a file that does not parse, and a folder standing where
    // the file should be.
    const QString missing = path(QStringLiteral("missing"));
    const QString notIni = path(QStringLiteral("notini"));
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(missing));
    ASSERT_TRUE(QDir().mkpath(notIni));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/default-fdm.cfg")));
    // The first line is a valid setting ahead of the broken section, so a profile filled while
    // parsing would end up with 0.2.
    writeBytes(QStringLiteral("notini/default-fdm.cfg"), "layerHeight = 0.2\n[shell\nthis is no setting\n");
    for (const QString& engineDir : {missing, notIni, folder}) {
        SCOPED_TRACE(engineDir.toStdString());
        engine::SliceProfile profile;
        // Has to be there after the failed call, which shows that the profile is left as it was
        // and not partly filled.
        profile.config.layerHeight = 0.33f;
        EXPECT_FALSE(sliceAid()->getBaseProfile(profile, engineDir));
        EXPECT_TRUE(profile.slicerPath.isEmpty());
        EXPECT_EQ(profile.maxSizeX, 0.0f);
        EXPECT_FLOAT_EQ(profile.config.layerHeight, 0.33f);
    }
}

TEST_F(SliceProfileTest, PrimeTowerFromTheSceneAndTheSettings)
{
    // A reference to the shared settings, which getPrimeTowerProfile reads when it is called; both
    // values are therefore set first.
    CfgPrimeTower& tower = Singleton<ConfigMgr>::instance()->m_primeTower;
    tower.size = 25.0;
    tower.thickness = 3.5;
    engine::SliceProfile profile;
    sliceAid()->getPrimeTowerProfile(profile);
    float x = 0, y = 0;
    graphMgr()->getPrimeTowerPosition(x, y);
    // Compared with the scene's own answer, so the test holds whether or not the tower is shown.
    EXPECT_EQ(profile.config.primeTower.enable, graphMgr()->isPrimeTowerShow());
    EXPECT_EQ(profile.config.primeTower.posX, x);
    EXPECT_EQ(profile.config.primeTower.posY, y);
    EXPECT_FLOAT_EQ(profile.config.primeTower.outerSize, 25.0f);
    // The wall is taken off on both sides: 25 - 2 * 3.5 = 18.
    EXPECT_FLOAT_EQ(profile.config.primeTower.innerSize, 18.0f);
}

TEST_F(SliceProfileTest, FiltersPutThePrinterFileFirst)
{
    EXPECT_EQ(SliceDlgAid::getFilter(true), QStringLiteral("*.x3g"));
    // In a Qt file dialog two semicolons separate the filters and the first one is preselected, so
    // the order is part of what is checked.
    EXPECT_EQ(SliceDlgAid::getFilter(false), QStringLiteral("(*.gx);;(*.g *.gcode)"));
}

TEST_F(SliceProfileTest, ConvertingToOneExtruderIsAsked)
{
    load(cube(QStringLiteral("c.stl")));
    SliceStateDlgAid& state = *Singleton<SliceStateDlgAid>::instance();
    // Each pass sets the duplicate mode anew, and No comes before Yes so that the loop ends in
    // single mode, which the checks after it build on.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        useMachine(6, [](DatMachine& m) { m.separatedExtruder = false; });
        graphMgr()->setPickedModelExtruder(graph::ET_RIGHT, graph::FM_DUPLICATE);
        ASSERT_EQ(graphMgr()->getFrameMode(), graph::FM_DUPLICATE);
        // Prepared before the call, because checkSeparatedExtruder does not return until its
        // question is answered.
        Answers answer({pressOn(text(570), yes ? QMessageBox::Yes : QMessageBox::No)});
        // The result says whether to go on: Yes converts to single mode and gives true, No leaves
        // the mode alone and gives false.
        EXPECT_EQ(state.checkSeparatedExtruder(), yes);
        EXPECT_EQ(answer.count(), 1);
        EXPECT_EQ(graphMgr()->getFrameMode(), yes ? graph::FM_SINGLE : graph::FM_DUPLICATE);
    }
    // Nothing to convert: no question.
    Answers none({ModalAnswer::press(QMessageBox::No)});
    // The Yes pass left single mode, so there is nothing to convert even though the extruders are
    // not separated.
    EXPECT_TRUE(state.checkSeparatedExtruder());
    // With separated extruders the mirror mode can be printed as it is, so no question is due here
    // either.
    useMachine(6, [](DatMachine& m) { m.separatedExtruder = true; });
    graphMgr()->setPickedModelExtruder(graph::ET_RIGHT, graph::FM_MIRROR);
    EXPECT_TRUE(state.checkSeparatedExtruder());
    // Gives a box that opens late the chance to appear before the questions are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(SliceProfileTest, OverTemperatureQuestionByNozzle)
{
    // The limit as the question shows it: the number without decimals, followed by the unit from
    // text 0.
    const QString limit = QStringLiteral("260") + text(0);
    struct Row
    {
        int machine;
        int textId;
        QMessageBox::StandardButton button;
    };
    // The wording differs by machine, 518 for machine 6 and 517 for machine 9. Machine 6 comes
    // twice so that both answers are covered.
    for (const Row& row : {Row{6, 518, QMessageBox::Yes}, Row{9, 517, QMessageBox::Yes}, Row{6, 518, QMessageBox::No}}) {
        SCOPED_TRACE(row.machine);
        uiState()->setMachineId(row.machine, nullptr);
        Answers answer({pressOn(text(row.textId).arg(limit), row.button)});
        EXPECT_EQ(Singleton<SliceStateDlgAid>::instance()->confirmOverTemp(260.0f), row.button == QMessageBox::Yes);
        EXPECT_EQ(answer.titles, QStringList{text(14)});
    }
}

TEST_F(SliceProfileTest, CorrectionsByMaterial)
{
    struct Row
    {
        int right, left;
        float area;
        bool flexible;
    };
    // The areas fit the larger value of the materials in use: 50 for 4, 150 for 1, and 500 for 0
    // and 9. So 4 with 1 gives 150, and 4 with 0 gives 500. An id of -1 does not count, and two of
    // them give 150.
    const Row rows[] = {
        {4, -1, 50.0f, true}, {-1, 4, 50.0f, true}, {4, 4, 50.0f, true}, {4, 1, 150.0f, true},
        {1, 9, 500.0f, false}, {0, -1, 500.0f, false}, {4, 0, 500.0f, true}, {1, -1, 150.0f, false},
        {-1, -1, 150.0f, false},
    };
    SliceCfgAdjust adjust;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.right * 100 + row.left);
        engine::SliceProfile profile;
        profile.config.shell.outerSpeedRatio = 0.9f;
        adjust.adjustProfileByMaterial(profile, row.right, row.left);
        EXPECT_EQ(profile.config.infill.minCombineLayerArea, row.area);
        // One flexible material on either side is enough to slow the outer wall, from 0.9 to 0.7.
        EXPECT_FLOAT_EQ(profile.config.shell.outerSpeedRatio, row.flexible ? 0.7f : 0.9f);
    }
}

TEST_F(SliceProfileTest, CorrectionsByMachine)
{
    // Put into the X, Y and Z voltages before the call, so a row that expects 99 shows that the
    // correction did not touch that axis.
    const int keep = 99; // what the profile held before
    struct Row
    {
        int machine;
        int right, left;
        // Columns a and b follow the right and the left material. On machines 5, 6 and 10,
        // materials 1 and 3 give 100 and the others 120; on the remaining machines it is 80 and
        // 100. Machine 5 sets X and Y but leaves Z.
        int x, y, z, a, b;
        bool x3g;
        int model; // 0 none, 9 the first model correction, 12 the second
    };
    const Row rows[] = {
        {6, 1, -1, 125, 125, 80, 100, 120, false, 0},
        {10, 3, 0, 125, 125, 80, 100, 120, false, 0},
        {5, 1, 4, 120, 120, keep, 100, 120, true, 0},
        {9, 1, 3, keep, keep, keep, 80, 80, false, 9},
        {13, -1, 1, keep, keep, keep, 100, 80, false, 9},
        {12, 0, 1, keep, keep, keep, 100, 80, false, 12},
        {7, 1, 1, keep, keep, keep, 80, 80, false, 0},
    };
    SliceCfgAdjust adjust;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.machine);
        // Only the id of the record changes, so the differences between the rows come from the id,
        // the materials and the x3g flag.
        useMachine(6, [&](DatMachine& m) { m.id = row.machine; });
        engine::SliceProfile profile;
        profile.x3gOutput = row.x3g;
        cwslicer::slicer_config_t& c = profile.config;
        c.voltage.voltageX = c.voltage.voltageY = c.voltage.voltageZ = keep;
        c.precision = 0.1f;
        c.shell.startClosestX0 = c.shell.startClosestX1 = 1.0f;
        // 3.0 is none of the corrected values 0.5, 4.0 and 1.5, so kept and corrected settings
        // cannot be mixed up.
        c.infill.solidSpeedRatio = c.raft.margin = c.raft.bottomWidth = 3.0f;
        c.infill.minCombineLayerArea = 1.0f;

        adjust.adjustProfileByMachine(profile, row.right, row.left);

        EXPECT_EQ(c.voltage.voltageX, row.x);
        EXPECT_EQ(c.voltage.voltageY, row.y);
        EXPECT_EQ(c.voltage.voltageZ, row.z);
        EXPECT_EQ(c.voltage.voltageA, row.a);
        EXPECT_EQ(c.voltage.voltageB, row.b);
        // The precision depends on the output format set in the profile and not on the machine's
        // id.
        EXPECT_FLOAT_EQ(c.precision, row.x3g ? 0.2f : 0.1f);
        EXPECT_EQ(c.infill.minCombineLayerArea, 1.0f) << "materials are another step";
        const float x0 = row.model ? 10000.0f : 1.0f;
        // The second model differs from the first in the sign: its second start point lies at
        // -10000, on the opposite side from the first one.
        const float x1 = row.model == 9 ? 10000.0f : row.model == 12 ? -10000.0f : 1.0f;
        const bool first = row.model == 9; // the first model's three further settings
        EXPECT_EQ(c.shell.startClosestX0, x0);
        EXPECT_EQ(c.shell.startClosestX1, x1);
        EXPECT_EQ(c.infill.solidSpeedRatio, first ? 0.5f : 3.0f);
        EXPECT_EQ(c.raft.margin, first ? 4.0f : 3.0f);
        EXPECT_EQ(c.raft.bottomWidth, first ? 1.5f : 3.0f);
    }

    // Both steps together.
    useMachine(6, [](DatMachine&) {});
    engine::SliceProfile profile;
    // One result from each step is enough to show that both ran: material 4 alone gives the area
    // of 50, and the machine step gives 120 because 4 is neither 1 nor 3.
    adjust.adjustProfile(profile, 4, -1);
    EXPECT_EQ(profile.config.infill.minCombineLayerArea, 50.0f);
    EXPECT_EQ(profile.config.voltage.voltageA, 120);
}

} // namespace
