#include "overlay/GlayerWgt.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "overlay/SliderColumn.h"
#include "widgets/IntValidator.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

} // namespace

GlayerWgt::GlayerWgt()
    : QWidget(nullptr), m_caption(new QLabel), m_slider(new QSlider), m_edit(new QLineEdit),
      m_validator(new IntValidator(0, 0, this))
{
    // A layer the file lacks goes to the nearest one it has, which the view shows at once.
    m_validator->setCorrecting(true);
    m_edit->setValidator(m_validator);
    onUiModeChanged(uiState()->uiMode());
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize());
}

void GlayerWgt::setupLayout() { setupSliderColumn(this, m_caption, m_slider, m_edit); }

void GlayerWgt::connectEvent()
{
    connect(m_slider, &QSlider::valueChanged, this, &GlayerWgt::onLayerChanged);
    connect(m_edit, &QLineEdit::editingFinished, this, &GlayerWgt::onLayerChanged);
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::uiModeChanged, this, [this](int mode) { onUiModeChanged(mode); });
}

void GlayerWgt::onFontSizeChanged(int size)
{
    static const std::array<int, 3> widths = {52, 78, 104};
    m_edit->setFixedWidth(byPreset(widths, size));
    fitSliderColumn(this);
}

void GlayerWgt::onUiModeChanged(int mode)
{
    if (mode != 1)
        return;
    GraphMgr* g = Singleton<GraphMgr>::instance();
    const int n = g->getGcodeLayerCnt();
    m_validator->setRange(1, n);
    // The count is written as the field beside it writes a layer.
    m_caption->setText(QStringLiteral("%1\n%2").arg(m_validator->text(n), TextMgr::ts(TextId{307})));
    m_slider->setRange(1, n);
    m_slider->setValue(n);
    // A file without layers offers nothing to choose.
    m_slider->setEnabled(n > 0);
    m_edit->setEnabled(n > 0);
    // Also when the value stayed: a new file starts with all its layers.
    m_edit->setText(m_validator->text(m_slider->value()));
    g->setGcodeCurLayer(n);
}

void GlayerWgt::onLayerChanged()
{
    if (sender() == m_edit) {
        const QSignalBlocker blocked(m_slider);
        m_slider->setValue(m_validator->value(m_edit->text()));
    } else {
        m_edit->setText(m_validator->text(m_slider->value()));
    }
    Singleton<GraphMgr>::instance()->setGcodeCurLayer(m_slider->value());
}

void GlayerWgt::translate() { onUiModeChanged(uiState()->uiMode()); }

void GlayerWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
