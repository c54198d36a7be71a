#include "WidgetsTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "widgets/ClampSpin.h"
#include "widgets/IntValidator.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <utility>

namespace {

const char* name(QLocale::Language language) { return language == QLocale::German ? "German" : "English"; }

} // namespace

// What a field takes as the user types, and the number its owner reads back from it: every
// key stays, a plain number in range is acceptable as it is, and anything else waits for the
// field to be left to be written as its number or refused.
TEST(IntValidator, ChecksAndReadsInItsLocale)
{
    widgetsApp();
    struct Row
    {
        QLocale::Language language;
        const char* text;
        QValidator::State state;
        int value;
    };
    const Row rows[] = {
        {QLocale::English, "1000", QValidator::Acceptable, 1000},
        {QLocale::English, "1,000", QValidator::Intermediate, 1000},
        {QLocale::English, "1.000", QValidator::Intermediate, 1},
        {QLocale::English, "60,5", QValidator::Intermediate, 0}, // a comma that cannot group: no number
        {QLocale::English, "0,200", QValidator::Intermediate, 0}, // no group starts with a zero
        {QLocale::English, "60.5", QValidator::Intermediate, 0},  // a fraction, never rounded
        {QLocale::English, "60.0", QValidator::Intermediate, 60},
        {QLocale::English, "1200", QValidator::Acceptable, 1200},
        {QLocale::English, "1201", QValidator::Intermediate, 0},
        {QLocale::English, "-5", QValidator::Intermediate, 0},
        {QLocale::English, "abc", QValidator::Intermediate, 0},
        {QLocale::German, "1000", QValidator::Acceptable, 1000},
        {QLocale::German, "1.000", QValidator::Intermediate, 1000},
        {QLocale::German, "1,000", QValidator::Intermediate, 1},
        {QLocale::German, "60.5", QValidator::Intermediate, 0}, // a dot that cannot group: no number
        {QLocale::German, "60,5", QValidator::Intermediate, 0},
        {QLocale::German, "60,0", QValidator::Intermediate, 60},
        {QLocale::German, "1.2.3", QValidator::Intermediate, 0},
        {QLocale::German, "7", QValidator::Acceptable, 7},
    };
    for (const Row& r : rows) {
        LocaleScope scope(r.language);
        IntValidator v(1, 1200, nullptr);
        QString text = QString::fromUtf8(r.text);
        int pos = text.size();
        EXPECT_EQ(v.validate(text, pos), r.state) << r.text << " in " << name(r.language);
        EXPECT_EQ(text, QString::fromUtf8(r.text)) << "validation changes nothing";
        EXPECT_EQ(v.value(text), r.value) << r.text << " in " << name(r.language);
    }
}

// Leaving a field writes what reads as a number in range as that number, and leaves the rest
// as typed for the owner to refuse: never a bound in its place.
TEST(IntValidator, FixupWritesANumberInRangeAndLeavesTheRest)
{
    widgetsApp();
    struct Row
    {
        QLocale::Language language;
        const char* typed;
        int bottom, top;
        const char* fixed;
    };
    const Row rows[] = {
        {QLocale::English, "1,500", 1, 1200, "1,500"},
        {QLocale::English, "1500", 1, 1200, "1500"},
        {QLocale::English, "0", 1, 1200, "0"},
        {QLocale::English, "", 1, 1200, ""},
        {QLocale::English, "abc", 1, 1200, "abc"},
        {QLocale::English, "99999999999999999999", 1, 1200, "99999999999999999999"},
        {QLocale::English, "-99999999999999999999", 1, 1200, "-99999999999999999999"},
        {QLocale::English, "1234567", 0, 2000000, "1234567"},
        {QLocale::English, "1,234,567", 0, 2000000, "1234567"},
        {QLocale::English, " 60.5 ", 1, 1200, " 60.5 "},
        {QLocale::English, " 60.0 ", 1, 1200, "60"},
        {QLocale::German, "1.500", 1, 1200, "1.500"},
        {QLocale::German, "1.234.567", 0, 2000000, "1234567"},
        {QLocale::German, "60,5", 1, 1200, "60,5"},
        {QLocale::German, "60.5", 1, 1200, "60.5"},
        {QLocale::German, "060,0", 1, 1200, "60"},
        {QLocale::German, "0", 1, 1200, "0"},
    };
    for (const Row& r : rows) {
        LocaleScope scope(r.language);
        IntValidator v(r.bottom, r.top, nullptr);
        QString text = QString::fromUtf8(r.typed);
        v.fixup(text);
        EXPECT_EQ(text, QString::fromUtf8(r.fixed)) << r.typed << " in " << name(r.language);
    }
}

// A refusal says why, with the range, and names the bound an entry went past.
TEST(IntValidator, RefusalNamesTheRangeAndTheBoundPassed)
{
    widgetsApp();
    LocaleScope scope(QLocale::German);
    IntValidator v(300, 1200, nullptr);
    const QString range = QStringLiteral("Enter a whole number from 300 to 1200.");
    EXPECT_EQ(v.refusal(QStringLiteral("800")), QString());
    EXPECT_EQ(v.refusal(QStringLiteral("1.200")), QString());
    EXPECT_EQ(v.refusal(QString()), range);
    EXPECT_EQ(v.refusal(QStringLiteral("  ")), range);
    EXPECT_EQ(v.refusal(QStringLiteral("12a")), QStringLiteral("\"12a\" is not a number. ") + range);
    EXPECT_EQ(v.refusal(QStringLiteral("-5")), QStringLiteral("-5 is below the lowest value, 300. ") + range);
    EXPECT_EQ(v.refusal(QStringLiteral("2.100")), QStringLiteral("2100 is above the limit of 1200. ") + range);
    EXPECT_EQ(v.refusal(QStringLiteral("1200,5")),
              QStringLiteral("\"1200,5\" is not a whole number. ") + range)
        << "never the number rounding would have sent";
    EXPECT_EQ(v.refusal(QStringLiteral("1200.5")),
              QStringLiteral("\"1200.5\" is not a number: numbers here take \",\" as the decimal mark. ")
                  + range);
}

// A decimal in a whole-number field is refused with the words the slicing dialogs' whole-number
// fields refuse it with, which keep the value they held; a zero fraction is taken as typed.
TEST(IntValidator, RefusesAFractionAsTheSlicingDialogsDo)
{
    widgetsApp();
    for (const QLocale::Language language : {QLocale::English, QLocale::German}) {
        LocaleScope scope(language);
        const QString point = QLocale().decimalPoint();
        constexpr int kRefused = -1;
        const std::pair<const char*, int> rows[] = {
            {"0.5", kRefused}, {"1.5", kRefused}, {"60.49", kRefused}, {"299.5", kRefused}, {"60.0", 60}};
        for (const auto& [typed, taken] : rows) {
            const QString entry = QString::fromUtf8(typed).replace(QLatin1Char('.'), point);
            SCOPED_TRACE(entry.toStdString() + " in " + name(language));
            ClampSpin spin;
            spin.init(0, 400, 5, 0, QString());
            spin.setValue(7);
            spin.show();
            spin.selectAll();
            QTest::keyClicks(&spin, entry);
            QTest::keyClick(&spin, Qt::Key_Return);
            IntValidator v(0, 400, nullptr);
            EXPECT_EQ(notedRefusal(&spin), v.refusal(entry));
            EXPECT_EQ(v.value(entry), taken == kRefused ? 0 : taken);
            EXPECT_EQ(int(spin.value()), taken == kRefused ? 7 : taken) << "the value held stays";
        }
    }
}

// Typed key by key, a group separator stays in the field; Return writes the number it reads as,
// so the field holds the number it shows.
TEST(IntValidator, TypedGroupSeparatorIsReadOnReturnAndTheFieldReadsTheNumberItShows)
{
    widgetsApp();
    const std::pair<QLocale::Language, const char*> rows[] = {
        {QLocale::English, "1,000"}, {QLocale::English, "1000"}, {QLocale::German, "1.000"}, {QLocale::German, "1000"}};
    for (const auto& [language, typed] : rows) {
        LocaleScope scope(language);
        QLineEdit edit;
        auto* v = new IntValidator(1, 1200, &edit);
        edit.setValidator(v);
        edit.show();
        QSignalSpy finished(&edit, &QLineEdit::editingFinished);
        QTest::keyClicks(&edit, QString::fromUtf8(typed));
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(finished.count(), 1) << typed << " in " << name(language);
        EXPECT_EQ(edit.text(), QStringLiteral("1000")) << typed << " in " << name(language);
        EXPECT_EQ(v->value(edit.text()), 1000) << typed << " in " << name(language);
        EXPECT_EQ(v->text(1000), QStringLiteral("1000")) << name(language);
    }
}
