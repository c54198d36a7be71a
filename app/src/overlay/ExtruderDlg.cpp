/*
 * Offers up to four buttons that set the extruder and frame mode of the picked models through
 * GraphMgr. A table row gives each button its text, swatch colour and assignment, and the same
 * index runs through the table, swatches and buttons. The last two rows follow the machine's
 * separatedExtruder flag, and the dialog's content shows only while something is picked.
 */
#include "overlay/ExtruderDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

// One row per choice, top to bottom; the last two only with separately moving carriages.
struct Row
{
    graph::ExtruderType swatch;
    int text;
    graph::ExtruderType extruder;
    graph::FrameMode frame;
};
// The duplicate and mirror rows also name the right extruder; what sets them apart from the first
// row is the frame mode.
const std::array<Row, 4> kRows = {{{graph::ET_RIGHT, 108, graph::ET_RIGHT, graph::FM_SINGLE},
                                   {graph::ET_LEFT, 109, graph::ET_LEFT, graph::FM_SINGLE},
                                   {graph::ET_RIGHT, 110, graph::ET_RIGHT, graph::FM_DUPLICATE},
                                   {graph::ET_RIGHT, 111, graph::ET_RIGHT, graph::FM_MIRROR}}};

} // namespace

// The widgets must exist before translate and connectEvent use them. The last two calls apply the
// current font size and machine, which otherwise arrive only with their next change.
ExtruderDlg::ExtruderDlg() : EditDlg(TextId{101})
{
    for (int i = 0; i < 4; ++i) {
        m_swatches[i] = new QWidget;
        m_buttons[i] = new QPushButton;
    }
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize());
    onMachineIdChanged(uiState()->machineId());
}

void ExtruderDlg::translate()
{
    setTitle(TextMgr::ts(TextId{12}));
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setText(TextMgr::ts(TextId{kRows[i].text}));
}

void ExtruderDlg::setupLayout()
{
    auto* column = new QVBoxLayout;
    // Spare height is split 2 to 3 above and below the rows, so they sit slightly above the
    // middle.
    column->addStretch(2);
    for (int i = 0; i < 4; ++i) {
        QWidget* swatch = m_swatches[i];
        // A plain QWidget paints its palette's Window colour only with this set.
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        const QColor colour = facade()->getModelColor(kRows[i].swatch);
        // The colour goes into every colour group, so a swatch looks the same when the window is
        // inactive or the widget disabled.
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            pal.setColor(QPalette::ColorGroup(group), QPalette::Window, colour);
        swatch->setPalette(pal);
        auto* row = new QHBoxLayout;
        row->addWidget(swatch);
        row->addWidget(m_buttons[i]);
        column->addLayout(row);
    }
    column->addStretch(3);
    setConcentLayout(column);
}

void ExtruderDlg::connectEvent()
{
    for (QPushButton* b : m_buttons)
        connect(b, &QPushButton::clicked, this, &ExtruderDlg::onSetExtruder);
    GraphMgr* gm = facade();
    // The default button of the base dialog goes straight to the manager, without a slot here.
    connect(this, &EditDlg::defBtnClicked, gm, &GraphMgr::resetPickedModelExtruder);
    connect(gm, &GraphMgr::pickedModelChanged, this, &ExtruderDlg::onModelUpdated);
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id) { onMachineIdChanged(id); });
    followDocumentBusy();
}

// All four buttons share this slot; the sender's index picks the row to apply.
void ExtruderDlg::onSetExtruder()
{
    for (int i = 0; i < 4; ++i)
        if (sender() == m_buttons[i])
            facade()->setPickedModelExtruder(kRows[i].extruder, kRows[i].frame);
}

// The choices act on picked models, so they disappear when the pick is empty.
void ExtruderDlg::onModelUpdated() { setContentVisible(facade()->getPickedModelCnt() > 0); }

void ExtruderDlg::onFontSizeChanged(int size)
{
    static const std::array<int, 3> sides = {20, 35, 40};
    const int side = byPreset(sides, size);
    for (QWidget* s : m_swatches)
        s->setFixedSize(side, side);
}

// The record in the manager, not the catalogue's entry for the id: the two may differ.
void ExtruderDlg::onMachineIdChanged(int)
{
    const bool apart = uiState()->machine().separatedExtruder;
    // Rows 2 and 3 need carriages that move apart; rows 0 and 1 are left untouched and stay
    // visible.
    for (int i = 2; i < 4; ++i) {
        m_swatches[i]->setVisible(apart);
        m_buttons[i]->setVisible(apart);
    }
}

void ExtruderDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditDlg::changeEvent(e);
}
