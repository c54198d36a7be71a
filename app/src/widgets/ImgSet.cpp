/*
 * Holds an image button's pictures and its current role: show() records the role and asks for a
 * repaint, and the widget's paint event then calls paint() to draw it. Loading alone repaints
 * nothing.
 */
#include "widgets/ImgSet.h"

#include <QPainter>
#include <QWidget>

void ImgSet::load(Role role, const QString& path)
{
    // An empty path drops the picture loaded before for this role.
    m_images[role] = path.isEmpty() ? QPixmap() : QPixmap(path);
}

void ImgSet::load(const QString& normal, const QString& press, const QString& hover,
                  const QString& disable)
{
    load(Normal, normal);
    load(Press, press);
    load(Hover, hover);
    load(Disable, disable);
}

void ImgSet::show(Role role, QWidget* widget)
{
    if (role == m_current)
        return;
    m_current = role;
    widget->update();
}

void ImgSet::paint(QWidget* widget) const { paint(widget, m_current); }

void ImgSet::paint(QWidget* widget, Role role) const { paintPixmap(widget, m_images[role]); }

void ImgSet::paintPixmap(QWidget* widget, const QPixmap& image)
{
    if (image.isNull())
        return;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, widget->width(), widget->height()), image);
}
