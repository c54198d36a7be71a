// Release notes from the content server, rebuilt before the toolkit lays them out.
#include "online/NotesSanitiser.h"

#include <gtest/gtest.h>

#include <QString>

// Known tags are written anew in lower case without their attributes. Other tags have their angle
// brackets escaped and stay readable, and a line break becomes "<br/>".
TEST(NotesSanitiser, OnlyAFewPlainTagsPassAndEverythingElseIsText)
{
    struct Case
    {
        const char* name;
        QString notes;
        QString rich;
    };
    // One level more than allowed: the last "<ul>" comes out as text, and the ones before it are
    // closed at the end.
    const QString deep = QString("<ul>").repeated(NotesSanitiser::kMaxDepth + 1);
    const Case cases[] = {
        {"plain text", "Fixes\nmore", "Fixes<br/>more"},
        {"formatting tags", "<p>New: <b>fast</b> <I>slicing</I></p>", "<p>New: <b>fast</b> <i>slicing</i></p>"},
        {"attributes dropped", "<p style='font-size:900px' onclick=x>a</p>", "<p>a</p>"},
        {"image as text", "<img src=\"/dev/zero\">", "&lt;img src=\"/dev/zero\"&gt;"},
        {"table as text", "<table><tr><td>x</td></tr></table>",
         "&lt;table&gt;&lt;tr&gt;&lt;td&gt;x&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;"},
        {"style sheet as text", "<style>p{}</style>", "&lt;style&gt;p{}&lt;/style&gt;"},
        {"link as text", "<a href=\"file:///etc\">x</a>", "&lt;a href=\"file:///etc\"&gt;x&lt;/a&gt;"},
        {"open tags closed", "<b><i>x", "<b><i>x</i></b>"},
        {"a close closes what it holds", "<p><b>x</p>y", "<p><b>x</b></p>y"},
        {"a stray close is text", "x</b>", "x&lt;/b&gt;"},
        {"references kept, bare ampersand escaped", "&lt;&amp;&#65;&#x42; & <", "&lt;&amp;&#65;&#x42; &amp; &lt;"},
        {"too deep as text", deep + "x",
         QString("<ul>").repeated(NotesSanitiser::kMaxDepth) + "&lt;ul&gt;x"
             + QString("</ul>").repeated(NotesSanitiser::kMaxDepth)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotesSanitiser::richText(c.notes), c.rich) << c.name;
}

// A NUL ends nothing, and no character of the notes, written out or as a reference, turns
// the text around or shows as a box.
TEST(NotesSanitiser, ControlAndDirectionCharactersAreLeftOut)
{
    // The NUL is added as a QChar because it would end a C string. The literal is split after
    // "\x07" because "c" is a hex digit and would join the escape. Decimal 8238 is the same
    // character as 0x202E.
    const QString notes = QString("a") + QChar(0) + "b\x07" "c" + QChar(0x202E) + "d&#8238;e&#x2066;f&#0;g\th\n";
    // Tab and line break are control characters too, but they are kept.
    EXPECT_EQ(NotesSanitiser::richText(notes), "abcdefg\th<br/>");
    // This text is over the length limit, so it shows that the direction character is also dropped
    // where tags are no longer read.
    const QString longNotes = QChar(0x202E) + QString("<b>") + QString(NotesSanitiser::kMaxChars, 'x');
    EXPECT_TRUE(NotesSanitiser::richText(longNotes).startsWith("&lt;b&gt;x"));
    EXPECT_EQ(NotesSanitiser::richText(QString("&#8206;&#x41;")), "&#8206;&#x41;"); // marks and letters stay
}

TEST(NotesSanitiser, LongNotesArePlainTextCutToTheLimit)
{
    const QString notes = QString("<b>x</b>").repeated(NotesSanitiser::kMaxChars);
    const QString rich = NotesSanitiser::richText(notes);
    EXPECT_TRUE(rich.startsWith("&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_FALSE(rich.contains('<'));
    // The longest escape made from one character is "&amp;" with five, which bounds the growth.
    EXPECT_LE(rich.size(), NotesSanitiser::kMaxChars * 5);
    // Just within the limit the tags still count.
    const QString fits = QString("x").repeated(NotesSanitiser::kMaxChars - 8) + "<b>y</b>";
    EXPECT_TRUE(NotesSanitiser::richText(fits).endsWith("<b>y</b>"));
    EXPECT_FALSE(NotesSanitiser::richText(fits + "z").contains("<b>"));
}

TEST(NotesSanitiser, WebLinksStayLinksOnlyWhereAsked)
{
    const QString web = "<a href='https://example.invalid/n?a=1&b=2'>web</a>";
    // The link is rebuilt, not copied: the address gets double quotes and its ampersand is
    // escaped.
    EXPECT_EQ(NotesSanitiser::richText(web, NotesSanitiser::KeepWebLinks),
              "<a href=\"https://example.invalid/n?a=1&amp;b=2\">web</a>");
    EXPECT_EQ(NotesSanitiser::richText(web), "&lt;a href='https://example.invalid/n?a=1&amp;b=2'&gt;web&lt;/a&gt;");
    // A web address is not enough: the third link has one but is refused for its extra attribute.
    for (const char* other : {"<a href='file:///etc/passwd'>x</a>", "<a href=\"javascript:x\">x</a>",
                              "<a href='http://h/' style='x'>x</a>", "<a name='x'>x</a>"}) {
        EXPECT_FALSE(NotesSanitiser::richText(other, NotesSanitiser::KeepWebLinks).contains("<a"))
            << other;
    }
    // Tags left open inside a kept link are closed before the link itself.
    EXPECT_EQ(NotesSanitiser::richText("<a href=\"http://h/\"><b>x", NotesSanitiser::KeepWebLinks),
              "<a href=\"http://h/\"><b>x</b></a>");
}
