#pragma once

#include "widgets/FieldBalloon.h"
#include "widgets/FieldNote.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QHelpEvent>
#include <QImage>
#include <QMessageBox>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// The refusal noted beside `field`, shown with the field; empty for none.
inline QString notedRefusal(QWidget* field) { return FieldNote::of(field)->refusal(); }

// The message boxes shown, also those drawn into a view with the panel they belong to.
inline QWidgetList boxesShown()
{
    QWidgetList shown;
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            shown << w;
    }
    return shown;
}

// The windows shown beside `main`, boxes drawn into its view included; the panels drawn into the
// view are no windows of their own: a refusal opens none.
inline QWidgetList windowsBeside(const QWidget* main)
{
    QWidgetList shown = boxesShown();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const bool panel = w->graphicsProxyWidget() && !w->parentWidget();
        if (w != main && w->isVisible() && !panel && w->windowType() != Qt::ToolTip && !shown.contains(w))
            shown << w;
    }
    return shown;
}

// What an entry in `field` told: the boxes that opened meanwhile, which a typed value never
// opens, and the refusal noted beside the field (none, or the entry's own).
inline QStringList toldFor(QWidget* field, const QStringList& boxes)
{
    QStringList told = boxes;
    const QString noted = notedRefusal(field);
    if (!noted.isEmpty())
        told << noted;
    return told;
}

// Where every widget of `window` lies, and the window's own size: what no refusal may change.
inline std::vector<std::pair<const QWidget*, QRect>> geometryOf(QWidget* window)
{
    std::vector<std::pair<const QWidget*, QRect>> places{{window, QRect(QPoint(), window->size())}};
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible())
            places.emplace_back(w, QRect(w->mapTo(window, QPoint()), w->size()));
    return places;
}

inline QRect onScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint()), w->size()); }

// What shows of `w` on the screen, as far as its parents (a scroll area's viewport) leave it in sight.
inline QRect shownOnScreen(const QWidget* w)
{
    QRect shown = onScreen(w);
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        shown &= onScreen(p);
    return shown;
}

// Whether `rect` of `w`, as the widget draws it, carries a mark: a frame in the warning colour.
inline bool drawnMarked(QWidget* w, const QRect& rect)
{
    const QImage drawn = w->grab(rect).toImage();
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixelColor(x, y) == FieldNote::warningColour())
                return true;
    return false;
}

// The tooltip `w` shows where the pointer rests at `at`; empty for none.
inline QString tipAt(QWidget* w, const QPoint& at)
{
    QToolTip::hideText();
    QHelpEvent hover(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &hover);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

inline std::string placeText(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ","
           + std::to_string(r.y());
}

// The fields of `window` but `field`: what a user could take for the field a balloon tells about.
inline std::vector<const QWidget*> fieldsBeside(const QWidget* window, const QWidget* field)
{
    std::vector<const QWidget*> fields;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const bool inSpin = qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) != nullptr;
        const bool isField = qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
                             || (qobject_cast<const QLineEdit*>(w) && !inSpin);
        if (isField && w != field && !w->isAncestorOf(field) && w->isVisible() && !shownOnScreen(w).isEmpty())
            fields.push_back(w);
    }
    return fields;
}

// The one balloon shown tells the refusal of `field`, whole, inside the screen, level with the
// field, covering no button, label or tab of the field's window; in a window that keeps the
// balloon at its fields (the control panel), with its tail's tip on the field, inside the window,
// over no other field. Each of `marked` carries its mark.
inline void expectBalloonFor(QWidget* field, const std::vector<QWidget*>& marked = {})
{
    int balloons = 0;
    for (const QWidget* w : QApplication::topLevelWidgets())
        balloons += qobject_cast<const FieldBalloon*>(w) && w->isVisible();
    EXPECT_EQ(balloons, 1) << "one balloon";
    const FieldBalloon* balloon = FieldBalloon::shown();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->field(), field);
    EXPECT_TRUE(FieldNote::of(field)->told().contains(balloon->text())) << balloon->text().toStdString();
    EXPECT_TRUE(balloon->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A balloon shown again at a new size may hear the window system confirm its former size
    // first: its own size is the one the system confirms last.
    QTest::qWaitFor([&] { return balloon->size() == balloon->sizeHint(); }, 5000);
    EXPECT_EQ(balloon->size(), balloon->sizeHint()) << "its words whole";
    const QRect place = balloon->geometry();
    EXPECT_TRUE(field->screen()->availableGeometry().contains(place)) << "on the screen";
    if (FieldBalloon::standsAtFields(field->window())) {
        const std::string at = "balloon " + placeText(place) + ", field " + placeText(shownOnScreen(field));
        EXPECT_TRUE(shownOnScreen(field).contains(balloon->tailTip())) << "the tail on the field: " << at;
        EXPECT_TRUE(onScreen(field->window()).contains(place)) << "in the window: " << at;
        // What the balloon draws: its bubble and the tail that points at the field.
        const QRegion drawn = balloon->mask().translated(place.topLeft());
        for (const QWidget* w : fieldsBeside(field->window(), field))
            EXPECT_FALSE(drawn.intersects(shownOnScreen(w)))
                << "over " << w->metaObject()->className() << " " << placeText(shownOnScreen(w)) << ": " << at;
        for (QWidget* m : marked)
            EXPECT_TRUE(FieldNote::of(m)->marked()) << "the field keeps its mark";
        return;
    }
    // Level with the field, or right under or over it where its row leaves no room: never at
    // an edge of the screen far from it.
    const int y = balloon->target().center().y();
    EXPECT_LE(std::max({0, place.top() - y, y - place.bottom()}), balloon->target().height() / 2 + 8)
        << "near the field: balloon " << placeText(place) << ", field " << placeText(balloon->target());
    for (const QWidget* w : field->window()->findChildren<QWidget*>()) {
        const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w)
                             || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
        if (control && w->isVisible()) {
            EXPECT_FALSE(place.intersects(onScreen(w)))
                << "over " << w->metaObject()->className() << " " << placeText(onScreen(w)) << ": balloon "
                << placeText(place) << ", window " << placeText(onScreen(field->window()));
        }
    }
    for (QWidget* m : marked)
        EXPECT_TRUE(FieldNote::of(m)->marked()) << "the field keeps its mark";
}
