// A percentage is written with one sign in each locale, the one the locale writes, wherever it is
// shown: the scale's fields, the slice parameters, the layer-height bands and a printer's card.
#include "OverlayTestApp.h"
#include "../LocaleScope.h"
#include "../appback/CurrentPrinter.h"

#include "overlay/LHeightColorWgt.h"
#include "overlay/ScaleDlg.h"
#include "overlay/SliceParamDlg.h"
#include "printerui/MStatusWgt.h"
#include "widgets/ClampSpin.h"

#include <QSet>

namespace {

// The texts a widget shows that end with a percent sign of any script.
QStringList percentages(QWidget& w)
{
    QStringList found;
    for (const QString& t : shownTexts(w))
        if (t.endsWith(QLatin1Char('%')) || t.endsWith(QChar(0x066A)))
            found << t;
    return found;
}

} // namespace

TEST_F(OverlayTest, OnePercentSignInEachLocale)
{
    const struct
    {
        const char* what;
        QLocale locale;
        const char* sign;
    } rows[] = {
        {"English", QLocale::c(), "%"},
        {"German", QLocale(QLocale::German, QLocale::Germany), "%"},
        {"Persian", QLocale(QLocale::Persian, QLocale::Iran), "\u066A"},
        {"Arabic", QLocale(QLocale::Arabic, QLocale::Egypt), "%"},
        {"Burmese", QLocale(QLocale::Burmese, QLocale::Myanmar), "%"},
        {"Bengali", QLocale(QLocale::Bengali, QLocale::Bangladesh), "%"},
    };
    CurrentPrinter printer;
    ASSERT_TRUE(printer.open());
    const int id = Singleton<MultiComMgr>::instance()->getCurrentConnection();
    printer.printer.set_print_rate(0); // the print stays where it is
    printer.printer.set_progress(30, 100);
    printer.printer.set_state("BUILDING_FROM_SD", "MOVING");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const LocaleScope scope(r.locale);
        const QString sign = QString::fromUtf8(r.sign);
        const QString thirty = QLocale().toString(30) + sign;

        ScaleDlg scale;
        QSet<QString> suffixes;
        for (const ClampSpin* field : scale.findChildren<ClampSpin*>())
            suffixes << field->suffix();
        EXPECT_EQ(suffixes, (QSet<QString>{QStringLiteral("mm"), sign})) << "the scale's fields";

        SliceParamDlg parameters(nullptr);
        graph::GcodeCommentValue v;
        v.fillDensity = 0.3f;
        parameters.setGcodeComment(v);
        EXPECT_EQ(percentages(parameters), QStringList{thirty}) << "the slice parameters";

        EXPECT_EQ(LHeightColorWgt::bandText(3), thirty) << "a layer-height band";

        MStatusWgt card(id, nullptr);
        EXPECT_TRUE(waitUntil([&] { return percentages(card) == QStringList{thirty}; }))
            << "the card: " << percentages(card).join(QLatin1Char('|')).toStdString();
    }
}
