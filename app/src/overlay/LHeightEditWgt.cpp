#include "overlay/LHeightEditWgt.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/VarLHeightMgr.h"
#include "slice/LHeightEditDlg.h"
#include "widgets/MainWndAid.h"

#include <QContextMenuEvent>
#include <QMainWindow>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

const TextId kAddDelete{495};

// A point of the ratio line: height in mm, ratio in percent.
struct RatioPoint
{
    double z;
    double ratio;
};

RatioPoint stopAt(int i)
{
    const auto& stop = VarLHeightMgr::s_zHeights[i];
    return {stop[0], stop[1]};
}

bool overTop(double z, double top) { return VarLHeightMgr::isZOverRange(float(z), float(top)); }

// The stops that lie under the top, as fractions for the model colouring, framed by full
// layer height at the plate and at the top.
std::vector<graph::GradualLayer> gradualStops(double top)
{
    const auto& list = VarLHeightMgr::s_zHeights;
    std::vector<graph::GradualLayer> stops;
    if (list.isEmpty())
        return stops;
    if (list.first()[0] > 0.0)
        stops.push_back({1.0f, 0.0f});
    for (const auto& stop : list) {
        if (overTop(stop[0], top))
            break;
        stops.push_back({float(stop[1] / 100.0), float(std::min(1.0, stop[0] / top))});
    }
    if (!stops.empty() && stops.back().position < 1.0f)
        stops.push_back({1.0f, 1.0f});
    return stops;
}

void hideHeightLine() { facade()->setModelCurrentHeightColor(graph::FLOAT_MIN, 0.0f, 0.0f, 0.0f); }

} // namespace

LHeightEditWgt::LHeightEditWgt(QWidget* parent)
    : QWidget(parent), m_editDlg(new LHeightEditDlg(Singleton<MainWndAid>::instance()->m_mainWnd))
{
    setAttribute(Qt::WA_MouseTracking);
    m_addDelAction.setText(TextMgr::ts(kAddDelete));
    connect(&m_addDelAction, &QAction::triggered, this, [this] { editLayerHegiht(m_menuHeight); });
    m_menu.addAction(&m_addDelAction);
}

LHeightEditWgt::~LHeightEditWgt() { delete m_editDlg; }

double LHeightEditWgt::rowHeight(int y, double top) const { return (height() - y) * top / height(); }

double LHeightEditWgt::getPercent(double z, double top)
{
    const auto& list = VarLHeightMgr::s_zHeights;
    if (list.isEmpty())
        return 100.0;
    int k = 0;
    while (k < list.size() && !(list[k][0] > z))
        ++k;
    RatioPoint lo{0.0, 100.0};
    RatioPoint hi{top, 100.0};
    if (k == list.size()) {
        lo = stopAt(k - 1);
    } else if (overTop(list[k][0], top)) {
        if (k == 0)
            return 100.0;
        lo = stopAt(k - 1);
    } else if (k == 0) {
        hi = stopAt(0);
    } else {
        lo = stopAt(k - 1);
        hi = stopAt(k);
    }
    // Stops closer than this come only from a stored profile: the lower one holds, unless it
    // is the full height.
    if (hi.z - lo.z < 0.001)
        return lo.ratio == 100.0 ? hi.ratio : lo.ratio;
    const double ratio = ((z - lo.z) * hi.ratio + (hi.z - z) * lo.ratio) / (hi.z - lo.z);
    return std::min(ratio, 100.0);
}

QColor LHeightEditWgt::getZColor(double z, double top)
{
    // A stored profile may hold ratios outside the scale; they show its end colours.
    const double t = std::clamp(getPercent(z, top) / 10.0, 0.0, 10.0);
    if (std::isnan(t))
        return VarLHeightMgr::getLayerHeightColor(10);
    const int lo = int(std::floor(t));
    const int hi = int(std::ceil(t));
    const QColor cLo = VarLHeightMgr::getLayerHeightColor(lo);
    if (lo == hi)
        return cLo;
    const QColor cHi = VarLHeightMgr::getLayerHeightColor(hi);
    const auto mix = [&](int a, int b) { return int(std::lround((a * (hi - t) + b * (t - lo)) / (hi - lo))); };
    return QColor(mix(cLo.red(), cHi.red()), mix(cLo.green(), cHi.green()), mix(cLo.blue(), cHi.blue()), 255);
}

void LHeightEditWgt::editLayerHegiht(float z)
{
    if (!m_editDlg || !m_editDlg->doEdit(VarLHeightMgr::s_zHeights, z))
        return;
    resetModelPreview(true);
    VarLHeightMgr::s_isEdited = true;
    update();
}

void LHeightEditWgt::resetModelPreview(bool on)
{
    facade()->setModelGradualColorFlag(on);
    if (!on)
        return;
    // Positions are fractions of the top: without a top there is nothing to place, and the
    // models take the full-height colour.
    const double top = facade()->getModelTop();
    facade()->setModelGraudalLayerColors(top >= kMinTop ? gradualStops(top) : std::vector<graph::GradualLayer>());
}

void LHeightEditWgt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const double top = facade()->getModelTop();
    if (!(top >= kMinTop)) {
        painter.fillRect(rect(), VarLHeightMgr::getLayerHeightColor(10));
        return;
    }
    for (int i = 0; i < h; ++i) {
        painter.setPen(getZColor(rowHeight(i, top), top));
        painter.drawLine(0, i, w, i);
    }
    if (m_hover || m_menu.isVisible()) {
        const int y = m_hoverPt.y();
        painter.fillRect(QRect(QPoint(0, y - 1), QPoint(w - 1, y + 1)), VarLHeightMgr::getLayerHeightColor(0));
    }
    const int x = int(std::lround(w * 0.1));
    for (const auto& stop : VarLHeightMgr::s_zHeights) {
        if (overTop(stop[0], top))
            break;
        const int y = int(std::lround(h - stop[0] / top * h));
        painter.fillRect(QRect(QPoint(x, y - 1), QPoint(w - 1 - x, y + 1)), Qt::white);
    }
}

// Clicks on the bar are its own: they neither pick nor turn the view behind it, nor take
// the focus from the panel, without which the context menu would not reach the bar over
// the 3D view.
void LHeightEditWgt::mousePressEvent(QMouseEvent* e) { e->accept(); }

void LHeightEditWgt::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void LHeightEditWgt::mouseMoveEvent(QMouseEvent* e)
{
    m_hoverPt = e->pos();
    m_hover = true;
    const double top = facade()->getModelTop();
    if (top >= kMinTop) {
        const float z = float(rowHeight(m_hoverPt.y(), top));
        const QColor line = VarLHeightMgr::getLayerHeightColor(0);
        facade()->setModelCurrentHeightColor(z, float(line.redF()), float(line.greenF()), float(line.blueF()));
    } else {
        hideHeightLine();
    }
    update();
    QWidget::mouseMoveEvent(e);
}

void LHeightEditWgt::leaveEvent(QEvent* e)
{
    m_hover = false;
    hideHeightLine();
    update();
    QWidget::leaveEvent(e);
}

// The height is that of the last pointer position: the menu opens where the highlight is.
void LHeightEditWgt::contextMenuEvent(QContextMenuEvent* e)
{
    const double top = facade()->getModelTop();
    if (top >= kMinTop) {
        m_menuHeight = float(rowHeight(m_hoverPt.y(), top));
        m_menu.exec(mapToGlobal(m_hoverPt));
    }
    e->accept();
    m_hover = false;
    update();
}

void LHeightEditWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        m_addDelAction.setText(TextMgr::ts(kAddDelete));
    QWidget::changeEvent(e);
}
