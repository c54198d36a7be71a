// Maximum sizes a model to the plate less the room the slicing settings lay round it and the
// prime pad takes: through the basic dialog and the real engine, with the settings a fresh
// install has, the model slices, primed beside it, on both machines. A model the user sized
// that leaves the pad no room is refused in the program's own words.
#include "SliceTestSupport.h"

#include "Model.h"
#include "PrinterFileCheck.h"

#include "config/PrintRoom.h"

#include <cmath>

namespace
{

const int kKivII = 6;
const int kKiv = 9;
const int kSliceFailed = 586;
const int kPrimePadName = 337;
const int kNoPadRoom = 772;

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
        uiState()->setMachineId(kKivII, nullptr);
    }

    // The basic dialog's choices a fresh install stores for the machine.
    static void freshChoices(int machine, int raft)
    {
        CfgSliceMachine fresh;
        fresh.raft = raft;
        fresh.solution = SSlnStandard;
        Singleton<ConfigMgr>::instance()->m_slice.machines.at(machine) = fresh;
    }
    // A new document on the machine with one slab of `width` by `width` by 0.2 mm.
    void slab(int machine, float width)
    {
        uiState()->setMachineId(machine, nullptr);
        graphMgr()->newProj();
        load(cube(QStringLiteral("slab.stl")));
        graphMgr()->pickAll();
        graphMgr()->scalePickedModel(width / 10.0f, width / 10.0f, 0.02f);
        graphMgr()->clearPickedModel();
    }
    // Slices the document through the basic dialog's OK; the messages of a failed run.
    QStringList sliceThroughTheDialog(const QString& out)
    {
        QStringList messages;
        QObject context;
        QObject::connect(taskMgr(), &TaskMgr::taskErrored, &context,
                         [&messages](TaskBase*, const TaskError& e) { messages << e.message; });
        TaskLog log;
        Answers answers({pressOnSliceDialog(true), chooseFile(out)});
        execSliceDialog(false, nullptr);
        EXPECT_TRUE(answers.done()) << answers.count();
        EXPECT_TRUE(log.waitStops(1));
        EXPECT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        return messages;
    }

    StoredSlicing m_stored;
};

TEST_F(MaximumSliceTest, MaximumSlicesPrimedOnBothMachines)
{
    const struct
    {
        const char* name;
        int machine;
        int raft; // as a fresh install stores it
        float plate; // the plate's shorter side
    } cases[] = {
        {"KIV, raft on", kKiv, SRaftAuto, 150.0f},
        {"KIV II, no raft", kKivII, SRaftNone, 250.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshChoices(c.machine, c.raft);
        slab(c.machine, 10.0f);
        const float margin = sliceAid()->maximumMargin();
        cwslicer::slicer_config_t defaults;
        EXPECT_GE(margin, cwslicer::printRoom(defaults)) << "the pad's room at least";
        graphMgr()->pickAll();
        graphMgr()->maximizePickedModel(margin);
        graphMgr()->clearPickedModel();
        const graph::ModelPtr model = onlyModel();
        ASSERT_TRUE(model);
        const cwmesh::AABB box = model->allAABB();
        EXPECT_NEAR(box.getSize().x, c.plate - 2 * margin, 0.05f);
        EXPECT_NEAR(box.getSize().y, c.plate - 2 * margin, 0.05f);
        EXPECT_TRUE(graphMgr()->modelsOffPlate().empty());

        const QString out = path(QStringLiteral("maximum-%1.gx").arg(c.machine));
        EXPECT_EQ(sliceThroughTheDialog(out), QStringList());
        const QByteArray file = bytesOf(out);
        const int start = file.indexOf(";perimeter_shells:");
        ASSERT_GE(start, 0) << "no G-code in the printer file";
        printercheck::Expectations want;
        want.towerExpected = false;
        want.plateX = want.plateY = c.plate;
        want.padBead = defaults.preExtrude.pathWidth;
        want.filamentArea = M_PI * defaults.filamentDiameter * defaults.filamentDiameter / 4.0;
        const printercheck::Report report = printercheck::check(file.mid(start).toStdString(), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        EXPECT_NEAR(report.padLength, defaults.preExtrude.length, 2.0) << report.padSummary();
        EXPECT_TRUE(report.padY1 < box.min.y || report.padY0 > box.max.y)
            << "the pad lies off the model: " << report.padSummary();
        std::printf("%s: model %.1f mm square, margin %.1f mm, %s\n", c.name, box.getSize().x, margin,
                    report.padSummary().c_str());
    }
}

// A slab the user sized to 146 mm on the KIV's 150 mm plate leaves 2 mm on each side, less than
// the pad needs: the run fails, and the user reads the pad's name as the dialogs give it and
// the model's name, not the engine's sequence number or a file of the run.
TEST_F(MaximumSliceTest, NoRoomForThePadIsToldWithTheDialogsNameAndTheModels)
{
    freshChoices(kKiv, SRaftNone);
    slab(kKiv, 146.0f);
    ASSERT_TRUE(graphMgr()->modelsOffPlate().empty());
    const QString out = path(QStringLiteral("refused.gx"));
    const QStringList messages = sliceThroughTheDialog(out);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], text(kSliceFailed) + QLatin1Char('\n') +
                               text(kNoPadRoom).arg(text(kPrimePadName), QStringLiteral("slab")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Pre-extrusion of slab"))) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral("sequence"))) << messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace
