/*
 * Drives the layer slider, the information panel, the slice parameters dialog and the weight
 * dialog with generated print files or hand-filled values, and compares what they show with
 * expected texts. Where a file is involved, the panel is made and shown first and the file is
 * previewed after, so the checks cover the panel's update and not its construction. Child widgets
 * are found by type or by text, and translated words come from text(n), so expectations follow the
 * text catalogue. Several tests feed one panel repeatedly, which also proves that earlier values
 * are replaced.
 */
#include "OverlayTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "overlay/EstimateWeightDlg.h"
#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/SliceParamDlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>

TEST_F(OverlayTest, LayerSliderRunsOverTheFileAndTypedLayersAreCorrected)
{
    GlayerWgt layers;
    layers.show();
    // The arguments are layers, print seconds, then millimetres of filament on the right and on
    // the left.
    const QString file = printFile(12, 600, 1000, 0);
    preview(file);
    auto* slider = layers.findChild<QSlider*>();
    auto* edit = layers.findChild<QLineEdit*>();
    EXPECT_EQ(layers.findChild<QLabel*>()->text(), QStringLiteral("12\n%1").arg(text(307)));
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 12);
    EXPECT_EQ(slider->value(), 12);
    EXPECT_EQ(edit->text(), "12");

    slider->setValue(3);
    EXPECT_EQ(edit->text(), "3");

    struct Row
    {
        const char* typed;
        int layer;
    };
    // Every key stays; a decimal is the layer it rounds to, and a layer the file lacks goes
    // to the nearest one it has, with no note: what is no number, to the first.
    const Row rows[] = {{"0", 1},     {"7", 7},  {"99", 12}, {"123", 12}, {"5", 5},
                        {"9999", 12}, {"2.6", 3}, {"-2", 1},  {"", 1},     {"1,5", 1}, // no number in C
                        {"1,2,3", 1}};
    // The rows share one widget, so each starts from the layer the row before left. After "99" the
    // slider is already at 12, and "123" does not move it; the field must still be rewritten from
    // 123 to 12.
    for (const Row& r : rows) {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(r.typed));
        QStringList boxes;
        // Must exist before Return is pressed: a modal box would block inside keyClick. It is
        // declared after `boxes`, which it refers to, so it is destroyed first.
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, QStringList()) << r.typed;
        EXPECT_EQ(notedRefusal(edit), QString()) << r.typed;
        EXPECT_EQ(edit->text(), QString::number(r.layer)) << r.typed;
        EXPECT_EQ(slider->value(), r.layer) << r.typed;
    }

    // A file opened again starts at the top.
    preview(file);
    // The last row left the slider at 1, so 12 here can only come from the file being opened
    // again.
    EXPECT_EQ(slider->value(), 12);
    EXPECT_EQ(edit->text(), "12");
}

// A layer typed with or without the locale's group separator is the layer the preview
// shows, never the digits before the separator.
TEST_F(OverlayTest, TypedLayerIsReadInTheFieldsLocale)
{
    const QString file = printFile(1200, 600, 1000, 0);
    using Row = TypedInLocale;
    // With 1200 layers, 1000 is in range and 1500 is not. A German reading takes "1.000" as one
    // thousand, while "1000,4" has a decimal part and rounds to 1000. The third column is the text
    // expected back, without a group separator even if one was typed.
    const Row rows[] = {
        {QLocale::English, "1,000", "1000", 1000}, {QLocale::English, "1000", "1000", 1000},
        {QLocale::English, "1500", "1200", 1200},  {QLocale::German, "1.000", "1000", 1000},
        {QLocale::German, "1000", "1000", 1000},   {QLocale::German, "1500", "1200", 1200},
        {QLocale::German, "1000,4", "1000", 1000},
    };
    for (const Row& r : rows) {
        // The locale is set before the widget is built and, being declared first, outlives it.
        LocaleScope scope(r.language);
        GlayerWgt layers;
        layers.show();
        preview(file);
        auto* edit = layers.findChild<QLineEdit*>();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(r.typed));
        // 1500 is beyond the file's layers: the field goes to the top layer, with no note.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(notedRefusal(edit), QString()) << r.typed;
        EXPECT_EQ(edit->text(), r.field) << r.typed;
        EXPECT_EQ(layers.findChild<QSlider*>()->value(), r.slider) << r.typed;
    }
}

// A file without a single layer leaves nothing to choose, and nothing to type.
TEST_F(OverlayTest, PrintFileWithoutLayersOffersNoLayer)
{
    GlayerWgt layers;
    layers.show();
    open(write("empty.gx", graph::test::gxBytes(";nothing printed here\nG28\n", 0, 0, 0)));
    // The mode is set here because this test opens its own file instead of going through
    // preview().
    uiState()->setUiMode(1, nullptr);
    EXPECT_EQ(layers.findChild<QLabel*>()->text(), QStringLiteral("0\n%1").arg(text(307)));
    EXPECT_FALSE(layers.findChild<QSlider*>()->isEnabled());
    EXPECT_FALSE(layers.findChild<QLineEdit*>()->isEnabled());
}

TEST_F(OverlayTest, LayerSliderEditFieldWidthByPreset)
{
    GlayerWgt layers;
    // One widget goes through all presets, so the width must follow a change of font size while it
    // lives. The widths are 52 times 1, 1.5 and 2; preset 7 gives the same as 2.
    for (auto [preset, width] : {std::pair{0, 52}, {1, 78}, {2, 104}, {7, 104}}) {
        uiState()->setFontSize(preset, nullptr);
        EXPECT_EQ(layers.findChild<QLineEdit*>()->width(), width) << preset;
        EXPECT_EQ(layers.minimumWidth(), layers.maximumWidth());
    }
}

TEST(GinfoDlgText, PrintTimeByTheRule)
{
    // This test has no OverlayTest fixture, so it calls theView() itself before the first text
    // lookup.
    theView();
    const QString minutes = text(174), hours = text(173);
    // The choice between minutes and hours is made before rounding: 59.7 and 60.0 both read 60
    // minutes, while 60.2 is over the hour and reads 1 hour 0 minutes. The rest is then rounded,
    // so 125.5 leaves 5.5 and shows 6.
    const std::pair<float, QString> rows[] = {
        {45.4f, "45 " + minutes},
        {59.7f, "60 " + minutes},
        {60.0f, "60 " + minutes},
        {60.2f, "1 " + hours + " 0 " + minutes},
        {125.5f, "2 " + hours + " 6 " + minutes},
        {0.0f, "0 " + minutes},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GinfoDlg::estimateTimeText(r.first), r.second) << r.first;
}

TEST_F(OverlayTest, InformationPanelShowsTheHeadersEstimates)
{
    GinfoDlg info;
    info.show();
    // 7530 s are 125.5 minutes; 12345 mm of filament on the right, none on the left.
    preview(printFile(5, 7530, 12345, 0));
    const QStringList shown = shownTexts(info);
    EXPECT_TRUE(shown.contains("2 " + text(173) + " 6 " + text(174))) << shown.join('|').toStdString();
    // The header's millimetres are shown divided by 1000 with two decimals: 12345 gives 12.35.
    EXPECT_TRUE(shown.contains("12.35 " + text(175)));
    EXPECT_TRUE(shown.contains(TextMgr::getAppendColon(TextId{170})));
    EXPECT_FALSE(shown.contains(TextMgr::getAppendColon(TextId{172})));
    // No header comments: nothing for the parameters dialog.
    QPushButton* params = nullptr;
    for (QPushButton* b : info.findChildren<QPushButton*>())
        if (b->text() == text(31))
            params = b;
    ASSERT_TRUE(params);
    // isHidden() tells whether the button itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(params->isHidden());

    // The left extruder only: its row shows, and the hidden material row is named right.
    preview(printFile(5, 600, 0, 4000));
    const QStringList left = shownTexts(info);
    EXPECT_TRUE(left.contains("4.00 " + text(175))) << left.join('|').toStdString();
    EXPECT_TRUE(left.contains(TextMgr::getAppendColon(TextId{172})));
    EXPECT_FALSE(left.contains(TextMgr::getAppendColon(TextId{171})));
    for (QLabel* l : info.findChildren<QLabel*>())
        if (l->text() == TextMgr::getAppendColon(TextId{171}))
            EXPECT_TRUE(l->isHidden());
}

TEST_F(OverlayTest, InformationPanelWithHeaderCommentsOffersTheParameters)
{
    GinfoDlg info;
    info.show();
    preview(printFile(5, 600, 1000, 0,
                      ";layer_height:0.2\n;perimeter_shells:3\n;fill_density:15\n;fill_pattern:gyroid\n"
                      ";platform_temperature:60\n"));
    QPushButton* params = nullptr;
    for (QPushButton* b : info.findChildren<QPushButton*>())
        if (b->text() == text(31))
            params = b;
    ASSERT_TRUE(params);
    EXPECT_FALSE(params->isHidden());
    // The button is never pressed, so the rows must be filled before the dialog is opened. The
    // header gives the density in percent, 15, unlike the record's fraction.
    const QStringList rows = shownTexts(*info.paramDlg());
    for (const QString& s : {QString("0.2mm"), QString("3"), QString("15%"), text(250), "60" + text(0)})
        EXPECT_TRUE(rows.contains(s)) << s.toStdString() << " in " << rows.join('|').toStdString();
}

TEST_F(OverlayTest, EscapeLeavesTheInformationPanelOpen)
{
    GinfoDlg info;
    info.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
    // Escape rejects a QDialog by default, which would hide the panel.
    QTest::keyClick(&info, Qt::Key_Escape);
    EXPECT_TRUE(info.isVisible());
}

TEST(SliceParamDlgRows, PatternNames)
{
    theView();
    // Two pattern names share text 250. A name that is not known, or an empty one, gives an empty
    // string instead of the raw name.
    const std::pair<const char*, QString> rows[] = {
        {"rectilinear", text(247)}, {"hexagon", text(248)}, {"triangles", text(249)},
        {"gyroid", text(250)},      {"3dInfill", text(250)}, {"grid", QString()}, {"", QString()},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SliceParamDlg::patternName(r.first), r.second) << r.first;
}

TEST_F(OverlayTest, ParameterRowsFollowTheRecordAndTheMachine)
{
    SliceParamDlg dlg(nullptr);
    // A record left at its defaults holds nothing to show: the call returns false and no row
    // appears.
    graph::GcodeCommentValue none;
    EXPECT_FALSE(dlg.setGcodeComment(none));
    EXPECT_TRUE(shownTexts(dlg).isEmpty());

    graph::GcodeCommentValue v;
    v.layerHeight = 0.2f;
    v.perimeterShells = 3;
    // Density is a fraction in the record, so 0.15 must show as 15%.
    v.fillDensity = 0.15f;
    v.fillPattern = "rectilinear";
    v.basePrintSpeed = 60;
    v.travelSpeed = 150;
    v.rightExtruderTemperature = 210;
    v.leftExtruderTemperature = 200;
    v.platformTemperature = 60;
    ASSERT_TRUE(dlg.setGcodeComment(v));
    const QStringList shown = shownTexts(dlg);
    const QString deg = text(0);
    for (const QString& s : {QString("0.2mm"), QString("3"), QString("15%"), text(247), QString("60mm/s"),
                             QString("150mm/s"), "210" + deg, "60" + deg,
                             TextMgr::getAppendColon(TextId{185}), TextMgr::getAppendColon(TextId{188})})
        EXPECT_TRUE(shown.contains(s)) << s.toStdString() << " in " << shown.join('|').toStdString();
    // The catalogue's machines have one extruder: no left row, the extruder is unnamed.
    EXPECT_FALSE(shown.contains("200" + deg));
    EXPECT_FALSE(shown.contains(TextMgr::getAppendColon(TextId{186})));

    // Zero is a real density and keeps its row; a negative one means there is none, and must not
    // come out as -100%.
    v.fillDensity = 0;
    dlg.setGcodeComment(v);
    EXPECT_TRUE(shownTexts(dlg).contains("0%"));
    v.fillDensity = -1;
    v.fillPattern = "grid";
    dlg.setGcodeComment(v);
    EXPECT_FALSE(shownTexts(dlg).contains("-100%"));
    EXPECT_FALSE(shownTexts(dlg).contains(TextMgr::getAppendColon(TextId{244})));
}

TEST_F(OverlayTest, ParameterDialogWidthByPreset)
{
    for (auto [preset, width] : {std::pair{0, 320}, {1, 480}, {2, 640}, {7, 640}}) {
        uiState()->setFontSize(preset, nullptr);
        // Both dialogs are built after the preset is set, so this checks the width they take at
        // construction, not a later change.
        SliceParamDlg dlg(nullptr);
        EXPECT_EQ(dlg.minimumWidth(), width) << preset;
        EstimateWeightDlg weight(nullptr);
        EXPECT_EQ(weight.minimumWidth(), width) << preset;
    }
}

namespace {

// Runs the weight dialog with the lengths and lets `look` see it open, then closes it.
void runWeight(EstimateWeightDlg& dlg, float right, float left, const std::function<void()>& look)
{
    ModalAnswer answer([&](QWidget* w) {
        // Other widgets are declined, so `look` runs only on this dialog.
        if (w != &dlg)
            return false;
        // A failed ASSERT inside `look` returns from that lambda only, so reject() still runs and
        // exec() can end.
        look();
        dlg.reject();
        return true;
    });
    dlg.exec(right, left);
    // Without this, a dialog that never came up would skip the checks in `look` unnoticed.
    EXPECT_TRUE(answer.answered());
}

} // namespace

TEST_F(OverlayTest, WeightFromLengthAndMaterial)
{
    EstimateWeightDlg dlg(nullptr);
    // The two lists are told apart by child order alone; another combo box ahead of them would
    // shift both indexes.
    auto* lengths = dlg.findChildren<QComboBox*>().at(0);
    auto* materials = dlg.findChildren<QComboBox*>().at(1);
    auto* density = dlg.findChild<QDoubleSpinBox*>();
    auto* weight = dlg.findChild<QLineEdit*>();
    const auto pick = [&](const char* name) { materials->setCurrentText(QString::fromLatin1(name)); };
    EXPECT_EQ(materials->count(), 13);

    pick("PLA");
    runWeight(dlg, 10.0f, 0.0f, [&] {
        ASSERT_EQ(lengths->count(), 1);
        // A single length stands without an extruder name; with two, below, each gets its name in
        // front.
        EXPECT_EQ(lengths->itemText(0), "10.00 " + text(175));
        // The weights fit round filament 1.75 mm across: 10 m is 24.05 cubic centimetres, and
        // 29.83 g makes the density 1.24.
        EXPECT_EQ(weight->text(), "29.83g");
    });

    pick("ABS");
    runWeight(dlg, 10.0f, 4.0f, [&] {
        ASSERT_EQ(lengths->count(), 2);
        EXPECT_EQ(lengths->itemText(0), text(222) + ": 10.00 " + text(175));
        EXPECT_EQ(lengths->itemText(1), text(223) + ": 4.00 " + text(175));
        lengths->setCurrentIndex(1);
        EXPECT_EQ(weight->text(), "10.01g");

        pick("[Custom Material]");
        EXPECT_TRUE(density->isEnabled());
        EXPECT_DOUBLE_EQ(density->value(), 1.0);
        // At density 1.0 the weight equals the volume, 9.62 cubic centimetres for the 4 m chosen
        // above.
        EXPECT_EQ(weight->text(), "9.62g");
        // The spin box holds values to its range, so 40 becomes the maximum, 25.
        density->setValue(40);
        EXPECT_DOUBLE_EQ(density->value(), 25.0);
        // A named material brings its own density and locks the field again.
        pick("PETG");
        EXPECT_FALSE(density->isEnabled());
        EXPECT_DOUBLE_EQ(density->value(), 1.27);
    });

    // A millionth of a metre counts as no filament, so the list, refilled at each exec(), is
    // empty.
    runWeight(dlg, 0.000001f, 0.0f, [&] {
        EXPECT_EQ(lengths->count(), 0);
        EXPECT_EQ(weight->text(), "0g");
    });
}
