// Every number a label, list or box shows is written as the fields beside it write theirs:
// in the user's locale, a decimal comma under German, and never with a group separator.
#include "OverlayTestApp.h"
#include "../LocaleScope.h"

#include "back/TransferText.h"
#include "overlay/EstimateWeightDlg.h"
#include "overlay/GinfoDlg.h"
#include "overlay/SliceParamDlg.h"
#include "overlay/StatusBar.h"
#include "slice/SliceLimits.h"
#include "slice/SliceStateDlgAid.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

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
    // The information panel over a previewed file with these lengths in mm.
    QString informationPanel(std::uint32_t rightMm, std::uint32_t leftMm)
    {
        GinfoDlg info;
        info.show();
        preview(printFile(3, 600, rightMm, leftMm));
        return joined(info);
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
