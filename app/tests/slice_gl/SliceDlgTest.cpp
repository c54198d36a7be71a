// The basic slicing dialog with the real settings, catalogue and engine: the questions
// before slicing in their order, what Save Configuration stores, what typing does to the
// number fields, and printing after slicing on a simulated printer.
#include "SliceTestSupport.h"
#include "../FieldNotes.h"

#include "back/tasks/TaskCut.h"
#include "back/tasks/TaskGenSupport.h"
#include "settings/PathMgr.h"
#include "slice/SliceDlg.h"

#include "SliceFixtures.h"

#include <QMessageBox>
#include <QApplication>
#include <QLineEdit>
#include <QPair>
#include <QVector3D>

#include <algorithm>

namespace {

// The one material id of these tests: it fills the first two fields of the stored machine settings
// and is the key for every preset looked up, so what a test seeds and what the dialog loads and
// saves are the same record.
const int kPla = 1;

// Types into the field and leaves it as Tab does (Return would press OK); the refusal noted
// beside the field, none or one. No window opens for it.
QStringList type(QDoubleSpinBox& spin, const QString& typed)
{
    QStringList boxes;
    // Listens until the function returns, so a box opened by the keys or by the loss of focus is
    // recorded in boxes and fails the check below instead of blocking the test.
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    // QAbstractSpinBox keeps its lineEdit() protected, so the editor is found as a child.
    QLineEdit* edit = spin.findChild<QLineEdit*>();
    edit->selectAll();
    // Clearing is a key press of its own because typed may be empty: keyClicks would then send
    // nothing, and the old number would stay in the field.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(&spin, typed);
    // The focus event is made by hand, so the entry is ended the same way whether or not the test
    // window really holds the keyboard focus.
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &left);
    // sendEvent delivers the event before it returns; this runs what was queued by it, so the note
    // is read in its final state.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";
    const QString noted = notedRefusal(&spin);
    // A list lets callers compare sizes: 0 entries for a value that was taken, 1 for a refusal.
    return noted.isEmpty() ? QStringList() : QStringList{noted};
}

class SliceDlgTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        // The helpers below look up machine 6 by number, so the current machine has to be the same
        // one for the dialog to show the records they reach.
        uiState()->setMachineId(6, nullptr);
        stored() = CfgSliceMachine{kPla, kPla, SSupportNone, SRaftNone, SSlnStandard, false, false};
        // With both choices off a finished slice goes on to neither printing nor preview; the
        // printing test ticks its box itself.
        cfg().printAfterSlice = false;
        cfg().previewAfterSlice = false;
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process. The test with German entries sets it
        // and leaves the reset to this line, which also runs after a failed assertion.
        QLocale::setDefault(QLocale::c());
        SliceTest::TearDown();
    }
    static CfgSlice& cfg() { return Singleton<ConfigMgr>::instance()->m_slice; }
    // Returns a reference into the live settings, so assigning to it changes what the next dialog
    // loads. at() throws when machine 6 has no entry, where operator[] would quietly make an empty
    // one.
    static CfgSliceMachine& stored() { return cfg().machines.at(6); }
    // Also a reference: values written here before a dialog is opened are what its fields start
    // from, and after Save it shows what was stored.
    static SlicePref& preset() { return ConfigMgr::solution(6, 0.4f, kPla, SSlnStandard); }
    // The profile of the dialog's settings, as OK makes it.
    static engine::SliceProfile profileOf(SliceDlg& dlg)
    {
        engine::SliceProfile profile;
        EXPECT_TRUE(sliceAid()->getBaseProfile(profile));
        dlg.cfgWgt().getProfile(profile);
        return profile;
    }
    // Shows the dialog as exec does, without waiting in it.
    static void open(SliceDlg& dlg)
    {
        // loadConfig reports here whether the fields differ from the store right after loading, as
        // when printing after slicing is stored but no printer is connected. Save Configuration
        // then starts enabled.
        bool changed = false;
        dlg.cfgWgt().loadConfig(changed, false);
        dlg.saveBtn().setEnabled(changed);
        dlg.show();
    }
    // The expected question about thin top or bottom layers, with both thicknesses in it.
    // arg(double) writes 0.3 as "0.3", without trailing zeros.
    static QString thin(double top, double bottom) { return text(594).arg(top).arg(bottom); }

    StoredSlicing m_stored;
};

// Calls confirmAndAdjust on a hand-made profile, so the questions are tested without slicing
// anything. Each case scripts the answers in the order the questions must come, then checks the
// texts, the result and the raft setting left in the profile.
TEST_F(SliceDlgTest, QuestionsBeforeSlicingInTheirOrder)
{
    load(cube(QStringLiteral("c.stl")));
    const struct
    {
        const char* name;
        float layer, first;
        int topCnt, bottomCnt;
        bool wall;
        // The height of the machine's build space. With the same cube, 11.5 still takes the added
        // raft without a further question, while 10.5 brings up the second one, text 549.
        float frameZ;
        std::vector<ModalAnswer::Action> answers;
        QStringList asked;
        bool result;
        bool raft;
    } cases[] = {
        {"thin top", 0.1f, 0.3f, 3, 4, false, 150.0f, {ModalAnswer::press(QMessageBox::No)}, {thin(0.3, 0.6)},
         false, false},
        {"top of 0.4", 0.1f, 0.3f, 4, 3, false, 150.0f, {}, {}, true, false},
        {"walls, ignored", 0.2f, 0.3f, 3, 3, true, 150.0f, {pressLabel(text(567), text(142))}, {text(567)}, true,
         false},
        {"walls, raft with headroom", 0.2f, 0.3f, 3, 3, true, 11.5f, {pressLabel(text(567), text(149))},
         {text(567)}, true, true},
        {"walls, raft too tall", 0.2f, 0.3f, 3, 3, true, 10.5f,
         {pressLabel(text(567), text(149)), ModalAnswer::press(QMessageBox::No)}, {text(567), text(549)}, false,
         true},
    };
    for (const auto& c : cases) {
        // Has to come before the dialog and the call under test, which are to find the changed
        // frame height.
        useMachine(6, [&c](DatMachine& m) { m.frameSizeZ = c.frameZ; });
        SliceDlg dlg(nullptr);
        engine::SliceProfile profile = baseProfile();
        profile.config.layerHeight = c.layer;
        profile.config.firstLayerHeight = c.first;
        // The thicknesses follow from these counts. The first case has a top of 3 x 0.1 = 0.3 and
        // a bottom of 0.3 + 3 x 0.1 = 0.6, the two numbers in its question; 4 top layers give 0.4
        // and are accepted without one.
        profile.config.infill.topSolidCnt = c.topCnt;
        profile.config.infill.bottomSolidCnt = c.bottomCnt;
        profile.config.wall.enable = c.wall;
        // Raft and brim start off and the temperature is a modest 200, so the questions tied to
        // those settings do not mix with the ones a case expects.
        profile.config.raft.enable = false;
        profile.config.brim.enable = false;
        profile.config.rightTemp = 200;
        Answers answers(c.answers);
        EXPECT_EQ(dlg.confirmAndAdjust(profile), c.result) << c.name;
        // done() shows that no scripted answer was left over; the comparison of the texts then
        // fixes which questions came and in which order.
        EXPECT_TRUE(answers.done()) << c.name;
        QStringList asked = answers.texts;
        EXPECT_EQ(asked, c.asked) << c.name;
        // The profile is changed in place even when the answer is No in the end: the last case
        // returns false with the raft already switched on.
        EXPECT_EQ(profile.config.raft.enable, c.raft) << c.name;
    }
}

// The G-code of a printer file: the text after its pictures.
QByteArray gcodeOf(const QByteArray& printerFile)
{
    // The 32-bit number at byte 24 is the offset where the G-code begins; mid() without a length
    // takes everything from there to the end.
    return printerFile.mid(int(slice_fixtures::u32At(printerFile, 24)));
}

// The highest Z and the width in X of the extruding moves; the lines may be numbered.
QPair<double, double> printedHeightAndWidth(const QByteArray& gcode)
{
    // The limits start reversed, so the first extruding move with an X replaces both. If there is
    // none, the width comes out as -2e9 and the checks on it fail. z stands outside the loop
    // because a height stays in force until a later move changes it.
    double z = 0, top = 0, left = 1e9, right = -1e9;
    for (const QByteArray& line : gcode.split('\n')) {
        QList<QByteArray> words = line.trimmed().split(' ');
        if (!words.isEmpty() && words.front().startsWith('N'))
            words.removeFirst();
        // A blank line splits into one empty word and is dropped here, together with comments and
        // other commands.
        if (words.isEmpty() || (words.front() != "G1" && words.front() != "G0"))
            continue;
        bool extrudes = false;
        double x = 0;
        bool hasX = false;
        for (const QByteArray& word : words) {
            if (word.startsWith('Z'))
                z = word.mid(1).toDouble();
            else if (word.startsWith('X'))
                x = word.mid(1).toDouble(&hasX);
            else if (word.startsWith('E'))
                extrudes = true;
        }
        // Travel moves still update z above but are not measured. After "G1 Z0.3", the line "G1 X5
        // E1" gives a top of 0.3 and widens the range to 5, while "G1 X90" alone changes nothing.
        if (extrudes && hasX) {
            top = std::max(top, z);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return {top, right - left};
}

// A model off the platform cannot be sliced: Yes slices those on it and the finished run
// names the others; with none on it nothing is asked and a box says so.
TEST_F(SliceDlgTest, ContinueSlicesTheModelsOnThePlatformAndNamesTheOthers)
{
    load(cube(QStringLiteral("small.stl"), 10.0f));
    load(cube(QStringLiteral("tall.stl"), 20.0f));
    graphMgr()->movePickedModel(500.0f, 0.0f, 0.0f); // the model just loaded is picked
    const QString out = path(QStringLiteral("on.gx"));
    {
        SliceDlg dlg(nullptr);
        // Made before exec, so the events of the task started by OK cannot be missed.
        TaskLog log;
        // The script in order: OK on the dialog, Yes to slicing only the models on the platform,
        // the output file, and the closing box that names the model left out.
        Answers answers({[](QWidget* w) {
                             auto* d = qobject_cast<SliceDlg*>(w);
                             if (d)
                                 d->okBtn().click();
                             return d != nullptr;
                         },
                         pressOn(text(548), QMessageBox::Yes), chooseFile(out),
                         pressOn(text(753).arg(QStringLiteral("tall")), QMessageBox::Ok)});
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
        ASSERT_TRUE(log.waitStops(1));
        // The closing box comes after the task has stopped, so waiting for the task alone would
        // let the checks run before the last answer was given.
        ASSERT_TRUE(waitUntil([&] { return answers.done() && !taskMgr()->isBusy(); }, 180000)) << answers.count();
        EXPECT_EQ(log.events, QStringList{"finished"});
        // The result is measured in the written file. Had the moved cube been sliced as well, the
        // height would be near 20 and its shift of 500 would make the width hundreds of
        // millimetres.
        const QPair<double, double> printed = printedHeightAndWidth(gcodeOf(bytesOf(out)));
        EXPECT_NEAR(printed.first, 10.0, 0.5) << "the small cube's height, not the tall one's";
        EXPECT_NEAR(printed.second, 10.0, 1.0) << "one cube's width";
    }

    graphMgr()->pickAll();
    // Lifting both cubes by 5 takes the small one off the platform too; the tall one is already
    // beside it. No model is left that could be sliced.
    graphMgr()->movePickedModel(0.0f, 0.0f, 5.0f);
    SliceDlg dlg(nullptr);
    Answers answers({[](QWidget* w) {
                         auto* d = qobject_cast<SliceDlg*>(w);
                         if (d)
                             d->okBtn().click();
                         return d != nullptr;
                     },
                     pressOn(text(754), QMessageBox::Ok), [](QWidget* w) {
                         auto* d = qobject_cast<SliceDlg*>(w);
                         if (d)
                             d->cancelBtn().click();
                         return d != nullptr;
                     }});
    dlg.exec();
    EXPECT_TRUE(answers.done()) << answers.count();
    // Entry 0 is the slicing dialog itself, so entry 1 is the first window after OK. value() gives
    // an empty string when there is none, which fails the comparison instead of crashing.
    EXPECT_EQ(answers.texts.value(1), text(754)) << "no question first";
    EXPECT_FALSE(taskMgr()->isBusy());
}

// A cut that does not keep the parts in place leaves its top piece floating: Yes slices the
// bottom piece, and the finished run names the top one after the model it was cut from.
TEST_F(SliceDlgTest, ACutPieceLeftOutIsNamedAfterItsModel)
{
    load(cube(QStringLiteral("block.stl"), 10.0f)); // picked
    graphMgr()->addCutPlane(graph::CPT_AXIS_Z);
    // The task is a local object handed over by address, so the test has to wait for it to stop
    // before leaving this scope.
    TaskCut cut;
    cut.setArgs(models(), false);
    {
        // The cut has a log of its own in an inner block, so its "finished" does not count among
        // the events of the slicing run below.
        TaskLog log;
        ASSERT_TRUE(taskMgr()->doTask(&cut));
        ASSERT_TRUE(log.waitStops(1));
        ASSERT_EQ(log.events, QStringList{"finished"});
    }
    // Lets what the cut task queued for this thread run before the models are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(graphMgr()->getModelCnt(), 2);
    ASSERT_EQ(graphMgr()->modelsOffPlate().size(), 1u) << "the top piece floats";

    const QString out = path(QStringLiteral("cut.gx"));
    SliceDlg dlg(nullptr);
    TaskLog log;
    // The last step takes whichever message box comes and presses OK, so a wrong text shows up in
    // the comparison below and not as a wait for a box that never matches.
    Answers answers({pressOnSliceDialog(true), pressOn(text(548), QMessageBox::Yes), chooseFile(out),
                     [](QWidget* w) {
                         auto* box = qobject_cast<QMessageBox*>(w);
                         if (box)
                             box->button(QMessageBox::Ok)->click();
                         return box != nullptr;
                     }});
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    ASSERT_TRUE(log.waitStops(1));
    ASSERT_TRUE(waitUntil([&] { return answers.done() && !taskMgr()->isBusy(); }, 180000)) << answers.count();
    EXPECT_EQ(log.events, QStringList{"finished"});
    // Entries 0 to 2 are the dialog, the question and the file chooser, so the closing box is
    // entry 3.
    EXPECT_EQ(answers.texts.value(3), text(753).arg(QStringLiteral("block-1")));
    // The plane halves the cube of 10, so the piece on the platform is 5 high; a height near 10
    // would mean the floating piece was printed too.
    EXPECT_NEAR(printedHeightAndWidth(gcodeOf(bytesOf(out))).first, 5.0, 0.5) << "the bottom piece alone";
}

TEST_F(SliceDlgTest, TemperatureAboveTheMachineLimitIsAskedOnce)
{
    load(cube(QStringLiteral("c.stl")));
    const DatMachine& m = uiState()->machine();
    const float limit = m.overTempThreshold;
    // The wording depends on the nozzle type, and the limit comes from the machine's data, so the
    // test holds for whatever limit the catalogue gives.
    const QString asked = text(m.highTempNozzle ? 518 : 517).arg(QString::number(limit, 'g', 6) + text(0));
    const struct
    {
        const char* name;
        int temp;
        // Pairs of a height and the temperature set from there on. The last case starts at 200 and
        // goes to one degree above the limit at height 5, which must be asked about like a first
        // temperature that is too high.
        engine::SliceProfile::HeightValues changes;
        bool asks;
    } cases[] = {
        {"at the limit", int(limit), {}, false},
        {"above it", int(limit) + 5, {}, true},
        {"a later change above it", 200, {{5.0f, limit + 1.0f}}, true},
    };
    for (const auto& c : cases) {
        SliceDlg dlg(nullptr);
        engine::SliceProfile profile = baseProfile();
        profile.config.rightTemp = c.temp;
        profile.resetTempsR = c.changes;
        std::vector<ModalAnswer::Action> steps;
        if (c.asks)
            steps.push_back(pressOn(asked, QMessageBox::No));
        Answers answers(steps);
        // No is the scripted answer, so the call returns false in just those cases where a
        // question is due. A temperature equal to the limit passes without one.
        EXPECT_EQ(dlg.confirmAndAdjust(profile), !c.asks) << c.name;
        EXPECT_TRUE(answers.done()) << c.name;
    }
}

TEST_F(SliceDlgTest, IgnoredWallQuestionLetsTheTreeSupportQuestionFollow)
{
    load(cube(QStringLiteral("c.stl")));
    generateTreeSupports();
    // A failed ASSERT inside the helper only leaves the helper; without this check the test would
    // go on with no supports.
    ASSERT_FALSE(HasFatalFailure());

    SliceDlg dlg(nullptr);
    engine::SliceProfile profile = baseProfile();
    profile.supportExtruder = 2;
    profile.config.wall.enable = true;
    profile.config.raft.enable = false;
    profile.config.brim.enable = false;
    profile.config.rightTemp = 200;
    Answers answers({pressLabel(text(567), text(142)), pressLabel(text(566), text(147))});
    EXPECT_TRUE(dlg.confirmAndAdjust(profile));
    EXPECT_TRUE(answers.done());
    // The answer to the second question switches on the brim and leaves the raft off. Its extruder
    // id is 0 although the support extruder was given as 2.
    EXPECT_TRUE(profile.config.brim.enable);
    EXPECT_EQ(profile.config.brim.extruderId, 0);
    EXPECT_FALSE(profile.config.raft.enable);
}

TEST_F(SliceDlgTest, SeparateExtrudersAreAskedFirstAndNoKeepsTheDialog)
{
    load(cube(QStringLiteral("c.stl")));
    useMachine(6, [](DatMachine& m) { m.separatedExtruder = false; });
    graphMgr()->setPickedModelExtruder(graph::ET_RIGHT, graph::FM_DUPLICATE);
    SliceDlg dlg(nullptr);
    // Visibility is noted from inside the third step, because by the time exec returns the dialog
    // is closed whatever No did.
    bool openAfterNo = false;
    Answers answers({[](QWidget* w) {
                         auto* d = qobject_cast<SliceDlg*>(w);
                         if (!d)
                             return false;
                         d->okBtn().click();
                         return true;
                     },
                     pressOn(text(570), QMessageBox::No),
                     [&openAfterNo](QWidget* w) {
                         auto* d = qobject_cast<SliceDlg*>(w);
                         if (!d)
                             return false;
                         openAfterNo = d->isVisible();
                         d->cancelBtn().click();
                         return true;
                     }});
    TaskLog log;
    dlg.exec();
    EXPECT_TRUE(answers.done());
    EXPECT_TRUE(openAfterNo);
    // No task at all may have started: the question comes before the file chooser, for which the
    // script has no step.
    EXPECT_TRUE(log.started.isEmpty());
    EXPECT_EQ(graphMgr()->getFrameMode(), graph::FM_DUPLICATE);
}

TEST_F(SliceDlgTest, SaveConfigurationStoresAndCancelDoesNot)
{
    SliceDlg dlg(nullptr);
    open(dlg);
    EXPECT_FALSE(dlg.saveBtn().isEnabled());
    SliceMoreTab& tab = dlg.cfgWgt().moreTab();
    tab.spin(SliceMoreTab::LayerHeight).setValue(0.12);
    tab.spin(SliceMoreTab::Shells).setValue(5);
    tab.spin(SliceMoreTab::RightTemp).setValue(215);
    tab.spin(SliceMoreTab::PlatTemp).setValue(40);
    {
        // The answer is prepared before the click, because the editor is modal and click() comes
        // back only once it is closed.
        Answers pauses({[](QWidget* w) {
            if (!qobject_cast<PauseEditDlg*>(w))
                return false;
            w->findChild<QDoubleSpinBox*>(QStringLiteral("height"))->setValue(4.5);
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("add")), Qt::LeftButton);
            static_cast<QDialog*>(w)->accept();
            return true;
        }});
        tab.pauseEditBtn().click();
        EXPECT_TRUE(pauses.done());
    }
    EXPECT_TRUE(dlg.saveBtn().isEnabled());
    EXPECT_FLOAT_EQ(preset().layerHeight, DataMgr::solution(6, 0.4f, kPla)[SSlnStandard].layerHeight)
        << "nothing stored before Save";
    dlg.saveBtn().click();
    EXPECT_FALSE(dlg.saveBtn().isEnabled());
    dlg.cancelBtn().click();

    // A second manager on the same paths reads what was written to disk. Checking it beside the
    // one in memory catches a Save that changes only the running settings.
    ConfigMgr fresh(*Singleton<PathMgr>::instance());
    for (const SlicePref* p : {&preset(), &fresh.storedSolution(6, 0.4f, kPla, SSlnStandard)}) {
        EXPECT_FLOAT_EQ(p->layerHeight, 0.12f);
        EXPECT_EQ(p->perimeterShellCnt, 5);
        EXPECT_EQ(p->rightTemp, 215);
        EXPECT_EQ(p->platTemp, 40);
        EXPECT_EQ(p->pauseHeights, QVector<float>{4.5f});
    }

    open(dlg);
    tab.spin(SliceMoreTab::Shells).setValue(7);
    // The wall choice lives in the machine's record and the shell count in the preset, so Cancel
    // is checked against both stores.
    dlg.cfgWgt().wallChk().setChecked(true);
    dlg.cancelBtn().click();
    EXPECT_EQ(preset().perimeterShellCnt, 5) << "Cancel stores nothing";
    EXPECT_FALSE(stored().wall);
}

TEST_F(SliceDlgTest, RestoreDefaultsThenSaveWritesTheBuiltInValues)
{
    // Values unlike the built-in ones, so that a restore doing nothing would be noticed.
    preset().infillDensity = 55;
    preset().pauseHeights = {2.0f};
    SliceDlg dlg(nullptr);
    open(dlg);
    dlg.cfgWgt().moreBtn().click();
    dlg.cfgWgt().defaultBtn().click();
    dlg.saveBtn().click();
    const SlicePref& builtIn = DataMgr::solution(6, 0.4f, kPla)[SSlnStandard];
    EXPECT_EQ(preset().infillDensity, builtIn.infillDensity);
    EXPECT_EQ(preset().pauseHeights, builtIn.pauseHeights);
    EXPECT_EQ(preset().rightTemp, builtIn.rightTemp);
}

// With a refused layer height noted beside its field, Restore Defaults acts at its first click,
// as the window system gives it, and the note goes with the values it replaced.
TEST_F(SliceDlgTest, RestoreDefaultsActsAtOnceWithARefusalNoted)
{
    preset().infillDensity = 55;
    SliceDlg dlg(nullptr);
    open(dlg);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.cfgWgt().moreBtn().click();
    SliceMoreTab& more = dlg.cfgWgt().moreTab();
    // The field must be on the page in front, as a widget on a hidden page does not receive the
    // keyboard focus.
    more.setCurrentIndex(SliceMoreTab::spinRows()[SliceMoreTab::LayerHeight].tab);
    ClampSpin& layer = more.spin(SliceMoreTab::LayerHeight);
    const double held = layer.value();
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    QApplication::setActiveWindow(&dlg);
    layer.setFocus(Qt::TabFocusReason);
    layer.selectAll();
    QTest::keyClicks(&layer, QStringLiteral("9"));
    QTest::keyClick(&layer, Qt::Key_Return);
    ASSERT_FALSE(notedRefusal(&layer).isEmpty());
    EXPECT_DOUBLE_EQ(layer.value(), held);
    EXPECT_TRUE(dlg.isVisible()) << "Return refused, not confirmed";
    QCoreApplication::processEvents(); // the window laid out again with the note

    QPushButton& defaults = dlg.cfgWgt().defaultBtn();
    ASSERT_TRUE(defaults.isVisible());
    // The click goes to the window and not straight to the button. Qt then finds the widget under
    // the point and moves the focus, so the layer height field loses it in the middle of the
    // click, as with a real mouse.
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier, defaults.mapTo(&dlg, defaults.rect().center()));
    const SlicePref& builtIn = DataMgr::solution(6, 0.4f, kPla)[SSlnStandard];
    EXPECT_DOUBLE_EQ(more.spin(SliceMoreTab::Density).value(), builtIn.infillDensity) << "restored at once";
    EXPECT_EQ(notedRefusal(&layer), QString()) << "the defaults shown, the note is past";
    EXPECT_EQ(boxes, QStringList());
}

// 5 typed as the layer height and Save clicked: the click refuses the entry as it leaves the
// field and saves nothing, the note being its answer; the next Save stores what the dialog shows,
// the density taken before and the layer height held.
TEST_F(SliceDlgTest, SaveThatRefusedAnEntryStoresNothingAndTheNextStoresWhatIsShown)
{
    preset().infillDensity = 55;
    SliceDlg dlg(nullptr);
    open(dlg);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QApplication::setActiveWindow(&dlg);
    dlg.cfgWgt().moreBtn().click();
    SliceMoreTab& more = dlg.cfgWgt().moreTab();
    const float heldHeight = preset().layerHeight;
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    // Unlike the function of the same name above, this leaves the cursor in the field: the entry
    // is ended by whatever takes the focus next.
    const auto type = [&](SliceMoreTab::Spin s, const char* typed) {
        more.setCurrentIndex(SliceMoreTab::spinRows()[s].tab);
        ClampSpin& spin = more.spin(s);
        spin.setFocus(Qt::TabFocusReason);
        spin.selectAll();
        QTest::keyClicks(&spin, QString::fromLatin1(typed));
    };
    type(SliceMoreTab::Density, "30");
    type(SliceMoreTab::LayerHeight, "5"); // the density taken as its field is left
    // A disabled button would swallow the click, so it is enabled by hand whatever the entries so
    // far have done to it.
    dlg.saveBtn().setEnabled(true);
    QPushButton& save = dlg.saveBtn();
    const auto click = [&dlg, &save] {
        QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier, save.mapTo(&dlg, save.rect().center()));
        QCoreApplication::processEvents();
    };
    click();
    ClampSpin& layer = more.spin(SliceMoreTab::LayerHeight);
    EXPECT_FALSE(notedRefusal(&layer).isEmpty());
    EXPECT_EQ(preset().infillDensity, 55) << "nothing saved by the click the note answers";
    click();
    EXPECT_EQ(preset().infillDensity, 30) << "the next Save stores what the dialog shows";
    EXPECT_FLOAT_EQ(preset().layerHeight, heldHeight);
    EXPECT_EQ(boxes, QStringList());
}

TEST_F(SliceDlgTest, TypedValuesAreTakenOrRefusedAndStored)
{
    // In German the comma is the decimal mark and the dot groups thousands. It is set before the
    // dialogs are made, and TearDown resets it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // What lies outside the field is told, and the value shown before stays: never a bound.
    constexpr double kKept = -1;
    const struct
    {
        SliceMoreTab::Spin spin;
        QString typed;
        double shown;
    } cases[] = {
        {SliceMoreTab::LayerHeight, "0,15", 0.15},
        {SliceMoreTab::LayerHeight, "9", kKept},
        {SliceMoreTab::LayerHeight, "0,01", kKept},
        {SliceMoreTab::Shells, "0", kKept},
        {SliceMoreTab::Shells, "10", 10},
        {SliceMoreTab::Shells, "99", kKept},
        {SliceMoreTab::TopSolid, "", kKept},
        {SliceMoreTab::Density, "250", kKept},
        {SliceMoreTab::BaseSpeed, "5", kKept},
        {SliceMoreTab::BaseSpeed, "9999", kKept},
        {SliceMoreTab::TravelSpeed, "1.000", kKept}, // a thousand in German
        {SliceMoreTab::TravelSpeed, "9999", kKept},
        {SliceMoreTab::RightTemp, "999", kKept},
        {SliceMoreTab::PlatTemp, "999", kKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spin) + " " + c.typed.toStdString());
        SliceDlg dlg(nullptr);
        open(dlg);
        dlg.cfgWgt().moreBtn().click();
        ClampSpin& spin = dlg.cfgWgt().moreTab().spin(c.spin);
        // Gives the field a known value other than 0, so an empty entry read as 0 could not pass
        // for a kept value.
        if (c.spin == SliceMoreTab::TopSolid)
            spin.setValue(3);
        dlg.cfgWgt().moreTab().setCurrentIndex(SliceMoreTab::spinRows()[c.spin].tab);
        const double before = spin.value();
        const QStringList told = type(spin, c.typed);
        const double shown = c.shown == kKept ? before : c.shown;
        EXPECT_EQ(told.size(), c.shown == kKept ? 1 : 0) << told.join('|').toStdString();
        EXPECT_DOUBLE_EQ(spin.value(), shown);
        dlg.saveBtn().click();
        // The preset holds floats, so the expected value is narrowed first: 0.15 as a double and
        // 0.15f widened to double are too far apart for EXPECT_DOUBLE_EQ.
        EXPECT_DOUBLE_EQ(SliceMoreTab::spinRows()[c.spin].get(preset()), float(shown)) << c.spin;
        dlg.cancelBtn().click();
    }
    ConfigMgr fresh(*Singleton<PathMgr>::instance());
    // Of the three entries for the shells, 0 and 99 are refused and 10 is taken, so 10 is what the
    // file on disk must hold.
    EXPECT_EQ(fresh.storedSolution(6, 0.4f, kPla, SSlnStandard).perimeterShellCnt, 10);
}

TEST_F(SliceDlgTest, PrintAfterSlicingSendsTheFileToTheCurrentPrinter)
{
    ScopedCom com;
    load(cube(QStringLiteral("c.stl")));
    {
        SimPrinter printer;
        ASSERT_TRUE(comMgr()->setCurrentConnection(printer.id));
        SliceDlg dlg(nullptr);
        TaskLog log;
        Answers answers({[](QWidget* w) {
                             auto* d = qobject_cast<SliceDlg*>(w);
                             if (!d)
                                 return false;
                             // Ticked while the dialog is running and the simulated printer is
                             // already the current connection; without one the box would uncheck
                             // itself.
                             d->cfgWgt().printChk().setChecked(true);
                             d->okBtn().click();
                             return true;
                         },
                         chooseFile(path(QStringLiteral("sent.gx")))});
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_TRUE(answers.done());
        // Two tasks have to stop: the slicing and then the sending of the file.
        ASSERT_TRUE(log.waitStops(2));
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        EXPECT_EQ(printer.file(QStringLiteral("sent.gx")), bytesText(bytesOf(path(QStringLiteral("sent.gx")))));
        comMgr()->closeAllConnection();
        // The connection has to be gone before the simulated printer is destroyed at the end of
        // the block, and the second half of the test relies on there being none.
        EXPECT_TRUE(waitUntil([] { return comMgr()->getConnectionCnt() == 0; }));
    }

    // Without a printer the box unchecks itself and leaves Save Configuration as it was.
    cfg().printAfterSlice = true;
    SliceDlg dlg(nullptr);
    open(dlg);
    EXPECT_TRUE(dlg.saveBtn().isEnabled()) << "the stored choice cannot be shown";
    EXPECT_FALSE(dlg.cfgWgt().printChk().isChecked());
    dlg.cfgWgt().printChk().setChecked(true);
    EXPECT_FALSE(dlg.cfgWgt().printChk().isChecked());
    EXPECT_TRUE(dlg.saveBtn().isEnabled());
    dlg.saveBtn().click();
    EXPECT_FALSE(cfg().printAfterSlice);
    dlg.cancelBtn().click();
}

TEST_F(SliceDlgTest, SettingsTheCatalogueLacksAreRefusedWithABox)
{
    SliceDlg dlg(nullptr);
    // A copy, because erase ends the life of the entry that stored() refers to.
    CfgSliceMachine kept = stored();
    cfg().machines.erase(6);
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(box.answered());
    EXPECT_EQ(box.text(), text(586));
    // Puts the entry back into the shared settings, where stored() would otherwise throw for later
    // users.
    cfg().machines[6] = kept;
}

} // namespace
