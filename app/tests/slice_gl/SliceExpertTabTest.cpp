// The expert settings tab on the real catalogue's expert presets: every row of its table
// on its page, the round trip of every preset, what slicing and saving read back, the
// mixed-material fields, the rules by machine and choice, the list editors and bad input.
#include "SliceTestSupport.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "back/VarLHeightMgr.h"
#include "slice/SliceExpertTab.h"

#include <QMessageBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>
#include <functional>

namespace {

using T = SliceExpertTab;

// Builds the expected text of a label, the catalogue text with its colon, by the application's own
// routine, so no colon is written into the tests.
QString colon(int id)
{
    return TextMgr::getAppendColon(TextId{id});
}

// Every built-in expert preset of a machine, all nozzles, names and levels.
std::vector<std::pair<std::string, SlicePrefExpert>> presets(int machineId)
{
    // Each preset is copied into the list, so tests may change what they get without touching the
    // catalogue. The name with machine, nozzle, preset and level tells a failed check in a loop
    // which preset it was.
    std::vector<std::pair<std::string, SlicePrefExpert>> out;
    for (const auto& nozzle : DataMgr::machine(machineId).solutions)
        for (const auto& named : nozzle.second.expert)
            for (int level = 0; level < named.second.size(); ++level)
                out.push_back({QStringLiteral("%1 %2 %3 level %4")
                                   .arg(machineId)
                                   .arg(double(nozzle.first))
                                   .arg(named.first)
                                   .arg(level)
                                   .toStdString(),
                               named.second[level]});
    return out;
}

class SliceExpertTabTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
        // The stops for variable layer heights are kept in one static store, not in the tab.
        // Clearing it before and after each test keeps one test's stops out of the next.
        VarLHeightMgr::setZLayerHeights({});
    }
    void TearDown() override
    {
        VarLHeightMgr::setZLayerHeights({});
        SliceTest::TearDown();
    }
    static void twoExtruders(bool soluble, bool separated = false)
    {
        // Changes the machine's data, not a tab. Call it before initState, which is where a tab
        // takes up the machine's features.
        useMachine(6, [=](DatMachine& m) {
            m.dualExtruder = true;
            m.solubleSupport = soluble;
            m.separatedExtruder = separated;
        });
    }
    void modelsOn(graph::ExtruderType extruder, graph::FrameMode mode = graph::FM_SINGLE)
    {
        // Loads a cube only when there is none, so a test can call this again to move the same
        // model to the other extruder.
        if (graphMgr()->getModelCnt() == 0)
            load(cube(QStringLiteral("cube.stl")));
        // The extruder is set on picked models only, so all are picked first.
        graphMgr()->pickAll();
        graphMgr()->setPickedModelExtruder(extruder, mode);
    }
    static SlicePrefExpert preset(int machineId = 6)
    {
        // The first preset in catalogue order, returned by value. front() needs the machine to
        // have at least one expert preset.
        return presets(machineId).front().second;
    }
    static void select(QComboBox* box, const QVariant& data)
    {
        // Chooses by the item's data and not its place or text. findData gives -1 for data no item
        // carries, which leaves the box without a choice. The change raises the same index signal
        // as a user's choice, so the tab's rules run.
        box->setCurrentIndex(box->findData(data));
    }
};

TEST_F(SliceExpertTabTest, EveryTableRowStandsOnItsPageWithItsTexts)
{
    T tab;
    // An assertion, because the loop below reads exactly nine pages and nine titles.
    ASSERT_EQ(tab.count(), 9);
    const int titles[] = {268, 281, 242, 218, 229, 336, 346, 355, 257};
    int spins = 0, combos = 0, buttons = 0, labels = 0, groups = 0;
    for (int p = 0; p < 9; ++p) {
        EXPECT_EQ(tab.tabText(p), text(titles[p]));
        // findChildren searches the whole tree below a page. The sums are compared with fixed
        // numbers, so a widget put on a page without a table row is noticed, which the walk over
        // the table could not do.
        spins += tab.widget(p)->findChildren<QDoubleSpinBox*>().size();
        combos += tab.widget(p)->findChildren<QComboBox*>().size();
        buttons += tab.widget(p)->findChildren<QPushButton*>().size();
        labels += tab.widget(p)->findChildren<QLabel*>().size();
        groups += tab.widget(p)->findChildren<QGroupBox*>().size();
    }
    EXPECT_EQ(spins, 98);
    EXPECT_EQ(combos, 29);
    EXPECT_EQ(buttons, 6);
    EXPECT_EQ(labels, 126); // no note: each is drawn over the window once it says something
    EXPECT_EQ(groups, 33);
    EXPECT_EQ(T::groups().size(), 33u);

    for (std::size_t g = 0; g < T::groups().size(); ++g) {
        const auto& group = T::groups()[g];
        EXPECT_TRUE(tab.widget(group.page)->isAncestorOf(tab.group(int(g)))) << g;
        EXPECT_EQ(tab.group(int(g))->title(), group.colon ? colon(group.title) : text(group.title)) << g;
    }
    EXPECT_EQ(tab.group(17)->title(), colon(333)) << "Middle Layers is titled like a label";

    for (int i = 0; i < T::RowCount; ++i) {
        const T::Row& row = T::rows()[i];
        const auto id = T::RowId(i);
        // Rows are looked up by using their id as an index, so the table must stand in the order
        // of the ids. Past a mismatch the later checks would compare the wrong widgets, hence the
        // assertion.
        ASSERT_EQ(row.id, id) << "the table is in row order";
        QWidget* w = tab.rowWidget(id);
        EXPECT_TRUE(tab.group(row.group)->isAncestorOf(w)) << i;
        // A negative text id means there is none. Where a tip has an argument, its literal part
        // comes first and the text of its id after it, as in "110" followed by text 0 for
        // RaftTopCnt.
        QString tip = row.tip >= 0 ? text(row.tip) : QString();
        if (row.tipArg)
            tip = tip.arg(QString::fromUtf8(row.tipArg) + (row.tipArgId >= 0 ? text(row.tipArgId) : QString()));
        EXPECT_EQ(w->toolTip(), tip) << i;
        if (row.label >= 0) {
            ASSERT_TRUE(tab.label(id)) << i;
            EXPECT_TRUE(tab.group(row.group)->isAncestorOf(tab.label(id))) << i;
            EXPECT_EQ(tab.label(id)->text(), colon(row.label)) << i;
            EXPECT_EQ(tab.label(id)->toolTip(), tip) << i;
        }
        if (auto* spin = tab.spin(id)) {
            EXPECT_DOUBLE_EQ(spin->minimum(), row.minimum) << i;
            EXPECT_DOUBLE_EQ(spin->maximum(), row.maximum) << i;
            EXPECT_EQ(spin->decimals(), row.decimals) << i;
            EXPECT_DOUBLE_EQ(spin->singleStep(), row.step) << i;
            EXPECT_EQ(spin->suffix(),
                      QString::fromUtf8(row.suffix) + (row.suffixId >= 0 ? text(row.suffixId) : QString()))
                << i;
            // A Qt spin box starts at 0 and is moved only as far as its range demands: a minimum
            // of 10 gives 10, while a range that includes 0 leaves it at 0.
            EXPECT_DOUBLE_EQ(spin->value(), std::max(0.0, row.minimum)) << "nothing loaded yet " << i;
        }
        if (row.items) {
            QComboBox* box = tab.combo(id);
            ASSERT_EQ(box->count(), row.itemCnt) << i;
            for (int k = 0; k < row.itemCnt; ++k) {
                EXPECT_EQ(box->itemText(k), text(row.items[k].text)) << i;
                // Items for a yes or no choice carry a bool, the others an int. The type matters
                // to whoever searches the box by data or reads it back.
                EXPECT_EQ(box->itemData(k), row.boolItems ? QVariant(row.items[k].data != 0)
                                                          : QVariant(row.items[k].data))
                    << i;
                if (row.items[k].tip >= 0) {
                    EXPECT_EQ(box->itemData(k, Qt::ToolTipRole).toString(),
                              TextMgr::getRichIf(TextId{row.items[k].tip}))
                        << i;
                }
            }
        }
    }
    // These expectations are written out, while the loop above takes its own from the table, where
    // an error would show in both the widget and the expected value.
    EXPECT_EQ(tab.spin(T::SolidCombineCnt)->suffix(), " " + text(307));
    EXPECT_EQ(tab.spin(T::VoltageA)->toolTip(), text(702).arg("A"));
    EXPECT_EQ(tab.spin(T::RaftTopCnt)->toolTip(), text(687).arg("110" + text(0)));
    // The box has no fixed items; loading a preset fills it with the support materials that preset
    // has settings for.
    EXPECT_EQ(tab.combo(T::SupportMaterial)->count(), 0);
    EXPECT_FALSE(tab.button(T::EditVarLHeight)->isEnabled());
    EXPECT_FALSE(tab.spin(T::GantryHeight)->isEnabled());
}

// Values the boxes cannot hold come back clamped or rounded to the box's decimals; the
// test lists the fields where a preset does that.
TEST_F(SliceExpertTabTest, EveryExpertPresetComesBackWhole)
{
    int checked = 0;
    for (int machineId : {9, 6}) {
        uiState()->setMachineId(machineId, nullptr);
        // A new tab for each machine, set up only after the machine was switched, so ranges and
        // enabled rows belong to the presets loaded next.
        T tab;
        tab.initState();
        for (const auto& named : presets(machineId)) {
            const SlicePrefExpert& in = named.second;
            tab.loadPref(in);
            SlicePrefExpert out = in;
            // Every field the tab writes gets a value it cannot take from `in` by chance.
            out.layerHeight = out.baseSpeed = out.pathWidth = -7.0f;
            tab.getPref(out, true, false);
            for (const auto& f : SlicePrefExpert::fields()) {
                const QVariant a = f.typed(in), b = f.typed(out);
                if (f.kind != PrefKind::Float) {
                    // Kinds other than Float must agree exactly in their written form; floats get
                    // a small tolerance below, as they pass through boxes with a limited number of
                    // decimals.
                    EXPECT_EQ(f.write(in), f.write(out)) << named.first << " " << f.name;
                    continue;
                }
                EXPECT_NEAR(a.toDouble(), b.toDouble(), 1e-4) << named.first << " " << f.name;
            }
            ++checked;
        }
    }
    // Guards against a catalogue that yields few or no presets, with which the loops would pass
    // without checking anything.
    EXPECT_GT(checked, 10);
}

TEST_F(SliceExpertTabTest, SlicingAndSavingReadBackByTheirRules)
{
    // A machine without platform heating and cooling fan but with a chamber, so that slicing,
    // saving and reading everything each have to treat some field differently.
    useMachine(6, [](DatMachine& m) {
        m.heatedPlatform = false;
        m.coolingFan = false;
        m.chamber = true;
    });
    T tab;
    tab.initState();
    SlicePrefExpert in = preset();
    in.platTemp = 60.0f;
    in.fanMode = SFanAlwaysOff;
    in.chamberFanSpeed = 40.0f;
    in.varLHeightEnable = false;
    in.varZHeights = {{1.0f, 50.0f}, {2.0f, 80.0f}};
    in.heightTempPlat = {3.0f, 70.0f};
    tab.loadPref(in);
    // Set after loading, so the field shows 0 while the preset holds 40, and each kind of reading
    // shows which of the two it gives.
    tab.spin(T::ChamberFanSpeed)->setValue(0.0);

    // All three start as copies of the loaded preset, so a field that getPref leaves alone keeps
    // its old value. The second argument of getPref selects reading for slicing, the first asks
    // for all values.
    SlicePrefExpert forSlice = in, forSave = in, all = in;
    tab.getPref(forSlice, false, true);
    tab.getPref(forSave, false, false);
    tab.getPref(all, true, false);
    EXPECT_EQ(forSlice.platTemp, 0.0f) << "no heated platform: nothing to heat for slicing";
    EXPECT_EQ(forSave.platTemp, 60.0f) << "saving keeps the stored value";
    EXPECT_EQ(forSlice.fanMode, SFanAlwaysOn) << "fan status disabled: 0 for slicing";
    EXPECT_EQ(forSave.fanMode, SFanAlwaysOff);
    EXPECT_TRUE(forSlice.varZHeights.isEmpty()) << "fixed layer height slices without stops";
    EXPECT_EQ(forSave.varZHeights, in.varZHeights) << "saving copies the store whatever the mode";
    EXPECT_EQ(forSave.chamberFanSpeed, 40.0f) << "a chamber fan speed of 0 is not written";
    EXPECT_EQ(all.chamberFanSpeed, 0.0f) << "unless all is read";
    // The pair of -1 and -1 stands for "no entry" in the single platform temperature by height.
    const SlicePrefExpert::Float2 none{-1.0f, -1.0f};
    EXPECT_EQ(forSave.heightTempPlat, none) << "the platform row is disabled without a heated platform";

    uiState()->setMachineId(9, nullptr);
    tab.initState();
    tab.loadPref(in);
    SlicePrefExpert out = in;
    tab.getPref(out, false, false);
    EXPECT_EQ(out.heightTempPlat, none) << "machine 9 sets no platform temperature by height";
    useMachine(9, [](DatMachine& m) { m.platTempByHeight = true; });
    // Machine 9 has just been changed, so initState runs again to enable the row, and the preset
    // is loaded after it to fill the row.
    tab.initState();
    tab.loadPref(in);
    tab.getPref(out, false, false);
    const SlicePrefExpert::Float2 plat{3.0f, 70.0f};
    EXPECT_EQ(out.heightTempPlat, plat);
    // The height is shown with one decimal and the temperature with none, so 3 and 70 read "3.0mm:
    // 70" and the unit.
    EXPECT_EQ(tab.combo(T::HeightTempPlat)->itemText(0), "3.0mm: 70" + text(0));
    in.heightTempPlat = {5.0f, -1.0f};
    tab.loadPref(in);
    EXPECT_EQ(tab.combo(T::HeightTempPlat)->count(), 0) << "a negative component loads as none";
    tab.getPref(out, false, false);
    EXPECT_EQ(out.heightTempPlat, none) << "an empty platform box";
}

TEST_F(SliceExpertTabTest, MixedBoxesFollowTheModelsExtruder)
{
    twoExtruders(false);
    SlicePrefExpert in = preset();
    // Two materials, one for the models and one for the support. With such a pair the right and
    // left boxes show the model and support values instead of the right and left ones.
    in.materialId = 1;
    in.supportMaterialId = 8;
    // All values within a group differ, so a box filled from the wrong field cannot pass by
    // chance.
    in.rightTemp = 230.0f, in.leftTemp = 240.0f, in.modelTemp = 210.0f, in.supportTemp = 190.0f;
    in.voltageA = 100.0f, in.voltageB = 110.0f, in.voltageModel = 90.0f, in.voltageSupport = 70.0f;
    in.retractLenModel = 1.5f, in.retractLenSupport = 2.5f;
    const struct
    {
        graph::ExtruderType models;
        double right, left, a, b, rightLen;
        // The preset field that an edit of the right temperature must reach: the model temperature
        // when the models use the right extruder, and the support temperature when they use the
        // left. Reading back has to undo the same swap as loading.
        float SlicePrefExpert::*rightTarget;
        int supportExtruder, raftExtruder;
    } cases[] = {{graph::ET_RIGHT, 210, 190, 90, 70, 1.5, &SlicePrefExpert::modelTemp, 3, 1},
                 {graph::ET_LEFT, 190, 210, 70, 90, 2.5, &SlicePrefExpert::supportTemp, 2, 0}};
    for (const auto& c : cases) {
        modelsOn(c.models);
        T tab;
        tab.initState();
        tab.loadPref(in);
        EXPECT_DOUBLE_EQ(tab.spin(T::RightTemp)->value(), c.right) << c.models;
        EXPECT_DOUBLE_EQ(tab.spin(T::LeftTemp)->value(), c.left) << c.models;
        EXPECT_DOUBLE_EQ(tab.spin(T::VoltageA)->value(), c.a) << c.models;
        EXPECT_DOUBLE_EQ(tab.spin(T::VoltageB)->value(), c.b) << c.models;
        EXPECT_DOUBLE_EQ(tab.spin(T::RightRetractLen)->value(), c.rightLen) << c.models;
        EXPECT_EQ(tab.combo(T::SupportExtruder)->currentData().toInt(), c.supportExtruder);
        EXPECT_EQ(tab.combo(T::RaftExtruder)->currentData().toInt(), c.raftExtruder);
        EXPECT_FALSE(tab.combo(T::SupportExtruder)->isEnabled()) << "the material pair decides";
        tab.spin(T::RightTemp)->setValue(215.0);
        SlicePrefExpert out = in;
        tab.getPref(out, true, false);
        // With right models the box showed 210 and is set to 215, which must arrive in modelTemp;
        // with left models it showed 190 and the 215 belongs in supportTemp.
        EXPECT_EQ(out.*c.rightTarget, 215.0f) << c.models;
        EXPECT_EQ(out.rightTemp, 230.0f) << "the single-material field keeps its value";
        EXPECT_EQ(out.supportMaterialId, 8);
    }

    // No support material any more. The models are still on the left extruder from the last round,
    // yet nothing is swapped: right shows 230 from rightTemp and B shows 110 from voltageB.
    in.supportMaterialId = -1;
    T tab;
    tab.initState();
    tab.loadPref(in);
    EXPECT_DOUBLE_EQ(tab.spin(T::RightTemp)->value(), 230.0) << "one material: the right and left fields";
    EXPECT_DOUBLE_EQ(tab.spin(T::VoltageB)->value(), 110.0);
    EXPECT_TRUE(tab.combo(T::SupportExtruder)->isEnabled());
}

TEST_F(SliceExpertTabTest, AdaptTakesTheSupportMaterialsSettings)
{
    twoExtruders(false);
    // The settings tied to one support material. The checks below show that its right temperature
    // and first retraction length go to the models' extruder, and its left temperature and left
    // voltage to the support's, whichever side that is.
    SolubleSupportPref r;
    r.rightTemp = 205.0f, r.leftTemp = 185.0f, r.voltageLeft = 77.0f;
    r.retractLen0 = 1.2f, r.retractLen1 = 3.4f;
    r.baseSpeed = 40.0f, r.platTemp = 55.0f;
    r.supportLinePathShape = SLineSupportGrid, r.supportLinePathDensity = 25.0f;
    r.raftEnable = true, r.raftAboveLiftOn = true, r.wallEnable = true;
    SlicePrefExpert in = preset();
    // Keyed by the support material's id, 8, for which the box shows "PVA".
    in.solubleSupportPrefs = {{8, r}};
    // For each side of the models, the rows that have to receive the values. With left models the
    // 205 for the models lands in LeftTemp and the 185 for the support in RightTemp.
    const struct
    {
        graph::ExtruderType models;
        T::RowId modelTemp, supportTemp, supportVoltage, modelLen;
        int supportExtruder, raftExtruder;
    } cases[] = {{graph::ET_RIGHT, T::RightTemp, T::LeftTemp, T::VoltageB, T::RightRetractLen, 3, 1},
                 {graph::ET_LEFT, T::LeftTemp, T::RightTemp, T::VoltageA, T::LeftRetractLen, 2, 0}};
    for (const auto& c : cases) {
        modelsOn(c.models);
        T tab;
        tab.initState();
        tab.loadPref(in);
        // The tab is never shown in this test, so isVisible would be false for everything.
        // isHidden tells whether the widget itself was hidden, which is what the rules decide.
        EXPECT_FALSE(tab.group(2)->isHidden()) << "a support material to adapt to";
        ASSERT_EQ(tab.combo(T::SupportMaterial)->count(), 1);
        EXPECT_EQ(tab.combo(T::SupportMaterial)->itemText(0), "PVA");
        QTest::mouseClick(tab.button(T::Adapt), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(tab.spin(c.modelTemp)->value(), 205.0) << c.models;
        EXPECT_DOUBLE_EQ(tab.spin(c.supportTemp)->value(), 185.0) << c.models;
        EXPECT_DOUBLE_EQ(tab.spin(c.supportVoltage)->value(), 77.0) << c.models;
        EXPECT_DOUBLE_EQ(tab.spin(c.modelLen)->value(), 1.2) << c.models;
        EXPECT_EQ(tab.combo(T::SupportExtruder)->currentData().toInt(), c.supportExtruder);
        EXPECT_EQ(tab.combo(T::RaftExtruder)->currentData().toInt(), c.raftExtruder);
        EXPECT_DOUBLE_EQ(tab.spin(T::BaseSpeed)->value(), 40.0);
        EXPECT_EQ(tab.combo(T::PathShape)->currentData().toInt(), 1);
        EXPECT_DOUBLE_EQ(tab.spin(T::PathDensity)->value(), 25.0);
        // The preset only says that the raft gap is wanted, as a flag; the box turns this into its
        // maximum.
        EXPECT_DOUBLE_EQ(tab.spin(T::RaftAboveLift)->value(), 0.4) << "the largest gap the box holds";
        EXPECT_TRUE(tab.combo(T::WallEnable)->currentData().toBool());
    }

    in.solubleSupportPrefs.clear();
    T tab;
    tab.loadPref(in);
    EXPECT_TRUE(tab.group(2)->isHidden()) << "nothing to adapt to";
}

TEST_F(SliceExpertTabTest, LeftSupportExtruderUnderRightModelsIsRefused)
{
    twoExtruders(true);
    modelsOn(graph::ET_RIGHT);
    T tab;
    tab.show();
    tab.initState();
    tab.loadPref(preset());
    QComboBox* box = tab.combo(T::SupportExtruder);
    // First a choice that is accepted, so that there is a previous one to go back to. Here 2 is
    // the right extruder, the one the models use, and 3 the left.
    select(box, 2);
    // Has to exist before the next choice: the message opens inside that call and blocks it until
    // OK is pressed.
    ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
    select(box, 3);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.text(), text(579));
    EXPECT_EQ(box->currentData().toInt(), 2) << "the previous choice stays";
}

// The first layer raised and the layers combined lowered with the layer height say so under
// their fields, and go back to what they were given once typed layers allow it.
TEST_F(SliceExpertTabTest, FieldsMovedWithTheLayersSaySoAndComeBack)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        // Set before the tab is made, so its fields read and write numbers in this language from
        // the start.
        LocaleScope scope(language);
        T tab;
        tab.initState();
        tab.loadPref(preset());
        // The starting values fit together: with layers of 0.1 the first layer may be 0.27 and up
        // to 4 layers may be combined.
        tab.spin(T::LayerHeight)->setValue(0.1);
        tab.spin(T::FirstHeight)->setValue(0.27);
        tab.spin(T::SolidCombineCnt)->setValue(4);
        tab.show();
        FieldNote* note = tab.spin(T::FirstHeight)->followNote();
        FieldNote* combined = tab.spin(T::SolidCombineCnt)->followNote();
        // Enters a layer height as a user does, with the decimal mark of the language, so "0.30"
        // is typed as "0,30" in German. Return ends the entry; only a typed value is tested here,
        // as setValue would skip that step.
        const auto enterLayer = [&tab](const char* typed) {
            ClampSpin* layer = tab.spin(T::LayerHeight);
            layer->findChild<QLineEdit*>()->selectAll();
            QTest::keyClick(layer, Qt::Key_Backspace);
            QString number = QString::fromLatin1(typed);
            number.replace(QLatin1Char('.'), QLocale().decimalPoint());
            QTest::keyClicks(layer, number);
            QTest::keyClick(layer, Qt::Key_Return);
        };
        enterLayer("0.30");
        // The first layer may not be thinner than the others, so 0.27 is raised to 0.3. At 0.3
        // only one layer can be combined, so the 4 below becomes 1.
        EXPECT_DOUBLE_EQ(tab.spin(T::FirstHeight)->value(), 0.3);
        EXPECT_TRUE(note->marked());
        EXPECT_TRUE(note->told().contains(QLocale().toString(0.27, 'f', 2) + QStringLiteral("mm")))
            << note->told().toStdString();
        EXPECT_DOUBLE_EQ(tab.spin(T::SolidCombineCnt)->value(), 1);
        EXPECT_TRUE(combined->told().contains(text(236))) << combined->told().toStdString();
        // The combined count is on another page than the layer height. Its note has its text at
        // once but is marked only when that page is in front, so the page is switched for the
        // check and then back for typing.
        const int layers = tab.currentIndex();
        for (int p = 0; p < tab.count(); ++p)
            if (tab.widget(p)->isAncestorOf(tab.spin(T::SolidCombineCnt)))
                tab.setCurrentIndex(p);
        EXPECT_TRUE(combined->marked()) << "said on its page";
        tab.setCurrentIndex(layers);
        // With layers of 0.1 again both old values are allowed, so 0.27 and 4 return and the notes
        // go. Had the moved values replaced the given ones, 0.3 and 1 would stay.
        enterLayer("0.1");
        EXPECT_DOUBLE_EQ(tab.spin(T::FirstHeight)->value(), 0.27) << "not kept raised once the layers allow";
        EXPECT_FALSE(note->marked());
        EXPECT_DOUBLE_EQ(tab.spin(T::SolidCombineCnt)->value(), 4);
        EXPECT_FALSE(combined->marked());
    }
}

TEST_F(SliceExpertTabTest, RulesFollowChoicesAndMachine)
{
    T tab;
    tab.initState();
    tab.loadPref(preset());
    // A layer height and the most layers that may be combined at it. The numbers fit 0.4 divided
    // by the layer height, rounded down and at most 4: 0.15 gives 2.67 and so 2, while 0.05 would
    // give 8 and is held at 4.
    const std::pair<double, double> combine[] = {{0.05, 4}, {0.1, 4}, {0.15, 2}, {0.2, 2}, {0.3, 1}, {0.4, 1}};
    for (const auto& c : combine) {
        tab.spin(T::LayerHeight)->setValue(c.first);
        EXPECT_DOUBLE_EQ(tab.spin(T::SolidCombineCnt)->maximum(), c.second) << c.first;
        EXPECT_DOUBLE_EQ(tab.spin(T::SparseCombineCnt)->maximum(), c.second) << c.first;
        // The lower limit of the first layer follows the layer height itself.
        EXPECT_DOUBLE_EQ(tab.spin(T::FirstHeight)->minimum(), c.first);
    }

    // One extruder.
    const std::pair<T::RowId, int> single[] = {{T::RightTemp, 185}, {T::RightRetractLen, 275},
                                               {T::RightRetractSpeed, 251}, {T::NozzleMarginXR, 377},
                                               {T::NozzleMarginYR, 378}, {T::HeightTempsR, 221}};
    // With one extruder the rows named for the right side carry neutral labels; the right
    // temperature has text 185 here and 186 on a machine with two.
    for (const auto& l : single)
        EXPECT_EQ(tab.label(l.first)->text(), colon(l.second)) << l.first;
    for (T::RowId id : {T::LeftTemp, T::LeftRetractLen, T::LeftRetractSpeed, T::VoltageB, T::NozzleMarginXL,
                        T::SupportExtruder, T::RaftExtruder, T::BrimExtruder})
        EXPECT_TRUE(tab.label(id)->isHidden()) << id;
    EXPECT_EQ(tab.label(T::StartRightX)->text(), "X:");
    EXPECT_EQ(tab.label(T::StartRightY)->text(), "Y:");
    // Taken from the machine's data and not from the preset; the field is disabled, so it only
    // informs.
    EXPECT_DOUBLE_EQ(tab.spin(T::GantryHeight)->value(), double(DataMgr::machine(6).gantryHeight));
    EXPECT_DOUBLE_EQ(tab.spin(T::BaseSpeed)->maximum(), 200.0);
    EXPECT_DOUBLE_EQ(tab.spin(T::WallSpeed)->maximum(), 120.0);

    // Vase mode gives back the loaded count, not the typed one.
    SlicePrefExpert five = preset();
    five.infillTopSolidCnt = 5.0f;
    five.infillVaseMode = false;
    tab.loadPref(five);
    // Three different numbers tell the cases apart: 5 loaded, 9 typed, and 0 forced by vase mode.
    // When the mode is left the field must show 5.
    tab.spin(T::TopSolidCnt)->setValue(9.0);
    select(tab.combo(T::VaseMode), true);
    EXPECT_DOUBLE_EQ(tab.spin(T::TopSolidCnt)->value(), 0.0);
    select(tab.combo(T::VaseMode), false);
    EXPECT_DOUBLE_EQ(tab.spin(T::TopSolidCnt)->value(), 5.0);

    // The cases run one after another on the same tab, so several undo the one before them: fan
    // mode 3 shows the fan height and 0 hides it again. StartLeftX stays hidden in every start
    // mode because this machine has one extruder.
    const struct
    {
        T::RowId box;
        QVariant data;
        std::vector<T::RowId> shown, hidden;
    } choices[] = {
        {T::FanMode, 3, {T::FanHeight}, {}},
        {T::FanMode, 0, {}, {T::FanHeight}},
        {T::PathShape, 1, {T::PathDensity}, {T::PathSpace, T::LineOutline}},
        {T::PathShape, 0, {T::PathSpace, T::LineOutline}, {T::PathDensity}},
        {T::Pattern, 0, {T::StartAngle, T::CrossAngle}, {}},
        {T::Pattern, 2, {T::StartAngle}, {T::CrossAngle}},
        {T::Pattern, 1, {}, {T::StartAngle, T::CrossAngle}},
        {T::StartMode, 1, {T::StartRightX, T::StartRightY, T::AlterableStart}, {T::StartLeftX}},
        {T::StartMode, 2, {T::StartRightX}, {T::StartLeftX, T::AlterableStart}},
        {T::StartMode, 0, {}, {T::StartRightX, T::StartLeftX, T::AlterableStart}},
    };
    for (const auto& c : choices) {
        select(tab.combo(c.box), c.data);
        for (T::RowId id : c.shown) {
            // A row is a field and its label, and both have to appear, or a lone label or an
            // unnamed field would be left on the page.
            EXPECT_FALSE(tab.rowWidget(id)->isHidden()) << c.box << " " << c.data.toInt() << " " << id;
            EXPECT_FALSE(tab.label(id)->isHidden()) << id;
        }
        for (T::RowId id : c.hidden)
            EXPECT_TRUE(tab.rowWidget(id)->isHidden()) << c.box << " " << c.data.toInt() << " " << id;
    }
}

TEST_F(SliceExpertTabTest, DualExtruderRowsByUseAndDittoPrint)
{
    twoExtruders(false, true);
    modelsOn(graph::ET_LEFT);
    T tab;
    tab.initState();
    tab.loadPref(preset());
    EXPECT_EQ(tab.label(T::RightTemp)->text(), colon(186));
    EXPECT_EQ(tab.label(T::StartRightX)->text(), colon(289));
    EXPECT_FALSE(tab.label(T::SupportExtruder)->isHidden());
    EXPECT_FALSE(tab.rowWidget(T::LeftTemp)->isHidden()) << "the models use the left extruder";
    // The same start mode as in the test with one extruder, where it left StartLeftX hidden; with
    // two extruders that row appears.
    select(tab.combo(T::StartMode), 1);
    EXPECT_FALSE(tab.rowWidget(T::StartLeftX)->isHidden());
    EXPECT_FALSE(tab.rowWidget(T::NozzleMarginXL)->isHidden());

    modelsOn(graph::ET_RIGHT, graph::FM_DUPLICATE);
    // The tab learns of the changed extruder and frame mode only through initState; the preset
    // does not have to be loaded again for the rows to follow.
    tab.initState();
    for (T::RowId id : {T::SupportExtruder, T::RaftExtruder, T::BrimExtruder})
        EXPECT_TRUE(tab.label(id)->isHidden()) << "a ditto print picks no extruder " << id;
}

// Runs `edit` while `act` works in the dialog it opens, then presses OK or Cancel.
void answerEditor(QDialog* dlg, const std::function<void()>& edit, const std::function<void(QWidget*)>& act,
                  bool ok)
{
    const QString press = text(ok ? 156 : 150);
    // Refers to the arguments and locals of this function, so it must not outlive the call. It
    // ignores windows other than the expected dialog.
    ModalAnswer answer([&](QWidget* w) {
        if (w != dlg)
            return false;
        act(w);
        // The button is found by its text, 156 for OK and 150 for Cancel, and must be visible, as
        // the dialog may hold hidden buttons with the same text.
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == press && b->isVisible()) {
                b->click();
                return true;
            }
        // Reached when no such button is there: the dialog is closed anyway, or its modal loop
        // would hold the test forever.
        dlg->reject();
        return true;
    });
    // Opens the editor and returns only after the lambda above has closed it, so everything the
    // user would do happens inside this call.
    edit();
    EXPECT_TRUE(answer.answered());
}

void addEntry(QWidget* dlg, double height, double value)
{
    dlg->findChild<QDoubleSpinBox*>(QStringLiteral("height"))->setValue(height);
    // The pause editor has heights only and no such field, so its callers pass 0 as a value that
    // is not used.
    if (auto* spin = dlg->findChild<QDoubleSpinBox*>(QStringLiteral("value")))
        spin->setValue(value);
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("add")), Qt::LeftButton);
}

TEST_F(SliceExpertTabTest, EditButtonsChangeTheListsOnlyWhenConfirmed)
{
    // A cube of 40 is taller than every height entered below, the highest being 30.
    load(cube(QStringLiteral("cube.stl"), 40.0f));
    useMachine(9, [](DatMachine& m) { m.platTempByHeight = true; });
    T tab;
    tab.initState();
    SlicePrefExpert in = preset(9);
    in.pauseHeights = {12.26f};
    in.heightTempPlat = {2.0f, 60.0f};
    tab.loadPref(in);
    // The text is rounded to one decimal while the item's data keeps 12.26, so opening and
    // confirming an editor need not change a stored height.
    EXPECT_EQ(tab.combo(T::PauseHeights)->itemText(0), "12.3mm");
    EXPECT_NEAR(tab.combo(T::PauseHeights)->itemData(0).toDouble(), 12.26, 1e-5);

    QSignalSpy changed(&tab, &T::configChanged);
    answerEditor(&tab.pauseDlg(), [&] { QTest::mouseClick(tab.editButton(T::PauseHeights), Qt::LeftButton); },
                 [](QWidget* w) { addEntry(w, 20.0, 0.0); }, true);
    EXPECT_EQ(tab.combo(T::PauseHeights)->count(), 2);
    EXPECT_GE(changed.count(), 1);

    // The spy goes on counting over the whole test, so it is emptied before a step whose signals
    // are to be judged alone.
    changed.clear();
    answerEditor(&tab.pauseDlg(), [&] { QTest::mouseClick(tab.editButton(T::PauseHeights), Qt::LeftButton); },
                 [](QWidget* w) { addEntry(w, 30.0, 0.0); }, false);
    EXPECT_EQ(tab.combo(T::PauseHeights)->count(), 2) << "Cancel keeps the list";
    EXPECT_EQ(changed.count(), 0) << "and reports nothing";

    answerEditor(&tab.heightTempDlg(),
                 [&] { QTest::mouseClick(tab.editButton(T::HeightTempPlat), Qt::LeftButton); },
                 [](QWidget* w) {
                     // The platform list is already full with its one entry, so the old one has to
                     // be removed before another can be added.
                     EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("add"))->isEnabled());
                     QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("remove")), Qt::LeftButton);
                     addEntry(w, 5.0, 80.0);
                 },
                 true);
    ASSERT_EQ(tab.combo(T::HeightTempPlat)->count(), 1) << "the platform keeps one entry";
    EXPECT_EQ(tab.combo(T::HeightTempPlat)->itemText(0), "5.0mm: 80" + text(0));

    // The same dialog object edits the platform list and the extruder's list, so each opening must
    // load the list whose button was pressed.
    answerEditor(&tab.heightTempDlg(),
                 [&] { QTest::mouseClick(tab.editButton(T::HeightTempsR), Qt::LeftButton); },
                 [](QWidget* w) { addEntry(w, 5.0, 215.0); }, true);
    EXPECT_EQ(tab.combo(T::HeightTempsR)->itemText(0), "5.0mm: 215" + text(0));
    changed.clear();
    // Adds at a height already in the list. The entry is replaced, from 215 to 220, and the count
    // stays at 1, so a report based on the number of entries would miss this change.
    answerEditor(&tab.heightTempDlg(),
                 [&] { QTest::mouseClick(tab.editButton(T::HeightTempsR), Qt::LeftButton); },
                 [](QWidget* w) { addEntry(w, 5.0, 220.0); }, true);
    EXPECT_EQ(tab.combo(T::HeightTempsR)->itemText(0), "5.0mm: 220" + text(0));
    EXPECT_GE(changed.count(), 1) << "a new temperature at a listed height is an edit too";
    SlicePrefExpert out = in;
    tab.getPref(out, false, false);
    ASSERT_EQ(out.heightTempsR.size(), 1);
    EXPECT_EQ(out.heightTempsR[0][1], 220.0f);
    EXPECT_EQ(out.pauseHeights.size(), 2);
}

TEST_F(SliceExpertTabTest, VariableLayerHeightsShareTheStore)
{
    T tab;
    tab.initState();
    SlicePrefExpert in = preset();
    in.varLHeightEnable = true;
    in.varZHeights = {{1.0f, 50.0f}, {3.0f, 120.0f}};
    tab.loadPref(in);
    QVector<std::array<float, 2>> stops;
    // Reads the static store directly: loading the preset must have put its stops there, where the
    // editor opened below shares them.
    VarLHeightMgr::getZLayerHeights(stops);
    EXPECT_EQ(stops, in.varZHeights);
    ASSERT_TRUE(tab.button(T::EditVarLHeight)->isEnabled());
    SlicePrefExpert out;
    // Read for slicing into a fresh preset, so the stops can only come from the store. With the
    // variable mode on they are passed on, whereas the fixed mode gives an empty list.
    tab.getPref(out, false, true);
    EXPECT_EQ(out.varZHeights, in.varZHeights);
    QTest::mouseClick(tab.button(T::EditVarLHeight), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(uiState()->uiMode(), 3);
    // The mode is part of the state shared by all tests, so it is set back.
    uiState()->setUiMode(0, nullptr);
}

TEST_F(SliceExpertTabTest, BadInputIsClampedOrDropped)
{
    SlicePrefExpert in = preset();
    // Values outside what the fields hold: 9 comes back as the largest layer height, 0.4, -5 as
    // the lowest speed, 10, and 20000 as 10000. No item of the box carries pattern 7.
    in.layerHeight = 9.0f;
    in.baseSpeed = -5.0f;
    in.infillPattern = static_cast<SPattern>(7);
    in.perimeterStartClosestX0 = 20000.0f;
    // A default-constructed QLocale copies the current default, so this keeps it for the end of
    // the test.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        T tab;
        tab.initState();
        tab.loadPref(in);
        SlicePrefExpert out = in;
        tab.getPref(out, true, false);
        EXPECT_FLOAT_EQ(out.layerHeight, 0.4f);
        EXPECT_FLOAT_EQ(out.baseSpeed, 10.0f);
        EXPECT_FLOAT_EQ(out.perimeterStartClosestX0, 10000.0f);
        EXPECT_EQ(tab.combo(T::Pattern)->currentIndex(), -1) << "no item carries the value";
        // Without a choice the box has an invalid data value, which converts to 0, and that is the
        // line pattern. The bad 7 therefore does not get back into the preset.
        EXPECT_EQ(out.infillPattern, SPatternLine) << "read back as 0";

        // Marks the refused entries; none of the values expected below equals it.
        constexpr double kRefused = -999;
        const struct
        {
            T::RowId row;
            const char* typed;
            double expected;
        } typed[] = {{T::LayerHeight, "0,15", 0.15},      {T::LayerHeight, "9", kRefused},
                     {T::BaseSpeed, "5", kRefused},        {T::OffsetOuter, "-3", kRefused},
                     {T::BaseSpeed, "", kRefused},         {T::DelayMaxTime, "2,5", 2.5},
                     {T::LayerHeight, "0.21", kRefused},   {T::DelayMaxTime, "2.5", kRefused},
                     {T::OffsetOuter, "-,5", -0.5},        {T::OffsetOuter, "-.5", kRefused},
                     {T::TravelSpeed, "1.000", kRefused}};
        for (const auto& t : typed) {
            ClampSpin* spin = tab.spin(t.row);
            // Refused entries (out of range, empty, a dot as decimal mark, a German thousand) are
            // told and leave the value the field held.
            const double held = spin->value();
            QStringList told;
            ModalAnswer answer(ModalAnswer::everyBox(told));
            auto* edit = spin->findChild<QLineEdit*>();
            edit->selectAll();
            // Sent even when nothing is typed afterwards: the empty entry for BaseSpeed consists
            // of this key alone.
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::fromLatin1(t.typed));
            QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(spin, &left);
            QCoreApplication::processEvents();
            told = toldFor(spin, told);
            const double expected = t.expected == kRefused ? held : t.expected;
            EXPECT_EQ(told.size(), t.expected == kRefused ? 1 : 0)
                << t.row << " '" << t.typed << "' " << told.join('|').toStdString();
            SlicePrefExpert typedOut = in;
            tab.getPref(typedOut, true, false);
            EXPECT_NEAR(spin->value(), expected, 1e-9) << t.row << " '" << t.typed << "'";
            // Reads the preset field named in the row's table entry. It is a float, so the
            // tolerance is wider than for the spin box, which holds a double: 0.15 as a float is
            // about 6e-9 off.
            EXPECT_NEAR(double(typedOut.*(T::rows()[t.row].spinField)), expected, 1e-5)
                << t.row << " '" << t.typed << "'";
        }
    }
    // The locale is shared by the whole process. The checks above are all EXPECT, which do not
    // leave the function, so this line is reached even when one fails; an ASSERT added before it
    // would change that.
    QLocale::setDefault(before);
}

} // namespace
