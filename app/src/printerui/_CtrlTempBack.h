#pragma once

#include <qwt_plot_item.h>

// The banded background of the temperature chart: one band per y step, each darker than
// the one above, white dashed lines at the steps and at every tenth of the x range, and
// the unit in the top-left corner.
class _CtrlTempBack : public QwtPlotItem
{
public:
    _CtrlTempBack(int yMin, int yMax, int yStep, int xMax);

    void setFontPixel(int pixels);
    void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
              const QRectF& canvasRect) const override;

private:
    int m_yMin;
    int m_yMax;
    int m_yStep;
    int m_xMax;
    int m_darker;
    int m_fontPixel = 12;
};
