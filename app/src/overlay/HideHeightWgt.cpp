#include "overlay/HideHeightWgt.h"

#include "back/GraphMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "overlay/SliderColumn.h"
#include "widgets/DblValidator.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVector3D>

#include <cmath>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

} // namespace

HideHeightWgt::HideHeightWgt()
    : QWidget(nullptr), m_caption(new QLabel), m_slider(new QSlider), m_edit(new QLineEdit),
      m_validator(new DblValidator(this))
{
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    m_validator->setRange(0, 0, 0);
    // A height beyond the models goes to the nearest one within them, which the view shows at
    // once.
    m_validator->setCorrecting(true);
    m_edit->setValidator(m_validator);
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize());
}

void HideHeightWgt::setupLayout() { setupSliderColumn(this, m_caption, m_slider, m_edit); }

void HideHeightWgt::connectEvent()
{
    connect(m_slider, &QSlider::valueChanged, this, &HideHeightWgt::onHeightChanged);
    connect(m_edit, &QLineEdit::editingFinished, this, &HideHeightWgt::onHeightChanged);
    connect(facade(), &GraphMgr::undoRedoEdit, this, &HideHeightWgt::onUndoRedo);
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::uiModeChanged, this, [this] { updateHeightRange(); });
}

void HideHeightWgt::onFontSizeChanged(int size)
{
    static const std::array<int, 3> widths = {44, 66, 88};
    m_caption->setFixedWidth(byPreset(widths, size));
    m_edit->setFixedWidth(byPreset(widths, size));
    fitSliderColumn(this);
}

void HideHeightWgt::heightRange(double& lo, double& hi)
{
    QVector3D min, max;
    facade()->getModelAabb(min, max, false);
    // An empty document has no box (its bottom lies above its top): nothing to clip.
    if (min.z() > max.z()) {
        lo = hi = 0;
        return;
    }
    // First to hundredths in single precision, then outward to tenths: 25.347 is 25.4 at
    // the top, 1.26 is 1.2 at the bottom.
    // The tenths are counted in double precision: 25.4 in single precision is below it, and
    // the slider's top would truncate to 253.
    lo = std::floor(double(std::roundf(min.z() * 100)) / 10) / 10;
    hi = std::ceil(double(std::roundf(max.z() * 100)) / 10) / 10;
}

void HideHeightWgt::updateHeightRange()
{
    if (uiState()->uiMode() != 2)
        return;
    double lo = 0, hi = 0;
    heightRange(lo, hi);
    applyRange(lo, hi);
}

void HideHeightWgt::applyRange(double lo, double hi)
{
    m_validator->setRange(lo, hi, 2);
    m_caption->setText(QStringLiteral("%1\nmm").arg(m_validator->text(hi)));
    m_slider->setRange(int(lo * 10), int(hi * 10));
    m_slider->setValue(m_slider->minimum());
    m_edit->setText(m_validator->text(lo));
}

void HideHeightWgt::onHeightChanged()
{
    if (sender() == m_edit) {
        const QSignalBlocker blocked(m_slider);
        m_slider->setValue(int(std::round(m_validator->value(m_edit->text()) * 10)));
    } else {
        m_edit->setText(m_validator->text(m_slider->value() / 10.0));
    }
    facade()->setClipPlane(float(m_validator->value(m_edit->text())));
}

void HideHeightWgt::onUndoRedo()
{
    if (uiState()->uiMode() != 2)
        return;
    double lo = 0, hi = 0;
    heightRange(lo, hi);
    if (std::abs(lo - m_slider->minimum() / 10.0) <= 0.001
        && std::abs(hi - m_slider->maximum() / 10.0) <= 0.001)
        return;
    applyRange(lo, hi);
}
