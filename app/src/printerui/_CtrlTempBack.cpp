/*
 * Paints the chart background in layers, bands with their dashed lines first, then the vertical
 * lines and the text, so that the fill covers none of them. The constructor fixes the shade
 * factor, and draw() maps chart values to pixels through the two scale maps.
 */
#include "printerui/_CtrlTempBack.h"

#include "back/TextMgr.h"

#include <qwt_scale_map.h>

#include <QPainter>

// The whole number of steps is a divisor here, so the range must hold at least one step. A range
// of 0 to 300 by 50 gives 6 steps and a factor of 50 / 6 + 100 = 108.
_CtrlTempBack::_CtrlTempBack(int yMin, int yMax, int yStep, int xMax)
    : m_yMin(yMin), m_yMax(yMax), m_yStep(yStep), m_xMax(xMax),
      m_darker(50 / ((yMax - yMin) / yStep) + 100)
{
}

void _CtrlTempBack::setFontPixel(int pixels) { m_fontPixel = pixels; }

void _CtrlTempBack::draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                         const QRectF& canvasRect) const
{
    painter->setPen(QPen(Qt::white, 0, Qt::DashLine));
    QColor fill(Qt::lightGray);
    const double x0 = xMap.transform(0);
    const double top = yMap.transform(m_yMax);
    const double bottom = yMap.transform(m_yMin);

    // The 0.1 margin lets the last pass run at m_yMin itself, so the lowest line is drawn too.
    for (float v = float(m_yMax); v > m_yMin - 0.1f; v -= float(m_yStep)) {
        QRectF band(canvasRect.left(), yMap.transform(v), canvasRect.width(),
                    yMap.transform(v - m_yStep) - yMap.transform(v));
        painter->fillRect(band, fill);
        painter->drawLine(QPointF(band.left(), band.top()), QPointF(band.right(), band.top()));
        fill = fill.darker(m_darker);
    }
    if (m_xMax + 0.1 > 0) {
        const int step = m_xMax / 10;
        for (int x = 0; x < m_xMax + 0.1; x += step) {
            const int px = int(xMap.transform(x));
            painter->drawLine(px, int(bottom), px, int(top));
            // An m_xMax below 10 makes step 0; without this exit x would stay at 0 and the loop
            // would not end.
            if (step <= 0)
                break;
        }
    }
    QFont font = painter->font();
    font.setPixelSize(m_fontPixel);
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->drawText(int(x0 + 2), int(top + 14), TextMgr::ts(TextId{0}));
}
