// Where the balloon about a field's entry stands and how it names the field: level with the
// field beside its window where the screen has room, else over the window level with the field
// right beside it or just past the controls of its row, over none of them; never at an edge of
// the screen far from the field.
#include "WidgetsTestApp.h"

#include "widgets/FieldBalloon.h"

#include <gtest/gtest.h>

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
