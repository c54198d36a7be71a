/*
 * Checks the helpers in Utils: building and parsing file dialog filters, joining paths, choosing a
 * name by language code, and laying out widgets. The text helpers run from tables of inputs and
 * expected results, and the filter builders are also fed back through the parser. The widget tests
 * share a fixture that sets up the application first, since widgets cannot be made without it.
 */
#include "../TestApplication.h"

#include "utils/Utils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QVector<QStringList> parse(const QString& filter)
{
    // Starts with an entry that must be gone afterwards, so a parser that appends instead of
    // replacing fails every case.
    QVector<QStringList> out{{"stale"}};
    Utils::fromQtFilter(filter, out);
    return out;
}

} // namespace

TEST(Utils, FilterBuilders)
{
    const QStringList models{"stl", "obj"}, gcode{"gcode"}, none;
    EXPECT_EQ(Utils::toQtFilter(models), "*.stl *.obj");
    EXPECT_EQ(Utils::toQtFilter(none), "");
    EXPECT_EQ(Utils::toQtFilter2(models), "(*.stl *.obj)");
    EXPECT_EQ(Utils::toQtFilter2(none), "()");
    // The variadic form takes pointers up to a null one. Extensions within a list are joined by a
    // space and the lists by two semicolons.
    EXPECT_EQ(Utils::toQtFilter(&models, &gcode, nullptr), "*.stl *.obj;;*.gcode");
    EXPECT_EQ(Utils::toQtFilter(&models, nullptr), "*.stl *.obj");
}

TEST(Utils, FilterParser)
{
    struct Case { const char* filter; QVector<QStringList> lists; };
    // Two semicolons part the lists and a space parts the entries. Nothing between two separators
    // still counts as an entry, so an empty filter gives one list with one empty string, and a
    // double space gives an empty string in the middle. Words before the brackets are kept as
    // entries too.
    const Case cases[] = {
        {"*.stl *.obj;;(*.gcode)", {{"stl", "obj"}, {"gcode"}}},
        {"", {{""}}},
        {"*.a;;", {{"a"}, {""}}},
        {"Models (*.stl)", {{"Models", "stl"}}},
        {"*.a  *.b", {{"a", "", "b"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.filter), c.lists) << c.filter;

    const QStringList models{"stl", "obj"}, gcode{"gcode"}, none;
    // An empty list does not survive the round trip: it is written as nothing after the last
    // separator and comes back as a list holding one empty string.
    EXPECT_EQ(parse(Utils::toQtFilter(&models, &gcode, &none, nullptr)),
              (QVector<QStringList>{models, gcode, {""}}));
    EXPECT_EQ(parse(Utils::toQtFilter2(models)), QVector<QStringList>{models});
}

TEST(Utils, JoinPath)
{
    struct Case { const char* name; QString joined; const char* expected; };
    const QString a = "/a/", noSlash = "/a";
    // A slash is added only if the first part lacks one, and a leading slash on the second is
    // kept, hence "/a//b". With three parts the slash before the last is added regardless: "/a/",
    // "b/" and "c" give "/a/b//c". The list form ends at the null pointer, leaves a lone part as
    // it is, and reads its names as UTF-8.
    const Case cases[] = {
        {"two, slash on the first", Utils::joinPath("/a/", "b"), "/a/b"},
        {"two, no slash", Utils::joinPath("/a", "b"), "/a/b"},
        {"two, empty first", Utils::joinPath("", "b"), "/b"},
        {"two, slash on the second", Utils::joinPath("/a", "/b"), "/a//b"},
        {"two, root first", Utils::joinPath("/", ".Strativo"), "/.Strativo"},
        {"three, slashes on the first two", Utils::joinPath("/a/", "b/", "c"), "/a/b//c"},
        {"three, no slash", Utils::joinPath("/a", "b", "c"), "/a/b/c"},
        {"list of three", Utils::joinPath(&a, "b", "c", nullptr), "/a/b/c"},
        {"list of one", Utils::joinPath(&a, nullptr), "/a/"},
        {"list of two, no slash", Utils::joinPath(&noSlash, "b", nullptr), "/a/b"},
        {"list with a non-ASCII name", Utils::joinPath(&noSlash, u8"ü", nullptr), u8"/a/ü"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.joined, QString::fromUtf8(c.expected)) << c.name;
    EXPECT_TRUE(Utils::isPathSeparator('/'));
    EXPECT_FALSE(Utils::isPathSeparator('\\'));
}

TEST(Utils, MatchLanStr)
{
    const QStringList codes{"de_DE", "en_US", "zh_CN", "zh_TW"};
    struct Case { QStringList names; const char* code; const char* expected; };
    // The exact code wins, then the same language in another country, then en_US. So zh_HK takes
    // zh_CN, the first of the two zh entries, and fr_FR takes en_US, or nothing where the list has
    // no en_US.
    const Case cases[] = {
        {codes, "zh_HK", "zh_CN"},
        {codes, "de_AT", "de_DE"},
        {codes, "zh_TW", "zh_TW"},
        {codes, "fr_FR", "en_US"},
        {{"de_DE", "zh_CN"}, "fr_FR", ""},
        {{"pt_BR", "en_US"}, "pt_PT", "pt_BR"},
        {{"/x/Guide-en_US.pdf", "/x/Guide-pt_BR.pdf"}, "pt_PT", "/x/Guide-pt_BR.pdf"},
        {{"/x/Guide-DE_DE.pdf"}, "de_AT", ""}, // case-sensitive
    };
    for (const auto& c : cases) {
        const bool guide = c.names.first().contains("Guide");
        const QString got = Utils::matchLanStr(c.names, guide ? "Guide-" : "", c.code,
                                               guide ? ".pdf" : "");
        EXPECT_EQ(got, QString(c.expected)) << c.code;
        // A null string compares equal to an empty one, so the check above cannot tell them apart;
        // no match must give a null string.
        EXPECT_EQ(got.isNull(), QString(c.expected).isEmpty()) << c.code;
    }
}

TEST(Utils, MatchLanFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One name differs from the pattern in case only, in both its prefix and its suffix, to show
    // that it is passed over.
    for (const char* name : {"Guide-en_US.pdf", "guide-pt_BR.PDF", "Guide-de_DE.pdf", "other.pdf"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(Utils::matchLanFile(dir.path(), "Guide-", "de_AT", ".pdf"), dir.filePath("Guide-de_DE.pdf"));
    EXPECT_EQ(Utils::matchLanFile(dir.path(), "Guide-", "fr_FR", ".pdf"), dir.filePath("Guide-en_US.pdf"));
    // The wildcard lists any case, but the tries compare exactly.
    EXPECT_EQ(Utils::matchLanFile(dir.path(), "Guide-", "pt_PT", ".pdf"), dir.filePath("Guide-en_US.pdf"));
    // A directory that does not exist gives the same null string as no match.
    EXPECT_TRUE(Utils::matchLanFile(dir.filePath("missing"), "Guide-", "en_US", ".pdf").isNull());
}

class UtilsWidgets : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testApplication<QApplication>("appbase_tests"); }

    // The width alignWgts gives one label on its own.
    static int alignedAlone(const QString& text, const QFont& font)
    {
        QLabel label(text);
        label.setFont(font);
        Utils::alignWgts(&label, nullptr);
        // Equal minimum and maximum mean the width is fixed, so either one can be returned.
        EXPECT_EQ(label.minimumWidth(), label.maximumWidth());
        return label.minimumWidth();
    }
};

TEST_F(UtilsWidgets, AlignWgtsGivesEveryLabelTheWidestWidth)
{
    // The widest text decides, measured in each label's own font: a single letter in a large
    // font outgrows a long text in the default one.
    const QString longText = "A much longer label text";
    QFont big = QLabel().font();
    big.setPixelSize(400);
    const int widest = alignedAlone("W", big);
    const int longWidth = alignedAlone(longText, QLabel().font());
    // If the long text were the wider one, the test could not tell measuring in each label's own
    // font from measuring all in one.
    ASSERT_LT(longWidth, widest);
    // Each text fits with a margin.
    EXPECT_GT(widest, QFontMetrics(big).boundingRect("W").width());
    EXPECT_GT(longWidth, QFontMetrics(QLabel().font()).boundingRect(longText).width());

    QLabel a(longText), b("W"), c("x");
    b.setFont(big);
    Utils::alignWgts(&a, &b, &c, nullptr);
    for (QLabel* label : {&a, &b, &c}) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->minimumWidth(), widest);
        EXPECT_EQ(label->maximumWidth(), widest);
    }
    // Widths come from the texts, not from earlier widths: a second call changes nothing.
    Utils::alignWgts(&c, &a, &b, nullptr);
    EXPECT_EQ(c.minimumWidth(), widest);
}

TEST_F(UtilsWidgets, AlignWgtWidthsGivesEveryWidgetTheWidestHint)
{
    QPushButton plus("+"), minus("-"), wide("A much wider button text");
    // Taken before the call, from the button's text and style, so it does not depend on what the
    // call sets.
    const int widest = wide.sizeHint().width();
    ASSERT_GT(widest, plus.sizeHint().width());
    Utils::alignWgtWidths(&plus, &minus, &wide, nullptr);
    for (QPushButton* b : {&plus, &minus, &wide}) {
        EXPECT_EQ(b->minimumWidth(), widest) << b->text().toStdString();
        EXPECT_EQ(b->maximumWidth(), widest) << b->text().toStdString();
    }
}

TEST_F(UtilsWidgets, LayoutBuilders)
{
    QWidget parent;
    QBoxLayout* inner = Utils::makeFrame(&parent, QBoxLayout::TopToBottom);
    // The builder returns the layout inside the new frame, so the frame is reached as that
    // layout's parent widget; the frame itself sits in a layout on the parent.
    auto* frame = qobject_cast<QFrame*>(inner->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameStyle(), int(QFrame::StyledPanel));
    ASSERT_NE(parent.layout(), nullptr);
    EXPECT_EQ(parent.layout()->itemAt(0)->widget(), frame);

    QWidget* w1 = new QWidget(&parent);
    QWidget* w2 = new QWidget(&parent);
    // A number between two widgets becomes a spacer item, so the layout holds three items: w1, 7
    // pixels, w2.
    QBoxLayout* spaced = Utils::newWgtsLayout(w1, 7, w2, QBoxLayout::LeftToRight);
    ASSERT_EQ(spaced->count(), 3);
    EXPECT_EQ(spaced->itemAt(1)->spacerItem()->sizeHint().width(), 7);
    EXPECT_EQ(spaced->itemAt(2)->widget(), w2);
    // Hands the layout over to the frame's layout, which then owns it; the widgets belong to the
    // parent, and all of it goes when the parent does.
    inner->addLayout(spaced);

    QBoxLayout* labelled = Utils::newLblWgtsLayout("Name", new QWidget(&parent), QBoxLayout::LeftToRight);
    EXPECT_EQ(qobject_cast<QLabel*>(labelled->itemAt(0)->widget())->text(), "Name");
    inner->addLayout(labelled);

    QBoxLayout* centred = Utils::newCenterWgtsLayout(new QWidget(&parent), QBoxLayout::TopToBottom);
    EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
    // The new layout must have no parent yet, because addLayout refuses one that already has.
    EXPECT_EQ(centred->parent(), nullptr);
    inner->addLayout(centred);
}
