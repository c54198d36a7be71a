#include "WidgetsTestApp.h"

#include "widgets/FittedLabel.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <vector>

namespace {

const QString kEllipsis(QChar(0x2026));

} // namespace

// A text fits the room it is given: its own words stay whole, the names give way in the
// middle, a name that fits its share keeps all of it, and a text without names loses its end.
TEST(FittedLabel, TheWordsStayAndTheNamesGiveWay)
{
    widgetsApp();
    const QFontMetrics metrics(QApplication::font());
    const QString printer = QStringLiteral("Workshop printer by the north window - (IP: 192.168.100.200)");
    const QString file = QStringLiteral("a_long_model_name_for_the_big_bracket_v12_final.gx");
    const QString words = QStringLiteral("Upload cancelled: %2 to %1.");
    struct Case
    {
        const char* what;
        FittedLabel::Text text;
        int width;
        QStringList kept;  // shown whole
        QStringList gone;  // not shown whole
    };
    const FittedLabel::Text both{words, {printer, file}};
    const int wordsWidth = metrics.horizontalAdvance(QStringLiteral("Upload cancelled:  to ."));
    const std::vector<Case> cases{
        {"room for all", both, metrics.horizontalAdvance(both.whole()), {both.whole()}, {}},
        {"short of room", both, wordsWidth + 200, {"Upload cancelled: ", " to ", "."}, {printer, file}},
        {"a short name keeps its share",
         {words, {QStringLiteral("Bench"), file}},
         wordsWidth + 200,
         {"Upload cancelled: ", " to Bench."},
         {file}},
        {"no names", {printer, {}}, 200, {}, {printer}},
        {"less room than the words", both, wordsWidth / 2, {}, {"Upload cancelled: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = c.text.fitted(metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        for (const QString& k : c.kept)
            EXPECT_TRUE(shown.contains(k)) << k.toStdString() << " in " << shown.toStdString();
        for (const QString& g : c.gone)
            EXPECT_FALSE(shown.contains(g)) << g.toStdString() << " in " << shown.toStdString();
        EXPECT_EQ(shown.contains(kEllipsis), !c.gone.isEmpty()) << shown.toStdString();
    }
    // Shortened in the middle: a name's beginning and end are still there.
    const QString shown = both.fitted(metrics, wordsWidth + 200);
    EXPECT_TRUE(shown.contains(QLatin1String(": a_l"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String(" to Wor"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("200)."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String(".gx to"))) << shown.toStdString();
}

// A name that holds "%2" is shown as it is: it is not a place for the next name.
TEST(FittedLabel, ANameIsNeverReadAsAPlace)
{
    const FittedLabel::Text text{QStringLiteral("%2 stopped on %1."),
                                 {QStringLiteral("P%2"), QStringLiteral("f%1.gx")}};
    EXPECT_EQ(text.whole(), QStringLiteral("f%1.gx stopped on P%2."));
}
