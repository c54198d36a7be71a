#include "WidgetsTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

// Leaving a field writes what reads as a number in range as the field writes numbers, and
// leaves the rest as typed for the owner to refuse with its message: never a bound in its place.
TEST(DblValidator, FixupWritesANumberInRangeAndRefusesTheRestNamingTheRange)
{
    widgetsApp();
    struct Row
    {
        QLocale::Language language;
        const char* typed;
        const char* fixed;
        // A part of the refusal; none for a number in range.
        const char* refusal;
    };
    const Row rows[] = {
        {QLocale::English, "30", "30", "30 is above the limit of 25.40. Enter a number from 0.00 to 25.40."},
        {QLocale::English, "-3", "-3", "-3 is below the lowest value, 0.00."},
        {QLocale::English, "25.50", "25.50", "25.50 is above the limit of 25.40."}, // the decimals typed, kept
        {QLocale::English, "abc", "abc", "\"abc\" is not a number."},
        {QLocale::English, "", "", "Enter a number from 0.00 to 25.40."},
        {QLocale::English, "nan", "nan", "is not a number"},
        {QLocale::English, "7.5", "7.50", nullptr},
        {QLocale::English, "7,5", "7,5", "\"7,5\" is not a number: numbers here take \".\" as the decimal"},
        {QLocale::English, "1,000", "1,000", "1000 is above the limit of 25.40."},
        {QLocale::German, "30", "30", "30 is above the limit of 25,40. Enter a number from 0,00 to 25,40."},
        {QLocale::German, "12,5", "12,50", nullptr},
        {QLocale::German, "12.5", "12.5", "\"12.5\" is not a number: numbers here take \",\" as the"},
        {QLocale::German, "1.234", "1.234", "1234 is above the limit of 25,40."}, // a German thousands mark
        {QLocale::German, "1,234", "1,23", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " in " + std::to_string(int(r.language)));
        LocaleScope scope(r.language);
        DblValidator v;
        v.setNotation(QDoubleValidator::StandardNotation);
        v.setRange(0, 25.4, 2);
        QString text = QString::fromUtf8(r.typed);
        v.fixup(text);
        EXPECT_EQ(text, QString::fromUtf8(r.fixed));
        if (r.refusal) {
            EXPECT_TRUE(v.refusal(text).contains(QString::fromUtf8(r.refusal))) << v.refusal(text).toStdString();
        } else {
            EXPECT_EQ(v.refusal(text), QString());
        }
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

// Under German "12,5" typed and confirmed is 12.5 for whoever reads the field back, and the
// field shows it as German, with the field's decimals; "12.5" is not confirmed, and its refusal
// names the comma.
TEST(DblValidator, GermanFieldTakesCommaAndReadsTwelveAndAHalfButNoDot)
{
    widgetsApp();
    LocaleScope scope(QLocale::German);
    for (const char* typed : {"12,5", "12.5"}) {
        const bool taken = QByteArray(typed).contains(',');
        QLineEdit edit;
        auto* v = new DblValidator(&edit);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setRange(0, 25.4, 2);
        edit.setValidator(v);
        edit.show();
        QSignalSpy finished(&edit, &QLineEdit::editingFinished);
        QTest::keyClicks(&edit, QString::fromLatin1(typed));
        QTest::keyClick(&edit, Qt::Key_Return);
        ASSERT_EQ(finished.count(), taken ? 1 : 0) << typed;
        EXPECT_EQ(edit.text(), taken ? QStringLiteral("12,50") : QString::fromLatin1(typed)) << typed;
        EXPECT_DOUBLE_EQ(v->value(edit.text()), taken ? 12.5 : 0.0) << typed;
        EXPECT_EQ(v->refusal(edit.text()).contains(QStringLiteral("\",\" as the decimal")), !taken) << typed;
    }
}

// The number field as the layer heights use it (0.05 to 0.40 mm): what is typed reads by the
// one rule and is shown as the field writes numbers; what lies outside the range is told as
// Return is pressed, and the field keeps the value it held: no bound takes its place.
TEST(ClampSpin, TypedEntryIsReadByTheRuleAndOutOfRangeIsToldNotClamped)
{
    widgetsApp();
    struct Row
    {
        QLocale::Language language;
        const char* typed;
        double value;
        const char* shown;
        // A part of the message; none where the entry is taken.
        const char* told;
    };
    const Row rows[] = {
        {QLocale::German, "0.21", 0.2, "0,20mm", "\"0.21\" is not a number: numbers here take \",\""},
        {QLocale::German, "0,21", 0.21, "0,21mm", nullptr},
        {QLocale::German, ",3", 0.3, "0,30mm", nullptr},
        {QLocale::German, "0,5", 0.2, "0,20mm", "0,5mm is above the limit of 0,40mm."},
        {QLocale::German, "21", 0.2, "0,20mm", "21mm is above the limit of 0,40mm."},
        {QLocale::German, "0,01", 0.2, "0,20mm", "0,01mm is below the lowest value, 0,05mm."},
        {QLocale::German, "", 0.2, "0,20mm", "Enter a number from 0,05mm to 0,40mm."},
        {QLocale::German, "0,4", 0.4, "0,40mm", nullptr},
        {QLocale::German, "0,214", 0.21, "0,21mm", nullptr}, // a decimal field shows the number rounded
        {QLocale::English, "0.21", 0.21, "0.21mm", nullptr},
        {QLocale::English, "0,21", 0.2, "0.20mm", "\"0,21\" is not a number: numbers here take \".\""},
        {QLocale::English, "0.5", 0.2, "0.20mm", "0.5mm is above the limit of 0.40mm."},
        {QLocale::French, "0,21", 0.21, "0,21mm", nullptr},
        {QLocale::French, "0.21", 0.2, "0,20mm", "numbers here take \",\" as the decimal mark"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " in " + std::to_string(int(r.language)));
        LocaleScope scope(r.language);
        QWidget window;
        auto* spin = new ClampSpin(&window);
        spin->init(0.05, 0.4, 0.01, 2, QStringLiteral("mm"));
        spin->setValue(0.2);
        window.show();
        QStringList told;
        ModalAnswer answer(ModalAnswer::everyBox(told));
        spin->findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, QString::fromLatin1(r.typed));
        QTest::keyClick(spin, Qt::Key_Return);
        QCoreApplication::processEvents();
        told = toldFor(spin, told);
        if (r.told) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.front().contains(QString::fromUtf8(r.told))) << told.front().toStdString();
        } else {
            EXPECT_EQ(told, QStringList());
        }
        EXPECT_DOUBLE_EQ(spin->value(), r.value);
        EXPECT_EQ(spin->findChild<QLineEdit*>()->text(), QString::fromLatin1(r.shown));
    }
}
