// The expert preference turned into the settings of a run: every plain mapping of the
// conversion table, the mappings with rules of their own, and the values placed on the
// extruders by the material mode.
#include "SliceTestSupport.h"

#include "slice/SliceDlgExpert.h"

#include "GcodeParser.h"
#include "Model.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

using Cfg = SliceDlgExpert::Cfg;
using HV = engine::SliceProfile::HeightValues;

// Fixture for the conversion of a SlicePrefExpert into an engine::SliceProfile. A test puts models
// on the extruders with modelsOn, edits a preference and compares what convert returns with
// expected settings. The models come first because some results, such as an automatic support,
// raft or brim extruder, depend on which extruders the document uses at the moment of conversion.
class ExpertConvertTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
    }
    // Models on the right, the left or both extruders.
    void modelsOn(bool right, bool left, float size = 10.0f)
    {
        // load adds to the document, so a test that calls this more than once has to start a new
        // project before each call. Otherwise the earlier models stay and can upset the extruder
        // check at the end.
        load(cube(QStringLiteral("a.stl"), size));
        if (right && left)
            load(cube(QStringLiteral("b.stl"), size));
        graph::ModelPtrs all = models();
        // The first model goes right whenever the right extruder is asked for, and left otherwise.
        // With both asked for, the second model is the one that takes the left. Asking for neither
        // is not supported: the model would land on the left and the check below would fail.
        all.front()->setExtruder(right ? graph::ET_RIGHT : graph::ET_LEFT);
        if (right && left)
            all.back()->setExtruder(graph::ET_LEFT);
        // Confirms that the document itself reports the extruders asked for. A failed ASSERT
        // leaves just this helper, so the calling test goes on and its later failures may be mere
        // consequences of this one.
        bool r = false, l = false;
        graphMgr()->getExtruderUsed(r, l);
        ASSERT_EQ(r, right);
        ASSERT_EQ(l, left);
    }
    engine::SliceProfile convert(const SlicePrefExpert& pref)
    {
        // Each conversion starts from a new base profile, so nothing carries over from an earlier
        // one. A setting the conversion leaves alone keeps its base value, which several tests
        // rely on when they compare against baseProfile().
        engine::SliceProfile profile = baseProfile();
        SliceDlgExpert::convertPref(pref, profile);
        return profile;
    }
};

// The heights at which the layers of a printer file are printed: per layer the height most of
// its moves are at, which leaves out the lifts of travel moves.
std::vector<float> layerHeights(const QString& file)
{
    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    EXPECT_EQ(parser.loadGcode(file.toStdString(), layers, nullptr, nullptr), 0);
    std::vector<float> out;
    for (const auto& layer : layers) {
        // Moves are counted by height in whole thousandths of a millimetre. Rounding puts heights
        // that differ by float noise into one bucket: 0.2f and 0.20001f both count under 200.
        std::map<int, int> counts;
        for (const auto& path : layer.paths)
            for (const auto& move : path.moves)
                ++counts[int(std::lround(move.position.z * 1000))];
        // A layer without moves has no height to report. Skipping it also keeps max_element below
        // from returning end(), which must not be dereferenced.
        if (counts.empty())
            continue;
        // The map is ordered by height and max_element returns the first of equal maxima, so a tie
        // goes to the lower height.
        auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        out.push_back(most->first / 1000.0f);
    }
    return out;
}

// Slices a 10 mm cube for real, once per list of stops, and measures the layer steps in the
// written file. A stop is a height and a percentage of the layer height: {5, 50} with 0.2 mm
// layers gives 0.1 mm steps from 5 mm up. A stop at 12 mm lies above the cube and changes nothing.
TEST_F(ExpertConvertTest, VariableLayerHeightsReachThePrinterFile)
{
    modelsOn(true, false);
    const struct
    {
        const char* name;
        SlicePrefExpert::Float2Vec stops;
        float above; // layer step above 5 mm
    } cases[] = {
        {"fixed", {}, 0.2f},
        {"half from 5 mm", {{5, 50}}, 0.1f},
        {"a stop above the top", {{12, 50}}, 0.2f},
    };
    for (const auto& c : cases) {
        SlicePrefExpert pref;
        pref.layerHeight = 0.2f;
        pref.firstHeight = 0.2f;
        // Support, raft, brim and pre-extrusion are switched off so that the heights read back are
        // those of the model's own layers.
        pref.supportEnable = pref.raftEnable = pref.brimEnable = pref.preExtrudeEnable = false;
        pref.varZHeights = c.stops;
        const engine::SliceProfile profile = convert(pref);
        const QString out = path(QStringLiteral("vlh.gx"));
        TaskLog log;
        graph::ModelPtrs all = models();
        ASSERT_TRUE(sliceAid()->startSlice(out, profile, all, false, false)) << c.name;
        // The log must exist before the slice starts in order to record its events. The task
        // manager also has to be idle before the next case starts, and pending events are
        // processed before the log is read.
        ASSERT_TRUE(log.waitStops(1)) << c.name;
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        ASSERT_EQ(log.events, QStringList{"finished"}) << c.name;
        const std::vector<float> z = layerHeights(out);
        // Guards the loop below, which would pass without checking anything on an empty list. At
        // 0.2 mm a 10 mm cube has about 50 layers, so more than 20 is a loose lower bound.
        ASSERT_GT(z.size(), 20u) << c.name;
        for (std::size_t i = 1; i < z.size(); ++i) {
            const float step = z[i] - z[i - 1];
            // The lower of the two layers decides which step is due. The step from 5.0 to 5.1
            // already has the new height, while the one from 4.8 to 5.0 still has the old. The
            // 0.01 allows for a layer that ends a hair below 5 mm.
            const float expected = z[i - 1] >= 5.0f - 0.01f ? c.above : 0.2f;
            EXPECT_NEAR(step, expected, 0.01) << c.name << " layer " << i << " at " << z[i];
        }
        // The last layer may miss the top of the cube by up to one full layer of 0.2 mm.
        EXPECT_NEAR(z.back(), 10.0f, 0.2f) << c.name;
    }
}

// Walks the conversion table itself, so a new row is covered without a change here. A row carries
// either a flag or a value with a rule. All sources are set first, one conversion is run, and each
// target is then read back through the row's own accessor.
TEST_F(ExpertConvertTest, EveryPlainMappingReachesItsOwnSetting)
{
    modelsOn(true, false);
    const auto& rows = SliceDlgExpert::conversions();
    SlicePrefExpert pref;
    // A value of its own per source, with a fraction that truncation drops.
    std::map<std::string, float> values;
    // Rows may share a source key, and a shared source is given its value once. The values lie 1
    // apart, so their whole parts differ too and mixed-up sources show even after truncation. The
    // .75 tells truncation from rounding: 5.75 must arrive as 5, not 6.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (row.flag)
            pref.*row.flag = !(pref.*row.flag);
        else if (!values.count(row.key))
            values[row.key] = pref.*row.value = 3.75f + float(values.size());
    }
    engine::SliceProfile profile = convert(pref);
    for (const auto& row : rows) {
        const std::string where = std::string(row.key) + " -> " + row.target;
        if (row.flag) {
            EXPECT_EQ(row.toBool(profile.config), pref.*row.flag) << where;
            continue;
        }
        const float v = pref.*row.value;
        // With a source of 5.75, Int expects 5, Percent expects 0.0575 and Copy expects 5.75.
        // There is no default branch, so a rule added to the enum needs a case here or its rows go
        // unchecked.
        switch (row.rule) {
        case SliceDlgExpert::Rule::Int:
            EXPECT_EQ(row.toInt(profile.config), int(v)) << where;
            break;
        case SliceDlgExpert::Rule::Percent:
            EXPECT_FLOAT_EQ(row.toFloat(profile.config), v / 100.0f) << where;
            break;
        case SliceDlgExpert::Rule::Copy:
            EXPECT_FLOAT_EQ(row.toFloat(profile.config), v) << where;
            break;
        }
    }
    // A few targets named here, so that a row pointing at the wrong setting shows.
    EXPECT_FLOAT_EQ(profile.config.firstLayerHeight, pref.firstHeight);
    EXPECT_EQ(profile.config.delay.decelerateMM2, int(pref.deceAreaThreshold));
    EXPECT_EQ(profile.config.speed.firstLayerMaxTravel, int(pref.firstMaxTravelSpeed));
    EXPECT_FLOAT_EQ(profile.config.infill.firstExtrusionRatio, pref.firstExtrusionRatio / 100.0f);
    EXPECT_FLOAT_EQ(profile.config.shell.firstExtrusionRatio, pref.firstExtrusionRatio / 100.0f);
    EXPECT_FLOAT_EQ(profile.config.precision, pref.pathPrecision);
}

// Each case names the extruders that hold models, one edit to a default preference and a predicate
// on the result. Two numberings meet here: supportExtruder is 0 for none, 2 for right and 3 for
// left, while raft and brim use 0 for right and 1 for left. With models on both extruders, the
// automatic choice is the right one for all three.
TEST_F(ExpertConvertTest, MappingsWithRulesOfTheirOwn)
{
    // Cases that expect a setting to stay untouched capture this profile by value and compare
    // against it.
    const engine::SliceProfile base = baseProfile();
    const struct
    {
        const char* name;
        bool right, left;
        std::function<void(SlicePrefExpert&)> edit;
        std::function<bool(const engine::SliceProfile&)> holds;
    } cases[] = {
        {"pattern 1 -> shape 2", true, false, [](SlicePrefExpert& p) { p.infillPattern = SPattern(1); },
         [](const auto& r) { return r.config.infill.shape == 2; }},
        {"pattern 2 -> shape 1", true, false, [](SlicePrefExpert& p) { p.infillPattern = SPattern(2); },
         [](const auto& r) { return r.config.infill.shape == 1; }},
        {"pattern 0 -> shape 0", true, false, [](SlicePrefExpert& p) { p.infillPattern = SPattern(0); },
         [](const auto& r) { return r.config.infill.shape == 0; }},
        {"pattern 3 -> shape 3", true, false, [](SlicePrefExpert& p) { p.infillPattern = SPattern(3); },
         [](const auto& r) { return r.config.infill.shape == 3; }},
        {"start 0 -> 3", true, false, [](SlicePrefExpert& p) { p.perimeterStartMode = SStartMode(0); },
         [](const auto& r) { return r.config.shell.startMode == 3; }},
        {"start 1 -> 0", true, false, [](SlicePrefExpert& p) { p.perimeterStartMode = SStartMode(1); },
         [](const auto& r) { return r.config.shell.startMode == 0; }},
        {"start 2 -> 1", true, false, [](SlicePrefExpert& p) { p.perimeterStartMode = SStartMode(2); },
         [](const auto& r) { return r.config.shell.startMode == 1; }},
        {"reduce retraction inverts", true, false, [](SlicePrefExpert& p) { p.reduceRetraction = true; },
         [](const auto& r) { return !r.config.retract.interiorEnable; }},
        {"support off", true, false, [](SlicePrefExpert& p) { p.supportEnable = false; },
         [](const auto& r) { return r.supportExtruder == 0; }},
        {"auto support, models left", false, true,
         [](SlicePrefExpert& p) { p.supportEnable = true, p.supportExtruder = SSupportAuto; },
         [](const auto& r) { return r.supportExtruder == 3; }},
        {"auto support, models both", true, true,
         [](SlicePrefExpert& p) { p.supportEnable = true, p.supportExtruder = SSupportAuto; },
         [](const auto& r) { return r.supportExtruder == 2; }},
        {"right support", false, true,
         [](SlicePrefExpert& p) { p.supportEnable = true, p.supportExtruder = SSupportRight; },
         [](const auto& r) { return r.supportExtruder == 2; }},
        {"left support", true, false,
         [](SlicePrefExpert& p) { p.supportEnable = true, p.supportExtruder = SSupportLeft; },
         [](const auto& r) { return r.supportExtruder == 3; }},
        {"auto raft and brim, models left", false, true,
         [](SlicePrefExpert& p) { p.raftExtruder = p.brimExtruder = SExtruderAuto; },
         [](const auto& r) { return r.config.raft.extruderId == 1 && r.config.brim.extruderId == 1; }},
        {"auto raft and brim, models both", true, true,
         [](SlicePrefExpert& p) { p.raftExtruder = p.brimExtruder = SExtruderAuto; },
         [](const auto& r) { return r.config.raft.extruderId == 0 && r.config.brim.extruderId == 0; }},
        {"left raft under right models", true, false, [](SlicePrefExpert& p) { p.raftExtruder = SExtruderLeft; },
         [](const auto& r) { return r.config.raft.extruderId == 1; }},
        {"raft speed only with a raft", true, false,
         [](SlicePrefExpert& p) { p.raftEnable = false, p.raftAboveMaxSpeed = 77.9f; },
         [base](const auto& r) { return r.config.speed.bottomLayerMax == base.config.speed.bottomLayerMax; }},
        {"raft speed with a raft", true, false,
         [](SlicePrefExpert& p) { p.raftEnable = true, p.raftAboveMaxSpeed = 77.9f; },
         [](const auto& r) { return r.config.speed.bottomLayerMax == 77; }},
        {"delay 1.5 s", true, false, [](SlicePrefExpert& p) { p.delayMaxTime = 1.5f; },
         [](const auto& r) { return r.config.delay.maxDelayMsec == 1500; }},
        {"fan 3 kept", true, false, [](SlicePrefExpert& p) { p.fanMode = SFan(3); },
         [](const auto& r) { return r.config.fan.state == 3; }},
        {"fan 7 -> 4", true, false, [](SlicePrefExpert& p) { p.fanMode = SFan(7); },
         [](const auto& r) { return r.config.fan.state == 4; }},
        {"extra fan 1 -> 1", true, false, [](SlicePrefExpert& p) { p.extFanMode = SExtraFan(1); },
         [](const auto& r) { return r.config.fan.extraState == 1; }},
        {"extra fan 0 -> 0", true, false, [](SlicePrefExpert& p) { p.extFanMode = SExtraFan(0); },
         [](const auto& r) { return r.config.fan.extraState == 0; }},
        {"plate temperature unset keeps the base", true, false,
         [](SlicePrefExpert& p) { p.heightTempPlat = {-1.0f, -1.0f}; },
         [base](const auto& r) {
             // A negative height and temperature stand for "not set". Neither the switch nor the
             // temperature may then differ from the base.
             return r.config.resetPlatTemp.enable == base.config.resetPlatTemp.enable
                    && r.config.resetPlatTemp.temp == base.config.resetPlatTemp.temp;
         }},
        {"plate temperature set", true, false, [](SlicePrefExpert& p) { p.heightTempPlat = {12.5f, 65.7f}; },
         [](const auto& r) {
             // The height is copied with its fraction, while the temperature is cut to a whole
             // number: 65.7 becomes 65.
             return r.config.resetPlatTemp.enable && r.config.resetPlatTemp.z == 12.5f
                    && r.config.resetPlatTemp.temp == 65;
         }},
        {"offset on, z 0", true, false, [](SlicePrefExpert& p) { p.offsetEnable = true, p.offsetZ = 0; },
         [](const auto& r) { return r.config.dimension.enable && !r.config.coordTransform.enable; }},
        {"offset on, z 2", true, false, [](SlicePrefExpert& p) { p.offsetEnable = true, p.offsetZ = 2; },
         [](const auto& r) {
             // offsetZ is a percentage added to the full height, so 2 gives 1 + 2 / 100 = 1.02.
             // The comparison has a tolerance because the factor is a float.
             return r.config.coordTransform.enable && std::abs(r.config.coordTransform.scaleZ - 1.02f) < 1e-6f;
         }},
        {"offset off, z 2", true, false, [](SlicePrefExpert& p) { p.offsetEnable = false, p.offsetZ = 2; },
         [](const auto& r) { return !r.config.coordTransform.enable && !r.config.dimension.enable; }},
        {"lists in order", true, false,
         [](SlicePrefExpert& p) {
             // The right list and the pauses are deliberately not in ascending order, so a
             // conversion that sorted them would fail this case.
             p.heightTempsR = {{5, 210}, {2, 230}};
             p.heightTempsL = {{3, 190}};
             p.pauseHeights = {4.0f, 1.5f};
         },
         [](const auto& r) {
             return r.resetTempsR == HV{{5, 210}, {2, 230}} && r.resetTempsL == HV{{3, 190}}
                    && r.pauseHeights == std::vector<float>{4.0f, 1.5f};
         }},
        {"one at a time", true, false, [](SlicePrefExpert& p) { p.sequentialPrinting = true; },
         [](const auto& r) { return r.sequentialPrint; }},
        {"polyline support", true, false,
         [](SlicePrefExpert& p) {
             // A polyline's density is derived from its geometry, path width over spacing: 0.5 /
             // 2.5 = 0.2. The outline switch is passed through as it is set.
             p.supportLinePathShape = SLineSupportPolyline, p.pathWidth = 0.5f, p.supportLinePathSpace = 2.5f;
             p.supportLineOutline = false;
         },
         [](const auto& r) {
             return r.config.lineSupport.pathShape == 0 && std::abs(r.config.lineSupport.pathDensity - 0.2f) < 1e-6f
                    && !r.config.lineSupport.outlinePath;
         }},
        {"grid support", true, false,
         [](SlicePrefExpert& p) {
             // The grid takes its density from the percentage instead, 30 giving 0.3. The outline
             // is switched off here and still expected on in the result, because a grid has one
             // whatever the preference says.
             p.supportLinePathShape = SLineSupportGrid, p.supportLinePathDensity = 30, p.supportLineOutline = false;
         },
         [](const auto& r) {
             return r.config.lineSupport.pathShape == 1 && std::abs(r.config.lineSupport.pathDensity - 0.3f) < 1e-6f
                    && r.config.lineSupport.outlinePath;
         }},
        {"materials", true, false, [](SlicePrefExpert& p) { p.materialId = 7; },
         [](const auto& r) { return r.rightMaterial == 7 && r.leftMaterial == 7; }},
        {"material without a code", true, false, [](SlicePrefExpert& p) { p.materialId = 10; },
         [](const auto& r) { return r.rightMaterial == engine::MaterialUnset && r.leftMaterial == engine::MaterialUnset; }},
    };
    for (const auto& c : cases) {
        // Without a new project the models of the previous case would still count among the used
        // extruders.
        graphMgr()->newProj();
        modelsOn(c.right, c.left);
        // A preference made anew for each case keeps one case's edit out of the next.
        SlicePrefExpert pref;
        c.edit(pref);
        EXPECT_TRUE(c.holds(convert(pref))) << c.name;
    }
}

// The preference has one pair of interface counts, but the profile has separate ones for tree and
// line support. The type currently chosen in the document, not a field of the preference, decides
// which pair is written.
TEST_F(ExpertConvertTest, SupportInterfacesGoToTheCurrentSupportType)
{
    modelsOn(true, false);
    SlicePrefExpert pref;
    pref.supportSeparateIntfc = true;
    // The fractions show that counts are truncated: 5.9 gives 5 and 4.2 gives 4.
    pref.supportTopIntfcCnt = 5.9f;
    pref.supportBottomIntfcCnt = 4.2f;
    const bool tree = graphMgr()->getCurrentSupportType() == support::Tree;
    engine::SliceProfile base = baseProfile();
    engine::SliceProfile r = convert(pref);
    // These are references into r and base, chosen by support type, so the checks below read the
    // same for either type. Both profiles have to outlive them.
    const auto& to = tree ? r.config.treeSupport.topIntfcCnt : r.config.lineSupport.topIntfcCnt;
    const auto& bottom = tree ? r.config.treeSupport.bottomIntfcCnt : r.config.lineSupport.bottomIntfcCnt;
    const auto& other = tree ? r.config.lineSupport.topIntfcCnt : r.config.treeSupport.topIntfcCnt;
    const auto& otherBase = tree ? base.config.lineSupport.topIntfcCnt : base.config.treeSupport.topIntfcCnt;
    EXPECT_EQ(to, 5);
    EXPECT_EQ(bottom, 4);
    EXPECT_EQ(other, otherBase) << "the other support type keeps the base value";
}

// The stops are read in list order and the list is cut at the first one above the 20 mm model. In
// the first list {30, 80} ends it, so {5, 100} is dropped as well although 5 mm lies inside the
// model.
TEST_F(ExpertConvertTest, GradualHeightsStopAtTheFirstStopAboveTheModels)
{
    modelsOn(true, false, 20.0f);
    SlicePrefExpert pref;
    pref.varZHeights = {{1, 50}, {30, 80}, {5, 100}};
    EXPECT_EQ(convert(pref).gradualHeights, (HV{{1, 50}}));
    // 20.004 is 0.004 above the top and stays, while 20.01 is beyond the 0.005 allowance and goes.
    pref.varZHeights = {{1, 50}, {20.004f, 80}, {20.01f, 100}};
    EXPECT_EQ(convert(pref).gradualHeights, (HV{{1, 50}, {20.004f, 80}})) << "within 0.005 of the top counts";
}

// Without a separate support material, each extruder takes the values stored for its own side,
// wherever the models stand. With one, the model values follow the extruder that holds the models
// and the support values go to the other.
TEST_F(ExpertConvertTest, MaterialModePlacesTheExtruderValues)
{
    SlicePrefExpert pref;
    // Every source has a number of its own, so a value taken from the wrong source shows. The
    // fractions check truncation: 201.9 must arrive as 201. Retraction lengths are the exception
    // and keep their fraction.
    pref.rightTemp = 201.9f, pref.leftTemp = 202.9f, pref.modelTemp = 203.9f, pref.supportTemp = 204.9f;
    pref.retractLen0 = 1.1f, pref.retractSpeed0 = 31.9f, pref.retractLen1 = 1.2f, pref.retractSpeed1 = 32.9f;
    pref.retractLenModel = 1.3f, pref.retractSpeedModel = 33.9f;
    pref.retractLenSupport = 1.4f, pref.retractSpeedSupport = 34.9f;
    pref.voltageA = 91.5f, pref.voltageB = 92.5f, pref.voltageModel = 93.5f, pref.voltageSupport = 94.5f;
    // What one extruder is expected to receive, after truncation where that applies.
    struct Side
    {
        int temp;
        float length;
        int speed;
        int voltage;
    };
    const Side first{201, 1.1f, 31, 91}, second{202, 1.2f, 32, 92};
    const Side model{203, 1.3f, 33, 93}, support{204, 1.4f, 34, 94};
    const struct
    {
        const char* name;
        // -1 means that no separate support material is chosen.
        int supportMaterial;
        bool right, left;
        // t0 is what the right extruder should get and t1 what the left should get, across
        // temperature, voltage, lengths and speeds.
        Side t0, t1;
    } cases[] = {
        {"one material", -1, true, false, first, second},
        {"one material, models left", -1, false, true, first, second},
        {"support material, models right", 8, true, false, model, support},
        {"support material, models left", 8, false, true, support, model},
    };
    for (const auto& c : cases) {
        graphMgr()->newProj();
        modelsOn(c.right, c.left);
        // The preference is shared by all cases and this is the one field that changes between
        // them, so any difference in the result comes from the material mode or the placement of
        // the models.
        pref.supportMaterialId = c.supportMaterial;
        const Cfg r = convert(pref).config;
        const auto& t = r.retract;
        EXPECT_EQ(r.rightTemp, c.t0.temp) << c.name;
        EXPECT_EQ(r.leftTemp, c.t1.temp) << c.name;
        EXPECT_EQ(r.voltage.voltageA, c.t0.voltage) << c.name;
        EXPECT_EQ(r.voltage.voltageB, c.t1.voltage) << c.name;
        // The T and E lengths of an extruder are both filled from its single length, and the four
        // speeds below from its single speed.
        for (float len : {t.lengthT0, t.lengthE0})
            EXPECT_FLOAT_EQ(len, c.t0.length) << c.name;
        for (float len : {t.lengthT1, t.lengthE1})
            EXPECT_FLOAT_EQ(len, c.t1.length) << c.name;
        for (int s : {t.retractSpeedT0, t.extrudeSpeedT0, t.retractSpeedE0, t.extrudeSpeedE0})
            EXPECT_EQ(s, c.t0.speed) << c.name;
        for (int s : {t.retractSpeedT1, t.extrudeSpeedT1, t.retractSpeedE1, t.extrudeSpeedE1})
            EXPECT_EQ(s, c.t1.speed) << c.name;
    }
}

} // namespace
