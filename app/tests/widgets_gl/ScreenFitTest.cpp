#include "WidgetsTestApp.h"

#include "widgets/FieldBalloon.h"
#include "widgets/FieldNote.h"
#include "widgets/FoldMarks.h"
#include "widgets/ScreenFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A dialog with a field on top and a page of `height` pixels under it.
struct PageDialog
{
    explicit PageDialog(int height)
    {
        auto* layout = new QVBoxLayout(&dlg);
        field = new QSpinBox;
        field->setRange(0, 100);
        field->setValue(50);
        layout->addWidget(field);
        auto* page = new QLabel(QStringLiteral("page"));
        page->setFixedSize(300, height);
        layout->addWidget(page);
    }
    QDialog dlg;
    QSpinBox* field;
};

void wheelDown(QWidget* w)
{
    const QPoint at = w->rect().center();
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(ScreenFit, DialogTallerThanTheScreenScrollsInsideItAndOneThatFitsKeepsItsSize)
{
    widgetsApp();
    ScreenFit fit;
    qApp->installEventFilter(&fit);
    const QRect free = ScreenFit::freeArea(nullptr);

    PageDialog small(200);
    small.dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small.dlg));
    EXPECT_EQ(small.dlg.findChild<QScrollArea*>(), nullptr);
    EXPECT_GE(small.dlg.height(), 200);

    PageDialog tall(3 * free.height());
    tall.dlg.show();
    // Moved onto the page, the widgets show with the dialog, not a turn of the event loop
    // later: one hidden meanwhile would miss its hide event when the dialog closes.
    EXPECT_TRUE(tall.field->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tall.dlg));
    auto* area = tall.dlg.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(free.contains(tall.dlg.frameGeometry()))
        << tall.dlg.x() << "," << tall.dlg.y() << " " << tall.dlg.width() << "x" << tall.dlg.height();
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(tall.field->window(), &tall.dlg) << "the page's widgets stay in the dialog";

    // The wheel over the field that is not being edited scrolls the page, not the number.
    wheelDown(tall.field);
    EXPECT_EQ(tall.field->value(), 50);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    qApp->removeEventFilter(&fit);
}

// A dialog taller than the screen, with a button at the bottom of its page that folds away a
// field: a refusal of the folded field is told at the button, which is scrolled into sight
// first; the balloon points at it there.
TEST(ScreenFit, ARefusalFoldedAwayIsToldAtItsButtonScrolledIntoSight)
{
    widgetsApp();
    ScreenFit fit;
    qApp->installEventFilter(&fit);
    PageDialog tall(3 * ScreenFit::freeArea(nullptr).height());
    auto* fold = new QPushButton(QStringLiteral("More"));
    auto* panel = new QWidget;
    auto* folded = new QSpinBox(panel);
    tall.dlg.layout()->addWidget(fold);
    tall.dlg.layout()->addWidget(panel);
    panel->hide();
    FoldMarks::watch(fold, panel);
    tall.dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tall.dlg));
    auto* area = tall.dlg.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(0);
    const auto inSight = [area](const QWidget* w) {
        return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint()), w->size()));
    };
    ASSERT_FALSE(inSight(fold));

    FieldNote::of(folded)->refuse(QStringLiteral("not taken"));
    EXPECT_TRUE(FieldNote::refusedOutOfSight(&tall.dlg));
    EXPECT_TRUE(inSight(fold));
    const FieldBalloon* balloon = FieldBalloon::shown();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->target(), QRect(fold->mapToGlobal(QPoint()), fold->size()));
    FieldBalloon::withdraw(folded);
    qApp->removeEventFilter(&fit);
}
