// Maximum sizes a model to the plate less the room the settings of the slicing dialog in use lay
// round it and the prime pad takes, and sets it on the plate wherever it stood: through the basic
// or the expert dialog and the real engine, with a raft or without, at any layer height, the
// model slices, primed beside it, on both machines. A model the user sized that leaves the pad no
// room is refused in the program's own words, saying what to change in the dialog in use.
#include "SliceTestSupport.h"

#include "Model.h"
#include "PrinterFileCheck.h"

#include "config/PrintRoom.h"
#include "settings/CustomPrefMgr.h"

#include <cmath>
#include <cstdlib>

namespace
{

const int kKivII = 6;
const int kKiv = 9;
const int kSliceFailed = 586;
const int kPrimePadName = 337;
const int kNoPadRoom = 772;
const int kNoPadRoomBasic = 778;
const QString kExpertProfile = QStringLiteral("maximum test");

graph::ModelPtr onlyModel()
{
    graph::ModelPtrs all;
    graphMgr()->getModelList(all);
    return all.size() == 1 ? all.front() : nullptr;
}

class MaximumSliceTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
        cfg.printAfterSlice = cfg.previewAfterSlice = false;
    }
    void TearDown() override
    {
        SliceTest::TearDown();
        config()->expertMode = false;
        config()->m_sliceExpert = m_expert;
        for (int machine : {kKiv, kKivII})
            CustomPrefMgr::removePref(machine, 0.4f, kExpertProfile);
        uiState()->setMachineId(kKivII, nullptr);
    }
    static ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

    // The basic dialog's choices a fresh install stores for the machine.
    static void freshChoices(int machine, int raft)
    {
        CfgSliceMachine fresh;
        fresh.raft = raft;
        fresh.solution = SSlnStandard;
        Singleton<ConfigMgr>::instance()->m_slice.machines.at(machine) = fresh;
    }
    // The expert dialog opens with a profile of the user's, with a raft or without.
    static void expertChoices(int machine, bool raft)
    {
        SlicePrefExpert pref;
        pref.raftEnable = raft;
        ASSERT_TRUE(CustomPrefMgr::saveNewPref(machine, 0.4f, kExpertProfile, pref));
        config()->m_sliceExpert.machines[machine].prefName = kExpertProfile;
    }
    // The dialog in use opens with a raft or without: the basic one as a fresh install, the
    // expert one with a profile of the user's made anew.
    static void raftChoice(int machine, bool expert, bool raft)
    {
        CustomPrefMgr::removePref(machine, 0.4f, kExpertProfile);
        if (expert)
            expertChoices(machine, raft);
        else
            freshChoices(machine, raft ? SRaftAuto : SRaftNone);
    }
    // The layer height the basic dialog slices with, on every material and level of the machine.
    static void basicLayerHeight(int machine, float height)
    {
        for (const auto& entry : DataMgr::machine(machine).solutions.at(0.4f).single)
            for (int level = 0; level < entry.second.size(); ++level)
                ConfigMgr::solution(machine, 0.4f, entry.first, SSln(level)).layerHeight = height;
    }
    // A new document on the machine with one slab of `width` by `width` by `height` mm, its
    // corner at (x, y).
    void slab(int machine, float width, float height = 0.2f, float x = 0.0f, float y = 0.0f)
    {
        uiState()->setMachineId(machine, nullptr);
        graphMgr()->newProj();
        load(cube(QStringLiteral("slab.stl")));
        graphMgr()->pickAll();
        graphMgr()->scalePickedModel(width / 10.0f, width / 10.0f, height / 10.0f);
        if (x != 0.0f || y != 0.0f) {
            const cwmesh::AABB box = onlyModel()->allAABB();
            graphMgr()->movePickedModel(x - box.min.x, y - box.min.y, 0.0f);
        }
        graphMgr()->clearPickedModel();
    }
    // Maximum on the one model, as the Scale panel's button does it.
    static void maximum()
    {
        graphMgr()->pickAll();
        graphMgr()->maximizePickedModel(sliceAid()->maximumMargin(), sliceAid()->maximumHeightRoom());
        graphMgr()->clearPickedModel();
    }
    // Slices through the dialog in use; the checker's report of the printer file, its faults
    // added to the test's failures. Empty where the run failed.
    std::optional<printercheck::Report> sliceAndCheck(const QString& out, const engine::SliceProfile& opening)
    {
        const QStringList messages = sliceThroughTheDialog(out);
        EXPECT_EQ(messages, QStringList());
        const QByteArray file = bytesOf(out);
        const int start = file.indexOf(";perimeter_shells:");
        if (start < 0) {
            ADD_FAILURE() << "no G-code in the printer file";
            return std::nullopt;
        }
        const cwslicer::slicer_config_t& c = opening.config;
        printercheck::Expectations want;
        want.towerExpected = false;
        want.plateX = uiState()->machine().frameSizeX;
        want.plateY = uiState()->machine().frameSizeY;
        want.padBead = c.preExtrude.pathWidth;
        want.filamentArea = M_PI * c.filamentDiameter * c.filamentDiameter / 4.0;
        want.padRatio = c.extrusionRatio;
        const printercheck::Report report = printercheck::check(file.mid(start).toStdString(), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        EXPECT_GT(report.padLength, 0.0) << "not primed";
        return report;
    }
    // Slices the document through the OK of the dialog in use; the messages of a failed run.
    QStringList sliceThroughTheDialog(const QString& out)
    {
        QStringList messages;
        QObject context;
        QObject::connect(taskMgr(), &TaskMgr::taskErrored, &context,
                         [&messages](TaskBase*, const TaskError& e) { messages << e.message; });
        TaskLog log;
        Answers answers({pressOnSliceDialog(true), chooseFile(out)});
        execSliceDialog(config()->expertMode, nullptr);
        EXPECT_TRUE(answers.done()) << answers.count();
        EXPECT_TRUE(log.waitStops(1));
        EXPECT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        return messages;
    }

    StoredSlicing m_stored;
    CfgSliceExpert m_expert = config()->m_sliceExpert;
};

// Every machine, a raft and none, the basic and the expert dialog: a slab loaded near the plate's
// front left corner, sized by Maximum, ends wholly on the plate and slices through the dialog in
// use, primed beside it, the printer file passing the checker.
TEST_F(MaximumSliceTest, MaximumSlicesPrimedOnBothMachinesFromEitherDialog)
{
    const struct
    {
        int machine;
        const char* machineName;
    } machines[] = {{kKiv, "KIV"}, {kKivII, "KIV II"}};
    int runs = 0, sliced = 0;
    for (const auto& m : machines)
        for (bool raft : {true, false})
            for (bool expert : {false, true}) {
                const std::string name = std::string(m.machineName) + (raft ? ", raft" : ", no raft") +
                                         (expert ? ", expert" : ", basic");
                SCOPED_TRACE(name);
                config()->expertMode = expert;
                if (expert)
                    expertChoices(m.machine, raft);
                else
                    freshChoices(m.machine, raft ? SRaftAuto : SRaftNone);
                uiState()->setMachineId(m.machine, nullptr);
                const float halfX = uiState()->machine().frameSizeX / 2, halfY = uiState()->machine().frameSizeY / 2;
                slab(m.machine, 10.0f, 1.0f, 1.0f - halfX, 1.0f - halfY);
                engine::SliceProfile opening;
                ASSERT_TRUE(sliceAid()->getOpeningProfile(opening));
                ASSERT_EQ(opening.config.raft.enable, raft) << "the dialog in use is read";
                const float margin = sliceAid()->maximumMargin();
                EXPECT_FLOAT_EQ(margin, cwslicer::printRoom(opening.config));
                if (raft)
                    EXPECT_GE(margin, cwslicer::raftReach(opening.config)) << "the raft's whole reach";
                maximum();
                const graph::ModelPtr model = onlyModel();
                ASSERT_TRUE(model);
                const cwmesh::AABB box = model->allAABB();
                EXPECT_NEAR(box.getSize().x, 2 * (std::min(halfX, halfY) - margin), 0.05f);
                EXPECT_GE(box.min.x, -halfX + margin - 0.01f) << "moved onto the plate";
                EXPECT_GE(box.min.y, -halfY + margin - 0.01f) << "moved onto the plate";
                // As far from each edge as from the opposite one, standing on the plate.
                EXPECT_NEAR(box.getCenter().x, 0.0f, 0.01f) << "centred";
                EXPECT_NEAR(box.getCenter().y, 0.0f, 0.01f) << "centred";
                EXPECT_NEAR(box.min.z, 0.0f, 0.001f);
                EXPECT_TRUE(graphMgr()->modelsOffPlate().empty());

                ++runs;
                const QString out = path(QStringLiteral("maximum-%1.gx").arg(runs));
                const auto report = sliceAndCheck(out, opening);
                if (!report)
                    continue;
                ++sliced;
                EXPECT_TRUE(report->padY1 < box.min.y || report->padY0 > box.max.y)
                    << "the pad lies off the model: " << report->padSummary();
                // Along the plate's edge the pad takes one row; beside the model, rows no wider than it.
                EXPECT_GT(report->padY1 - report->padY0, 0.5f)
                    << "the pad lies beside the model, not along the plate's edge: " << report->padSummary();
                std::printf("%s: model %.1f mm square, margin %.1f mm, %s\n", name.c_str(), box.getSize().x, margin,
                            report->padSummary().c_str());
            }
    std::printf("Maximum then slice: %d of %d runs sliced\n", sliced, runs);
}

// The highest Z of any move in a printer file.
float highestZ(const QByteArray& file)
{
    float highest = 0.0f;
    for (const QByteArray& line : file.split('\n')) {
        const int at = line.indexOf(" Z");
        if ((line.startsWith("G1 ") || line.contains(" G1 ")) && at >= 0)
            highest = std::max(highest, std::strtof(line.constData() + at + 2, nullptr));
    }
    return highest;
}

// A bar much taller than wide, sized by Maximum to the machine's height on both machines, with a
// raft and without: sliced, no move of the printer file goes above the machine's height, the
// raft under the model and its last layer included, and the model is as tall as that leaves.
TEST_F(MaximumSliceTest, MaximumsTopStaysWithinTheMachinesHeight)
{
    for (const int machine : {kKiv, kKivII})
        for (const bool raft : {false, true}) {
            const float height = DataMgr::machine(machine).frameSizeZ;
            SCOPED_TRACE(testing::Message() << "machine " << machine << ", " << height << " mm high"
                                            << (raft ? ", raft" : ""));
            config()->expertMode = false;
            freshChoices(machine, raft ? SRaftAuto : SRaftNone);
            slab(machine, 2.0f, 40.0f);
            maximum();
            const cwmesh::AABB box = onlyModel()->allAABB();
            ASSERT_LE(box.max.z, height - 0.1f) << "no room left for the raft and the last layer";
            EXPECT_GT(box.max.z, height - 3.0f) << "as tall as the machine leaves";
            engine::SliceProfile opening;
            ASSERT_TRUE(sliceAid()->getOpeningProfile(opening));
            const QString out = path(QStringLiteral("top-%1-%2.gx").arg(machine).arg(raft));
            sliceAndCheck(out, opening);
            const float top = highestZ(bytesOf(out));
            EXPECT_GT(top, box.max.z - 0.5f) << "the file holds the model's top";
            EXPECT_LE(top, height) << "beyond the machine's height";
            std::printf("machine %d%s: model %.2f mm tall, highest Z %.2f of %.0f\n", machine, raft ? ", raft" : "",
                        box.max.z, top, height);
        }
}

// A turn about Y about the middle of the model's box leaves a bar longer than it is tall below the
// plate; Maximum sets it on the plate, in its middle, and it slices through the dialog in use, with
// a raft or without, on both machines.
TEST_F(MaximumSliceTest, MaximumAfterATurnBelowThePlateStandsOnItAndSlices)
{
    const struct
    {
        const char* name;
        int machine;
        bool raft, expert;
    } cases[] = {{"KIV II, raft, basic", kKivII, true, false}, {"KIV, no raft, expert", kKiv, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config()->expertMode = c.expert;
        if (c.expert)
            expertChoices(c.machine, c.raft);
        else
            freshChoices(c.machine, c.raft ? SRaftAuto : SRaftNone);
        // A bar 10 mm wide, 100 deep and 3 tall, turned to stand 10 mm tall about its middle.
        slab(c.machine, 10.0f, 3.0f);
        graphMgr()->pickAll();
        graphMgr()->scalePickedModel(1.0f, 10.0f, 1.0f);
        graphMgr()->rotatePickedModel(0.0f, 1.0f, 0.0f, 90.0f);
        graphMgr()->clearPickedModel();
        ASSERT_NEAR(onlyModel()->allAABB().min.z, -3.5f, 0.01f) << "the turn leaves it below the plate";
        ASSERT_FALSE(graphMgr()->modelsOffPlate().empty());

        maximum();
        const cwmesh::AABB box = onlyModel()->allAABB();
        EXPECT_NEAR(box.min.z, 0.0f, 0.001f) << "standing on the plate";
        EXPECT_NEAR(box.getCenter().x, 0.0f, 0.01f);
        EXPECT_NEAR(box.getCenter().y, 0.0f, 0.01f);
        EXPECT_NEAR(box.getSize().y, uiState()->machine().frameSizeY - 2 * sliceAid()->maximumMargin(), 0.05f);
        ASSERT_TRUE(graphMgr()->modelsOffPlate().empty()) << "the dialog would say no model is on the plate";
        engine::SliceProfile opening;
        ASSERT_TRUE(sliceAid()->getOpeningProfile(opening));
        sliceAndCheck(path(QStringLiteral("turned-%1.gx").arg(c.machine)), opening);
    }
}

// The KIV with its raft: sized by Maximum at one layer height, the slab still slices when only
// the layer height changes afterwards, within what the dialog allows (below 0.1 mm the dialog
// first asks about the thin top and bottom, a question of its own).
TEST_F(MaximumSliceTest, LayerHeightChangedAfterMaximumStillSlices)
{
    freshChoices(kKiv, SRaftAuto);
    basicLayerHeight(kKiv, 0.18f);
    slab(kKiv, 10.0f, 1.0f);
    maximum();
    for (float height : {0.1f, 0.15f, 0.21f, 0.3f, 0.35f}) {
        SCOPED_TRACE(height);
        basicLayerHeight(kKiv, height);
        engine::SliceProfile opening;
        ASSERT_TRUE(sliceAid()->getOpeningProfile(opening));
        ASSERT_FLOAT_EQ(opening.config.layerHeight, height);
        sliceAndCheck(path(QStringLiteral("height-%1.gx").arg(double(height))), opening);
    }
}

// A slab the user sized to 146 mm on the KIV's 150 mm plate leaves 2 mm on each side, less than
// the pad needs. The run fails, and the user reads the part's name as the dialogs give it, the
// model's name, not the engine's sequence number or a file of the run, and what to change in the
// dialog in use: the basic dialog has no control for the pad.
TEST_F(MaximumSliceTest, NoRoomIsToldWithTheDialogsNamesTheModelsAndWhatToChangeThere)
{
    const struct
    {
        const char* name;
        bool expert;
        bool maximumWithoutRaft; // else sized to 146 mm, no raft
        int text, part;
        const char* change; // words of the change the text names
    } cases[] = {
        {"basic, no room for the pad", false, false, kNoPadRoomBasic, kPrimePadName, "choose None for Raft"},
        {"expert, no room for the pad", true, false, kNoPadRoom, kPrimePadName, "turn Pre-extrusion off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config()->expertMode = c.expert;
        const auto choose = [&c](bool raft) { raftChoice(kKiv, c.expert, raft); };
        choose(false);
        if (c.maximumWithoutRaft) {
            slab(kKiv, 10.0f, 1.0f);
            maximum();
            choose(true);
        } else {
            slab(kKiv, 146.0f);
        }
        ASSERT_TRUE(graphMgr()->modelsOffPlate().empty());
        const QString out = path(QStringLiteral("refused.gx"));
        const QStringList messages = sliceThroughTheDialog(out);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], text(kSliceFailed) + QLatin1Char('\n') +
                                   text(c.text).arg(text(c.part), QStringLiteral("slab")));
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.change))) << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains(QStringLiteral("sequence"))) << messages[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// A slab Maximum sized without a raft has no room for the raft ticked afterwards, in either dialog:
// OK refuses it at once, before any slicing, with a box that names the raft and the model and says
// what to change in that dialog; the dialog stays open and nothing runs.
TEST_F(MaximumSliceTest, RaftTickedAfterMaximumIsRefusedBeforeSlicing)
{
    const int kRaftName = 229, kRaftBeyondBasic = 779, kRaftBeyondExpert = 781;
    const struct
    {
        const char* name;
        bool expert;
        int text;
        const char* change;
    } cases[] = {
        {"basic", false, kRaftBeyondBasic, "choose None for Raft"},
        {"expert", true, kRaftBeyondExpert, "turn Raft off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config()->expertMode = c.expert;
        const auto choose = [&c](bool raft) { raftChoice(kKiv, c.expert, raft); };
        choose(false);
        slab(kKiv, 10.0f, 1.0f);
        maximum();
        choose(true);
        ASSERT_TRUE(graphMgr()->modelsOffPlate().empty());
        const QString out = path(QStringLiteral("refused.gx"));
        QString shown;
        bool stillOpen = false;
        TaskLog log;
        Answers answers({pressOnSliceDialog(true),
                         // The box, or else the output file's dialog, which is cancelled.
                         [&shown](QWidget* w) {
                             auto* box = qobject_cast<QMessageBox*>(w);
                             if (!box || !box->button(QMessageBox::Ok)) {
                                 shown = QStringLiteral("file dialog");
                                 return ModalAnswer::cancelFileDialog()(w);
                             }
                             shown = box->text();
                             box->button(QMessageBox::Ok)->click();
                             return true;
                         },
                         [&stillOpen](QWidget* w) {
                             stillOpen = w->isVisible();
                             return pressOnSliceDialog(false)(w);
                         }});
        execSliceDialog(c.expert, nullptr);
        EXPECT_TRUE(answers.done()) << answers.count();
        EXPECT_EQ(shown, text(c.text).arg(text(kRaftName), QStringLiteral("slab")));
        EXPECT_TRUE(shown.contains(QLatin1String(c.change))) << shown.toStdString();
        EXPECT_TRUE(stillOpen) << "the dialog stays for the change";
        EXPECT_TRUE(log.started.isEmpty()) << "nothing runs";
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

} // namespace
