/*
 * Exercises the text manager against language files written through LanguageFiles: lookup by
 * context and source, the fall back to English, right-to-left detection, reloading, and rich text
 * for labels and tooltips. The fixture gives TextMgr a callback that reads m_code, so a test
 * changes the language by assigning m_code and then calling reload(); richIf() follows the
 * assignment alone. The last two tests set the language in the ConfigMgr singleton instead, which
 * they leave changed.
 */
#include "TestApp.h"
#include "../LanguageFiles.h"

#include "back/TextMgr.h"
#include "back/TextTable.h"
#include "back/TooltipEventFilter.h"
#include "settings/ConfigMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A small German catalogue: shared entries, one context of a repeated source, and only
// the first half of the joined entry 643.
const std::vector<Translation> kGerman{
    {"def", "Error", "Fehler"},
    {"def", "Delete", "L\xC3\xB6schen"},
    {"count", "Layers", "Schichten"},
    {"tip", "Determines the infill pattern for the interior of model. Hexagon infill is with the\n"
            "highest strength while line infill is with the shortest print time. Triangle infill "
            "takes\nslightly more time than line infill, but with more cohesiveness between layers.",
     "Erste H\xC3\xA4lfte."},
};

// Expected untranslated text, taken straight from the table. A joined entry is source plus tail; a
// null tail adds nothing. The id indexes the table directly, so it must lie in 0 to kTextCount -
// 1.
QString english(int id)
{
    const TextEntry& e = kTextTable[id];
    return QString::fromUtf8(e.source) + (e.tail ? QString::fromUtf8(e.tail) : QString());
}

class TextMgrTest : public ::testing::Test
{
protected:
    // A QWidget cannot be built without an application object, so one is made sure of before each
    // test.
    void SetUp() override { testApp(); }

    // The callback captures the fixture, not the code, so a later change of m_code is seen by the
    // same manager. The manager must therefore not outlive the fixture.
    std::unique_ptr<TextMgr> make(const QString& code)
    {
        m_code = code;
        return std::make_unique<TextMgr>([this] { return m_code; }, m_files.dir());
    }

    LanguageFiles m_files;
    QString m_code;
};

} // namespace

TEST_F(TextMgrTest, WithoutLanguageFileEveryEntryIsItsEnglishSource)
{
    auto mgr = make("de_DE");
    for (int i = 0; i < kTextCount; ++i)
        ASSERT_EQ(mgr->text(TextId{i}), english(i)) << i;
    EXPECT_FALSE(mgr->isRtl());
    EXPECT_EQ(mgr->appendColon(TextId{10}), "Error:");
}

TEST_F(TextMgrTest, LanguageFileTranslatesByContextAndSource)
{
    m_files.write("de_DE", kGerman);
    auto mgr = make("de_DE");
    // Both ids have context "def" and source "Error", so the one catalogue row serves both.
    for (int id : {10, 180})
        EXPECT_EQ(mgr->text(TextId{id}), "Fehler") << id;
    for (int id : {58, 116, 122})
        EXPECT_EQ(mgr->text(TextId{id}), QString::fromUtf8("L\xC3\xB6schen")) << id;
    EXPECT_EQ(mgr->text(TextId{334}), "Schichten");
    // Same source as 334, but under other contexts. The catalogue has "Layers" only under "count",
    // so these two stay English.
    EXPECT_EQ(mgr->text(TextId{232}), "Layers");
    EXPECT_EQ(mgr->text(TextId{307}), "Layers");
    // The two halves of a joined entry are looked up separately: the first has a row, the tail has
    // none and is appended in English.
    EXPECT_EQ(mgr->text(TextId{643}), QString::fromUtf8("Erste H\xC3\xA4lfte.") +
                                          QString::fromUtf8(kTextTable[643].tail));
    // The first three entries are verbatim symbols without a context, so a loaded language leaves
    // them as they are.
    EXPECT_EQ(mgr->text(TextId{0}), QString::fromUtf8("\xE2\x84\x83"));
    EXPECT_EQ(mgr->text(TextId{1}), QString::fromUtf8("\xC2\xA9"));
    EXPECT_EQ(mgr->text(TextId{2}), QString::fromUtf8("\xC2\xB0"));
    EXPECT_EQ(mgr->text(TextId{5}), "Strativo");
    EXPECT_EQ(mgr->appendColon(TextId{10}), "Fehler:");
}

// Right to left only for a loaded file of a language the catalogue marks so.
TEST_F(TextMgrTest, RightToLeftNeedsTheFileAndTheCatalogue)
{
    const std::vector<Translation> rows{{"def", "Error", "\xD8\xAE\xD8\xB7\xD8\xA3"}};
    struct Case
    {
        const char* code;
        bool file;
        bool translated;
        bool rtl;
    };
    // The second case has the right language but no file, the third a file that translates but a
    // code not marked right to left. Each alone must leave isRtl() false.
    for (const Case& c : {Case{"ar_AE", true, true, true}, Case{"ar_AE", false, false, false},
                          Case{"xx_XX", true, true, false}, Case{"de_DE", true, true, false}}) {
        LanguageFiles files;
        if (c.file)
            files.write(c.code, rows);
        const QString code = c.code;
        TextMgr mgr([code] { return code; }, files.dir());
        EXPECT_EQ(mgr.isRtl(), c.rtl) << c.code;
        EXPECT_EQ(mgr.text(TextId{10}) != "Error", c.translated) << c.code;
        // With a right-to-left language loaded, the colon is not the last character of the string.
        EXPECT_EQ(mgr.appendColon(TextId{10}).endsWith(':'), !c.rtl) << c.code;
    }
}

TEST_F(TextMgrTest, UnreadableLanguageFileGivesEnglish)
{
    // An empty file, plain text and 64 bytes of 0xFF. The code is a right-to-left one, so isRtl()
    // would turn true if any of them counted as loaded.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a catalogue at all"), QByteArray(64, '\xff')}) {
        LanguageFiles files;
        files.writeRaw("ar_AE", bytes);
        TextMgr mgr([] { return QStringLiteral("ar_AE"); }, files.dir());
        EXPECT_EQ(mgr.text(TextId{10}), "Error");
        EXPECT_FALSE(mgr.isRtl());
    }
}

TEST_F(TextMgrTest, ReloadFollowsTheCurrentCode)
{
    m_files.write("de_DE", kGerman);
    auto mgr = make("de_DE");
    mgr->reload();
    EXPECT_EQ(mgr->text(TextId{10}), "Fehler");
    // The German table must not linger when the new language has no file: every entry goes back to
    // English.
    m_code = "fr_FR"; // no file
    mgr->reload();
    for (int i = 0; i < kTextCount; ++i)
        ASSERT_EQ(mgr->text(TextId{i}), english(i)) << i;
    m_code = "de_DE";
    mgr->reload();
    EXPECT_EQ(mgr->text(TextId{10}), "Fehler");
    // Entry 11 has no row in the catalogue, so it stays English although the German file is
    // loaded.
    EXPECT_EQ(mgr->text(TextId{11}), "Weight Estimation");
}

TEST_F(TextMgrTest, RichTextExceptInEnglishAndChinese)
{
    auto mgr = make("en_US");
    for (const char* code : {"en_US", "zh_CN", "zh_TW"}) {
        // No reload() here: richIf() goes by the code at the time of the call, while the text
        // stays the English one.
        m_code = code;
        EXPECT_EQ(mgr->richIf(TextId{10}), "Error") << code;
    }
    m_code = "de_DE";
    EXPECT_EQ(mgr->richIf(TextId{10}), "<FONT>Error</FONT>");
    EXPECT_EQ(mgr->richIf(TextId{3}), "<FONT>" + english(3) + "</FONT>"); // already rich
}

// A reader on another thread sees the old table or the new one while the language
// changes, never an entry half-way through the rebuild.
TEST_F(TextMgrTest, ReadersDuringRebuildSeeWholeTexts)
{
    m_files.write("de_DE", kGerman);
    auto mgr = make("de_DE");
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done) {
            // Entry 180 is "Error" in English and "Fehler" in German, so any other value is a torn
            // read.
            const QString t = mgr->text(TextId{180});
            if (t != "Error" && t != "Fehler")
                ++bad;
        }
    });
    // Even rounds drop to English and odd ones load German, so each reload really changes the text
    // being read. m_code has no lock; it is assigned on this thread, between reloads.
    for (int i = 0; i < 40; ++i) {
        m_code = i % 2 ? "de_DE" : "fr_FR";
        mgr->reload();
    }
    done = true;
    // Joined before the count is read and before the locals the reader refers to go away.
    reader.join();
    EXPECT_EQ(bad, 0);
}

TEST_F(TextMgrTest, ProcessInstanceUsesTheSettings)
{
    Singleton<ConfigMgr>::instance()->language = QStringLiteral("fr_FR");
    TextMgr::retranslate();
    // The text is English, yet richIf() below still wraps it: the wrapping depends on the language
    // code, not on whether a translation was found.
    EXPECT_EQ(TextMgr::ts(TextId{10}), "Error");
    EXPECT_EQ(TextMgr::getAppendColon(TextId{10}), "Error:");
    EXPECT_EQ(TextMgr::getRichIf(TextId{10}), "<FONT>Error</FONT>");
}

TEST_F(TextMgrTest, ToolTipsBecomeRichOutsideEnglishAndChinese)
{
    TooltipEventFilter filter;
    // Installed on the application, the filter sees the events of every widget. setToolTip() sends
    // its change event at once, so the rewritten tip can be read straight after.
    testApp().installEventFilter(&filter);
    struct Case
    {
        const char* code;
        QString tip;
        QString expected;
    };
    // An empty tip stays empty, and one that already holds markup is left alone, unlike richIf(),
    // which wraps such text again.
    const Case cases[] = {
        {"fr_FR", "Abc", "<FONT COLOR=black>Abc</FONT>"},
        {"fr_FR", "", ""},
        {"fr_FR", "<b>Abc</b>", "<b>Abc</b>"},
        {"en_US", "Abc", "Abc"},
        {"zh_TW", "Abc", "Abc"},
    };
    for (const Case& c : cases) {
        Singleton<ConfigMgr>::instance()->language = QString::fromLatin1(c.code);
        QWidget widget;
        widget.setToolTip(c.tip);
        EXPECT_EQ(widget.toolTip(), c.expected) << c.code << " " << c.tip.toStdString();
    }
    testApp().removeEventFilter(&filter);
}
