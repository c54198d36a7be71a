#include "overlay/ScaleDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/AxisRows.h"
#include "widgets/ClampSpin.h"

#include <QCheckBox>
#include <QEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

} // namespace

ScaleDlg::ScaleDlg()
    : EditDlg(TextId{101}), m_labels(axisrows::makeLabels()),
      m_sizeFields(axisrows::makeFields(0.01, 9999, 2, QStringLiteral("mm"))),
      m_percentFields(axisrows::makeFields(0.01, 99999, 2, QStringLiteral("%"))),
      m_spacer(new QLabel(QStringLiteral("W:"))), m_uniformChk(new QCheckBox), m_unitsBtn(new QPushButton),
      m_maxBtn(new QPushButton)
{
    m_uniformChk->setChecked(true);
    // Kept at the size of its text as fonts and languages change, never squeezed below it.
    m_maxBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    translate();
    setupLayout();
    connectEvent();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    onFontSizeChanged(ui->fontSize(), const_cast<int*>(ui->fontPixels()));
}

void ScaleDlg::translate()
{
    setTitle(TextMgr::ts(TextId{23}));
    m_uniformChk->setText(TextMgr::ts(TextId{508}));
    m_unitsBtn->setText(TextMgr::ts(TextId{m_inchToMm ? 104 : 105}));
    m_maxBtn->setText(TextMgr::ts(TextId{106}));
}

void ScaleDlg::setupLayout()
{
    auto* column = new QVBoxLayout;
    axisrows::addRows(column, m_labels, [this](int axis) {
        return QVector<QWidget*>{m_sizeFields[axis], m_percentFields[axis]};
    });
    column->addLayout(createSpacerLblChkLayout(m_uniformChk, m_spacer));
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_unitsBtn);
    buttons->addWidget(m_maxBtn);
    column->addLayout(buttons);
    setConcentLayout(column);
}

void ScaleDlg::connectEvent()
{
    const std::array<void (ScaleDlg::*)(), 3> handlers = {&ScaleDlg::onScaleX, &ScaleDlg::onScaleY,
                                                        &ScaleDlg::onScaleZ};
    using Spin = QDoubleSpinBox;
    for (int axis = 0; axis < 3; ++axis) {
        connect(m_sizeFields[axis], qOverload<double>(&Spin::valueChanged), this, handlers[axis]);
        connect(m_percentFields[axis], qOverload<double>(&Spin::valueChanged), this, handlers[axis]);
    }
    GraphMgr* gm = facade();
    connect(m_unitsBtn, &QPushButton::clicked, this, &ScaleDlg::onInchMM);
    connect(m_maxBtn, &QPushButton::clicked, this, &ScaleDlg::onMaximum);
    connect(this, &EditDlg::defBtnClicked, gm, &GraphMgr::resetPickedModelSize);
    connect(gm, &GraphMgr::pickedModelChanged, this, &ScaleDlg::onModelUpdated);
    connect(gm, &GraphMgr::pickedModelScaled, this, &ScaleDlg::onModelUpdated);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::uiModeChanged, this, [this](int mode, int last) { onUiModeChanged(mode, last); });
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    followDocumentBusy();
    connect(this, &EditDlg::documentFreed, this, &ScaleDlg::onModelUpdated);
}

// A new selection counts from its own size; the same one, resized by any means, keeps
// counting from where it began.
void ScaleDlg::onModelUpdated()
{
    if (m_updating)
        return;
    graph::ModelPtrs picked;
    facade()->getPickedModelList(picked);
    if (picked.empty()) {
        setContentVisible(false);
        return;
    }
    if (!pickedAsBefore(picked)) {
        m_picked.assign(picked.begin(), picked.end());
        facade()->getPickedModelSize(m_base[0], m_base[1], m_base[2]);
    }
    showSizes();
    setContentVisible(true);
}

bool ScaleDlg::pickedAsBefore(const graph::ModelPtrs& picked) const
{
    return std::equal(picked.begin(), picked.end(), m_picked.begin(), m_picked.end(),
                      [](const graph::ModelPtr& now, const std::weak_ptr<graph::Model>& then) {
                          return now == then.lock();
                      });
}

void ScaleDlg::updateSpinVal()
{
    float size[3];
    facade()->getPickedModelSize(size[0], size[1], size[2]);
    for (int axis = 0; axis < 3; ++axis) {
        m_sizeFields[axis]->setValue(size[axis]);
        m_percentFields[axis]->setValue(m_percents[axis]);
    }
}

void ScaleDlg::showSizes()
{
    float size[3];
    facade()->getPickedModelSize(size[0], size[1], size[2]);
    for (int axis = 0; axis < 3; ++axis) {
        // A flat axis has no extent to count from.
        const bool flat = m_base[axis] < 0.001f || size[axis] < 0.001f;
        m_percents[axis] = flat ? 100.0f : float(100.0 * size[axis] / m_base[axis]);
    }
    // Beyond what the fields can show, the present size counts as the whole.
    const ClampSpin* field = m_percentFields[0];
    const auto shown = [field](float p) { return p >= field->minimum() && p <= field->maximum(); };
    if (!std::all_of(m_percents.begin(), m_percents.end(), shown)) {
        std::copy(size, size + 3, m_base.begin());
        m_percents = {100.0f, 100.0f, 100.0f};
    }
    m_updating = true;
    updateSpinVal();
    m_updating = false;
}

float ScaleDlg::fittingFactor(float f, const float* size, int axis) const
{
    double low = 0.0;
    double high = std::numeric_limits<double>::max();
    for (int a = 0; a < 3; ++a) {
        if (a != axis && !m_uniformChk->isChecked())
            continue;
        // A flat axis stays flat whatever the factor.
        if (size[a] < 0.001f)
            continue;
        for (const auto& [value, field] : {std::make_pair(double(size[a]), m_sizeFields[a]),
                                           std::make_pair(double(m_percents[a]), m_percentFields[a])}) {
            low = std::max(low, field->minimum() / value);
            high = std::min(high, field->maximum() / value);
        }
    }
    // No size may leave the fields' top, even where another axis then stays below their bottom.
    return float(std::min(std::max(double(f), low), high));
}

void ScaleDlg::scaleAxis(int axis)
{
    if (m_updating)
        return;
    float size[3];
    if (facade()->getPickedModelSize(size[0], size[1], size[2]) == 0)
        return;
    QObject* from = sender();
    // A flat selection has no extent to scale on this axis: no factor, only the true size back.
    if (size[axis] < 0.001f) {
        showSizes();
        return;
    }
    float f = 1.0f;
    if (from == m_sizeFields[axis])
        f = float(m_sizeFields[axis]->value() / double(size[axis]));
    else if (from == m_percentFields[axis])
        f = float(m_percentFields[axis]->value() / double(m_percents[axis]));
    f = fittingFactor(f, size, axis);
    // Too small a change to make; the fields still show what the models are.
    if (std::abs(1.0 - double(f)) * size[axis] < double(0.001f)) {
        showSizes();
        return;
    }
    float factors[3] = {f, f, f};
    if (!m_uniformChk->isChecked()) {
        factors[0] = factors[1] = factors[2] = 1.0f;
        factors[axis] = f;
    }
    m_updating = true;
    facade()->scalePickedModel(factors[0], factors[1], factors[2]);
    m_updating = false;
    showSizes();
}

void ScaleDlg::onMaximum() { facade()->maximizePickedModel(); }

void ScaleDlg::onInchMM()
{
    const float k = m_inchToMm ? 25.4f : float(1 / 25.4);
    facade()->scalePickedModel(k, k, k);
    m_inchToMm = !m_inchToMm;
    m_unitsBtn->setText(TextMgr::ts(TextId{m_inchToMm ? 104 : 105}));
}

void ScaleDlg::onUiModeChanged(int mode, int lastMode)
{
    if (mode == 0 && lastMode != 1)
        onModelUpdated();
}

void ScaleDlg::onFontSizeChanged(int, int* pixels)
{
    axisrows::setLabelFont({m_labels[0], m_labels[1], m_labels[2], m_spacer}, pixels);
}

void ScaleDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditDlg::changeEvent(e);
}
