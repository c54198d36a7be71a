// The per-height list editors, driven on their real widgets while they run modally: what
// each addition and removal does to the working copy, and when the caller gets it back.
#include "SliceTestSupport.h"
#include "../LocaleScope.h"

#include "slice/HeightTempDlg.h"
#include "slice/LHeightEditDlg.h"
#include "slice/PauseEditDlg.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Pairs = HeightListDlg::Pairs;

// Reads the entries as the user sees them, in list order. The combo box is found by its object
// name, so renaming it in a dialog breaks these helpers with a null pointer.
QStringList items(QWidget* dlg)
{
    QStringList out;
    auto* list = dlg->findChild<QComboBox*>(QStringLiteral("list"));
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// Index of the selected entry, or -1 when the list is empty, as QComboBox defines it.
int current(QWidget* dlg)
{
    return dlg->findChild<QComboBox*>(QStringLiteral("list"))->currentIndex();
}

QAbstractButton* button(QWidget* dlg, const char* name)
{
    return dlg->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Sends a real mouse click, which a disabled button ignores, so the tests meet the same limits as
// a user.
void click(QWidget* dlg, const char* name)
{
    QTest::mouseClick(button(dlg, name), Qt::LeftButton);
}

// Enters a height (and a value) and presses "+".
void add(QWidget* dlg, double height, double value = 0.0)
{
    // The spin box rounds to its decimals and clamps to its range, so the height added may differ
    // from the one passed in.
    dlg->findChild<QDoubleSpinBox*>(QStringLiteral("height"))->setValue(height);
    // The pause editor has no value field, and for it the value is left out.
    if (auto* spin = dlg->findChild<QDoubleSpinBox*>(QStringLiteral("value")))
        spin->setValue(value);
    click(dlg, "add");
}

// Runs `edit` while `act` works in the dialog it opens, then OK (or Cancel).
bool runEdit(QWidget* dlg, const std::function<bool()>& edit, const std::function<void(QWidget*)>& act,
             bool ok = true)
{
    // The button is recognised by its translated caption, so the text is looked up in the language
    // in use.
    const QString press = TextMgr::ts(TextId{ok ? 156 : 150});
    // The answer has to be in place before edit() is called, since edit() blocks until the dialog
    // closes. Windows other than dlg are left alone by returning false.
    ModalAnswer answer([&](QWidget* w) {
        if (w != dlg)
            return false;
        act(w);
        for (auto* b : w->findChildren<QPushButton*>()) {
            if (b->text() == press && b->isVisible()) {
                b->click();
                return true;
            }
        }
        ADD_FAILURE() << "no button " << press.toStdString();
        // Closing the dialog lets edit() return, so a missing button ends as a test failure
        // instead of a hang.
        static_cast<QDialog*>(w)->reject();
        return true;
    });
    const bool changed = edit();
    EXPECT_TRUE(answer.answered());
    return changed;
}

// Fixture that puts each editor test on machine 6. The tests call doEdit through runEdit, look at
// the widgets while the dialog is open, and check the caller's list after it has closed.
class HeightEditorsTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
    }
};

// A new pause goes into its sorted place and becomes the selected entry: 10 between 5 and 20 ends
// at index 1.
TEST_F(HeightEditorsTest, PausesAreAddedInOrderOnceEach)
{
    PauseEditDlg dlg(nullptr);
    QVector<double> pauses{5.0, 20.0};
    QStringList shown;
    int chosen = -1;
    EXPECT_TRUE(runEdit(&dlg, [&] { return dlg.doEdit(pauses); }, [&](QWidget* w) {
        add(w, 10.0);
        shown = items(w);
        chosen = current(w);
        add(w, 10.0);
        EXPECT_EQ(items(w), shown) << "the same height again changes nothing";
    }));
    EXPECT_EQ(shown, (QStringList{"5.0mm", "10.0mm", "20.0mm"}));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(pauses, (QVector<double>{5.0, 10.0, 20.0}));
}

// Each editor's list writes its numbers as its fields do, German with a decimal comma.
TEST_F(HeightEditorsTest, ListsWriteNumbersInTheFieldsLocale)
{
    const QString degree = TextMgr::ts(TextId{0});
    const struct {
        QLocale::Language language;
        QString pause, temperature, layer;
    } rows[] = {
        {QLocale::German, "12,5mm", "12,5mm: 205" + degree, "12,50mm: 50%"},
        {QLocale::English, "12.5mm", "12.5mm: 205" + degree, "12.50mm: 50%"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.language));
        // The locale is set before the dialogs of this round are built and lasts until the round
        // ends.
        LocaleScope scope(r.language);
        QString field;
        // Returns the action to run inside a dialog. value is captured by copy because the
        // parameter is gone by the time the action runs, while field is a reference to the round's
        // variable.
        const auto addAndRead = [&](double value) {
            return [&field, value](QWidget* w) {
                add(w, 12.5, value);
                field = w->findChild<QDoubleSpinBox*>(QStringLiteral("height"))->text();
                EXPECT_EQ(items(w).size(), 1);
            };
        };
        PauseEditDlg pauseDlg(nullptr);
        QVector<double> pauses;
        runEdit(&pauseDlg, [&] { return pauseDlg.doEdit(pauses); }, [&](QWidget* w) {
            addAndRead(0.0)(w);
            EXPECT_EQ(items(w).value(0), r.pause);
            EXPECT_EQ(items(w).value(0), field) << "as the height field";
        });
        HeightTempDlg tempDlg(nullptr);
        Pairs temps;
        runEdit(&tempDlg, [&] { return tempDlg.doEdit(temps, false); }, [&](QWidget* w) {
            addAndRead(205.0)(w);
            EXPECT_EQ(items(w).value(0), r.temperature);
        });
        LHeightEditDlg layerDlg(nullptr);
        Pairs layers;
        runEdit(&layerDlg, [&] { return layerDlg.doEdit(layers, -1.0f); }, [&](QWidget* w) {
            addAndRead(50.0)(w);
            EXPECT_EQ(items(w).value(0), r.layer);
        });
        // The locale affects the display alone; the stored number is 12.5 in both rounds.
        EXPECT_EQ(pauses, QVector<double>{12.5});
    }
}

// 9.995 and 10.0 both read 10.0 at one decimal, yet they are different heights, and the existing
// one must not make the new one count as a duplicate.
TEST_F(HeightEditorsTest, PauseJustBelowANewOneDoesNotStopIt)
{
    PauseEditDlg dlg(nullptr);
    QVector<double> pauses{9.995};
    EXPECT_TRUE(runEdit(&dlg, [&] { return dlg.doEdit(pauses); }, [](QWidget* w) { add(w, 10.0); }));
    EXPECT_EQ(pauses.size(), 2);
}

// doEdit returns true when OK is pressed and the final list differs from the one passed in. Adding
// 7.0 and removing it again is therefore no change. A NaN never equals itself, so a list holding
// one counts as changed even when untouched.
TEST_F(HeightEditorsTest, CallerListChangesOnlyOnConfirmedChange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        QVector<double> start;
        std::function<void(QWidget*)> act;
        bool ok;
        bool changed;
    } cases[] = {
        {"untouched", {5.0}, [](QWidget*) {}, true, false},
        {"added then removed", {5.0}, [](QWidget* w) { add(w, 7.0); click(w, "remove"); }, true, false},
        {"cancelled", {5.0}, [](QWidget* w) { add(w, 7.0); }, false, false},
        {"removed", {5.0}, [](QWidget* w) { click(w, "remove"); }, true, true},
        {"holding NaN", {nan}, [](QWidget*) {}, true, true},
    };
    // One dialog serves all cases, which also checks that each doEdit starts from the list it is
    // given and not from what the last one left.
    PauseEditDlg dlg(nullptr);
    for (const auto& c : cases) {
        QVector<double> pauses = c.start;
        EXPECT_EQ(runEdit(&dlg, [&] { return dlg.doEdit(pauses); }, c.act, c.ok), c.changed) << c.name;
        // The NaN case is left out because comparing the lists would fail for the same reason.
        if (!c.changed && !std::isnan(c.start[0]))
            EXPECT_EQ(pauses, c.start) << c.name;
    }
}

TEST_F(HeightEditorsTest, RemovingTheLastEntryDisablesMinus)
{
    PauseEditDlg dlg(nullptr);
    QVector<double> pauses{5.0};
    // Both start at the opposite of what is expected, so the test fails if the action never runs.
    bool before = false, after = true;
    runEdit(&dlg, [&] { return dlg.doEdit(pauses); }, [&](QWidget* w) {
        before = button(w, "remove")->isEnabled();
        click(w, "remove");
        after = button(w, "remove")->isEnabled();
    });
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_TRUE(pauses.isEmpty());
}

// Adding at a height already in the list overwrites that entry instead of making a second one, and
// the other entries stay as they were.
TEST_F(HeightEditorsTest, TemperatureAtAListedHeightReplacesItsValue)
{
    HeightTempDlg dlg(nullptr);
    Pairs temps{{10.0, 200.0}, {30.0, 210.0}};
    QStringList shown;
    EXPECT_TRUE(runEdit(&dlg, [&] { return dlg.doEdit(temps, false); }, [&](QWidget* w) {
        add(w, 10.0, 220.0);
        shown = items(w);
    }));
    EXPECT_EQ(temps, (Pairs{{10.0, 220.0}, {30.0, 210.0}}));
    EXPECT_EQ(shown, (QStringList{"10.0mm: 220" + text(0), "30.0mm: 210" + text(0)}));
}

// With the single-entry flag, "+" is enabled just while the list is empty. It is off with the
// first entry, on after the removal and off again once 8 mm is added.
TEST_F(HeightEditorsTest, SingleEntryTemperatureListHoldsOne)
{
    HeightTempDlg dlg(nullptr);
    Pairs temps{{5.0, 60.0}};
    QList<bool> plus;
    EXPECT_TRUE(runEdit(&dlg, [&] { return dlg.doEdit(temps, true); }, [&](QWidget* w) {
        plus << button(w, "add")->isEnabled();
        click(w, "remove");
        plus << button(w, "add")->isEnabled();
        add(w, 8.0, 70.0);
        plus << button(w, "add")->isEnabled();
    }));
    EXPECT_EQ(plus, (QList<bool>{false, true, false}));
    EXPECT_EQ(temps, (Pairs{{8.0, 70.0}}));
}

// A single-entry list is limited by the machine's plate temperature, here 100, and a longer one by
// its extruder temperature, 280. The value given to setMaximum counts when solubleSupport is set
// on the machine; without it, 250 is ignored and 280 stays.
TEST_F(HeightEditorsTest, TemperatureMaximumByListAndMachine)
{
    const struct
    {
        const char* name;
        bool materialRules;
        bool singleEntry;
        float materialMaximum; // handed to setMaximum before the edit; 0: not called
        double maximum;
    } cases[] = {
        {"platform", false, true, 0.0f, 100.0},
        {"extruder", false, false, 0.0f, 280.0},
        {"extruder, maximum ignored", false, false, 250.0f, 280.0},
        {"material's maximum", true, false, 250.0f, 250.0},
    };
    for (const auto& c : cases) {
        // The machine's data is changed before the dialog is built and opened, so the limits of
        // this case are the ones it finds.
        useMachine(6, [&c](DatMachine& m) {
            m.solubleSupport = c.materialRules;
            m.maxPlatTemp = 100.0f;
            m.maxExtruderTemp = 280.0f;
        });
        HeightTempDlg dlg(nullptr);
        if (c.materialMaximum > 0.0f)
            dlg.setMaximum(c.materialMaximum);
        Pairs temps;
        double maximum = -1.0;
        // The limit is read while the dialog is open, as it depends on the flag handed to doEdit.
        // The edit is then cancelled, since the list itself does not matter here.
        runEdit(&dlg, [&] { return dlg.doEdit(temps, c.singleEntry); }, [&maximum](QWidget* w) {
            maximum = w->findChild<QDoubleSpinBox*>(QStringLiteral("value"))->maximum();
        }, false);
        EXPECT_EQ(maximum, c.maximum) << c.name;
    }
}

TEST_F(HeightEditorsTest, LayerHeightsUseTheFinerTolerance)
{
    LHeightEditDlg dlg(nullptr);
    Pairs heights{{2.0, 50.0}};
    EXPECT_TRUE(runEdit(&dlg, [&] { return dlg.doEdit(heights, -1.0f); }, [](QWidget* w) {
        // The field rounds 2.004 to 2.00, which matches the existing entry and replaces its value.
        add(w, 2.004, 30.0);
        add(w, 2.006, 40.0);
    }));
    // The field shows two decimals: 2.006 is entered as 2.01.
    EXPECT_EQ(heights, (Pairs{{2.0, 30.0}, {2.01, 40.0}}));
}

// 2.4 is 0.4 away from 2.0 and 0.6 from 3.0, so index 1 is selected. The height field keeps the
// 2.4 asked for and does not jump to the entry. Opening at a height is not an edit, so doEdit
// returns false.
TEST_F(HeightEditorsTest, EditAtAHeightPicksTheNearestEntry)
{
    LHeightEditDlg dlg(nullptr);
    Pairs heights{{1.0, 50.0}, {2.0, 50.0}, {3.0, 50.0}};
    int chosen = -1;
    double start = -1.0;
    EXPECT_FALSE(runEdit(&dlg, [&] { return dlg.doEdit(heights, 2.4f); }, [&](QWidget* w) {
        chosen = current(w);
        start = w->findChild<QDoubleSpinBox*>(QStringLiteral("height"))->value();
    }));
    EXPECT_EQ(chosen, 1);
    EXPECT_DOUBLE_EQ(start, 2.4);
}

// The dialogs are built before the model is loaded and never opened. Their height limit still has
// to follow the document, from 300 with no model to 35 with a 35 mm cube.
TEST_F(HeightEditorsTest, HeightsEndAtTheModelTop)
{
    PauseEditDlg pauses(nullptr);
    HeightTempDlg temps(nullptr);
    LHeightEditDlg layers(nullptr);
    for (QWidget* w : {static_cast<QWidget*>(&pauses), static_cast<QWidget*>(&temps), static_cast<QWidget*>(&layers)})
        EXPECT_EQ(w->findChild<QDoubleSpinBox*>(QStringLiteral("height"))->maximum(), 300.0);
    load(cube(QStringLiteral("tall.stl"), 35.0f));
    for (QWidget* w : {static_cast<QWidget*>(&pauses), static_cast<QWidget*>(&temps), static_cast<QWidget*>(&layers)})
        EXPECT_NEAR(w->findChild<QDoubleSpinBox*>(QStringLiteral("height"))->maximum(), 35.0, 0.01);
}

} // namespace
