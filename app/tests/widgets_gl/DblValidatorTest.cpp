#include "WidgetsTestApp.h"
#include "../LocaleScope.h"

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
        {QLocale::German, "12.5", 0, 25.4, "0,00"},     // not a German number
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

// Under German "12,5" typed and confirmed is 12.5 for whoever reads the field back.
TEST(DblValidator, GermanFieldTakesTheCommaAndReadsTwelveAndAHalf)
{
    widgetsApp();
    LocaleScope scope(QLocale::German);
    QLineEdit edit;
    auto* v = new DblValidator(&edit);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setRange(0, 25.4, 2);
    edit.setValidator(v);
    edit.show();
    QSignalSpy finished(&edit, &QLineEdit::editingFinished);
    QTest::keyClicks(&edit, QStringLiteral("12,5"));
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_DOUBLE_EQ(v->value(edit.text()), 12.5);
}
