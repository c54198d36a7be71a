#include "WidgetsTestApp.h"
#include "../LocaleScope.h"

#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

struct FixupRow
{
    QLocale::Language language;
    const char* typed;
    double bottom, top;
    const char* fixed;
};

} // namespace

TEST(DblValidator, FixupGivesTheNearestRequestedBoundInTheValidatorsLocale)
{
    widgetsApp();
    const FixupRow rows[] = {
        {QLocale::English, "30", 0, 25.4, "25.40"},
        {QLocale::English, "-3", 0, 25.4, "0.00"},
        {QLocale::English, "abc", 1.2, 10.1, "1.20"},   // no number reads as 0
        {QLocale::English, "", 1.2, 10.1, "1.20"},
        {QLocale::English, "7.5", 1.2, 10.1, "7.50"},
        {QLocale::English, "nan", 0, 10, "0.00"},
        {QLocale::German, "30", 0, 25.4, "25,40"},
        {QLocale::German, "-3", 0, 25.4, "0,00"},
        {QLocale::German, "12,5", 0, 25.4, "12,50"},
        {QLocale::German, "12.5", 0, 25.4, "12,50"},    // a dot is the decimal point
        {QLocale::German, "30.5", 0, 25.4, "25,40"},
        {QLocale::German, "1.234", 0, 25.4, "1,23"},    // never a thousands mark
    };
    for (const FixupRow& r : rows) {
        LocaleScope scope(r.language);
        DblValidator v;
        v.setNotation(QDoubleValidator::StandardNotation);
        v.setRange(r.bottom, r.top, 2);
        QString text = QString::fromUtf8(r.typed);
        v.fixup(text);
        EXPECT_EQ(text, QString::fromUtf8(r.fixed)) << r.typed << " in " << int(r.language);
    }
}

TEST(DblValidator, BoundsWrittenWithTheDecimalsPassTheCheckAndTheValueReadsBack)
{
    widgetsApp();
    for (QLocale::Language language : {QLocale::English, QLocale::German}) {
        LocaleScope scope(language);
        DblValidator v;
        v.setNotation(QDoubleValidator::StandardNotation);
        v.setRange(0.04, 25.347, 2);
        for (double x : {0.04, 25.35, 12.5}) {
            QString text = v.text(x);
            int pos = 0;
            EXPECT_EQ(v.validate(text, pos), QValidator::Acceptable) << text.toStdString();
            EXPECT_DOUBLE_EQ(v.value(text), x);
        }
        QString beyond = v.text(25.36);
        int pos = 0;
        EXPECT_NE(v.validate(beyond, pos), QValidator::Acceptable);
    }
}

// Under German "12,5" and "12.5" typed and confirmed are 12.5 for whoever reads the field
// back, and the field shows them as German.
TEST(DblValidator, GermanFieldTakesCommaOrDotAndReadsTwelveAndAHalf)
{
    widgetsApp();
    LocaleScope scope(QLocale::German);
    for (const char* typed : {"12,5", "12.5"}) {
        QLineEdit edit;
        auto* v = new DblValidator(&edit);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setRange(0, 25.4, 2);
        edit.setValidator(v);
        edit.show();
        QSignalSpy finished(&edit, &QLineEdit::editingFinished);
        QTest::keyClicks(&edit, QString::fromLatin1(typed));
        QTest::keyClick(&edit, Qt::Key_Return);
        ASSERT_EQ(finished.count(), 1) << typed;
        EXPECT_EQ(edit.text(), QStringLiteral("12,5")) << typed;
        EXPECT_DOUBLE_EQ(v->value(edit.text()), 12.5) << typed;
    }
}

// The clamping number field as the layer heights use it (0.05 to 0.40 mm): a typed dot is the
// decimal point whatever the locale, and a value clamped on entry is the value shown.
TEST(ClampSpin, TypedDotIsTheDecimalPointAndAClampedValueIsShown)
{
    widgetsApp();
    struct Row
    {
        QLocale::Language language;
        const char* typed;
        double value;
        const char* shown;
    };
    const Row rows[] = {
        {QLocale::German, "0.21", 0.21, "0,21mm"},
        {QLocale::German, "0,21", 0.21, "0,21mm"},
        {QLocale::German, ".3", 0.3, "0,30mm"},
        {QLocale::German, "0.5", 0.4, "0,40mm"},
        {QLocale::German, "21", 0.4, "0,40mm"},
        {QLocale::German, "0.01", 0.05, "0,05mm"},
        {QLocale::German, "0.4", 0.4, "0,40mm"},
        {QLocale::English, "0.21", 0.21, "0.21mm"},
        {QLocale::English, "0.5", 0.4, "0.40mm"},
        {QLocale::French, "0.21", 0.21, "0,21mm"},
    };
    for (const Row& r : rows) {
        LocaleScope scope(r.language);
        ClampSpin spin;
        spin.init(0.05, 0.4, 0.01, 2, QStringLiteral("mm"));
        spin.setValue(0.2);
        spin.show();
        spin.setFocus();
        spin.findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(&spin, QString::fromLatin1(r.typed));
        QTest::keyClick(&spin, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(spin.value(), r.value) << r.typed << " in " << int(r.language);
        EXPECT_EQ(spin.findChild<QLineEdit*>()->text(), QString::fromLatin1(r.shown)) << r.typed << " in " << int(r.language);
    }
}
