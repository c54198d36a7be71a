#include "overlay/ScaleDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/AxisRows.h"
#include "widgets/ClampSpin.h"

#include <QCheckBox>
#include <QEvent>
#include <QPushButton>

#include <cmath>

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
    connect(m_maxBtn, &QPushButton::clicked, gm, &GraphMgr::maximizePickedModel);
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

void ScaleDlg::onModelUpdated()
{
    if (m_updating)
        return;
    if (facade()->getPickedModelCnt() == 0) {
        setContentVisible(false);
        return;
    }
    m_percents = {100.0f, 100.0f, 100.0f};
    m_updating = true;
    updateSpinVal();
    m_updating = false;
    setContentVisible(true);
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
        m_updating = true;
        updateSpinVal();
        m_updating = false;
        return;
    }
    float f = 1.0f;
    if (from == m_sizeFields[axis])
        f = float(m_sizeFields[axis]->value() / double(size[axis]));
    else if (from == m_percentFields[axis])
        f = float(m_percentFields[axis]->value() / double(m_percents[axis]));
    if (std::abs(1.0 - double(f)) * m_sizeFields[axis]->value() < double(0.001f))
        return;
    m_updating = true;
    if (m_uniformChk->isChecked()) {
        facade()->scalePickedModel(f, f, f);
        for (float& p : m_percents)
            p *= f;
    } else {
        float factors[3] = {1.0f, 1.0f, 1.0f};
        factors[axis] = f;
        facade()->scalePickedModel(factors[0], factors[1], factors[2]);
        m_percents[axis] *= f;
    }
    updateSpinVal();
    m_updating = false;
}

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
