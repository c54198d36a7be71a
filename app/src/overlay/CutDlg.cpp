/*
 * Lets the user choose a cut plane and start the cut, keeping plane and widgets in step. A
 * direction goes through onCutDirChanged() to resetCutDir(), which has GraphMgr add an axis plane
 * or clears the plane through CutDlgAid. The position travels both ways: typing reaches GraphMgr
 * through onCutPosChanged(), and cutPosChanged comes back through onCutPosUpdated(), with
 * m_updating and a signal blocker breaking the loop. Edit mode 3 is the cut tool; entering or
 * leaving it, or changing the selection within it, sets or drops the plane.
 */
#include "overlay/CutDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/AxisRows.h"
#include "utils/Utils.h"
#include "view/CutDlgAid.h"
#include "widgets/ClampSpin.h"
#include "widgets/FieldNote.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
CutDlgAid* cutAid() { return Singleton<CutDlgAid>::instance(); }

// The direction list: draw with the mouse, then the planes across X, Y and Z.
const int kDirTexts[] = {163, 164, 165, 166};

QHBoxLayout* labelledRow(QLabel* label, QWidget* w)
{
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(w);
    row->addStretch(1);
    return row;
}

} // namespace

CutDlg::CutDlg()
    : EditDlg(TextId{107}), m_dirLabel(new QLabel), m_dirList(new QComboBox), m_posLabel(new QLabel),
      m_posField(axisrows::makeField(-9999, 9999, 2, QStringLiteral("mm"), true)), m_keepChk(new QCheckBox)
{
    // The entries start nameless and carry their direction, 0 to 3, as data; translate() names
    // them and therefore has to follow.
    for (int dir = 0; dir < 4; ++dir)
        m_dirList->addItem(QString(), dir);
    translate();
    setupLayout();
    // Connected after the list is filled: the first entry added becomes current, which would
    // otherwise already count as a choice.
    connectEvent();
    onFontSizeChanged(uiState()->fontSize(), const_cast<int*>(uiState()->fontPixels()));
}

void CutDlg::translate()
{
    setTitle(TextMgr::ts(TextId{9}));
    m_dirLabel->setText(TextMgr::getAppendColon(TextId{162}));
    for (int i = 0; i < 4; ++i)
        m_dirList->setItemText(i, TextMgr::ts(TextId{kDirTexts[i]}));
    m_posLabel->setText(TextMgr::getAppendColon(TextId{167}));
    m_keepChk->setText(TextMgr::ts(TextId{168}));
    m_keepChk->setToolTip(TextMgr::ts(TextId{735}));
    Utils::alignWgts(m_dirLabel, m_posLabel, nullptr);
}

void CutDlg::setupLayout()
{
    auto* column = new QVBoxLayout;
    // Stretches of 2 and 3 set the rows a little above the middle: of 50 spare pixels, 20 go above
    // and 30 below.
    column->addStretch(2);
    column->addLayout(labelledRow(m_dirLabel, m_dirList));
    column->addSpacing(4);
    column->addLayout(labelledRow(m_posLabel, m_posField));
    column->addSpacing(4);
    column->addWidget(m_keepChk);
    column->addStretch(3);
    setConcentLayout(column);
}

void CutDlg::connectEvent()
{
    connect(m_dirList, qOverload<int>(&QComboBox::currentIndexChanged), this, &CutDlg::onCutDirChanged);
    connect(m_posField, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CutDlg::onCutPosChanged);
    connect(m_keepChk, &QCheckBox::stateChanged, this, &CutDlg::onKeepPartsPosChanged);
    // The cut reads the position: the click that refused an entry as it left the field gets
    // the note for an answer.
    connect(this, &EditDlg::defBtnClicked, this, [this] {
        if (!FieldNote::refusedByThisClick(m_posField))
            cutAid()->processStartCut();
    });
    GraphMgr* gm = facade();
    connect(gm, &GraphMgr::cutPosChanged, this, &CutDlg::onCutPosUpdated);
    connect(gm, &GraphMgr::pickedModelChanged, this, &CutDlg::onPickedModelChanged);
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::modelEditModeChanged, this, [this](int mode) { onModelEditModeChanged(mode); });
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    // The plane is kept while a task runs; the position field shows it again afterwards.
    followDocumentBusy();
    // The same position read again (a save is over) keeps what a refusal told in the field.
    connect(this, &EditDlg::documentBack, this, [this] {
        if (!m_updating)
            setPosQuietly(facade()->getCutPlaneDist(), true);
    });
}

int CutDlg::currentDir() const { return m_dirList->currentData().toInt(); }

void CutDlg::setPosQuietly(double value, bool again)
{
    // Without the blocker a position read from the plane would be sent back to it as if the user
    // had typed it.
    const QSignalBlocker block(m_posField);
    if (again)
        m_posField->readAgain(value);
    else
        m_posField->setValue(value);
}

void CutDlg::resetCutDir(int dir)
{
    // Directions 1 to 3 ask for an axis plane. Direction 0 is drawn with the mouse, so there is no
    // plane yet: the old one is dropped and the field shows 0.
    if (dir >= 1 && dir <= 3) {
        facade()->addCutPlane(graph::CutPlaneType(dir));
        return;
    }
    setPosQuietly(0);
    cutAid()->resetCutPlane();
}

void CutDlg::onCutDirChanged()
{
    const int dir = currentDir();
    // With nothing picked the choice is just recorded; onPickedModelChanged() reads it from the
    // list once there is a model to cut.
    if (facade()->getPickedModelCnt() > 0)
        resetCutDir(dir);
    uiState()->setModelCutDir(dir, this);
}

void CutDlg::onCutPosChanged()
{
    // The field tracks the keyboard, so typing 12 comes here with 1 and then with 12. While the
    // flag is set, a cutPosChanged raised by this call is ignored; rewriting the field would
    // disturb the typing.
    m_updating = true;
    facade()->setCutPlaneDist(float(m_posField->value()));
    m_updating = false;
}

void CutDlg::onCutPosUpdated()
{
    if (!m_updating)
        setPosQuietly(facade()->getCutPlaneDist());
}

void CutDlg::onKeepPartsPosChanged() { uiState()->setCutKeepPartsPos(m_keepChk->isChecked(), this); }

void CutDlg::onPickedModelChanged()
{
    const bool picked = facade()->getPickedModelCnt() > 0;
    // The plane is touched in the cut tool alone, whereas the page shown below follows the
    // selection in every mode.
    if (uiState()->modelEditMode() == 3) {
        if (picked)
            resetCutDir(currentDir());
        else
            cutAid()->resetCutPlane();
    }
    setContentVisible(picked);
}

void CutDlg::onModelEditModeChanged(int mode)
{
    if (mode != 3)
        cutAid()->resetCutPlane();
    else
        resetCutDir(currentDir());
}

// The queued call gets a copy of the first size instead of the pointer, so it does not depend on
// the array still being there. It is found by name, so _onFontSizeChanged must stay a slot taking
// two ints.
void CutDlg::onFontSizeChanged(int size, int* pixels)
{
    const QString sheet = QStringLiteral("font-size:%1px;").arg(pixels[0]);
    m_dirLabel->setStyleSheet(sheet);
    m_posLabel->setStyleSheet(sheet);
    // After the new style has reached the labels, so their widths are measured in it.
    QMetaObject::invokeMethod(this, "_onFontSizeChanged", Qt::QueuedConnection, Q_ARG(int, size),
                              Q_ARG(int, pixels[0]));
}

void CutDlg::_onFontSizeChanged(int size, int)
{
    // The preset's width, or wider where the longest direction needs it in this font and
    // language; the position field keeps the list's width.
    m_dirList->setMinimumWidth(0);
    m_dirList->setMaximumWidth(QWIDGETSIZE_MAX);
    // If the longest entry needs 140 pixels, preset 0 gives max(115, 140) = 140 and the larger
    // presets give 170.
    const int width = std::max(size != 0 ? 170 : 115, m_dirList->sizeHint().width());
    m_dirList->setFixedWidth(width);
    m_posField->setFixedWidth(width);
    Utils::alignWgts(m_dirLabel, m_posLabel, nullptr);
}

void CutDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditDlg::changeEvent(e);
}
