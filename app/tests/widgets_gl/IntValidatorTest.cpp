#include "WidgetsTestApp.h"
#include "../LocaleScope.h"

#include "widgets/IntValidator.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

const char* name(QLocale::Language language) { return language == QLocale::German ? "German" : "English"; }

} // namespace

// What a field takes as the user types, and the number its owner reads back from it.
TEST(IntValidator, ChecksAndReadsInItsLocaleWithoutGroupSeparators)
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
        {QLocale::English, "1,000", QValidator::Invalid, 0},
        {QLocale::English, "1.000", QValidator::Invalid, 0},
        {QLocale::English, "1200", QValidator::Acceptable, 1200},
        {QLocale::German, "1000", QValidator::Acceptable, 1000},
        {QLocale::German, "1.000", QValidator::Invalid, 0},
        {QLocale::German, "1,000", QValidator::Invalid, 0},
        {QLocale::German, "7", QValidator::Acceptable, 7},
    };
    for (const Row& r : rows) {
        LocaleScope scope(r.language);
        IntValidator v(1, 1200, nullptr);
        QString text = QString::fromUtf8(r.text);
        int pos = text.size();
        EXPECT_EQ(v.validate(text, pos), r.state) << r.text << " in " << name(r.language);
        EXPECT_EQ(v.value(text), r.value) << r.text << " in " << name(r.language);
    }
}

TEST(IntValidator, FixupGivesTheNearestBoundInTheValidatorsLocale)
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
        {QLocale::English, "1,500", 1, 1200, "1200"}, // beyond the top with a group separator
        {QLocale::English, "1500", 1, 1200, "1200"},
        {QLocale::English, "0", 1, 1200, "1"},
        {QLocale::English, "", 1, 1200, "1"},
        {QLocale::English, "abc", 1, 1200, "1"},
        {QLocale::English, "99999999999999999999", 1, 1200, "1200"},
        {QLocale::English, "-99999999999999999999", 1, 1200, "1"},
        {QLocale::English, "1234567", 0, 2000000, "1234567"},
        {QLocale::English, "1,234,567", 0, 2000000, "1234567"},
        {QLocale::German, "1.500", 1, 1200, "1200"},
        {QLocale::German, "1500", 1, 1200, "1200"},
        {QLocale::German, "1.234.567", 0, 2000000, "1234567"},
        {QLocale::German, "0", 1, 1200, "1"},
    };
    for (const Row& r : rows) {
        LocaleScope scope(r.language);
        IntValidator v(r.bottom, r.top, nullptr);
        QString text = QString::fromUtf8(r.typed);
        v.fixup(text);
        EXPECT_EQ(text, QString::fromUtf8(r.fixed)) << r.typed << " in " << name(r.language);
    }
}

// Typed key by key, a group separator is refused, so the field holds the number it shows.
TEST(IntValidator, TypedGroupSeparatorIsRefusedAndTheFieldReadsTheNumberItShows)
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
