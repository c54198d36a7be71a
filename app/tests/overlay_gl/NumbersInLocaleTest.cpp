// Every number a label, list or box shows is written as the fields beside it write theirs:
// in the user's locale, a decimal comma under German, and never with a group separator.
#include "OverlayTestApp.h"
#include "../LocaleScope.h"

#include "back/TransferText.h"
#include "overlay/AboutDlg.h"
#include "overlay/EstimateWeightDlg.h"
#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/LHeightColorWgt.h"
#include "overlay/RotateDlg.h"
#include "overlay/SliceParamDlg.h"
#include "overlay/StatusBar.h"
#include "slice/SliceLimits.h"
#include "slice/SliceStateDlgAid.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <functional>

namespace {

QString joined(QWidget& w) { return shownTexts(w).join(QLatin1Char('|')); }

// Runs the weight dialog on the lengths with PLA chosen; what it shows while open.
QString weightDialog(float right, float left, const std::function<QString(EstimateWeightDlg&)>& read)
{
    EstimateWeightDlg dlg(nullptr);
    dlg.findChildren<QComboBox*>().at(1)->setCurrentText(QStringLiteral("PLA"));
    QString shown;
    ModalAnswer answer([&](QWidget* w) {
        if (w != &dlg)
            return false;
        shown = read(dlg);
        dlg.reject();
        return true;
    });
    dlg.exec(right, left);
    EXPECT_TRUE(answer.answered());
    return shown;
}

// The text of the message box that `ask` brings up, answered with `button`.
QString boxText(const std::function<void()>& ask, QMessageBox::StandardButton button)
{
    ModalAnswer answer(ModalAnswer::press(button));
    ask();
    EXPECT_TRUE(answer.answered());
    return answer.text();
}

// The first lines of the slice-limits refusal.
QString layerAndWidth(const char* layer, const char* width)
{
    return TextMgr::getAppendColon(TextId{236}) + QLatin1Char(' ') + QLatin1String(layer) + QLatin1Char('\n')
           + TextMgr::getAppendColon(TextId{365}) + QLatin1Char(' ') + QLatin1String(width);
}

class NumbersInLocaleTest : public OverlayTest
{
public:
    // The information panel over a previewed file with these lengths in mm, printed in
    // `seconds`.
    QString informationPanel(std::uint32_t rightMm, std::uint32_t leftMm, std::uint32_t seconds = 600)
    {
        GinfoDlg info;
        info.show();
        preview(printFile(3, seconds, rightMm, leftMm));
        return joined(info);
    }
    // The caption and field of the layer slider over a previewed file of `layers` layers.
    QString layerSlider(int layers)
    {
        GlayerWgt slider;
        slider.show();
        preview(printFile(layers, 600, 1000, 0));
        return slider.findChild<QLabel*>()->text() + QLatin1Char('|') + slider.findChild<QLineEdit*>()->text();
    }
};

} // namespace

TEST_F(NumbersInLocaleTest, LabelsWriteTheirNumbersInTheUsersLocale)
{
    const QString metres = text(175);
    const struct Row
    {
        const char* where;
        std::function<QString(NumbersInLocaleTest&)> shown;
        // The number as German writes it, and as English does.
        QString german, english;
    } rows[] = {
        {"filament length in the preview's information panel",
         [](NumbersInLocaleTest& t) { return t.informationPanel(15900, 0); }, "15,90 " + metres,
         "15.90 " + metres},
        {"left filament length in the information panel",
         [](NumbersInLocaleTest& t) { return t.informationPanel(1000, 2250); }, "2,25 " + metres,
         "2.25 " + metres},
        {"length in the weight estimate",
         [](NumbersInLocaleTest&) {
             return weightDialog(13.34f, 0.0f, [](EstimateWeightDlg& d) {
                 return d.findChildren<QComboBox*>().at(0)->currentText();
             });
         },
         "13,34 " + metres, "13.34 " + metres},
        // Beside the density field, which writes its own number in the locale.
        {"weight beside the density",
         [](NumbersInLocaleTest&) {
             return weightDialog(13.34f, 0.0f, [](EstimateWeightDlg& d) {
                 return d.findChild<QLineEdit*>()->text() + QLatin1Char('|')
                        + d.findChild<QDoubleSpinBox*>()->text();
             });
         },
         "39,79g|1,24g/cm^3", "39.79g|1.24g/cm^3"},
        {"layer height and infill in the slice parameters",
         [](NumbersInLocaleTest&) {
             SliceParamDlg dlg(nullptr);
             graph::GcodeCommentValue v;
             v.layerHeight = 0.21f;
             v.fillDensity = 0.155f;
             dlg.setGcodeComment(v);
             return joined(dlg);
         },
         "0,21mm|" + TextMgr::getAppendColon(TextId{243}) + "|15,5%",
         "0.21mm|" + TextMgr::getAppendColon(TextId{243}) + "|15.5%"},
        {"heights in the slice-limits refusal",
         [](NumbersInLocaleTest&) {
             return boxText([] { SliceLimits::accept(nullptr, 0.45f, 0.2f, 0.4f); }, QMessageBox::Ok);
         },
         layerAndWidth("0,45mm", "0,40mm"), layerAndWidth("0.45mm", "0.40mm")},
        {"upload speed in the status bar",
         [](NumbersInLocaleTest&) { return TransferText::print.status(12.34f); }, "(12,3KB/S)", "(12.3KB/S)"},
        {"upload speed of a thousand and more",
         [](NumbersInLocaleTest&) { return TransferText::firmware.status(1234.5f); }, "(1234,5KB/S)",
         "(1234.5KB/S)"},
        {"nozzle beside the machine's name",
         [](NumbersInLocaleTest&) {
             DatMachine duo = uiState()->machine();
             duo.name = QStringLiteral("Duo");
             duo.nozzleSizes = {0.4f, 0.25f};
             return StatusBar::machineText(duo, 0.25f);
         },
         "Duo - 0,25mm", "Duo - 0.25mm"},
        {"temperature limit in the question before slicing",
         [](NumbersInLocaleTest&) {
             return boxText([] { Singleton<SliceStateDlgAid>::instance()->confirmOverTemp(247.5f); },
                            QMessageBox::No);
         },
         "247,5" + text(0), "247.5" + text(0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        for (const bool german : {true, false}) {
            SCOPED_TRACE(german ? "German" : "English");
            LocaleScope scope(german ? QLocale::German : QLocale::English);
            const QString shown = r.shown(*this);
            EXPECT_TRUE(shown.contains(german ? r.german : r.english)) << shown.toStdString();
            EXPECT_FALSE(shown.contains(german ? r.english : r.german)) << shown.toStdString();
        }
    }
}

namespace {

QString arabic(const char* utf8) { return QString::fromUtf8(utf8); }

bool anyAsciiDigit(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The texts of a widget's buttons, in order.
QString buttonTexts(QWidget& w)
{
    QStringList texts;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        texts << b->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// Under a locale of digits of its own, what the preview's panels, their dialogs and the
// editing tools show is written in them, as the fields beside them write their numbers.
TEST_F(NumbersInLocaleTest, PreviewPanelsAndToolsWriteTheLocalesDigits)
{
    const LocaleScope scope(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString degree = text(0), turn = text(2);
    const struct Row
    {
        const char* where;
        std::function<QString(NumbersInLocaleTest&)> shown;
        // What the text holds among its words.
        QStringList holds;
    } rows[] = {
        {"layer count above the layer slider",
         [](NumbersInLocaleTest& t) { return t.layerSlider(12); },
         {arabic("١٢\n") + text(307), arabic("|١٢")}},
        // 7530 s are two hours and six minutes.
        {"print time and filament in the information panel",
         [](NumbersInLocaleTest& t) { return t.informationPanel(12345, 0, 7530); },
         {arabic("٢ ") + text(173) + arabic(" ٦ ") + text(174), arabic("١٢٫٣٥ ") + text(175)}},
        {"print time within the hour", [](NumbersInLocaleTest&) { return GinfoDlg::estimateTimeText(45.4f); },
         {arabic("٤٥ ") + text(174)}},
        {"the file's slicing parameters",
         [](NumbersInLocaleTest&) {
             SliceParamDlg dlg(nullptr);
             graph::GcodeCommentValue v;
             v.layerHeight = 0.2f;
             v.perimeterShells = 3;
             v.fillDensity = 0.15f;
             v.basePrintSpeed = 60;
             v.travelSpeed = 120;
             v.rightExtruderTemperature = 210;
             v.platformTemperature = 55;
             dlg.setGcodeComment(v);
             return joined(dlg);
         },
         {arabic("٠٫٢mm"), arabic("|٣|"), arabic("١٥%"), arabic("٦٠mm/s"), arabic("١٢٠mm/s"),
          arabic("٢١٠") + degree, arabic("٥٥") + degree}},
        {"weight without any filament",
         [](NumbersInLocaleTest&) {
             return weightDialog(0.0f, 0.0f, [](EstimateWeightDlg& d) { return d.findChild<QLineEdit*>()->text(); });
         },
         {arabic("٠g")}},
        {"turn buttons of the rotate tool",
         [](NumbersInLocaleTest&) {
             RotateDlg rotate;
             return buttonTexts(rotate);
         },
         {arabic("+٩٠") + turn, arabic("-٩٠") + turn}},
        {"layer height legend",
         [](NumbersInLocaleTest&) {
             QStringList bands;
             for (int band = 1; band <= 10; ++band)
                 bands << LHeightColorWgt::bandText(band);
             return bands.join(QLatin1Char('|'));
         },
         {arabic("١٠%|٢٠%|٣٠%|٤٠%|٥٠%|٦٠%|٧٠%|٨٠%|٩٠%|١٠٠%")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        const QString shown = r.shown(*this);
        for (const QString& part : r.holds)
            EXPECT_TRUE(shown.contains(part)) << part.toStdString() << " in " << shown.toStdString();
        EXPECT_FALSE(anyAsciiDigit(shown)) << shown.toStdString();
    }
    // The version names a release as it is published; the word size beside it is a number.
    AboutDlg about(nullptr);
    EXPECT_TRUE(joined(about).contains(QStringLiteral("4.2.1, ") + arabic("٦٤ ") + text(474)))
        << joined(about).toStdString();
}
