/*
 * Charts the current printer's temperatures over a sliding window of samples. A connection change
 * starts or stops a one-second timer, each tick appends one value to all six series, and replot()
 * passes them to the Qwt curves before drawing. Curves and series share one index order: three
 * current values, then their targets.
 */
#include "printerui/CtrlTempPlot.h"

#include "back/printer/MultiComMgr.h"
#include "printerui/_CtrlTempBack.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_layout.h>

#include <QTimerEvent>

namespace {

enum { T1Current = 1, T1Target = 4 };

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

CtrlTempPlot::CtrlTempPlot(QColor c0, QColor c1, QColor c2) : m_back(new _CtrlTempBack(0, 300, 50, kWindow))
{
    const QColor colors[] = {c0, c1, c2};
    for (int i = 0; i < kSeries; ++i) {
        const bool current = i < 3;
        // The remainder gives a target the colour of its current value: index 4 takes colour 1, as
        // index 1 does.
        const QColor c = colors[i % 3];
        auto* curve = new QwtPlotCurve;
        curve->setPen(withAlpha(c, current ? 72 : 192), 0, Qt::SolidLine);
        curve->setBrush(current ? QBrush(withAlpha(c, 72), Qt::SolidPattern) : QBrush(QColor(0, 0, 0, 0)));
        curve->setRenderHint(QwtPlotItem::RenderAntialiased);
        m_curves[i] = curve;
        // The left extruder's pair joins only for a printer with two.
        if (i != T1Current && i != T1Target)
            curve->attach(this);
    }
    canvas()->setStyleSheet(QStringLiteral("border: none;"));
    plotLayout()->setAlignCanvasToScales(true);
    m_back->attach(this);
    setAxisScale(QwtPlot::yLeft, m_yMin, m_yMax, m_yStep);
    setAxisScale(QwtPlot::xBottom, 0, m_window, 0);
    enableAxis(QwtPlot::xBottom, false);
}

CtrlTempPlot::~CtrlTempPlot()
{
    // The plot deletes the attached items; the detached left-extruder pair is ours.
    for (int i : {T1Current, T1Target}) {
        if (!m_curves[i]->plot())
            delete m_curves[i];
    }
}

void CtrlTempPlot::onCurrentConnectionChanged(int id)
{
    // A switch to another printer while the timer runs changes nothing here: the samples already
    // drawn stay and the new printer's values follow them.
    if (m_timerId == 0) {
        const bool two = Singleton<MultiComMgr>::instance()->datCurrent().info.toolCount == 2;
        for (int i : {T1Current, T1Target})
            m_curves[i]->attach(two ? this : nullptr);
        m_timerId = startTimer(1000, Qt::CoarseTimer);
    } else if (id == -1) {
        killTimer(m_timerId);
        m_timerId = 0;
        m_x.clear();
        for (QVector<double>& s : m_series)
            s.clear();
        replot();
    }
}

void CtrlTempPlot::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timerId || m_timerId == 0) {
        QwtPlot::timerEvent(e);
        return;
    }
    const ComTemp& t = Singleton<MultiComMgr>::instance()->datCurrent().temp;
    const int values[kSeries] = {t.t0, t.t1, t.bed, t.t0Target, t.t1Target, t.bedTarget};
    for (int i = 0; i < kSeries; ++i)
        m_series[i].append(values[i]);
    // The series are already one longer here. Below 180 samples, x gains its next index; at 180, x
    // stays 0 to 179 and each series drops its oldest value, going from 181 back to 180, so the
    // lengths match and the trace moves left.
    if (m_x.size() < m_window) {
        m_x.append(m_x.size());
    } else {
        for (QVector<double>& s : m_series)
            s.removeFirst();
    }
    replot();
}

// The curves keep their own copy of the samples, so without this refill the base replot would draw
// the old ones.
void CtrlTempPlot::replot()
{
    for (int i = 0; i < kSeries; ++i)
        m_curves[i]->setSamples(m_x, m_series[i]);
    QwtPlot::replot();
}

void CtrlTempPlot::onFontSizeChanged(int size, int* pixels)
{
    setFixedSize(size == 0 ? QSize(470, 165) : QSize(705, 247));
    QFont font = axisFont(QwtPlot::yLeft);
    font.setPixelSize(pixels[0]);
    setAxisFont(QwtPlot::yLeft, font);
    m_back->setFontPixel(pixels[0]);
    replot();
}
