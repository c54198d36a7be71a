/*
 * Keeps the three coordinate fields and the picked models in step, in both directions. A changed
 * selection or position is written into the fields by showPositions(); a changed field goes
 * through moveAxis(), which asks GraphMgr for the current position and moves the models by the
 * difference. Both directions share m_updating, which keeps the signals raised by one from
 * starting the other. The buttons act on GraphMgr directly, and the fields follow its signals.
 */
#include "overlay/MoveDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/AxisRows.h"
#include "widgets/ClampSpin.h"

#include <QEvent>
#include <QPushButton>

#include <cmath>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

} // namespace

MoveDlg::MoveDlg()
    : EditDlg(TextId{101}), m_labels(axisrows::makeLabels()),
      m_fields(axisrows::makeFields(-9999, 9999, 2, QStringLiteral("mm"))), m_platformBtn(new QPushButton),
      m_centerBtn(new QPushButton)
{
    m_centerBtn->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    translate();
    setupLayout();
    connectEvent();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    // No fontSizeChanged signal has reached the new labels yet, so the present font is applied by
    // hand. The slot takes a plain int* like the signal, hence the cast.
    onFontSizeChanged(ui->fontSize(), const_cast<int*>(ui->fontPixels()));
}

void MoveDlg::translate()
{
    setTitle(TextMgr::ts(TextId{16}));
    m_platformBtn->setText(TextMgr::ts(TextId{102}));
    m_centerBtn->setText(TextMgr::ts(TextId{103}));
}

void MoveDlg::setupLayout()
{
    auto* column = new QVBoxLayout;
    axisrows::addRows(column, m_labels, [this](int axis) { return QVector<QWidget*>{m_fields[axis]}; });
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_platformBtn);
    buttons->addWidget(m_centerBtn);
    column->addLayout(buttons);
    setConcentLayout(column);
}

void MoveDlg::connectEvent()
{
    GraphMgr* gm = facade();
    using Spin = QDoubleSpinBox;
    connect(m_fields[0], qOverload<double>(&Spin::valueChanged), this, &MoveDlg::onMoveX);
    connect(m_fields[1], qOverload<double>(&Spin::valueChanged), this, &MoveDlg::onMoveY);
    connect(m_fields[2], qOverload<double>(&Spin::valueChanged), this, &MoveDlg::onMoveZ);
    connect(m_centerBtn, &QPushButton::clicked, gm, &GraphMgr::centerPickedModel);
    connect(m_platformBtn, &QPushButton::clicked, gm, &GraphMgr::onPlatformPickedModel);
    connect(this, &EditDlg::defBtnClicked, gm, &GraphMgr::resetPickedModelPos);
    connect(gm, &GraphMgr::pickedModelChanged, this, &MoveDlg::onModelUpdated);
    connect(gm, &GraphMgr::pickedModelMoved, this, &MoveDlg::onModelUpdated);
    connect(gm, &GraphMgr::pickedModelChanged, this, &MoveDlg::onUpdatedZSpin);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    followDocumentBusy();
    // Supports made or removed meanwhile open or close the height.
    connect(this, &EditDlg::documentBack, this, [this] {
        showPositions(true);
        onUpdatedZSpin();
    });
}

void MoveDlg::onModelUpdated() { showPositions(false); }

void MoveDlg::showPositions(bool again)
{
    if (m_updating)
        return;
    float pos[3];
    // With nothing picked there is no position to show: the content is hidden and the fields keep
    // their old values.
    if (facade()->getPickedModelCnt() == 0 || facade()->getPickedModelPos(pos[0], pos[1], pos[2]) == 0) {
        setContentVisible(false);
        return;
    }
    // Writing a field emits valueChanged at once. Without the flag, loading the X field would call
    // moveAxis(0) and could move the models.
    m_updating = true;
    for (int axis = 0; axis < 3; ++axis) {
        if (again)
            m_fields[axis]->readAgain(pos[axis]);
        else
            m_fields[axis]->setValue(pos[axis]);
    }
    m_updating = false;
    setContentVisible(true);
}

void MoveDlg::moveAxis(int axis)
{
    if (m_updating)
        return;
    float pos[3];
    // Nothing to move: no position to count from.
    if (facade()->getPickedModelPos(pos[0], pos[1], pos[2]) == 0)
        return;
    // The field holds a target, GraphMgr takes a distance: 12.5 typed with the models at 10 gives
    // a move of 2.5. Differences under 0.001 count as no change.
    const double d = m_fields[axis]->value() - double(pos[axis]);
    if (std::abs(d) < double(0.001f))
        return;
    float delta[3] = {0.0f, 0.0f, 0.0f};
    delta[axis] = float(d);
    // A pickedModelMoved raised during the move ends at the flag in showPositions(), so the fields
    // are not rewritten while one of them is being edited.
    m_updating = true;
    facade()->movePickedModel(delta[0], delta[1], delta[2]);
    m_updating = false;
}

// The height can be typed only while none of the picked models has supports.
void MoveDlg::onUpdatedZSpin() { m_fields[2]->setEnabled(facade()->getPickedModelSupportCnt() == 0); }

void MoveDlg::onFontSizeChanged(int, int* pixels) { axisrows::setLabelFont({m_labels[0], m_labels[1], m_labels[2]}, pixels); }

void MoveDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditDlg::changeEvent(e);
}
