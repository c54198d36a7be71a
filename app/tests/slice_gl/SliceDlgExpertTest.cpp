// The expert slicing dialog with the real tab, catalogue, engine and a profile folder of
// the test's own: the questions before slicing, the one-at-a-time checks, the profile and
// quality boxes, and profile management with its failures.
#include "SliceTestSupport.h"

#include "back/TranslateName.h"
#include "settings/CustomPrefMgr.h"
#include "settings/PathMgr.h"
#include "slice/SliceDlgExpert.h"

#include "Model.h"
#include "../SmallDisk.h"

#include <QInputDialog>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// The profile name dialog: types `name` and accepts.
ModalAnswer::Action typeName(const QString& name)
{
    // The name is captured by value because the action runs later, when the dialog is open and the
    // caller's string may be gone. Returning false for other widgets keeps the action from typing
    // into a box that is not the name dialog.
    return [name](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        if (!input)
            return false;
        input->setTextValue(name);
        input->accept();
        return true;
    };
}

ModalAnswer::Action ok()
{
    return ModalAnswer::press(QMessageBox::Ok);
}

// Lists the item data in the order of the box, so one comparison covers which levels are offered
// and how they are sorted.
QList<int> itemData(const QComboBox& box)
{
    QList<int> out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemData(i).toInt();
    return out;
}

// Fixture of the dialog tests. Most of them call the dialog's methods or click its buttons without
// opening it, with an Answers object standing by for the modal boxes. Profiles go to a folder of
// the test, but the chosen profile and quality live in the shared configuration, which is why that
// is copied and put back.
class SliceDlgExpertTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
        m_cfg = Singleton<ConfigMgr>::instance()->m_sliceExpert;
    }
    void TearDown() override
    {
        // Assigned first and synced second, so that the sync works on the restored values.
        // Clicking save in a test stores the choice where a new ConfigMgr finds it, so restoring
        // the object in memory would not be enough.
        Singleton<ConfigMgr>::instance()->m_sliceExpert = m_cfg;
        ConfigMgr::syncSliceExpert();
        // Some tests end on machine 9.
        uiState()->setMachineId(6, nullptr);
        SliceTest::TearDown();
    }
public:
    // A cube on the given extruder.
    void cubeOn(graph::ExtruderType extruder, float size = 10.0f)
    {
        // This helper and twoCubes are public because the table lambdas call them through a
        // SliceDlgExpertTest reference, which protected access does not allow from a derived test
        // class.
        load(cube(QStringLiteral("c.stl"), size));
        // The first model is the new cube only if the plate was empty before, so a test with
        // several cases starts a new project for each.
        models().front()->setExtruder(extruder);
    }
    static std::shared_ptr<graph::Model> model(int i) { return models()[std::size_t(i)]; }
    // Two cubes side by side along X, `gap` mm apart.
    void twoCubes(float gap, float size = 10.0f)
    {
        load(cube(QStringLiteral("a.stl"), size));
        load(cube(QStringLiteral("b.stl"), size));
        graph::ModelPtrs all = models();
        // A failed ASSERT leaves this helper but not its caller, so a caller that needs both cubes
        // has to check for the failure itself.
        ASSERT_EQ(all.size(), 2u);
        const cwmesh::Vector3 at = all[0]->translation();
        // Both cubes have the same size and so the same reference point, which makes the distance
        // between them size + gap. With size 10 and gap 10 the second stands 20 further along X,
        // leaving 10 free between the walls.
        all[1]->setTranslation({at.x + size + gap, at.y, at.z}, false);
    }

protected:
    static QStringList asked(const Answers& answers)
    {
        QStringList out;
        for (int i = 0; i < answers.count(); ++i)
            out << answers.texts[i];
        return out;
    }
    // A preference that asks nothing on a cube of the catalogue machine 6.
    static SlicePrefExpert quiet()
    {
        // The tests start from this and switch on just what should raise a question. The layer
        // height matters too: at 0.2 nothing is asked, while the "thin top" case lowers it to 0.1
        // and gets a box naming 0.3 and 0.5.
        SlicePrefExpert p;
        p.layerHeight = 0.2f;
        p.firstHeight = 0.3f;
        p.supportEnable = false;
        p.preExtrudeEnable = false;
        return p;
    }
    // Reads the item data because the visible text of a user profile carries a mark, as in "mine
    // *", and would not compare equal to the name.
    static QString profileName(SliceDlgExpert& dlg) { return dlg.prefCmb().currentData().toString(); }
    // Built-in names for the current machine and nozzle in catalogue order. With no user profiles,
    // the first of them is what the box selects when no name is stored.
    static QStringList presetNames()
    {
        QStringList names;
        for (const auto& p : uiState()->machine().solutions.at(uiState()->nozzleSize()).expert)
            names << p.first;
        return names;
    }

    // Created with the fixture, before SetUp runs, and handed to the dialogs by pointer, so it
    // outlives the dialogs made inside a test body.
    CustomPrefMgr m_profiles{path(QStringLiteral("profiles"))};
    // The configuration as it was before the test; TearDown writes it back.
    CfgSliceExpert m_cfg;
};

TEST_F(SliceDlgExpertTest, QuestionsBeforeSlicingInTheirOrder)
{
    const auto noAnswer = ModalAnswer::press(QMessageBox::No);
    const auto yes = ModalAnswer::press(QMessageBox::Yes);
    // A cube hanging above the plate on tree supports.
    const auto supported = [](SliceDlgExpertTest& t) {
        t.cubeOn(graph::ET_RIGHT);
        t.generateTreeSupports();
    };
    // Each row prepares a plate, edits a quiet preference, and gives the answers in the order the
    // boxes should come. Where walls and adhesion are both asked, 568 comes before 567, so the
    // first answer is for the walls and the second picks the brim.
    const struct
    {
        const char* name;
        std::function<void(SliceDlgExpertTest&)> setUp;
        std::function<void(SlicePrefExpert&)> edit;
        std::vector<ModalAnswer::Action> answers;
        // A function, so the texts are looked up when the row is checked and not while the table
        // is built.
        std::function<QStringList()> asked;
        bool result;
        // What the answers must have changed in the preference; null where the row checks the
        // questions and the result alone.
        std::function<bool(const SlicePrefExpert&)> holds;
    } cases[] = {
        {"left models on one extruder", [](auto& t) { t.cubeOn(graph::ET_LEFT); },
         [](auto&) {}, {noAnswer}, [] { return QStringList{text(569)}; }, false, nullptr},
        {"one of two off the plate",
         [](auto& t) { t.twoCubes(20.0f), t.model(1)->translate({500, 0, 0}, false); }, [](auto&) {}, {noAnswer},
         [] { return QStringList{text(548)}; }, false, nullptr},
        {"none on the plate: told, not asked",
         [](auto& t) { t.cubeOn(graph::ET_RIGHT), t.model(0)->translate({500, 0, 0}, false); }, [](auto&) {},
         {ModalAnswer::press(QMessageBox::Ok)}, [] { return QStringList{text(754)}; }, false, nullptr},
        {"thin top", [](auto& t) { t.cubeOn(graph::ET_RIGHT); }, [](auto& p) { p.layerHeight = 0.1f; },
         {noAnswer}, [] { return QStringList{text(594).arg(0.3).arg(0.5)}; }, false, nullptr},
        {"vase mode without top layers", [](auto& t) { t.cubeOn(graph::ET_RIGHT); },
         [](auto& p) { p.infillVaseMode = true, p.infillTopSolidCnt = 0; }, {}, [] { return QStringList{}; }, true,
         nullptr},
        {"walls on two extruders, then a brim",
         [](auto& t) {
             // Models on both extruders of such a machine bring up the wall question. Saying yes
             // turns the wall on and leads to the second box, where the chosen brim goes to the
             // right extruder.
             useMachine(6, [](DatMachine& m) { m.dualExtruder = true, m.separatedExtruder = true; });
             t.twoCubes(20.0f);
             t.model(1)->setExtruder(graph::ET_LEFT);
         },
         [](auto&) {}, {yes, pressLabel(text(567), text(147))}, [] { return QStringList{text(568), text(567)}; },
         true, [](const auto& p) { return p.wallEnable && p.brimEnable && p.brimExtruder == SExtruderRight; }},
        {"walls declined",
         [](auto& t) {
             // The same plate with the walls declined. This No does not stop the slicing: the
             // result is still true, no second box comes, and wall, brim and raft all stay off.
             useMachine(6, [](DatMachine& m) { m.dualExtruder = true, m.separatedExtruder = true; });
             t.twoCubes(20.0f);
             t.model(1)->setExtruder(graph::ET_LEFT);
         },
         [](auto&) {}, {noAnswer}, [] { return QStringList{text(568)}; }, true,
         [](const auto& p) { return !p.wallEnable && !p.brimEnable && !p.raftEnable; }},
        {"walls given, raft where the converted models are",
         [](auto& t) { t.cubeOn(graph::ET_LEFT); },
         [](auto& p) { p.wallEnable = true; }, {yes, pressLabel(text(567), text(149))},
         [] { return QStringList{text(569), text(567)}; }, true,
         [](const auto& p) { return p.raftEnable && p.raftExtruder == SExtruderRight; }},
        {"Z compensation above the build height",
         [](auto& t) {
             // The cube is 150 high and raised by 10, so it needs the whole 160 of the frame, and
             // that is already asked about. The last row allows 166 and passes without a box.
             useMachine(9, [](DatMachine& m) { m.frameSizeZ = 160; });
             t.cubeOn(graph::ET_RIGHT, 150.0f);
         },
         [](auto& p) { p.offsetZ = 10; }, {noAnswer}, [] { return QStringList{text(546)}; }, false, nullptr},
        {"vase mode with supports declined", supported,
         [](auto& p) { p.infillVaseMode = true, p.supportEnable = true, p.brimEnable = true; }, {noAnswer},
         [] { return QStringList{text(602)}; }, false, nullptr},
        {"vase mode with supports accepted", supported,
         [](auto& p) { p.infillVaseMode = true, p.supportEnable = true, p.brimEnable = true; }, {yes},
         [] { return QStringList{text(602)}; }, true, nullptr},
        {"vase mode, supports off", supported, [](auto& p) { p.infillVaseMode = true, p.brimEnable = true; }, {},
         [] { return QStringList{}; }, true, nullptr},
        {"tree supports get a raft", supported, [](auto& p) { p.supportEnable = true; },
         {pressLabel(text(566), text(149))}, [] { return QStringList{text(566)}; }, true,
         [](const auto& p) { return p.raftEnable && !p.brimEnable && p.raftExtruder == SExtruderRight; }},
        {"tree supports get a brim", supported, [](auto& p) { p.supportEnable = true; },
         {pressLabel(text(566), text(147))}, [] { return QStringList{text(566)}; }, true,
         [](const auto& p) { return p.brimEnable && !p.raftEnable && p.brimExtruder == SExtruderRight; }},
        {"tree supports get neither", supported, [](auto& p) { p.supportEnable = true; },
         {pressLabel(text(566), text(142))}, [] { return QStringList{text(566)}; }, true,
         [](const auto& p) { return !p.brimEnable && !p.raftEnable; }},
        {"tree supports with a brim already", supported, [](auto& p) { p.supportEnable = true, p.brimEnable = true; },
         {}, [] { return QStringList{}; }, true, nullptr},
        {"Z compensation within the build height",
         [](auto& t) {
             // The counterpart of the 160 row: 150 + 10 leaves 6 to spare, so nothing is asked.
             useMachine(9, [](DatMachine& m) { m.frameSizeZ = 166; });
             t.cubeOn(graph::ET_RIGHT, 150.0f);
         },
         [](auto& p) { p.offsetZ = 10; }, {}, [] { return QStringList{}; }, true, nullptr},
    };
    for (const auto& c : cases) {
        // Clears the previous row's models; otherwise cubeOn would set the extruder of an old
        // cube. The machine is chosen again because some rows switch to machine 9.
        graphMgr()->newProj();
        uiState()->setMachineId(6, nullptr);
        c.setUp(*this);
        // Catches a failed ASSERT inside twoCubes, which ends only the helper.
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        SliceDlgExpert dlg(nullptr, &m_profiles);
        // The dialog is neither opened nor given a profile here, so the state of its tab is set up
        // by hand before the checks run.
        dlg.tab().initState();
        SlicePrefExpert pref = quiet();
        c.edit(pref);
        graph::ModelPtrs list = models();
        // Made before the call below, because each box is modal and blocks until an answer
        // arrives.
        Answers answers(c.answers);
        EXPECT_EQ(dlg.confirmAndAdjust(pref, list), c.result) << c.name;
        // All prepared answers must have been used. Together with the comparison of texts this
        // catches a missing question as well as an extra one.
        EXPECT_TRUE(answers.done()) << c.name;
        EXPECT_EQ(asked(answers), c.asked()) << c.name;
        if (c.holds)
            EXPECT_TRUE(c.holds(pref)) << c.name;
    }
}

TEST_F(SliceDlgExpertTest, AHeightTemperatureAboveTheLimitIsAskedOnce)
{
    for (int machineId : {6, 9}) {
        graphMgr()->newProj();
        uiState()->setMachineId(machineId, nullptr);
        load(cube(QStringLiteral("c.stl")));
        const DatMachine& m = uiState()->machine();
        const float limit = m.overTempThreshold;
        // The wording depends on the nozzle of the machine, so the expected text is chosen from
        // the same data. The 'g' format drops trailing zeros: a limit of 300 would read "300",
        // followed by text 0.
        const QString expected = text(m.highTempNozzle ? 518 : 517).arg(QString::number(limit, 'g', 6) + text(0));
        SliceDlgExpert dlg(nullptr, &m_profiles);
        dlg.tab().initState();
        SlicePrefExpert pref = quiet();
        // The base temperatures stay 20 under the limit, so a question can come only from the
        // height table.
        pref.rightTemp = pref.leftTemp = limit - 20;
        // Pairs of height and temperature. The entry at height 2 is 10 below the limit, the one at
        // height 5 is 1 above it, and that single entry is enough for one question.
        pref.heightTempsR = {{2, limit - 10}, {5, limit + 1}};
        graph::ModelPtrs list = models();
        Answers answers({ModalAnswer::press(QMessageBox::No)});
        EXPECT_FALSE(dlg.confirmAndAdjust(pref, list)) << machineId;
        EXPECT_EQ(asked(answers), QStringList{expected}) << machineId;

        // The same preference without the hot entry. The earlier refusal must leave nothing behind
        // that asks again.
        pref.heightTempsR = {{2, limit - 10}};
        Answers none({});
        EXPECT_TRUE(dlg.confirmAndAdjust(pref, list)) << machineId << ": all below";
        EXPECT_EQ(none.count(), 0) << machineId;
    }
}

TEST_F(SliceDlgExpertTest, OneAtATimeChecks)
{
    // With a gap of 10, margins of 5 from both cubes use up all of it and are refused, while
    // margins of 4 take 8 and fit even with the path width of 0.4. In the last row the brims would
    // overlap as well, but 530 is expected, so the distance of the head is checked before them.
    const struct
    {
        const char* name;
        float gap;
        float gantry;
        std::function<void(SlicePrefExpert&)> edit;
        // Number of the text in the refusal box.
        int refusal; // -1: none
        bool bothExtruders = false;
    } cases[] = {
        {"both extruders", 20, 100, [](auto&) {}, 556, true},
        {"walls", 20, 100, [](auto& p) { p.wallEnable = true; }, 559},
        {"pauses", 20, 100, [](auto& p) { p.pauseHeights = {3.0f}; }, 557},
        {"brims overlap", 10, 100, [](auto& p) { p.brimEnable = true, p.brimMargin = 5, p.pathWidth = 0.4f; }, 511},
        {"brims fit", 10, 100, [](auto& p) { p.brimEnable = true, p.brimMargin = 4, p.pathWidth = 0.4f; }, -1},
        {"rafts overlap", 10, 100,
         [](auto& p) { p.raftEnable = true, p.raftMargin = 5, p.raftBottomPathWidth = 0.4f; }, 574},
        {"pre-extrusions overlap", 10, 100,
         [](auto& p) { p.preExtrudeEnable = true, p.preExtrudeMargin = 5, p.pathWidth = 0.4f; }, 564},
        {"taller than the gantry", 20, 5, [](auto&) {}, 535},
        {"head too close", 1, 100, [](auto& p) { p.brimEnable = true, p.brimMargin = 5; }, 530},
    };
    for (const auto& c : cases) {
        graphMgr()->newProj();
        useMachine(6, [&c](DatMachine& m) {
            // With no margins around the nozzles, the gap between the cubes and the edits of the
            // row decide the outcome, not the head size from the catalogue.
            m.nozzleMarginX = m.nozzleMarginY = m.leftNozzleMarginX = m.leftNozzleMarginY = 0;
            // The cubes are 10 high: a gantry at 100 clears them, one at 5 does not.
            m.gantryHeight = c.gantry;
            m.dualExtruder = c.bothExtruders;
        });
        twoCubes(c.gap);
        if (c.bothExtruders)
            model(1)->setExtruder(graph::ET_LEFT);
        SliceDlgExpert dlg(nullptr, &m_profiles);
        dlg.tab().initState();
        SlicePrefExpert pref = quiet();
        pref.sequentialPrinting = true;
        c.edit(pref);
        graph::ModelPtrs list = models();
        // A refusal is a plain message with an OK button. Rows without one prepare no answer,
        // because no box may appear.
        Answers answers(c.refusal == -1 ? std::vector<ModalAnswer::Action>{} : std::vector{ok()});
        // Called directly and not through confirmAndAdjust, so the general questions about the
        // plate cannot mix with these refusals.
        EXPECT_EQ(dlg.confirmAndAdjustSeq(pref, list), c.refusal == -1) << c.name;
        EXPECT_EQ(asked(answers), c.refusal == -1 ? QStringList{} : QStringList{text(c.refusal)}) << c.name;
    }
}

TEST_F(SliceDlgExpertTest, ModelsComeBackInPrintingOrder)
{
    useMachine(6, [](DatMachine& m) {
        // Room enough around and above the cubes, so no refusal gets in the way and the order is
        // all that is tested.
        m.nozzleMarginX = m.nozzleMarginY = m.leftNozzleMarginX = m.leftNozzleMarginY = 0;
        m.gantryHeight = 100;
    });
    twoCubes(20.0f);
    // Printing starts with the model nearest the far corner of the plate: the cube at the
    // greater X, whichever order the list comes in.
    const graph::ModelPtrs printed = {model(1), model(0)};
    SliceDlgExpert dlg(nullptr, &m_profiles);
    dlg.tab().initState();
    SlicePrefExpert pref = quiet();
    pref.sequentialPrinting = true;
    for (const graph::ModelPtrs& given : {graph::ModelPtrs{model(0), model(1)}, graph::ModelPtrs{model(1), model(0)}}) {
        // A copy, because the call sorts the list it is given and the loop still needs the
        // original for its message.
        graph::ModelPtrs list = given;
        // Goes through the general method: with sequentialPrinting set, it has to return the list
        // in printing order as well.
        EXPECT_TRUE(dlg.confirmAndAdjust(pref, list));
        EXPECT_EQ(list, printed) << (given.front() == model(0) ? "given from the left" : "given from the right");
    }
}

TEST_F(SliceDlgExpertTest, QualityBoxOffersTheLevelsThatHaveAPreset)
{
    // A built-in with four levels, so that selecting any level loads a preset.
    QString fourLevels;
    // Searches both machines for a preset list with exactly four entries. The break leaves the
    // machine of the match selected, and the dialog below is created for that machine.
    for (int machineId : {6, 9}) {
        uiState()->setMachineId(machineId, nullptr);
        for (const QString& name : presetNames())
            if (fourLevels.isEmpty() && DataMgr::solutionExpert(machineId, uiState()->nozzleSize(), name).size() == 4)
                fourLevels = name;
        if (!fourLevels.isEmpty())
            break;
    }
    ASSERT_FALSE(fourLevels.isEmpty());
    SliceDlgExpert dlg(nullptr, &m_profiles);
    dlg.resetPrefCmb(fourLevels);
    ASSERT_EQ(dlg.slnCmb().count(), 4);
    // One preset is offered as level 1, two as 0 and 1, and more add 2 and 3; a count of 0 or less
    // empties the box. A wanted level that is offered is selected, otherwise level 1 is: with
    // count 2 and level 3 the box holds 0 and 1 and selects 1.
    const struct
    {
        int count, level;
        QList<int> offered;
        int selected; // -1: none
    } cases[] = {
        {0, 2, {}, -1},           {-1, 1, {}, -1},         {1, 2, {1}, 1},          {2, 3, {0, 1}, 1},
        {2, 0, {0, 1}, 0},        {3, 3, {0, 1, 2}, 1},    {3, 2, {0, 1, 2}, 2},    {4, 3, {0, 1, 2, 3}, 3},
    };
    for (const auto& c : cases) {
        dlg.resetSlnCmb(c.count, c.level);
        EXPECT_EQ(itemData(dlg.slnCmb()), c.offered) << c.count << " " << c.level;
        // An empty box has no current data, and converting that gives 0, which is also a real
        // level. Testing the index first keeps the two apart.
        EXPECT_EQ(dlg.slnCmb().currentIndex() < 0 ? -1 : dlg.slnCmb().currentData().toInt(), c.selected)
            << c.count << " " << c.level;
    }
}

TEST_F(SliceDlgExpertTest, ProfilesOfTheMachineWithTheStoredChoice)
{
    for (int machineId : {6, 9}) {
        uiState()->setMachineId(machineId, nullptr);
        // An empty name stands for no stored profile, so the first built-in is expected, but the
        // stored quality still has to be taken over.
        Singleton<ConfigMgr>::instance()->m_sliceExpert.machines[machineId] = {QString(), SSlnHigh};
        SliceDlgExpert dlg(nullptr, &m_profiles);
        dlg.resetPrefCmb(Singleton<ConfigMgr>::instance()->m_sliceExpert.machines[machineId].prefName);
        const QStringList names = presetNames();
        ASSERT_FALSE(names.isEmpty());
        // The profile folder of this test is empty, so the box lists the built-ins and nothing
        // more.
        EXPECT_EQ(dlg.prefCmb().count(), names.size());
        EXPECT_EQ(profileName(dlg), names.front()) << machineId;
        const int count = DataMgr::solutionExpert(machineId, uiState()->nozzleSize(), names.front()).size();
        EXPECT_GE(count, 3) << machineId;
        // The quality box knows four levels, so a longer preset list is cut to four entries.
        EXPECT_EQ(dlg.slnCmb().count(), std::min(count, 4)) << machineId;
        EXPECT_EQ(dlg.slnCmb().currentData().toInt(), int(SSlnHigh)) << machineId;
        EXPECT_TRUE(dlg.slnCmb().isEnabled());
        // Built-in profiles cannot be removed.
        EXPECT_FALSE(dlg.removeBtn().isEnabled());
    }
}

TEST_F(SliceDlgExpertTest, SaveAsNewAndRemove)
{
    Singleton<ConfigMgr>::instance()->m_sliceExpert.machines[6] = {QString(), SSlnStandard};
    SliceDlgExpert dlg(nullptr, &m_profiles);
    dlg.resetPrefCmb(QString());
    const QString builtIn = presetNames().front();
    const float nozzle = uiState()->nozzleSize();
    // The rows build on each other. The first creates "mine" from a padded name, so the second
    // finds it taken, and each refused name leaves "mine" selected. The last name is accepted as
    // typed, reserved characters included.
    const struct
    {
        const char* name;
        QString typed;
        QStringList asked;
        QString selected;
    } cases[] = {
        {"padded", QStringLiteral("  mine  "), {}, QStringLiteral("mine")},
        {"taken by a profile", QStringLiteral("mine"), {text(565)}, QStringLiteral("mine")},
        {"blank", QStringLiteral("   "), {text(536)}, QStringLiteral("mine")},
        {"a built-in", builtIn, {text(565)}, QStringLiteral("mine")},
        {"reserved characters", QStringLiteral("a/b:c\\..d"), {}, QStringLiteral("a/b:c\\..d")},
    };
    for (const auto& c : cases) {
        // The name dialog comes first; a refused name brings a message after it that needs its own
        // OK.
        std::vector<ModalAnswer::Action> steps{typeName(c.typed)};
        if (!c.asked.isEmpty())
            steps.push_back(ok());
        Answers answers(steps);
        dlg.saveAsBtn().click();
        EXPECT_TRUE(answers.done()) << c.name;
        // The first text belongs to the name dialog itself, so only the boxes after it are
        // compared.
        EXPECT_EQ(asked(answers).mid(1), c.asked) << c.name;
        EXPECT_EQ(profileName(dlg), c.selected) << c.name;
    }
    EXPECT_TRUE(dlg.removeBtn().isEnabled());
    // A user profile is a single preference without quality levels, so there is nothing to choose.
    EXPECT_FALSE(dlg.slnCmb().isEnabled());
    EXPECT_EQ(dlg.prefCmb().currentText(), QStringLiteral("a/b:c\\..d *"));
    const QString file = m_profiles.filePath(6, nozzle, QStringLiteral("a/b:c\\..d"));
    // The slashes and dots of the name must not lead out of the profile folder. The file name has
    // to differ from the profile name, which stays unchanged in the list.
    EXPECT_TRUE(file.startsWith(path(QStringLiteral("profiles/")))) << file.toStdString();
    EXPECT_TRUE(QFile::exists(file));
    // A second manager on the same folder knows just what is on disk, so this shows that the
    // original names can be read back from the files.
    EXPECT_EQ(CustomPrefMgr(path(QStringLiteral("profiles"))).profiles(6, nozzle).keys(),
              (QList<QString>{QStringLiteral("a/b:c\\..d"), QStringLiteral("mine")}));

    // Removing the selected profile falls back on the stored choice: the first entry here.
    Answers answers({ModalAnswer::press(QMessageBox::Yes)});
    dlg.removeBtn().click();
    EXPECT_EQ(asked(answers), QStringList{text(521).arg(QStringLiteral("a/b:c\\..d"))});
    // Removing takes the file away too, not just the entry in the list.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(profileName(dlg), QStringLiteral("mine"));
}

TEST_F(SliceDlgExpertTest, AProfileThatCannotBeWrittenIsReported)
{
    // The profile folder is a plain file: nothing can be written under it.
    writeBytes(QStringLiteral("blocked"), "not a folder");
    CustomPrefMgr blocked(path(QStringLiteral("blocked")));
    SliceDlgExpert dlg(nullptr, &blocked);
    dlg.resetPrefCmb(QString());
    // Remembered to check that a failed save leaves the selection where it was.
    const QString shown = profileName(dlg);
    const QString file = blocked.filePath(6, uiState()->nozzleSize(), QStringLiteral("mine"));
    // The file, why it was not written, and that there is no profile.
    const QString told = text(580) + QLatin1Char('\n') + file + QLatin1Char('\n')
                       + QString::fromLocal8Bit(std::strerror(ENOTDIR)) + QLatin1Char('\n') + text(923);
    Answers answers({typeName(QStringLiteral("mine")), ok()});
    dlg.saveAsBtn().click();
    // Stops here if the second box did not come, because the lines below read its text and title.
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(answers.texts[1], told);
    EXPECT_EQ(answers.titles[1], text(37));
    EXPECT_EQ(dlg.prefCmb().findData(QStringLiteral("mine")), -1) << "not made, not listed";
    EXPECT_EQ(profileName(dlg), shown);
}

// A disk full at a save: a new profile is not made and not listed; a changed one keeps its
// earlier file, and the box says which.
TEST_F(SliceDlgExpertTest, AProfileSavedOnAFullDiskSaysWhatTheDiskHolds)
{
    const QString folder = path(QStringLiteral("small"));
    // Set up before the manager, so that the profiles are written to the small disk from the
    // start.
    SmallDisk disk(folder);
    CustomPrefMgr profiles(folder);
    const float nozzle = uiState()->nozzleSize();
    // Saved while there is still room: this is the earlier file that the failed save must
    // preserve.
    ASSERT_TRUE(profiles.saveNew(6, nozzle, QStringLiteral("kept"), SlicePrefExpert()));
    const QString keptFile = profiles.filePath(6, nozzle, QStringLiteral("kept"));
    // The bytes are read before the disk is filled and compared again at the very end.
    const QByteArray earlier = [&] {
        QFile f(keptFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    SliceDlgExpert dlg(nullptr, &profiles);
    dlg.resetPrefCmb(QStringLiteral("kept"));
    ASSERT_EQ(profileName(dlg), QStringLiteral("kept"));
    const QString reason = QString::fromLocal8Bit(std::strerror(disk.fullError()));

    // Filled after the dialog has loaded the profile, so that saving is the step that fails, not
    // reading.
    disk.fill();
    Answers answers({typeName(QStringLiteral("new")), ok()});
    dlg.saveAsBtn().click();
    ASSERT_TRUE(answers.done());
    // A new profile ends with text 923, that there is none. The changed one further down ends with
    // text 922 instead, because its earlier file is still there.
    EXPECT_EQ(answers.texts.value(1), text(580) + QLatin1Char('\n') + profiles.filePath(6, nozzle, QStringLiteral("new"))
                                          + QLatin1Char('\n') + reason + QLatin1Char('\n') + text(923));
    EXPECT_EQ(dlg.prefCmb().findData(QStringLiteral("new")), -1);

    // Gives the save button something to save.
    dlg.tab().spin(SliceExpertTab::ShellCnt)->setValue(7);
    Answers again({ok()});
    dlg.saveBtn().click();
    ASSERT_TRUE(again.done());
    EXPECT_EQ(again.texts.value(0), text(580) + QLatin1Char('\n') + keptFile + QLatin1Char('\n') + reason
                                        + QLatin1Char('\n') + text(922));
    // The change is still unsaved, so the button must stay enabled for another try.
    EXPECT_TRUE(dlg.saveBtn().isEnabled()) << "nothing was saved";
    disk.empty();
    // Nothing but the kept profile may remain: a part-written "new" or a temporary file would show
    // up here.
    EXPECT_EQ(disk.entries(), QStringList{QFileInfo(keptFile).fileName()});
    QFile f(keptFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
}

// A profile just saved as new reads as saved: chosen, and nothing to save until a value
// changes, also where a field corrected what was typed before it was stored.
TEST_F(SliceDlgExpertTest, AProfileJustSavedAsNewReadsAsSaved)
{
    Singleton<ConfigMgr>::instance()->m_sliceExpert.machines[6] = {QString(), SSlnStandard};
    SliceDlgExpert dlg(nullptr, &m_profiles);
    dlg.resetPrefCmb(QString());
    const CfgSliceExpert& cfg = Singleton<ConfigMgr>::instance()->m_sliceExpert;
    dlg.previewChk().setChecked(cfg.previewAfterSlice); // the stored choices, as the dialog opens with
    dlg.printChk().setChecked(cfg.printAfterSlice);
    // The order matters: the first layer is set to 0.1 and then the layer height of 0.3 lifts it
    // to 0.3. What was typed and what the tab holds now differ, which is the case this test is
    // about.
    dlg.tab().spin(SliceExpertTab::FirstHeight)->setValue(0.1);
    dlg.tab().spin(SliceExpertTab::LayerHeight)->setValue(0.3); // raises the first layer
    Answers answers({typeName(QStringLiteral("Draft 0.3"))});
    dlg.saveAsBtn().click();
    ASSERT_TRUE(answers.done());
    EXPECT_EQ(profileName(dlg), QStringLiteral("Draft 0.3"));
    EXPECT_EQ(dlg.prefCmb().currentText(), QStringLiteral("Draft 0.3 *")) << "the mark of a user profile";
    EXPECT_FALSE(dlg.saveBtn().isEnabled());
    // Saving as new also stores the profile as the choice for this machine, without a separate
    // save.
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->m_sliceExpert.machines[6].prefName, QStringLiteral("Draft 0.3"));
    // The file holds the corrected 0.3, not the typed 0.1. The tolerance allows for rounding
    // between the field and a float.
    EXPECT_NEAR(m_profiles.profile(6, uiState()->nozzleSize(), QStringLiteral("Draft 0.3")).firstHeight, 0.3f, 1e-6f);

    // One more than the current count, so it is a real change whatever the profile holds.
    dlg.tab().spin(SliceExpertTab::ShellCnt)->setValue(dlg.tab().spin(SliceExpertTab::ShellCnt)->value() + 1);
    EXPECT_TRUE(dlg.saveBtn().isEnabled());
}

TEST_F(SliceDlgExpertTest, RestrictedProfileFallsBack)
{
    // The machine can print soluble support, but the one cube stands on a single extruder, and the
    // profile with materials 1 and 8 is refused for this plate.
    useMachine(6, [](DatMachine& m) { m.dualExtruder = m.solubleSupport = true; });
    load(cube(QStringLiteral("c.stl")));
    SlicePrefExpert soluble;
    soluble.materialId = 1;
    soluble.supportMaterialId = 8;
    // Saved before the dialog is created, so the box lists it from the start, ahead of the
    // built-ins.
    ASSERT_TRUE(m_profiles.saveNew(6, uiState()->nozzleSize(), QStringLiteral("soluble"), soluble));
    SliceDlgExpert dlg(nullptr, &m_profiles);
    // No name is given, so the first entry would be selected. That is the restricted profile, and
    // the box moves on to the built-in without asking, as no answer is prepared here.
    dlg.resetPrefCmb(QString());
    const QString builtIn = presetNames().front();
    ASSERT_EQ(profileName(dlg), builtIn) << "restricted first entry falls back";
    dlg.show();
    ASSERT_TRUE(waitUntil([&dlg] { return dlg.isVisible(); }));
    Answers answers({ok()});
    // Choosing the profile by hand in the open dialog does bring the message, and the box then
    // returns to the built-in selected before.
    dlg.prefCmb().setCurrentIndex(dlg.prefCmb().findData(QStringLiteral("soluble")));
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(asked(answers), QStringList{text(579)});
    EXPECT_EQ(profileName(dlg), builtIn);
    // The profile stays in the list, and its entry names both materials.
    EXPECT_EQ(dlg.prefCmb().itemText(dlg.prefCmb().findData(QStringLiteral("soluble"))),
              QStringLiteral("soluble - (%1 + %2)*")
                  .arg(translateName("material", DataMgr::material(1).name), DataMgr::material(8).name));
    dlg.hide();
}

TEST_F(SliceDlgExpertTest, SaveConfigurationStoresTheChoiceAndThePreset)
{
    Singleton<ConfigMgr>::instance()->m_sliceExpert.machines[6] = {QString(), SSlnStandard};
    const float nozzle = uiState()->nozzleSize();
    const QString name = presetNames().front();
    // A reference to the live preset, so the save below changes it. The copy in the next line is
    // needed to undo that.
    SlicePrefExpert& stored = ConfigMgr::solutionExpert(6, nozzle, name, SSlnHigh);
    const SlicePrefExpert before = stored;
    SliceDlgExpert dlg(nullptr, &m_profiles);
    dlg.resetPrefCmb(QString());
    // The level is switched before the value is edited, because the change has to land in the
    // preset of the high level.
    dlg.slnCmb().setCurrentIndex(dlg.slnCmb().findData(int(SSlnHigh)));
    dlg.tab().spin(SliceExpertTab::ShellCnt)->setValue(7);
    EXPECT_TRUE(dlg.saveBtn().isEnabled());
    dlg.saveBtn().click();
    // Once everything is stored there is nothing left to save.
    EXPECT_FALSE(dlg.saveBtn().isEnabled());

    // A new ConfigMgr on the same paths reads what was really stored. The shared instance could
    // show just what is in memory.
    ConfigMgr fresh(*Singleton<PathMgr>::instance());
    EXPECT_EQ(fresh.m_sliceExpert.machines[6].prefName, name);
    EXPECT_EQ(fresh.m_sliceExpert.machines[6].prefSln, SSlnHigh);
    EXPECT_EQ(fresh.storedSolutionExpert(6, nozzle, name, SSlnHigh).perimeterShellCnt, 7);
    EXPECT_EQ(stored.perimeterShellCnt, 7);

    // TearDown restores the choice of profile but not the presets, so the changed one is put back
    // and synced here; otherwise later tests would find 7 shells.
    stored = before;
    ConfigMgr::syncSolutionExpert(6, nozzle, name);
}

} // namespace
