// The more-settings tabs on the stored presets of the real catalogue: the combine choices
// by layer height, what the tabs put into a profile, and the rows a machine does not have.
#include "SliceTestSupport.h"
#include "../FieldNotes.h"

#include "../LocaleScope.h"

#include "slice/SliceMoreTab.h"

#include <QComboBox>
#include <QMessageBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// Material id given to the right extruder in nearly every test here. The -1 passed beside it as
// the left id stands for one material alone, against the pair 8 and 1 used further down.
const int kPla = 1;

class SliceMoreTabTest : public SliceTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first. Machine 6 is then made current because the tests below fetch
        // and change the stored presets of that machine.
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
    }

    // Collects the layer counts held as item data, in list order, so the comparison depends
    // neither on the language nor on the wording of the entries.
    static QList<int> combineData(SliceMoreTab& tab)
    {
        QList<int> out;
        for (int i = 0; i < tab.combineCmb().count(); ++i)
            out << tab.combineCmb().itemData(i).toInt();
        return out;
    }
    // Starts from a fresh profile, so this helper cannot show whether a value held before was
    // kept. Tests that ask that fill a profile of their own and call getProfile directly.
    static engine::SliceProfile profileOf(SliceMoreTab& tab, int right = kPla, int left = -1)
    {
        engine::SliceProfile profile;
        tab.getProfile(profile, right, left);
        return profile;
    }

    // Replaces what the field shows by `typed`, written with the locale's decimal mark, key by
    // key, and presses Return; the refusal noted beside the field, and any box (none should open).
    static QStringList enter(ClampSpin& field, const char* typed)
    {
        QStringList boxes;
        // Has to exist before the keys are sent: a modal box runs its own event loop, and the test
        // would hang in it with nobody to close it.
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        field.findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(&field, Qt::Key_Backspace);
        // Lets callers write one string for each locale: "0.30" is typed as "0,30" under German.
        const QString number = QString::fromLatin1(typed).replace(QLatin1Char('.'), QLocale().decimalPoint());
        QTest::keyClicks(&field, number);
        QTest::keyClick(&field, Qt::Key_Return);
        // Lets whatever Return has queued run before the messages are read.
        QCoreApplication::processEvents();
        // An empty list means that the entry was accepted, which is why callers compare the result
        // with QStringList().
        return toldFor(&field, boxes);
    }

    // Google Test builds a new fixture for each test, so this member is constructed before SetUp
    // runs and destroyed after the test's own tabs are gone.
    StoredSlicing m_stored;
};

TEST_F(SliceMoreTabTest, CombineChoicesFollowTheLayerHeight)
{
    SliceMoreTab tab;
    tab.loadConfig(SSlnStandard, kPla, -1);
    // The rows fit two thickness limits, with at most four layers combined: 0.4 for sparse infill
    // and 0.2 for solid. At 0.1 four sparse layers make 0.4, while solid stops at two; at 0.2 a
    // third layer would make 0.6, so only 1 and 2 are offered.
    const struct
    {
        double layer;
        QList<int> offered;
        int solidWithFour; // solid combine count with "Every 4 Layers" chosen, -1 when not offered
    } cases[] = {{0.05, {1, 2, 3, 4}, 4}, {0.1, {1, 2, 3, 4}, 2}, {0.2, {1, 2}, -1}, {0.3, {1}, -1}};
    for (const auto& c : cases) {
        tab.spin(SliceMoreTab::LayerHeight).setValue(c.layer);
        EXPECT_EQ(combineData(tab), c.offered) << c.layer;
        // The layer height is also the lower bound of the first layer, so each change must move
        // this minimum along with the list.
        EXPECT_DOUBLE_EQ(tab.spin(SliceMoreTab::FirstHeight).minimum(), c.layer);
        // Without a choice of 4, findData gives -1, and setting that index would clear the
        // selection instead of testing a count.
        if (c.solidWithFour < 0)
            continue;
        tab.combineCmb().setCurrentIndex(tab.combineCmb().findData(4));
        const engine::SliceProfile profile = profileOf(tab);
        EXPECT_EQ(profile.config.infill.sparseCombineCnt, 4) << c.layer;
        EXPECT_EQ(profile.config.infill.solidCombineCnt, c.solidWithFour) << c.layer;
    }

    // Back at 0.1 the list has four entries again, so index 3 is the count of 4. Going to 0.3 then
    // removes the entry that is selected.
    tab.spin(SliceMoreTab::LayerHeight).setValue(0.1);
    tab.combineCmb().setCurrentIndex(3);
    tab.spin(SliceMoreTab::LayerHeight).setValue(0.3);
    EXPECT_EQ(tab.combineCmb().currentData().toInt(), 1) << "a removed choice falls back to Disable";
}

// Under a locale of digits of its own, the choices count their layers in them.
TEST_F(SliceMoreTabTest, CombineChoicesCountInTheLocalesDigits)
{
    // Set before the tab is made, so that both its construction and the filling of its list happen
    // under this locale.
    LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    SliceMoreTab tab;
    tab.loadConfig(SSlnStandard, kPla, -1);
    // A height of 0.1 offers the counts 1 to 4, which gives three entries with a number to
    // compare.
    tab.spin(SliceMoreTab::LayerHeight).setValue(0.1);
    QStringList choices;
    // Skips entry 0, the Disable choice with a count of 1, and leaves the entries for 2, 3 and 4.
    for (int i = 1; i < tab.combineCmb().count(); ++i)
        choices << tab.combineCmb().itemText(i);
    EXPECT_EQ(choices, QStringList({TextMgr::ts(TextId{246}).arg(QString::fromUtf8("٢")),
                                    TextMgr::ts(TextId{246}).arg(QString::fromUtf8("٣")),
                                    TextMgr::ts(TextId{246}).arg(QString::fromUtf8("٤"))}));
}

// Under German a layer height typed with a dot is that height; a height beyond the range is
// told and the height held stays, and the first layer, never lower than the others, shows
// where it was raised.
TEST_F(SliceMoreTabTest, TypedLayerHeightUnderGermanAndTheFirstLayerFollowingIt)
{
    LocaleScope german(QLocale::German);
    // The first layer expected is the larger of 0.27 and the layer height: 0.21 leaves it at 0.27,
    // 0.35 lifts it to 0.35. In the refused rows, 21 is out of range, and the dot in 1.000 is the
    // German mark between thousands.
    const struct
    {
        const char* typed;
        double layer;
        const char* layerShown;
        double first;
        const char* firstShown;
    } cases[] = {
        {"0,21", 0.21, "0,21mm", 0.27, "0,27mm"},
        {"0,35", 0.35, "0,35mm", 0.35, "0,35mm"},
        // Refused as Return is pressed: the layer held and its first layer stay.
        {"0.21", 0.18, "0,18mm", 0.27, "0,27mm"}, // a dot is no decimal mark in German
        {"21", 0.18, "0,18mm", 0.27, "0,27mm"},
        {"1.000", 0.18, "0,18mm", 0.27, "0,27mm"},
    };
    for (const auto& c : cases) {
        // A new tab for each row, so that a height accepted in one row is not the height held in
        // the next.
        SliceMoreTab tab;
        tab.loadConfig(SSlnStandard, kPla, -1);
        // Set above the 0.18 that the preset loads, so the first layer has room to stay put for
        // 0.21 and has to move for 0.35.
        tab.spin(SliceMoreTab::FirstHeight).setValue(0.27);
        tab.show();
        ClampSpin& layer = tab.spin(SliceMoreTab::LayerHeight);
        layer.setFocus();
        layer.findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(&layer, QString::fromLatin1(c.typed));
        QStringList told;
        {
            // The inner block ends the answering of boxes before the messages are gathered and
            // checked.
            ModalAnswer answer(ModalAnswer::everyBox(told));
            QTest::keyClick(&layer, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        told = toldFor(&layer, told);
        // A held height of 0.18 marks a row as refused, with exactly one message expected. A new
        // row that types 0.18 as a valid height would be taken for a refusal here.
        EXPECT_EQ(told.size(), c.layer == 0.18 ? 1 : 0) << told.join('|').toStdString();
        const ClampSpin& first = tab.spin(SliceMoreTab::FirstHeight);
        EXPECT_DOUBLE_EQ(layer.value(), c.layer) << c.typed;
        EXPECT_EQ(layer.findChild<QLineEdit*>()->text(), QString::fromLatin1(c.layerShown)) << c.typed;
        EXPECT_DOUBLE_EQ(first.value(), c.first) << c.typed;
        EXPECT_EQ(first.findChild<QLineEdit*>()->text(), QString::fromLatin1(c.firstShown)) << c.typed;
        // The profile stores the height as a float, so the expected double is narrowed before the
        // comparison.
        EXPECT_FLOAT_EQ(profileOf(tab).config.firstLayerHeight, float(c.first)) << c.typed;
    }
}

// The first layer raised with the layer height says so beside it and goes back to the height
// it was given once the layer height is lowered again; a first layer typed below the layer
// height is refused naming the layer height as what sets the range.
TEST_F(SliceMoreTabTest, AFirstLayerRaisedWithTheLayersSaysSoAndComesBack)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        LocaleScope scope(language);
        SliceMoreTab tab;
        tab.loadConfig(SSlnStandard, kPla, -1);
        // The layer height goes first because it sets the minimum of the first layer. With 0.2 in
        // place, 0.27 is a valid height and counts as the one given.
        tab.spin(SliceMoreTab::LayerHeight).setValue(0.2);
        tab.spin(SliceMoreTab::FirstHeight).setValue(0.27);
        tab.setCurrentIndex(0); // the layer heights
        tab.show();
        ClampSpin& layer = tab.spin(SliceMoreTab::LayerHeight);
        ClampSpin& first = tab.spin(SliceMoreTab::FirstHeight);
        FieldNote* note = first.followNote();
        EXPECT_FALSE(note->marked());

        // 0.30 is accepted without a message although it is above the first layer's 0.27; the
        // first layer gives way and follows to 0.3.
        EXPECT_EQ(enter(layer, "0.30"), QStringList());
        EXPECT_DOUBLE_EQ(first.value(), 0.3);
        EXPECT_TRUE(note->marked()) << "the first layer says it was raised";
        // The note must name the height that was given, written in the current locale: 0.27mm
        // under C and 0,27mm under German.
        EXPECT_TRUE(note->told().contains(QLocale().toString(0.27, 'f', 2) + QStringLiteral("mm")))
            << note->told().toStdString();
        EXPECT_TRUE(note->told().contains(text(236))) << note->told().toStdString();

        const QStringList told = enter(first, "0.25");
        // Stops the test if nothing was told, because the next line reads the first entry.
        ASSERT_EQ(told.size(), 1);
        // The refusal has to name the layer height with text 236, the same name that the note on
        // the raised height uses.
        EXPECT_TRUE(told[0].contains(text(802).arg(text(236)))) << told[0].toStdString();
        EXPECT_DOUBLE_EQ(first.value(), 0.3);

        // At 0.2 the minimum no longer reaches 0.27, so the given height returns. The refused 0.25
        // must not have replaced it as the height to go back to.
        EXPECT_EQ(enter(layer, "0.2"), QStringList());
        EXPECT_DOUBLE_EQ(first.value(), 0.27) << "not kept raised once the layers allow";
        // Only the wording is checked at this point; the mark itself is checked after the next
        // accepted entry.
        EXPECT_FALSE(note->told().contains(QLocale().toString(0.27, 'f', 2) + QStringLiteral("mm")))
            << "no longer raised: " << note->told().toStdString();
        EXPECT_EQ(notedRefusal(&first), QString()) << "a new value and range shown: the refusal is past";
        // A valid height typed by hand becomes the given one, which ends the marking.
        EXPECT_EQ(enter(first, "0.28"), QStringList());
        EXPECT_FALSE(note->marked());
        enter(first, "0.27");
        EXPECT_FLOAT_EQ(profileOf(tab).config.firstLayerHeight, 0.27f);
    }
}

// Combining chosen that a thicker layer does not offer falls back to none, says so under the
// list, and comes back once the layer height offers it again.
TEST_F(SliceMoreTabTest, ACombiningNotOfferedSaysSoAndComesBack)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        LocaleScope scope(language);
        SliceMoreTab tab;
        tab.loadConfig(SSlnStandard, kPla, -1);
        // Four layers are offered at 0.1, so the choice of 4 made below exists.
        tab.spin(SliceMoreTab::LayerHeight).setValue(0.1);
        tab.show();
        QComboBox& combine = tab.combineCmb();
        combine.setCurrentIndex(combine.findData(4));
        ClampSpin& layer = tab.spin(SliceMoreTab::LayerHeight);
        // The sentence expected under the list: text 803 filled with the name of the lost choice,
        // "4" put into text 246, and with the name of the layer height.
        const QString said = text(803).arg(text(246).arg(4), text(236));
        const auto saying = [&tab, &said] {
            const QList<QLabel*> labels = tab.findChildren<QLabel*>();
            // Uses isHidden and not isVisible, because a label on a page that is not in front is
            // not visible, yet has not been hidden itself.
            return std::any_of(labels.begin(), labels.end(),
                               [&said](QLabel* l) { return l->text() == said && !l->isHidden(); });
        };
        // Two layers of 0.3 are already too thick to combine, so the only count left is 1.
        EXPECT_EQ(enter(layer, "0.30"), QStringList());
        EXPECT_EQ(combine.currentData().toInt(), 1);
        EXPECT_TRUE(saying()) << said.toStdString();
        // The choice returns without being selected again, so the tab has to remember it while the
        // list lacks it.
        EXPECT_EQ(enter(layer, "0.1"), QStringList());
        EXPECT_EQ(combine.currentData().toInt(), 4) << "back once offered again";
        EXPECT_FALSE(saying());
    }
}

TEST_F(SliceMoreTabTest, ProfileTakesTheTabsAndThePresetsFurtherValues)
{
    // A reference into the stored presets, so the values set here are what loadConfig reads. They
    // must be written before the tab loads.
    SlicePref& stored = ConfigMgr::solution(6, 0.4f, kPla, SSlnStandard);
    stored.retractLen0 = 1.0f;
    stored.retractLen1 = 2.0f;
    stored.retractSpeed0 = 10.5f;
    stored.retractSpeed1 = 20.5f;
    stored.perimeterOuterSpeed = 40.0f;
    stored.delayMaxTime = 1.5f;
    SliceMoreTab tab;
    tab.loadConfig(SSlnStandard, kPla, -1);

    // Shape expected for each pattern id: 1 and 2 change places between the list and the engine,
    // while 0 and 3 stay the same.
    const int shapes[] = {0, 2, 1, 3};
    for (int pattern = 0; pattern < 4; ++pattern) {
        tab.patternCmb().setCurrentIndex(tab.patternCmb().findData(pattern));
        EXPECT_EQ(profileOf(tab).config.infill.shape, shapes[pattern]) << pattern;
    }
    tab.spin(SliceMoreTab::Density).setValue(30);
    tab.spin(SliceMoreTab::Shells).setValue(4);
    const engine::SliceProfile profile = profileOf(tab);
    // The field holds a percentage and the profile a fraction, so 30 becomes 0.3.
    EXPECT_FLOAT_EQ(profile.config.infill.density, 0.3f);
    EXPECT_EQ(profile.config.shell.count, 4);
    EXPECT_FLOAT_EQ(profile.config.retract.lengthT0, 1.0f);
    EXPECT_FLOAT_EQ(profile.config.retract.lengthE1, 2.0f);
    // The engine's speeds are whole numbers: the stored 10.5 and 20.5 arrive as 10 and 20.
    EXPECT_EQ(profile.config.retract.retractSpeedT0, 10);
    EXPECT_EQ(profile.config.retract.extrudeSpeedE1, 20);
    // The stored speed of 40 turns into a ratio of 0.4, and the delay of 1.5 into 1500
    // milliseconds.
    EXPECT_FLOAT_EQ(profile.config.shell.outerSpeedRatio, 0.4f);
    EXPECT_EQ(profile.config.delay.maxDelayMsec, 1500);

    // Two materials: the pairs belong to the smaller id first, so right 8 takes entry 1.
    const engine::SliceProfile pair = profileOf(tab, 8, 1);
    // Material 1 on the left is the smaller id and owns entry 0, with length 1.0. Material 8 on
    // the right gets entry 1, with length 2.0 and speed 20.
    EXPECT_FLOAT_EQ(pair.config.retract.lengthT0, 2.0f);
    EXPECT_FLOAT_EQ(pair.config.retract.lengthT1, 1.0f);
    EXPECT_EQ(pair.config.retract.retractSpeedE0, 20);
}

TEST_F(SliceMoreTabTest, PairOfMaterialsShowsEachExtrudersOwnTemperature)
{
    SliceMoreTab tab;
    tab.loadConfig(SSlnStandard, kPla, -1);
    // In a stored pair rightTemp belongs to the smaller material id, whichever extruder holds that
    // material.
    SlicePref pair;
    pair.rightTemp = 200; // material 1, the smaller id
    pair.leftTemp = 230;  // material 8
    // With 8 on the right and 1 on the left the two temperatures have to cross over on their way
    // to the fields.
    tab.loadPref(&pair, 8, 1);
    EXPECT_EQ(tab.spin(SliceMoreTab::RightTemp).value(), 230);
    EXPECT_EQ(tab.spin(SliceMoreTab::LeftTemp).value(), 200);
    // Equal ids leave nothing to sort by, so the temperatures stay on the sides they are stored
    // for.
    tab.loadPref(&pair, 1, 1);
    EXPECT_EQ(tab.spin(SliceMoreTab::RightTemp).value(), 200);
    EXPECT_EQ(tab.spin(SliceMoreTab::LeftTemp).value(), 230);
}

TEST_F(SliceMoreTabTest, RowsTheMachineLacksGiveNothing)
{
    // The record is changed before the tab is made, so the tab is built and loaded for a machine
    // without these parts.
    useMachine(6, [](DatMachine& m) {
        m.heatedPlatform = false;
        m.pauseAtHeights = false;
        m.coolingFan = false;
    });
    SlicePref& stored = ConfigMgr::solution(6, 0.4f, kPla, SSlnStandard);
    stored.platTemp = 45;
    stored.pauseHeights = {3.0f};
    SliceMoreTab tab;
    tab.loadConfig(SSlnStandard, kPla, -1);
    // isEnabledTo also looks at the parents up to the tab, so a field counts as disabled when the
    // row around it is.
    EXPECT_FALSE(tab.spin(SliceMoreTab::LeftTemp).isEnabledTo(&tab));
    EXPECT_FALSE(tab.spin(SliceMoreTab::PlatTemp).isEnabledTo(&tab));
    EXPECT_FALSE(tab.pauseList().isEnabledTo(&tab));

    engine::SliceProfile profile;
    // A height the preset does not contain, to tell a list that was left alone from one that was
    // emptied or filled with the stored 3.0.
    profile.pauseHeights = {9.0f};
    tab.getProfile(profile, kPla, -1);
    EXPECT_EQ(profile.config.leftTemp, 0);
    EXPECT_EQ(profile.config.platTemp, 0);
    EXPECT_EQ(profile.config.fan.state, 0) << "no fan control";
    EXPECT_EQ(profile.pauseHeights, std::vector<float>{9.0f}) << "pauses only from an enabled list";

    // Code can still set a disabled field. Saving must not carry this 80 into the preset, which is
    // read back through the reference taken above.
    tab.spin(SliceMoreTab::PlatTemp).setValue(80);
    CfgSlice unused;
    tab.saveConfig(SSlnStandard, kPla, -1, unused);
    EXPECT_EQ(stored.platTemp, 45);
}

TEST_F(SliceMoreTabTest, PausesAndFanFollowTheMachine)
{
    SlicePref& stored = ConfigMgr::solution(6, 0.4f, kPla, SSlnStandard);
    stored.pauseHeights = {3.0f, 12.5f};
    stored.fanMode = SFanAlwaysOn;
    SliceMoreTab tab;
    tab.loadConfig(SSlnStandard, kPla, -1);
    // The pauses reach the profile only from an enabled list, so the test means nothing if the
    // catalogue's machine lacks them.
    ASSERT_TRUE(DataMgr::machine(6).pauseAtHeights);
    ASSERT_EQ(tab.pauseList().count(), 2);
    EXPECT_EQ(tab.pauseList().itemText(1), QStringLiteral("12.5mm"));
    engine::SliceProfile profile;
    // Must be replaced and not added to: the result holds the two stored heights without this 9.0.
    profile.pauseHeights = {9.0f};
    tab.getProfile(profile, kPla, -1);
    EXPECT_EQ(profile.pauseHeights, (std::vector<float>{3.0f, 12.5f}));

    EXPECT_FALSE(tab.spin(SliceMoreTab::FanHeight).isEnabledTo(&tab)) << "Always On";
    // The height field matters only when the fan starts at a height, so choosing that mode must
    // enable it at once.
    tab.fanCmb().setCurrentIndex(tab.fanCmb().findData(int(SFanOnHeight)));
    EXPECT_TRUE(tab.spin(SliceMoreTab::FanHeight).isEnabledTo(&tab));
    EXPECT_EQ(tab.getFanStat(), int(SFanOnHeight));
}

// The pause list writes its heights as the fields beside it write theirs.
TEST_F(SliceMoreTabTest, PauseListWritesHeightsInTheFieldsLocale)
{
    SlicePref& stored = ConfigMgr::solution(6, 0.4f, kPla, SSlnStandard);
    // 20.3 has no exact float form and would show stray digits if written in full; 1234.5 would
    // show a thousands mark if the locale grouped it.
    stored.pauseHeights = {12.5f, 20.3f, 1234.5f};
    const struct {
        QLocale::Language language;
        QStringList shown;
    } rows[] = {
        {QLocale::German, {"12,5mm", "20,3mm", "1234,5mm"}},
        {QLocale::English, {"12.5mm", "20.3mm", "1234.5mm"}},
    };
    for (const auto& r : rows) {
        LocaleScope scope(r.language);
        SliceMoreTab tab;
        tab.loadConfig(SSlnStandard, kPla, -1);
        QStringList shown;
        for (int i = 0; i < tab.pauseList().count(); ++i)
            shown << tab.pauseList().itemText(i);
        EXPECT_EQ(shown, r.shown) << QLocale().name().toStdString();
        ClampSpin& fan = tab.spin(SliceMoreTab::FanHeight);
        fan.setValue(12.5);
        // The field shows two decimals where the list shows one: the first four characters,
        // "12,5", and "0mm" make "12,50mm".
        EXPECT_EQ(fan.findChild<QLineEdit*>()->text(), r.shown[0].left(4) + "0mm") << "the field beside it";
        engine::SliceProfile profile;
        tab.getProfile(profile, kPla, -1);
        // The heights come back exactly equal as floats, so they cannot have been rounded or
        // misread through the localized texts.
        EXPECT_EQ(profile.pauseHeights, (std::vector<float>{12.5f, 20.3f, 1234.5f})) << "the heights themselves";
    }
}

} // namespace
