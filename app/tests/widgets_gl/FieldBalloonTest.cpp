// Where the balloon about a field's entry stands and how it names the field: level with the
// field beside its window where the screen has room, else over the window level with the field
// right beside it or just past the controls of its row, over none of them; never at an edge of
// the screen far from the field.
#include "WidgetsTestApp.h"

#include "widgets/FieldBalloon.h"
#include "widgets/NumberRule.h"
#include "widgets/UnbrokenLines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A text of 300 px in one line, in lines of the width given, 16 px each, with its frame.
QSize body(int lineWidth)
{
    const int width = std::min(lineWidth, 300);
    return {width + 12, (300 + width - 1) / width * 16 + 12};
}

constexpr int kLineWidth = 300;
constexpr int kLeastLineWidth = 120;

// How far `r` lies from `p`, along each axis: 0 where `r` spans it.
int apartX(const QRect& r, const QPoint& p) { return std::max({0, r.left() - p.x(), p.x() - r.right()}); }
int apartY(const QRect& r, const QPoint& p) { return std::max({0, r.top() - p.y(), p.y() - r.bottom()}); }

std::string text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ","
           + std::to_string(r.y());
}

const QRect kScreen(0, 0, 1280, 1024);
const QRect kSmallScreen(0, 0, 1024, 600);

// The controls of a row around a field: its label before it and a button after it.
std::vector<QRect> rowAround(const QRect& field)
{
    return {QRect(field.left() - 120, field.top(), 110, field.height()),
            QRect(field.right() + 10, field.top(), 64, field.height())};
}

// Rows of label, field and button every `step` px down `window`, as in a dialog of settings;
// the field of the row at `y` among them.
std::vector<QRect> rowsDown(const QRect& window, const QRect& field, int step)
{
    std::vector<QRect> controls;
    for (int y = window.top() + 10; y + field.height() < window.bottom(); y += step) {
        const QRect f(field.left(), y, field.width(), field.height());
        controls.push_back(f);
        for (const QRect& c : rowAround(f))
            controls.push_back(c);
    }
    return controls;
}

} // namespace

TEST(FieldBalloon, StandsLevelWithTheFieldBesideItsWindowOrRightBesideTheField)
{
    const struct
    {
        const char* what;
        QRect screen, window, field;
        std::vector<QRect> controls;
        bool overWindow; // no room beside the window
    } rows[] = {
        {"a small window, room on its right", kScreen, QRect(100, 100, 400, 300), QRect(300, 220, 60, 24), {}, false},
        {"a small window at the screen's right edge", kScreen, QRect(860, 100, 400, 300), QRect(1000, 220, 60, 24), {},
         false},
        {"a wide window with a narrow room on its right", kScreen, QRect(0, 0, 1120, 900), QRect(900, 400, 60, 24), {},
         false},
        {"a field near the screen's bottom", kScreen, QRect(100, 500, 400, 524), QRect(300, 990, 60, 24), {}, false},
        // The control panel: as wide as the screen, with room under it where the balloon once
        // stood, hundreds of pixels from the field.
        {"a big window, its field in the middle", kScreen, QRect(0, 0, 1280, 900), QRect(600, 430, 60, 24),
         rowsDown(QRect(0, 0, 1280, 900), QRect(600, 430, 60, 24), 40), true},
        {"a big window, its field near the top", kScreen, QRect(0, 0, 1280, 900), QRect(600, 50, 60, 24),
         rowsDown(QRect(0, 0, 1280, 900), QRect(600, 50, 60, 24), 40), true},
        // The expert dialog on a 600 px screen: its rows close together.
        {"a dialog filling a small screen", kSmallScreen, QRect(0, 0, 1024, 600), QRect(500, 290, 80, 24),
         rowsDown(QRect(0, 0, 1024, 600), QRect(500, 290, 80, 24), 30), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        int width = 0;
        const FieldBalloon::Spot spot = FieldBalloon::place({row.screen, row.window, row.field, row.controls}, body,
                                                            kLineWidth, kLeastLineWidth, width);
        const QRect& r = spot.rect;
        const QPoint centre = row.field.center();
        const std::string at = "balloon " + text(r) + ", field " + text(row.field);
        EXPECT_TRUE(row.screen.contains(r)) << at;
        EXPECT_GE(width, kLeastLineWidth);
        EXPECT_EQ(r.intersects(row.window), row.overWindow) << at;
        EXPECT_EQ(apartY(r, centre), 0) << "level with the field: " << at;
        EXPECT_TRUE(spot.tail == Qt::LeftEdge || spot.tail == Qt::RightEdge) << at;
        // Over the window: just past the button beside the field, no farther.
        if (row.overWindow) {
            EXPECT_LE(apartX(r, centre), row.field.width() / 2 + 80) << "near it: " << at;
        }
        for (const QRect& c : row.controls)
            EXPECT_FALSE(r.intersects(c)) << "over a control " << text(c) << ": " << at;
        // The tail on the side that faces the field.
        switch (spot.tail) {
        case Qt::LeftEdge:
            EXPECT_GT(r.left(), centre.x()) << at;
            break;
        case Qt::RightEdge:
            EXPECT_LT(r.right(), centre.x()) << at;
            break;
        case Qt::TopEdge:
            EXPECT_GT(r.top(), centre.y()) << at;
            break;
        case Qt::BottomEdge:
            EXPECT_LT(r.bottom(), centre.y()) << at;
            break;
        }
    }
}

// The balloon names its field as the user knows it: by the label given it as its buddy or in its
// form, by its accessible name, else by the label before it in its row; a field with none of
// these is not named. Mnemonic marks, markup and the colon are no part of the name.
TEST(FieldBalloon, NamesTheFieldByItsLabel)
{
    widgetsApp();
    const struct
    {
        const char* what;
        std::function<QWidget*(QDialog&)> make; // the field, in the dialog
        const char* name;
    } rows[] = {
        {"a buddy",
         [](QDialog& d) {
             auto* field = new QLineEdit;
             auto* label = new QLabel(QStringLiteral("&Nozzle:"));
             label->setBuddy(field);
             auto* column = new QVBoxLayout(&d);
             column->addWidget(label);
             column->addWidget(new QLabel(QStringLiteral("Bed:")));
             column->addWidget(field);
             return static_cast<QWidget*>(field);
         },
         "Nozzle"},
        {"a form's label",
         [](QDialog& d) {
             auto* form = new QFormLayout(&d);
             form->addRow(QStringLiteral("Bed:"), new QLineEdit);
             auto* field = new QSpinBox;
             form->addRow(QStringLiteral("<b>Layer height</b>:"), field);
             return static_cast<QWidget*>(field);
         },
         "Layer height"},
        {"the line edit of a spin box in a form",
         [](QDialog& d) {
             auto* form = new QFormLayout(&d);
             auto* spin = new QSpinBox;
             form->addRow(QStringLiteral("Speed:"), spin);
             return static_cast<QWidget*>(spin->findChild<QLineEdit*>());
         },
         "Speed"},
        {"an accessible name",
         [](QDialog& d) {
             auto* field = new QLineEdit;
             field->setAccessibleName(QStringLiteral("Port"));
             (new QVBoxLayout(&d))->addWidget(field);
             return static_cast<QWidget*>(field);
         },
         "Port"},
        {"the label before it in its row",
         [](QDialog& d) {
             auto* row = new QHBoxLayout(&d);
             auto* field = new QLineEdit;
             row->addWidget(new QLabel(QStringLiteral("Z speed")));
             row->addWidget(new QPushButton(QStringLiteral("-")));
             row->addWidget(field);
             row->addWidget(new QLabel(QStringLiteral("mm/min")));
             return static_cast<QWidget*>(field);
         },
         "Z speed"},
        {"the label before it in a grid's row",
         [](QDialog& d) {
             auto* grid = new QGridLayout(&d);
             auto* field = new QLineEdit;
             grid->addWidget(new QLabel(QStringLiteral("X:")), 0, 0);
             grid->addWidget(new QLineEdit, 0, 1);
             grid->addWidget(new QLabel(QStringLiteral("Y:")), 1, 0);
             grid->addWidget(field, 1, 1);
             return static_cast<QWidget*>(field);
         },
         "Y"},
        {"a separator before it",
         [](QDialog& d) {
             auto* row = new QHBoxLayout(&d);
             auto* field = new QLineEdit;
             row->addWidget(new QLineEdit);
             row->addWidget(new QLabel(QStringLiteral(".")));
             row->addWidget(new QLineEdit);
             row->addWidget(new QLabel(QStringLiteral(":")));
             row->addWidget(field);
             return static_cast<QWidget*>(field);
         },
         ""},
        {"nothing to name it by",
         [](QDialog& d) {
             auto* column = new QVBoxLayout(&d);
             auto* field = new QLineEdit;
             column->addWidget(new QLabel(QStringLiteral("A title above")));
             column->addWidget(field);
             return static_cast<QWidget*>(field);
         },
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDialog dlg;
        QWidget* field = row.make(dlg);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(FieldBalloon::nameOf(field), QString::fromUtf8(row.name));
        FieldBalloon::tell(field, QStringLiteral("Not taken: 999 is above 300"));
        const FieldBalloon* balloon = FieldBalloon::shown();
        ASSERT_TRUE(balloon);
        EXPECT_EQ(balloon->text(), QStringLiteral("Not taken: 999 is above 300"));
        EXPECT_EQ(balloon->shownText(), *row.name ? TextMgr::ts(TextId{889}).arg(QString::fromUtf8(row.name), balloon->text())
                                                  : balloon->text());
        FieldBalloon::withdraw(field);
    }
}

namespace {

// Whether one of `lines` holds `number` whole.
bool onOneLine(const QStringList& lines, const QString& number)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(number); });
}

QString withoutSpaces(QString text) { return text.remove(QLatin1Char(' ')); }

} // namespace

// A number and its unit stay on one line whatever the width of the lines, in every script: the
// toolkit breaks a Burmese number between any two of its digits, where Burmese words run on
// without spaces. The lines hold the whole text, in its order.
TEST(FieldBalloon, KeepsANumberWithItsUnitOnOneLine)
{
    widgetsApp();
    const struct
    {
        const char* locale;
        const char* around; // words of the language, written without spaces where it does so
    } rows[] = {
        {"my_MM", "\u1011\u1000\u103A\u1019\u103C\u1004\u1037\u103A\u101E\u100A\u103A"},
        {"fa_IR", " \u0628\u06CC\u0634\u062A\u0631 \u0627\u0632 "},
        {"bn_BD", " \u09AC\u09C7\u09B6\u09BF "},
        {"de_DE", " mehr als "},
    };
    const QFont font = QApplication::font();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        const QLocale locale(QString::fromLatin1(row.locale));
        NumberRule rule(locale, 0, 9999, 2);
        rule.setUnit(QStringLiteral("mm"));
        const QString top = rule.text(9999) + QStringLiteral("mm");
        const QString typed = rule.text(12345.5) + QStringLiteral("mm");
        const QString words = QString::fromUtf8(row.around);
        const QString refusal = rule.refusal(rule.text(12345.5));
        ASSERT_TRUE(refusal.contains(top) && refusal.contains(typed)) << refusal.toStdString();
        // The number with words of the language right against it, and as the refusal writes it.
        for (const QString& text : {words + top + words + words + typed + words, refusal}) {
            for (int width = 1; width <= 400; width += 3) {
                const QStringList lines = UnbrokenLines::wrap(text, font, width);
                EXPECT_TRUE(onOneLine(lines, top) && onOneLine(lines, typed))
                    << width << " px: " << lines.join(QStringLiteral(" | ")).toStdString();
                EXPECT_EQ(withoutSpaces(lines.join(QString())), withoutSpaces(text)) << width << " px";
            }
        }
        // As the balloon lays it out beside a field, in lines narrower than the number's words.
        QDialog dlg;
        auto* field = new QLineEdit;
        (new QVBoxLayout(&dlg))->addWidget(field);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        FieldBalloon::tell(field, words + top + words.repeated(4) + typed + words.repeated(12));
        const FieldBalloon* balloon = FieldBalloon::shown();
        ASSERT_TRUE(balloon);
        const QStringList lines = balloon->shownLines();
        EXPECT_GT(lines.size(), 1) << "the text wraps";
        EXPECT_TRUE(onOneLine(lines, top) && onOneLine(lines, typed)) << lines.join(QStringLiteral(" | ")).toStdString();
        FieldBalloon::withdraw(field);
    }
}

// In a window that keeps the balloon at its fields, the tail's tip lies on the field and the
// balloon over no other field, inside the window: level with the field where its row has room,
// else under or over it; the usual places are beside the window.
TEST(FieldBalloon, StandsAtTheFieldWhereItsWindowKeepsItThere)
{
    const QRect window(100, 50, 1000, 700);
    const QRect field(600, 300, 60, 24);
    // A row of label, field, button and another field; rows of fields over and under it.
    const QRect label(480, 300, 110, 24), button(670, 300, 64, 24), other(800, 300, 60, 24);
    const QRect above(600, 230, 60, 24), closeAbove(600, 270, 60, 24), closeBelow(600, 332, 60, 24);
    const struct
    {
        const char* what;
        std::vector<QRect> controls;
        std::vector<QRect> fields;
        bool level;
    } rows[] = {
        {"a row with room", {label}, {}, true},
        {"a full row", {label, button, other}, {other}, false},
        {"a full row between fields", {label, button, other, above}, {other, above}, false},
        // No room under or over it: level with it over its label, over no field.
        {"a full row, fields right over and under it", {label, button, other, closeAbove, closeBelow},
         {other, closeAbove, closeBelow}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<QRect> controls = row.controls;
        controls.push_back(field);
        FieldBalloon::Scene scene{kScreen, window, field, controls};
        scene.atField = true;
        scene.fields = row.fields;
        int width = 0;
        const FieldBalloon::Spot spot = FieldBalloon::place(scene, body, kLineWidth, kLeastLineWidth, width);
        const QRect& r = spot.rect;
        const std::string at = "balloon " + text(r) + ", field " + text(field);
        EXPECT_TRUE(window.contains(r)) << at;
        // The bubble, without the tail that points narrow at the field.
        const QRect bubble = r.adjusted(spot.tail == Qt::LeftEdge ? 8 : 0, spot.tail == Qt::TopEdge ? 8 : 0,
                                        spot.tail == Qt::RightEdge ? -8 : 0, spot.tail == Qt::BottomEdge ? -8 : 0);
        for (const QRect& f : row.fields)
            EXPECT_FALSE(bubble.intersects(f)) << "over the field " << text(f) << ": " << at;
        EXPECT_EQ(spot.tail == Qt::LeftEdge || spot.tail == Qt::RightEdge, row.level) << at;
        // The tip, as the balloon draws it: on the field's edge.
        const bool level = spot.tail == Qt::LeftEdge || spot.tail == Qt::RightEdge;
        const int edge = spot.tail == Qt::LeftEdge ? r.left() : spot.tail == Qt::RightEdge ? r.right()
                         : spot.tail == Qt::TopEdge ? r.top() : r.bottom();
        EXPECT_EQ(edge, spot.tail == Qt::LeftEdge ? field.right() : spot.tail == Qt::RightEdge ? field.left()
                        : spot.tail == Qt::TopEdge ? field.bottom() : field.top()) << at;
        if (level)
            EXPECT_TRUE(r.top() + 8 <= field.center().y() && field.center().y() <= r.bottom() - 8) << at;
        else
            EXPECT_TRUE(r.left() + 8 <= field.center().x() && field.center().x() <= r.right() - 8) << at;
    }
}

// Where the nearest place, kept inside the window or the screen, slides back over the field, the
// balloon stands elsewhere: the value and the arrows of the field it tells about stay in sight,
// whatever else it then covers.
TEST(FieldBalloon, LeavesItsOwnFieldInSight)
{
    const struct
    {
        const char* what;
        QRect screen, window, field;
        std::vector<QRect> controls;
        bool atField;
        std::vector<QRect> fields; // other fields, among the controls
    } rows[] = {
        // The control panel: a wide field at the window's right edge, its label before it, rows
        // of buttons right over and under it.
        {"at the right edge of a window that keeps the balloon at it", kScreen, QRect(100, 50, 1000, 700),
         QRect(658, 300, 441, 34), {QRect(540, 300, 110, 34), QRect(540, 260, 559, 34), QRect(540, 340, 559, 34)},
         true},
        {"at the left edge of a window that keeps the balloon at it", kScreen, QRect(100, 50, 1000, 700),
         QRect(100, 300, 441, 34), {QRect(550, 300, 110, 34), QRect(100, 260, 559, 34), QRect(100, 340, 559, 34)},
         true},
        // The basic dialog filling a netbook's screen: a wide field after its label, rows close
        // over and under it, no room beside the window.
        {"in a dialog filling a small screen", kSmallScreen, QRect(0, 0, 1024, 600), QRect(334, 290, 466, 34),
         {QRect(200, 290, 120, 34), QRect(200, 250, 600, 34), QRect(200, 330, 600, 34)}, false},
        {"in a dialog filling a small screen, right to left", kSmallScreen, QRect(0, 0, 1024, 600),
         QRect(224, 290, 466, 34), {QRect(704, 290, 120, 34), QRect(224, 250, 600, 34), QRect(224, 330, 600, 34)},
         false},
        // Another field right under it, buttons and labels over it and before it: over more of
        // them, the other field's value is read.
        {"another field under it, buttons over and before it", kSmallScreen, QRect(0, 0, 1024, 600),
         QRect(334, 290, 466, 34),
         {QRect(0, 290, 330, 34), QRect(0, 280, 330, 60), QRect(200, 250, 800, 34), QRect(334, 255, 300, 24),
          QRect(334, 330, 466, 34)},
         false, {QRect(334, 330, 466, 34)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FieldBalloon::Scene scene{row.screen, row.window, row.field, row.controls};
        scene.controls.push_back(row.field);
        scene.atField = row.atField;
        scene.fields = row.fields;
        int width = 0;
        const FieldBalloon::Spot spot = FieldBalloon::place(scene, body, kLineWidth, kLeastLineWidth, width);
        const QRect& r = spot.rect;
        for (const QRect& f : row.fields)
            EXPECT_FALSE(r.intersects(f)) << "over the field " << text(f) << ": balloon " << text(r);
        const QRect bubble = r.adjusted(spot.tail == Qt::LeftEdge ? 8 : 0, spot.tail == Qt::TopEdge ? 8 : 0,
                                        spot.tail == Qt::RightEdge ? -8 : 0, spot.tail == Qt::BottomEdge ? -8 : 0);
        EXPECT_FALSE(bubble.intersects(row.field)) << "balloon " << text(r) << ", field " << text(row.field);
        EXPECT_TRUE(row.screen.contains(r)) << text(r);
        if (row.atField)
            EXPECT_TRUE(row.window.contains(r)) << text(r);
    }
}
