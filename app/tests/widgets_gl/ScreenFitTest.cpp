#include "WidgetsTestApp.h"

#include "widgets/ScreenFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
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
