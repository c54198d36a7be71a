#pragma once

#include "overlay/EditMenu.h"
#include "overlay/OverlayMenu.h"
#include "view/GraphicsView.h"
#include "window/MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGLWidget>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>

// The mouse as the user moves it over the main window's 3D view, and what the view draws.
namespace viewdriving {

// The picture the view draws now.
inline QImage frame(MainWindow& window)
{
    QWidget* viewport = window.view()->viewport();
    viewport->repaint();
    return static_cast<QGLWidget*>(viewport)->grabFrameBuffer();
}

// How many of every other pixel differ.
inline int differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height() && y < b.height(); y += 2)
        for (int x = 0; x < a.width() && x < b.width(); x += 2)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// One mouse event at a viewport point.
inline void mouse(MainWindow& window, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QWidget* viewport = window.view()->viewport();
    QMouseEvent e(type, p, viewport->mapToGlobal(p), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
}

inline void click(MainWindow& window, QPoint p)
{
    mouse(window, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(window, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

// Where the view draws the centre of `widget`, a widget of a panel shown inside it, in
// viewport points.
inline QPoint drawnAt(MainWindow& window, QWidget* widget)
{
    QWidget* panel = widget->window();
    const QGraphicsProxyWidget* proxy = panel->graphicsProxyWidget();
    EXPECT_NE(proxy, nullptr) << "not drawn inside the view";
    const QPoint inPanel = widget->mapTo(panel, widget->rect().center());
    return proxy ? window.view()->mapFromScene(proxy->mapToScene(inPanel)) : QPoint();
}

// A click on a button of a panel drawn inside the view, where the user sees it: the view
// gets the click and hands it on to the panel.
inline void clickDrawn(MainWindow& window, QWidget* widget) { click(window, drawnAt(window, widget)); }

// Press at `from`, five moves on the way, release at `to`.
inline void drag(MainWindow& window, QPoint from, QPoint to, Qt::MouseButton button)
{
    mouse(window, QEvent::MouseButtonPress, from, button, button);
    for (int i = 1; i <= 5; ++i)
        mouse(window, QEvent::MouseMove, from + (to - from) * i / 5, Qt::NoButton, button);
    mouse(window, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// Where the model is drawn: models are grey, thin lines aside, amid a light blue floor. The
// edit tools at the left are drawn over the view and left out.
inline QPoint modelOnScreen(MainWindow& window, const QImage& img)
{
    auto* tools = window.overlay()->findChild<EditMenu*>();
    const int left = tools && tools->isVisible() ? tools->geometry().right() + 1 : 2;
    // The panel's buttons and captions are drawn in greys too: only the view between them counts.
    QVector<QRect> covered;
    for (QWidget* w : window.overlay()->findChildren<QWidget*>())
        if (w->isVisible() && w->parentWidget() == window.overlay())
            covered.append(w->geometry());
    const auto onPanel = [&covered](int x, int y) {
        return std::any_of(covered.begin(), covered.end(), [x, y](const QRect& r) { return r.contains(x, y); });
    };
    const auto grey = [&img](int x, int y) {
        const QRgb p = img.pixel(x, y);
        return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
    };
    QRect box;
    for (int y = 2; y + 2 < img.height(); ++y)
        for (int x = std::max(left, 2); x + 2 < img.width(); ++x) {
            bool amidGreys = true;
            for (int dy = -2; dy <= 2 && amidGreys; ++dy)
                for (int dx = -2; dx <= 2 && amidGreys; ++dx)
                    amidGreys = grey(x + dx, y + dy);
            if (amidGreys && !onPanel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    EXPECT_FALSE(box.isEmpty());
    return box.center();
}

} // namespace viewdriving
