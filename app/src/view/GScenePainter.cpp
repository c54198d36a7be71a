/*
 * Paints the flat marks over the scene: the texts from GraphMgr, then the cut line, then the pick
 * rectangle, so that later ones lie on top. Positions are kept with y growing upwards from the
 * bottom of the area while the painter's y grows downwards, so each part draws at height minus y.
 * The line and the rectangle appear only while their stroke is being drawn.
 */
#include "view/GScenePainter.h"

#include "back/GraphMgr.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace
{

// A text's box: its glyph bounds shifted by its own y, horizontally where the font puts it.
QRect textBox(const graph::TextInfo& t, const QFontMetrics& fm)
{
    // The font's bounds have the baseline at 0 and are shifted by the unflipped y, so the box
    // serves to compare texts, not to place them on the screen.
    return fm.boundingRect(t.text).translated(0, t.y);
}

// Colour components 0 to 1 truncate: 0.5 is 127.
int channel(float c)
{
    return static_cast<int>(c * 255.0f);
}

} // namespace

bool GScenePainter::Stroke::finish()
{
    // Ends the stroke and tells whether it has any length: a click without a move gives false.
    drawing = false;
    return std::abs(end.x() - start.x()) > 1e-12 || std::abs(end.y() - start.y()) > 1e-12;
}

void GScenePainter::draw(QPainter* p, const QRectF& r)
{
    drawText(p, r);
    drawCutLine(p, r);
    drawPickRect(p, r);
}

void GScenePainter::drawText(QPainter* p, const QRectF& r)
{
    QVector<graph::TextInfo> texts;
    Singleton<GraphMgr>::instance()->getDragText(texts);
    drawTexts(p, r, std::move(texts));
}

void GScenePainter::drawTexts(QPainter* p, const QRectF& r, QVector<graph::TextInfo> texts)
{
    // The texts came by value, so sorting and moving them here leaves the caller's list alone.
    if (texts.size() >= 2)
        adjustText(texts, p->fontMetrics());
    const double h = r.height();
    for (const graph::TextInfo& t : texts)
    {
        p->setPen(QColor(channel(t.r), channel(t.g), channel(t.b), 255));
        p->drawText(QPoint(t.x, static_cast<int>(h - t.y)), t.text);
    }
}

void GScenePainter::adjustText(QVector<graph::TextInfo>& texts, const QFontMetrics& fm)
{
    // Sorted by y, only neighbours need comparing.
    std::sort(texts.begin(), texts.end(),
              [](const graph::TextInfo& a, const graph::TextInfo& b) { return a.y < b.y; });
    if (texts.size() < 2)
        return;
    const QRect b0 = textBox(texts[0], fm);
    const QRect b1 = textBox(texts[1], fm);
    if (texts.size() == 2)
    {
        if (b0.intersects(b1))
        {
            // Each text takes half of the overlap: a bottom of 20 and a top of 12 give 4, so the
            // two move 8 apart in all.
            const int d = (b0.bottom() - b1.top()) / 2;
            texts[0].y -= d;
            texts[1].y += d;
        }
        return;
    }
    // With three texts the middle one stays and the outer ones move away by the full overlap. A
    // fourth or later text keeps its place.
    const QRect b2 = textBox(texts[2], fm);
    if (b0.intersects(b1))
        texts[0].y += b1.top() - b0.bottom();
    if (b2.intersects(b1))
        texts[2].y += b1.bottom() - b2.top();
}

void GScenePainter::drawCutLine(QPainter* p, const QRectF& r)
{
    if (!m_cut.drawing)
        return;
    const double h = r.height();
    p->setPen(QPen(QColor(0, 128, 255, 192), 2));
    // The hint stays set on the painter, so in draw() it also holds for the pick rectangle.
    p->setRenderHint(QPainter::Antialiasing);
    const QLineF line(m_cut.start.x(), h - m_cut.start.y(), m_cut.end.x(), h - m_cut.end.y());
    p->drawLines(&line, 1);
}

void GScenePainter::drawPickRect(QPainter* p, const QRectF& r)
{
    if (!m_rect.drawing)
        return;
    // In an area 100 high, a drag from (10, 20) to (60, 80) gives a rectangle at (10, 80), 50 wide
    // and -60 high.
    const double h = r.height();
    p->setPen(QColor(30, 144, 255, 128));
    p->setBrush(QBrush(QColor(30, 144, 255, 64), Qt::SolidPattern));
    // A drag up or to the left gives a negative size, which the painter draws as it is.
    const QRectF rect(m_rect.start.x(), h - m_rect.start.y(), m_rect.end.x() - m_rect.start.x(),
                      (h - m_rect.end.y()) - (h - m_rect.start.y()));
    p->drawRects(&rect, 1);
}
