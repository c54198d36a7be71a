#pragma once

#include <qwt_plot.h>

#include <QColor>
#include <QVector>

#include <array>

class QwtPlotCurve;
class _CtrlTempBack;

// The live temperature chart of the control panel: once a second it samples the current
// printer's six temperatures and shows the last three minutes, current values as filled
// areas and targets as lines, over a banded background. It samples from the first current
// printer until none is left, whether or not the panel is shown.
class CtrlTempPlot : public QwtPlot
{
public:
    static constexpr int kWindow = 180;
    static constexpr int kSeries = 6;  // current T0, T1, platform, then their targets

    CtrlTempPlot(QColor c0, QColor c1, QColor c2);
    ~CtrlTempPlot() override;

    void onCurrentConnectionChanged(int id);
    void onFontSizeChanged(int size, int* pixels);
    void replot() override;

    const QVector<double>& xValues() const { return m_x; }
    const QVector<double>& series(int i) const { return m_series[i]; }
    QwtPlotCurve* curve(int i) const { return m_curves[i]; }
    int timerId() const { return m_timerId; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    int m_yMin = 0;
    int m_yMax = 300;
    int m_yStep = 50;
    int m_window = kWindow;
    int m_timerId = 0;
    std::array<QwtPlotCurve*, kSeries> m_curves{};
    QVector<double> m_x;
    std::array<QVector<double>, kSeries> m_series;
    _CtrlTempBack* m_back;
};
