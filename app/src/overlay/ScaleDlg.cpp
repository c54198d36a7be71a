#include "overlay/ScaleDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/AxisRows.h"
#include "slice/SliceDlgAid.h"
#include "widgets/ClampSpin.h"
#include "widgets/UnitText.h"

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
      m_percentFields(axisrows::makeFields(0.01, 99999, 2, UnitText::percent())),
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
    using Change = ScaleMemory::Change;
    connect(gm, &GraphMgr::pickedModelChanged, this, &ScaleDlg::onModelUpdated);
    connect(gm, &GraphMgr::pickedModelScaled, this, [this] { follow(Change::Scaled); });
    // Each step of the history the models reach gets its own record, moves too.
    connect(gm, &GraphMgr::pickedModelMoved, this, [this] { follow(Change::Scaled); });
    connect(gm, &GraphMgr::pickedModelRotated, this, [this] { follow(Change::Turned); });
    connect(gm, &GraphMgr::pickedModelMirrored, this, [this] { follow(Change::Turned); });
    connect(gm, &GraphMgr::pickedModelSizeReset, this, [this] { follow(Change::SizeReset); });
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    followDocumentBusy();
    // The same sizes read again (a save is over) keep what a refusal told in the fields.
    connect(this, &EditDlg::documentBack, this, [this] { follow(ScaleMemory::Change::Refreshed, true); });
}

// A pick, an undo, a redo or the models read again after a task or another mode: what the
// pop-up showed in a state seen before comes back.
void ScaleDlg::onModelUpdated() { follow(ScaleMemory::Change::Refreshed); }

void ScaleDlg::follow(ScaleMemory::Change change, bool again)
{
    if (m_updating)
        return;
    graph::ModelPtrs picked;
    facade()->getPickedModelList(picked);
    std::array<float, 3> size;
    // Where the edit layer gives no box (outside model editing) there is nothing true to show,
    // and no box the percentages could count from.
    if (picked.empty() || facade()->getPickedModelSize(size[0], size[1], size[2]) == 0) {
        setContentVisible(false);
        return;
    }
    m_memory.follow(picked, facade()->lastEditStep(), size, change);
    m_inchToMm = !m_memory.converted();
    m_unitsBtn->setText(TextMgr::ts(TextId{m_inchToMm ? 104 : 105}));
    showSizes(again);
    setContentVisible(true);
}

void ScaleDlg::updateSpinVal(bool again)
{
    float size[3];
    facade()->getPickedModelSize(size[0], size[1], size[2]);
    const auto show = [again](ClampSpin* field, double value) {
        if (again)
            field->readAgain(value);
        else
            field->setValue(value);
    };
    for (int axis = 0; axis < 3; ++axis) {
        show(m_sizeFields[axis], size[axis]);
        show(m_percentFields[axis], m_percents[axis]);
    }
}

void ScaleDlg::showSizes(bool again)
{
    std::array<float, 3> size;
    facade()->getPickedModelSize(size[0], size[1], size[2]);
    const std::array<float, 3>& base = m_memory.base();
    for (int axis = 0; axis < 3; ++axis) {
        // A flat axis has no extent to count from.
        const bool flat = base[axis] < 0.001f || size[axis] < 0.001f;
        m_percents[axis] = flat ? 100.0f : float(100.0 * size[axis] / base[axis]);
    }
    // Beyond what the fields can show, the present size counts as the whole.
    const ClampSpin* field = m_percentFields[0];
    const auto shown = [field](float p) { return p >= field->minimum() && p <= field->maximum(); };
    if (!std::all_of(m_percents.begin(), m_percents.end(), shown)) {
        m_memory.rebase(size);
        m_percents = {100.0f, 100.0f, 100.0f};
    }
    m_updating = true;
    updateSpinVal(again);
    m_updating = false;
}

std::pair<double, double> ScaleDlg::fittingRange(const float* size, int axis) const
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
    return {low, high};
}

bool ScaleDlg::refusedBeyondFit(QObject* from, int axis, float f, const float* size)
{
    const auto [low, high] = fittingRange(size, axis);
    auto* field = qobject_cast<ClampSpin*>(from);
    // Where no factor fits every axis, the typed field's own range is all there is to tell.
    if (!field || low > high)
        return false;
    const double whole = from == m_sizeFields[axis] ? double(size[axis]) : double(m_percents[axis]);
    // Within half the field's last decimal: the field shows no more than that.
    const double slack = 0.5 * std::pow(10.0, -field->decimals()) / whole;
    if (double(f) >= low - slack && double(f) <= high + slack)
        return false;
    field->tellOutside(low * whole, high * whole, TextMgr::ts(TextId{794}));
    return true;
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
    if (refusedBeyondFit(from, axis, f, size)) {
        showSizes();
        return;
    }
    // No size may leave the fields' top, even where another axis then stays below their bottom.
    const auto [low, high] = fittingRange(size, axis);
    f = float(std::min(std::max(double(f), low), high));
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
    follow(ScaleMemory::Change::Scaled);
}

// A model that fills the plate leaves no room for the prime pad the engine lays before the print,
// nor for a raft or brim, and the engine then refuses to slice it: Maximum leaves them the room
// the slicing settings give them, on every side of the plate.
void ScaleDlg::onMaximum()
{
    SliceDlgAid* aid = Singleton<SliceDlgAid>::instance();
    facade()->maximizePickedModel(aid->maximumMargin(), aid->maximumHeightRoom());
}

// Converts the way the button offers, which the picked models' state decides: a conversion
// taken back by undo is never applied again in reverse.
void ScaleDlg::onInchMM()
{
    const bool toMm = m_inchToMm;
    const float k = toMm ? 25.4f : float(1 / 25.4);
    m_updating = true;
    facade()->scalePickedModel(k, k, k);
    m_updating = false;
    follow(toMm ? ScaleMemory::Change::ConvertedToMm : ScaleMemory::Change::ConvertedToInches);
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
