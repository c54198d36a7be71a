/*
 * Turns the picked models through GraphMgr, from buttons of a fixed step or from fields whose
 * change in value is the angle applied. The axis slots end in rotateAxis, which reads sender() to
 * tell a button from a field, so it relies on being reached through a signal. Signals from
 * GraphMgr come back to zero the fields when the selection changes or is turned by other means.
 * m_updating keeps these two directions from setting each other off, and m_seen records the
 * placements the fields stand for, so that a finished task need not reset them.
 */
#include "overlay/RotateDlg.h"

#include "Model.h"
#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/AxisRows.h"
#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"

#include <QCheckBox>
#include <QEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
QString degree() { return TextMgr::ts(TextId{2}); }
// A turn button's angle, its digits as the fields beside it write theirs.
QString turnText(char sign, int degrees)
{
    return QLatin1Char(sign) + DblValidator::fieldText(degrees, 0) + degree();
}

} // namespace

RotateDlg::RotateDlg()
    : EditDlg(TextId{101}), m_labels(axisrows::makeLabels()),
      m_plusBtns{new QPushButton, new QPushButton, new QPushButton},
      m_minusBtns{new QPushButton, new QPushButton, new QPushButton},
      m_fields(axisrows::makeFields(-360, 360, 1, degree())), m_spacer(new QLabel(QStringLiteral("W:"))),
      m_surfaceChk(new QCheckBox)
{
    // Matches the initial m_noContour: onPickedModelChanged sets the step again only when that
    // flag flips.
    setStep(90);
    // Z keeps its quarter turn for contour models too, so setStep leaves these two texts alone.
    m_plusBtns[2]->setText(turnText('+', 90));
    m_minusBtns[2]->setText(turnText('-', 90));
    translate();
    setupLayout();
    connectEvent();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    onFontSizeChanged(ui->fontSize(), const_cast<int*>(ui->fontPixels()));
}

void RotateDlg::translate()
{
    setTitle(TextMgr::ts(TextId{21}));
    m_surfaceChk->setText(TextMgr::ts(TextId{506}));
    m_surfaceChk->setToolTip(TextMgr::ts(TextId{734}));
}

void RotateDlg::setupLayout()
{
    auto* column = new QVBoxLayout;
    axisrows::addRows(column, m_labels, [this](int axis) {
        return QVector<QWidget*>{m_plusBtns[axis], m_minusBtns[axis], m_fields[axis]};
    });
    column->addLayout(createSpacerLblChkLayout(m_surfaceChk, m_spacer));
    column->addStretch(1);
    setConcentLayout(column);
}

void RotateDlg::connectEvent()
{
    const std::array<void (RotateDlg::*)(), 3> handlers = {&RotateDlg::onRotateX, &RotateDlg::onRotateY,
                                                         &RotateDlg::onRotateZ};
    for (int axis = 0; axis < 3; ++axis) {
        connect(m_plusBtns[axis], &QPushButton::clicked, this, handlers[axis]);
        connect(m_minusBtns[axis], &QPushButton::clicked, this, handlers[axis]);
        connect(m_fields[axis], qOverload<double>(&QDoubleSpinBox::valueChanged), this, handlers[axis]);
    }
    connect(m_surfaceChk, &QCheckBox::stateChanged, this, &RotateDlg::onSnapChanged);
    GraphMgr* gm = facade();
    connect(this, &EditDlg::defBtnClicked, gm, &GraphMgr::resetPickedModelRotation);
    connect(gm, &GraphMgr::pickedModelChanged, this, &RotateDlg::onPickedModelChanged);
    connect(gm, &GraphMgr::pickedModelRotated, this, &RotateDlg::onModelUpdated);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    followDocumentBusy();
    // Edits that keep what the fields counted.
    for (auto kept : {&GraphMgr::pickedModelMoved, &GraphMgr::pickedModelScaled, &GraphMgr::pickedModelMirrored,
                      &GraphMgr::pickedModelSizeReset})
        connect(gm, kept, this, &RotateDlg::rememberPlacements);
    connect(this, &EditDlg::documentBack, this, &RotateDlg::onDocumentBack);
}

void RotateDlg::onModelUpdated()
{
    if (m_updating)
        return;
    if (facade()->getPickedModelCnt() == 0) {
        setContentVisible(false);
        return;
    }
    // setValue(0) emits valueChanged, which reaches rotateAxis; unguarded, clearing a field at 45
    // would turn the models by -45.
    m_updating = true;
    for (ClampSpin* f : m_fields)
        f->setValue(0);
    m_lastAngles = {0.0f, 0.0f, 0.0f};
    m_updating = false;
    rememberPlacements();
    setContentVisible(true);
}

void RotateDlg::onDocumentBack()
{
    graph::ModelPtrs picked;
    facade()->getPickedModelList(picked);
    // An empty selection counts as changed, so onModelUpdated runs and hides the content.
    const bool unchanged = !picked.empty() &&
        std::equal(picked.begin(), picked.end(), m_seen.begin(), m_seen.end(),
                   [](const graph::ModelPtr& now, const auto& then) {
                       // The weak pointer of a deleted model locks to null and matches no picked
                       // model. Order counts too, as the lists are compared pair by pair.
                       return now == then.first.lock() && now->transformedMatrix() == then.second;
                   });
    if (!unchanged)
        onModelUpdated();
}

void RotateDlg::rememberPlacements()
{
    m_seen.clear();
    // Seen nothing: the fields start anew when the document is back.
    if (facade()->documentBusy())
        return;
    graph::ModelPtrs picked;
    facade()->getPickedModelList(picked);
    for (const graph::ModelPtr& model : picked)
        m_seen.emplace_back(model, model->transformedMatrix());
}

void RotateDlg::setStep(int degrees)
{
    for (int axis = 0; axis < 2; ++axis) {
        m_plusBtns[axis]->setText(turnText('+', degrees));
        m_minusBtns[axis]->setText(turnText('-', degrees));
    }
}

void RotateDlg::onPickedModelChanged()
{
    // Ahead of the early return below, so that a new pick zeroes the fields even when m_noContour
    // stays as it was.
    onModelUpdated();
    const bool noContour = facade()->getPickedSlcCnt() == 0;
    if (m_noContour == noContour)
        return;
    m_noContour = noContour;
    // Unchecking emits stateChanged, so onSnapChanged sets the rotate mode to 0 before the box is
    // disabled.
    if (!noContour && m_surfaceChk->isChecked())
        m_surfaceChk->setChecked(false);
    m_fields[0]->setEnabled(noContour);
    m_fields[1]->setEnabled(noContour);
    m_surfaceChk->setEnabled(noContour);
    setStep(noContour ? 90 : 180);
}

void RotateDlg::rotateAxis(int axis)
{
    if (m_updating)
        return;
    float dir[3] = {0.0f, 0.0f, 0.0f};
    dir[axis] = 1.0f;
    QObject* from = sender();
    // Contour models turn freely about Z only.
    const float step = axis < 2 && !m_noContour ? 180.0f : 90.0f;
    // While this is set, a pickedModelRotated raised by the turn itself is ignored; otherwise
    // onModelUpdated would zero the angle just typed.
    m_updating = true;
    if (from == m_plusBtns[axis] || from == m_minusBtns[axis]) {
        facade()->rotatePickedModel(dir[0], dir[1], dir[2], from == m_plusBtns[axis] ? step : -step);
    } else {
        const double value = m_fields[axis]->value();
        // Typing 30 and then 45 turns by 30 and then by 15; going back to 0 turns by -45. Button
        // turns are not added to m_lastAngles.
        const float d = float(value - double(m_lastAngles[axis]));
        // Below this threshold m_lastAngles stays put, so small changes add up until they are
        // large enough to turn the models.
        if (std::abs(d) >= 0.01f) {
            facade()->rotatePickedModel(dir[0], dir[1], dir[2], d);
            m_lastAngles[axis] = float(value);
        }
    }
    m_updating = false;
    // Stores the placements after the turn; with the old ones kept, onDocumentBack would find a
    // difference and zero the fields.
    rememberPlacements();
}

void RotateDlg::onSnapChanged(int state)
{
    Singleton<UiStateMgr>::instance()->setModelRotateMode(state == Qt::Checked ? 1 : 0, this);
}

void RotateDlg::onFontSizeChanged(int, int* pixels)
{
    axisrows::setLabelFont({m_labels[0], m_labels[1], m_labels[2], m_spacer}, pixels);
}

void RotateDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditDlg::changeEvent(e);
}
