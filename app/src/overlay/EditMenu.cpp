/*
 * Shows the six edit tools as checkable buttons and keeps the checked one in step with the edit
 * mode in UiStateMgr. Checking a button writes its mode to the manager with this bar as the
 * source, and mode changes from another source come back and check the matching button. Expanding
 * a button moves its dialog into a column beside the grid. Changes to the picked models, the
 * project, the machine or the user-interface mode decide which tools are enabled or shown, with
 * the view tool as the fallback. Tools, buttons, captions and dialogs share one index, which ties
 * the arrays together.
 */
#include "overlay/EditMenu.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/CutDlg.h"
#include "overlay/ExtruderDlg.h"
#include "overlay/FontPreset.h"
#include "overlay/MoveDlg.h"
#include "overlay/OverlayImages.h"
#include "overlay/RotateDlg.h"
#include "overlay/ScaleDlg.h"
#include "overlay/ViewDlg.h"
#include "widgets/ExpandBtnGrp.h"
#include "widgets/ImgExpandBtn.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

// These values index kTools, m_btns, m_captions and m_dlgs alike, and the header's onExpand slots
// pass the same numbers, so a new order has to be made in all of them.
enum Tool
{
    kView,
    kMove,
    kRotate,
    kScale,
    kCut,
    kExtruder
};

// The tools in their order, row by row.
struct ToolRow
{
    const char* image;
    int caption;
    Qt::Key key;
    ModelEditMode mode;
    void (EditMenu::*expand)(bool);
};
// The mode is not the row index: view is tool 0 but mode 5, and move is tool 1 but mode 0. Convert
// through this table in both directions.
const std::array<ToolRow, 6> kTools = {{
    {"view", 95, Qt::Key_V, 5, &EditMenu::onExpandView},
    {"move", 96, Qt::Key_M, 0, &EditMenu::onExpandMove},
    {"rotate", 97, Qt::Key_R, 1, &EditMenu::onExpandRotate},
    {"scale", 98, Qt::Key_S, 2, &EditMenu::onExpandScale},
    {"cut", 99, Qt::Key_C, 3, &EditMenu::onExpandCut},
    {"extruder", 100, Qt::Key_E, 4, &EditMenu::onExpandExtruder},
}};

ImgExpandBtn* makeBtn(const char* base, bool hasDisabled)
{
    initOverlayImages();
    return new ImgExpandBtn(56, 48, 48, 48, menuImage(base), menuImage(base, "Press"), menuImage(base, "Hover"),
                            menuImage(base, "Expand"), hasDisabled ? menuImage(base, "Disable") : QString());
}

} // namespace

// The order of the calls matters: setupLayout creates the grid and spacers that onFontSizeChanged
// resizes, and connectEvent comes before the last two calls so that a fallback to the view tool
// also reaches the manager.
EditMenu::EditMenu()
    : QWidget(nullptr), m_group(new ExpandBtnGrp(this)),
      m_dlgs{new ViewDlg, new MoveDlg, new RotateDlg, new ScaleDlg, new CutDlg, new ExtruderDlg},
      m_dlgColumn(new QVBoxLayout)
{
    // Giving a dialog a parent through setParent strips its window type, so it is drawn inside the
    // bar instead of as a window of its own.
    for (int i = 0; i < 6; ++i) {
        // The view tool gets no disabled picture because updateEditEnableState never disables it.
        m_btns[i] = makeBtn(kTools[i].image, i != kView);
        m_captions[i] = new QLabel;
        m_captions[i]->setAlignment(Qt::AlignCenter);
        // The bar owns its pop-ups, also while none is laid out.
        m_dlgs[i]->setParent(this);
        m_dlgs[i]->hide();
    }
    // Nothing is connected yet, so this check does not write a mode to the manager.
    m_btns[kView]->setChecked(true);
    for (int i = 0; i < 6; ++i) {
        m_btns[i]->setShortcut(QKeySequence(kTools[i].key));
        m_group->addButton(m_btns[i]);
    }
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize());
    showExtruderTool();
    updateEditEnableState();
}

void EditMenu::translate()
{
    for (int i = 0; i < 6; ++i)
        m_captions[i]->setText(TextMgr::ts(TextId{kTools[i].caption}));
}

// The spacer stands only on the left of the button, between the two equal stretches, and so shifts
// the button right of the centre by half the spacer's width.
QVBoxLayout* EditMenu::createBtnLblLayout(ImgExpandBtn* btn, QSpacerItem* spacer, QLabel* caption)
{
    caption->setAlignment(Qt::AlignCenter);
    auto* btnRow = new QHBoxLayout;
    btnRow->addStretch(1);
    btnRow->addSpacerItem(spacer);
    btnRow->addWidget(btn);
    btnRow->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addLayout(btnRow);
    column->addWidget(caption);
    return column;
}

// These are the divisors of six, so each choice fills its rows completely: 6, 3, 2 or 1 of them.
const std::array<int, 4> EditMenu::kColumnChoices = {1, 2, 3, 6};

void EditMenu::setupLayout()
{
    m_toolGrid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        m_spacers[i] = new QSpacerItem(80, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_cells[i] = createBtnLblLayout(m_btns[i], m_spacers[i], m_captions[i]);
    }
    // The bar has no layout of its own yet, which is why placeTools has to check layout() before
    // using it.
    placeTools();
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addLayout(m_toolGrid);
    bar->addLayout(m_dlgColumn);
    bar->addStretch(1);
}

// Cells are taken out of the grid first because a layout that still has a parent cannot be added
// again. Tool i goes to row i / m_columns and column i % m_columns: with 2 columns, cut (4) lands
// in row 2, column 0.
void EditMenu::placeTools()
{
    for (QVBoxLayout* cell : m_cells)
        m_toolGrid->removeItem(cell);
    for (int i = 0; i < 6; ++i)
        m_toolGrid->addLayout(m_cells[i], i / m_columns, i % m_columns, Qt::AlignTop);
    // The bar's own layout and the size its parent's layout keeps of it are measured anew.
    if (layout())
        layout()->invalidate();
    updateGeometry();
}

// Values below 1 are refused, since placeTools and expandTool divide by the column count.
void EditMenu::setColumns(int columns)
{
    if (columns == m_columns || columns < 1)
        return;
    m_columns = columns;
    placeTools();
    // An open pop-up stands at its tool's new row.
    for (int i = 0; i < 6; ++i)
        if (m_dlgColumn->indexOf(m_dlgs[i]) >= 0)
            expandTool(i, true);
}

void EditMenu::connectEvent()
{
    GraphMgr* gm = facade();
    connect(gm, &GraphMgr::pickedModelChanged, this, &EditMenu::updateEditEnableState);
    connect(gm, &GraphMgr::projStateUpdated, this, &EditMenu::updateEditEnableState);
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::uiModeChanged, this, [this](int mode, int last) { onUiModeChanged(mode, last); });
    connect(ui, &UiStateMgr::modelEditModeChanged, this, &EditMenu::onModeBeChanged);
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id) { onMachineIdChanged(id); });
    for (int i = 0; i < 6; ++i) {
        connect(m_btns[i], &ImgExpandBtn::toggled, this, &EditMenu::onChangeMode);
        connect(m_btns[i], &ImgExpandBtn::expanded, this, kTools[i].expand);
        connect(m_dlgs[i], &QDialog::accepted, this, &EditMenu::onDlgAccept);
    }
}

// The extruder tool is also the answer when no button is checked.
int EditMenu::checkedTool() const
{
    for (int i = 0; i < 6; ++i)
        if (m_btns[i]->isChecked())
            return i;
    return kExtruder;
}

void EditMenu::onChangeMode(bool checked)
{
    // A change of tool toggles two buttons; only the one that became checked may set the mode.
    if (!checked)
        return;
    for (int i = 0; i < 6; ++i)
        if (sender() == m_btns[i])
            uiState()->setModelEditMode(kTools[i].mode, this);
}

void EditMenu::onModeBeChanged(int mode, QObject* source)
{
    // The bar's own writes carry it as the source and are dropped here, so a mode set for another
    // user-interface mode leaves the checked tool alone.
    if (source == this)
        return;
    // A mode that no row lists leaves the buttons as they are.
    for (int i = 0; i < 6; ++i)
        if (kTools[i].mode == mode)
            m_btns[i]->setChecked(true);
}

// takeAt hands over the layout item, which has to be deleted here; the dialog in it survives, as
// the bar is its parent.
void EditMenu::clearDlgLayout()
{
    while (QLayoutItem* item = m_dlgColumn->takeAt(0))
        delete item;
}

void EditMenu::expandTool(int tool, bool expand)
{
    EditDlg* dlg = m_dlgs[tool];
    // Rounds up to count a partly filled last row. With 2 columns there are (6 + 1) / 2 = 3 rows,
    // so scale (3) in row 1 gets a stretch of 1 above and 3 - 1 - 1 = 1 below.
    if (expand) {
        // The stretches around the pop-up put it at the height of its tool's row.
        const int rows = (6 + m_columns - 1) / m_columns;
        const int row = tool / m_columns;
        clearDlgLayout();
        if (row > 0)
            m_dlgColumn->addStretch(row);
        m_dlgColumn->addWidget(dlg);
        if (rows - 1 - row > 0)
            m_dlgColumn->addStretch(rows - 1 - row);
        dlg->show();
        return;
    }
    // Another tool's pop-up may already stand in the column.
    if (m_dlgColumn->indexOf(dlg) >= 0)
        clearDlgLayout();
    m_btns[tool]->updateExpandPix();
    dlg->hide();
}

void EditMenu::onDlgAccept()
{
    for (int i = 0; i < 6; ++i)
        if (sender() == m_dlgs[i])
            m_btns[i]->setExpanded(false);
    clearDlgLayout();
}

// Leaving mode 0 sets edit mode 5 but keeps the button checked, so coming back restores the tool
// the user had.
void EditMenu::onUiModeChanged(int mode, int)
{
    if (mode != 0) {
        uiState()->setModelEditMode(5, this);
        return;
    }
    uiState()->setModelEditMode(kTools[checkedTool()].mode, this);
    // Queued, so the check runs from the event loop, after the slots that are still handling this
    // mode change.
    QMetaObject::invokeMethod(this, &EditMenu::updateEditEnableState, Qt::QueuedConnection);
}

void EditMenu::updateEditEnableState()
{
    if (uiState()->uiMode() != 0)
        return;
    GraphMgr* gm = facade();
    const int models = gm->getModelCnt();
    const int contours = gm->getPickedSlcCnt();
    const int supports = gm->getPickedModelSupportCnt();
    // Supports on the picked models rule out these three tools, while move and extruder stay
    // usable.
    const bool rotateScaleCut = m_btns[kRotate]->isChecked() || m_btns[kScale]->isChecked() || m_btns[kCut]->isChecked();
    // The switch to view comes before the disabling below, so the current tool is never a disabled
    // one. With 2 models, 1 picked contour and cut checked, view takes over and only then is cut
    // disabled.
    if ((models == 0 && !m_btns[kView]->isChecked()) || (contours != 0 && m_btns[kCut]->isChecked()) ||
        (supports != 0 && rotateScaleCut))
        m_btns[kView]->setChecked(true);
    m_btns[kCut]->setToolTip(models != 0 && contours != 0 ? TextMgr::ts(TextId{738}) : QString());
    m_btns[kMove]->setEnabled(models != 0);
    m_btns[kExtruder]->setEnabled(models != 0);
    m_btns[kRotate]->setEnabled(models != 0 && supports == 0);
    m_btns[kScale]->setEnabled(models != 0 && supports == 0);
    m_btns[kCut]->setEnabled(models != 0 && supports == 0 && contours == 0);
}

void EditMenu::showExtruderTool()
{
    const bool dual = uiState()->machine().dualExtruder;
    // A checked extruder tool gives way to view before it is hidden, or its mode would stay active
    // without a visible button.
    if (!dual && m_btns[kExtruder]->isChecked())
        m_btns[kView]->setChecked(true);
    m_btns[kExtruder]->setVisible(dual);
    m_captions[kExtruder]->setVisible(dual);
}

// The record in the manager, not the catalogue's entry for the id: the two may differ.
void EditMenu::onMachineIdChanged(int) { showExtruderTool(); }

void EditMenu::onFontSizeChanged(int size)
{
    struct Sizes
    {
        int spacing;
        QSize button;
        int hit, caption, spacer;
    };
    // One row per font preset. The caption is as wide as the spacer and button together: 8 + 56 =
    // 64, 12 + 84 = 96 and 16 + 112 = 128.
    static const std::array<Sizes, 3> sizes = {{{8, {56, 48}, 48, 64, 8},
                                                {12, {84, 72}, 72, 96, 12},
                                                {16, {112, 96}, 96, 128, 16}}};
    const Sizes& s = byPreset(sizes, size);
    m_toolGrid->setSpacing(s.spacing);
    for (int i = 0; i < 6; ++i) {
        m_btns[i]->setFixedSize(s.button);
        m_btns[i]->setHitSize(s.hit, s.hit);
        m_captions[i]->setFixedWidth(s.caption);
        m_spacers[i]->changeSize(s.spacer, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    }
    // changeSize does not tell the layout about a spacer's new size, so the grid is invalidated by
    // hand.
    m_toolGrid->invalidate();
}

QRect EditMenu::getBtnsRect() const
{
    QRect r;
    for (int i = 0; i < 6; ++i) {
        // isHidden tests the button's own state, so the tool still counts while merely the bar
        // around it is not shown.
        if (i == kExtruder && m_btns[i]->isHidden())
            continue;
        r |= m_btns[i]->frameGeometry();
        r |= m_captions[i]->frameGeometry();
    }
    // The buttons' geometry is relative to the bar; adding pos() turns it into the parent's
    // coordinates.
    return r.translated(pos());
}

void EditMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
