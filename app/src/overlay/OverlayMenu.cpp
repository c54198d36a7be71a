/*
 * Arranges the buttons, tool bars and side panels around the 3D view and swaps them with the UI
 * mode. The widgets are created once; onUiModeChanged() takes the old layout apart, builds the one
 * for the new mode, sets what is visible and enabled, then fits the tool bar and the status list
 * to the space. Between mode changes, signals from GraphMgr, TaskMgr and UiStateMgr update which
 * buttons are enabled. Support generation and the sending of a preview also start here, each after
 * its own checks.
 */
#include "overlay/OverlayMenu.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "settings/ConfigMgr.h"
#include "overlay/PrimeTowerMenu.h"
#include "overlay/PrimeTowerOptDlg.h"
#include "overlay/SupportMenu.h"
#include "overlay/SupportOptDlg.h"
#include "printerui/ConnectMgr.h"
#include "printerui/PrintDlgAid.h"
#include "widgets/MainWndAid.h"
#include "overlay/EditMenu.h"
#include "overlay/FontPreset.h"
#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/HideHeightWgt.h"
#include "overlay/LHeightColorWgt.h"
#include "overlay/LHeightEditWgt.h"
#include "overlay/OverlayImages.h"
#include "overlay/StatusBar.h"
#include "printerui/MultiMStatusDlg.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <functional>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
QWidget* mainWnd() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

// Support edit mode in which the support actions apply to the picked models only.
constexpr int kModelSelect = SupportMenu::ModelSelect;

// The look of one button: `base` picks the image set, `disable` is the suffix of its greyed
// picture, `caption` the id of its text.
struct BtnRow
{
    const char* base;
    const char* disable; // null: no disabled picture
    int caption;
};

// In the order of OverlayMenu::Btn.
const std::array<BtnRow, OverlayMenu::BtnCount> kBtns = {{{"load", nullptr, 94},
                                                          {"support", "Disable", 65},
                                                          {"print", "Disable", 69},
                                                          {"supportOpt", "Disable", 118},
                                                          {"supportOpt", "Disable", 435},
                                                          {"autoSupport", "Disable", 119},
                                                          {"clear", "Disable", 120},
                                                          {"addDel", "Disable", 123},
                                                          {"ok", "HoverDisable", 124},
                                                          {"sendGcode", "Disable", 114},
                                                          {"back", "Disable", 113}}};

// The "load" row yields ":/menu-load", ":/menu-loadPress" and ":/menu-loadHover" with an empty
// name for the disabled look; the "ok" row gets ":/menu-okHoverDisable" for it.
ImgPushBtn* makeBtn(const BtnRow& row)
{
    initOverlayImages();
    return new ImgPushBtn(48, 48, menuImage(row.base), menuImage(row.base, "Press"), menuImage(row.base, "Hover"),
                          row.disable ? menuImage(row.base, row.disable) : QString());
}

void information(int text)
{
    PlainText::information(mainWnd(), TextMgr::ts(TextId{14}), TextMgr::ts(TextId{text}), QMessageBox::Ok);
}

void warning(int text)
{
    PlainText::warning(mainWnd(), TextMgr::ts(TextId{37}), TextMgr::ts(TextId{text}), QMessageBox::Ok);
}

// A preview without a layer holds nothing to print; x3g files are not sent from here.
bool sendOffered() { return !GinfoDlg::isX3g() && facade()->getGcodeLayerCnt() > 0; }

// Unknown modes take the layer-height editing's arrangement, Done included, so that the
// user always has a way back.
bool heightEditing(int mode) { return mode == 3 || mode < 0 || mode > 4; }

// What decides which buttons may be pressed.
struct PanelFacts
{
    // The initialisers below take a snapshot when the object is made. It does not follow later
    // changes, so each decision needs a fresh one.
    bool busy = tasks()->isBusy();
    int supportEditMode = uiState()->supportEditMode();
    int models = facade()->getModelCnt();
    int picked = facade()->getPickedModelCnt();
    int modelsWithSupports = facade()->getModelSupportCnt();
    support::SupportType supportType = facade()->getCurrentSupportType();

    // Pillar supports cannot be edited or sliced here.
    bool supportAndPrint(int mode) const
    {
        // With the pillar type current, a plate whose models have no supports still passes, while
        // a single model with supports closes both buttons.
        return mode == 0 && models > 0 && (supportType != support::Pillar || modelsWithSupports == 0);
    }
    // Outside ModelSelect the action covers all models, so no selection is needed.
    bool autoSupport(int mode) const { return mode == 2 && (supportEditMode != kModelSelect || picked > 0); }
    // Clearing also waits for a running task. Generating does not test it here, because
    // onAutoSupport() answers a click during a task with a message.
    bool clearSupport(int mode) const { return autoSupport(mode) && !busy; }
};

// Sizes by font preset.
struct PanelSizes
{
    int button;
    int captionWidth;
    int towerOptCaptionWidth; // its caption is longer
    QMargins margins;
};

const PanelSizes& panelSizes(int preset)
{
    // Margins read left, top, right, bottom.
    static const std::array<PanelSizes, 3> sizes = {{{48, 64, 96, {12, 16, 16, 8}},
                                                     {72, 96, 144, {15, 20, 20, 10}},
                                                     {96, 128, 192, {18, 24, 24, 12}}}};
    return byPreset(sizes, preset);
}

// The layer-height legend's size and the layer-height bar's width by font preset.
QSize lheightLegendSize(int preset)
{
    static const std::array<QSize, 3> sizes = {{{40, 200}, {60, 300}, {80, 400}}};
    return byPreset(sizes, preset);
}

// Takes every item out of the layout and deletes it with its nested layouts and spacers;
// the widgets stay.
void clearItems(QLayout* layout)
{
    // takeAt() hands the item over, so it has to be deleted here. For a nested layout,
    // item->layout() is the item itself: it is emptied first, then deleted with the same call as a
    // spacer. For a widget only the wrapping item goes.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* nested = item->layout())
            clearItems(nested);
        delete item;
    }
}

} // namespace

// One task object serves every run and is loaded anew by setArgs(). Its arguments must not be
// replaced during a run, so onAutoSupport() tests isBusy() first.
TaskGenSupport OverlayMenu::s_supportTask;

// m_statusBar is built from m_statusList, so the class must declare the list first: members are
// initialised in the order of declaration, not in the order written here.
OverlayMenu::OverlayMenu()
    : QWidget(nullptr), m_editMenu(new EditMenu), m_hideHeight(new HideHeightWgt), m_layer(new GlayerWgt), m_info(new GinfoDlg),
      m_supportMenu(new SupportMenu), m_primeTowerMenu(new PrimeTowerMenu), m_supportOptDlg(new SupportOptDlg),
      m_primeTowerOptDlg(new PrimeTowerOptDlg), m_lheightLegend(new LHeightColorWgt), m_lheightEdit(new LHeightEditWgt),
      m_statusList(new MultiMStatusDlg),
      m_statusBar(new StatusBar(m_statusList))
{
    // The buttons and captions must exist before the calls below, which walk through all of them.
    // onFontSizeChanged() also needs m_main, which setupLayout() creates.
    for (int b = 0; b < BtnCount; ++b) {
        m_btns[b] = makeBtn(kBtns[b]);
        m_lbls[b] = new QLabel;
    }
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize(), const_cast<int*>(uiState()->fontPixels()));
    onProjStateUpdated();
}

OverlayMenu::~OverlayMenu()
{
    // Widgets that no arrangement has adopted yet are not children of the panel.
    std::vector<QWidget*> own{m_editMenu, m_hideHeight, m_layer, m_info, m_statusList, m_statusBar, m_supportMenu, m_primeTowerMenu};
    own.insert(own.end(), {m_lheightLegend, m_lheightEdit});
    own.insert(own.end(), m_btns.begin(), m_btns.end());
    own.insert(own.end(), m_lbls.begin(), m_lbls.end());
    // A widget that has been in a layout has a parent and is deleted by it; deleting it here as
    // well would only be extra work on the parent's child list, so just the parentless ones are
    // taken.
    for (QWidget* w : own) {
        if (!w->parent())
            delete w;
    }
    // The option dialogs are made on the main window and never enter a layout of the panel, so
    // they are deleted separately.
    delete m_supportOptDlg.data();
    delete m_primeTowerOptDlg.data();
}

SupportOptDlg* OverlayMenu::supportOptDlg() const { return m_supportOptDlg; }

PrimeTowerOptDlg* OverlayMenu::primeTowerOptDlg() const { return m_primeTowerOptDlg; }

void OverlayMenu::translate()
{
    for (int b = 0; b < BtnCount; ++b)
        m_lbls[b]->setText(TextMgr::ts(TextId{kBtns[b].caption}));
}

void OverlayMenu::setupLayout()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.995);
    m_main = new QVBoxLayout(this);
    for (QLabel* caption : m_lbls) {
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
    }
    // The panel starts in the arrangement of mode 0; later ones are built through
    // onUiModeChanged().
    setupModeLayout(0);
    applyVisibility(0);
}

void OverlayMenu::connectEvent()
{
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    connect(ui, &UiStateMgr::uiModeChanged, this, [this](int mode) { onUiModeChanged(mode); });
    connect(m_info, &GinfoDlg::sizeChanged, this, [this](int width) { onInfoSizeChanged(width); });
    connect(ui, &UiStateMgr::supportEditModeChanged, this, [this](int mode) { onSupportEditModeChanged(mode); });
    GraphMgr* graph = facade();
    connect(graph, &GraphMgr::gcodeLoaded, this, &OverlayMenu::onGcodeLoaded);
    connect(graph, &GraphMgr::pickedModelChanged, this, &OverlayMenu::onPickedModelChanged);
    connect(graph, &GraphMgr::projStateUpdated, this, &OverlayMenu::onProjStateUpdated);
    connect(tasks(), &TaskMgr::taskFinished, this, &OverlayMenu::onSupportFinished);
    connect(tasks(), &TaskMgr::taskStarted, this, &OverlayMenu::onTaskStarted);
    connect(tasks(), &TaskMgr::taskStoped, this, &OverlayMenu::onTaskStoped);

    connect(m_btns[Load], &ImgPushBtn::clicked, this, [] { Singleton<LoadDlgMgr>::instance()->loadFile(); });
    connect(m_btns[Support], &ImgPushBtn::clicked, this, [this] { uiState()->setUiMode(2, this); });
    connect(m_btns[Print], &ImgPushBtn::clicked, this, &OverlayMenu::printClicked);
    connect(m_btns[SupportOpt], &ImgPushBtn::clicked, m_supportOptDlg, &SupportOptDlg::exec);
    connect(m_btns[TowerOpt], &ImgPushBtn::clicked, m_primeTowerOptDlg, &PrimeTowerOptDlg::exec);
    connect(m_btns[AutoSupport], &ImgPushBtn::clicked, this, &OverlayMenu::onAutoSupport);
    connect(m_btns[ClearSupport], &ImgPushBtn::clicked, this, &OverlayMenu::onClearSupport);
    connect(m_btns[SendGcode], &ImgPushBtn::clicked, this, &OverlayMenu::onSendGcode);
    // Called without a height, so the default of -1 applies and the editor gets no height to start
    // at.
    connect(m_btns[AddDel], &ImgPushBtn::clicked, this, [this] { m_lheightEdit->editLayerHegiht(); });
    // Done belongs to layer-height editing, Back to modes 1, 2 and 4; both lead to mode 0.
    for (Btn b : {Done, Back})
        connect(m_btns[b], &ImgPushBtn::clicked, this, [this] { uiState()->setUiMode(0, this); });
}

QVBoxLayout* OverlayMenu::createBtnLblLayout(ImgPushBtn* btn, QLabel* caption)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(btn, 0, Qt::AlignCenter);
    column->addWidget(caption);
    return column;
}

// The stretches at both ends centre the buttons. The left one is item 0, on which
// setupSupportLayout() relies when it inserts its spacer at index 1.
QHBoxLayout* OverlayMenu::createBtnRow(std::initializer_list<Btn> btns)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch(1);
    for (Btn b : btns)
        row->addLayout(createBtnLblLayout(m_btns[b], m_lbls[b]));
    row->addStretch(1);
    return row;
}

// Modes without an arrangement of their own take the layer-height editor's.
void OverlayMenu::setupModeLayout(int mode)
{
    switch (mode) {
    case 0:
        setupNormalLayout();
        break;
    case 1:
        setupGcodeLayout();
        break;
    case 2:
        setupSupportLayout();
        break;
    case 4:
        setupPrimeTowerLayout();
        break;
    default:
        setupLHeightLayout();
    }
    // Added last in every mode, which keeps the status bar at the bottom edge.
    m_main->addWidget(m_statusBar);
}

// A tool bar at the left, a third of the free height above it.
QHBoxLayout* OverlayMenu::createToolBarRow(QWidget* bar)
{
    auto* leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(16);
    // Stretches of 1 and 2 split the free height: of 300 pixels, 100 go above the bar and 200
    // below it.
    leftColumn->addStretch(1);
    leftColumn->addWidget(bar);
    leftColumn->addStretch(2);
    auto* row = new QHBoxLayout;
    row->addLayout(leftColumn);
    // Pushes whatever the caller appends, here the status column, to the right edge.
    row->addStretch(1);
    return row;
}

void OverlayMenu::setupNormalLayout()
{
    m_main->addLayout(createBtnRow({Load, Support, Print}));
    QHBoxLayout* middleRow = createToolBarRow(m_editMenu);
    middleRow->addLayout(createStatusColumn());
    m_main->addLayout(middleRow);
}

// Every arrangement holds the status list, so that the status bar's printer button shows it in
// any mode; the column's height is what the list may take.
QVBoxLayout* OverlayMenu::createStatusColumn()
{
    auto* column = new QVBoxLayout;
    column->addStretch(1);
    column->addWidget(m_statusList, 0, Qt::AlignRight);
    // Remembered for onUpdateMStatusDlgSize(), which reads the height of this column. The pointer
    // is valid until clearLayout() deletes the column.
    m_statusLayout = column;
    return column;
}

void OverlayMenu::setupGcodeLayout()
{
    auto* buttons = new QHBoxLayout;
    for (Btn b : {SendGcode, Back})
        buttons->addLayout(createBtnLblLayout(m_btns[b], m_lbls[b]));
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addLayout(buttons);
    buttonColumn->addStretch(1);

    // Centres the buttons on the whole panel although the side widgets differ in width. With
    // m_info 300 wide and m_layer 80, the spacer takes 220, so 300 pixels are used up on either
    // side of the buttons.
    m_infoSpacer = new QSpacerItem(m_info->width() - m_layer->width(), 0, QSizePolicy::Minimum,
                                   QSizePolicy::Minimum);
    auto* topRow = new QHBoxLayout;
    topRow->addSpacerItem(m_infoSpacer);
    topRow->addStretch(1);
    topRow->addLayout(buttonColumn);
    topRow->addStretch(1);
    topRow->addWidget(m_info);

    auto* statusColumn = new QVBoxLayout;
    statusColumn->addLayout(topRow);
    // The stretch factor gives the status column all the height that the top row leaves.
    statusColumn->addLayout(createStatusColumn(), 1);

    auto* body = new QHBoxLayout;
    body->addWidget(m_layer);
    body->addLayout(statusColumn);
    m_main->addLayout(body);
}

void OverlayMenu::setupSupportLayout()
{
    QHBoxLayout* buttons = createBtnRow({SupportOpt, AutoSupport, ClearSupport, Back});
    // m_hideHeight takes its width from the right side of the button row. A spacer equally wide on
    // the left puts the buttons back in the middle of the panel.
    m_clipSpacer = new QSpacerItem(m_hideHeight->width(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Index 1 lies between the left stretch and the first button.
    buttons->insertSpacerItem(1, m_clipSpacer);
    QHBoxLayout* middleRow = createToolBarRow(m_supportMenu);
    middleRow->addLayout(createStatusColumn());
    auto* column = new QVBoxLayout;
    column->addLayout(buttons);
    column->addLayout(middleRow);
    auto* body = new QHBoxLayout;
    body->addLayout(column);
    body->addWidget(m_hideHeight, 0, Qt::AlignRight);
    m_main->addLayout(body);
}

void OverlayMenu::setupLHeightLayout()
{
    // The button row centres itself over the column.
    auto* column = new QVBoxLayout;
    column->addLayout(createBtnRow({AddDel, Done}));
    column->addLayout(createStatusColumn(), 1);
    // The legend and the bar have the same width, set in onFontSizeChanged(), so the column
    // between them is centred on the panel as well. The bar has no alignment and therefore fills
    // the full height.
    auto* body = new QHBoxLayout;
    body->addWidget(m_lheightLegend, 0, Qt::AlignTop);
    body->addLayout(column, 1);
    body->addWidget(m_lheightEdit);
    m_main->addLayout(body);
}

void OverlayMenu::setupPrimeTowerLayout()
{
    m_main->addLayout(createBtnRow({TowerOpt, Back}));
    QHBoxLayout* middleRow = createToolBarRow(m_primeTowerMenu);
    middleRow->addLayout(createStatusColumn());
    m_main->addLayout(middleRow);
}

void OverlayMenu::clearLayout()
{
    // This deletes the spacers and the column that the three pointers refer to. They are set to
    // null so that size and font changes arriving in another mode skip them instead of touching
    // deleted items.
    clearItems(m_main);
    m_infoSpacer = nullptr;
    m_statusLayout = nullptr;
    m_clipSpacer = nullptr;
}

void OverlayMenu::setBtnShown(Btn b, bool visible, bool enabled)
{
    m_btns[b]->setVisible(visible);
    m_lbls[b]->setVisible(visible);
    setBtnEnabled(b, enabled);
}

void OverlayMenu::setBtnEnabled(Btn b, bool enabled)
{
    m_btns[b]->setEnabled(enabled);
    m_lbls[b]->setEnabled(enabled);
}

// Each widget is seen only in the modes whose arrangement holds it.
void OverlayMenu::applyVisibility(int mode)
{
    // This runs through the widgets of all modes, not just the new one, so it also hides what the
    // previous mode showed. One snapshot serves all the buttons.
    const PanelFacts facts;
    setBtnShown(SendGcode, mode == 1, mode == 1 && sendOffered());
    for (QWidget* w : std::initializer_list<QWidget*>{m_info, m_layer}) {
        w->setVisible(mode == 1);
        w->setEnabled(mode == 1);
    }
    setBtnShown(Load, mode == 0, mode == 0);
    // Support depends on m_editingAllowed as well; Print does not.
    setBtnShown(Support, mode == 0, facts.supportAndPrint(mode) && m_editingAllowed);
    setBtnShown(Print, mode == 0, facts.supportAndPrint(mode));
    updatePrintHint(mode);
    m_editMenu->setVisible(mode == 0);
    m_editMenu->setEnabled(mode == 0);
    setBtnShown(SupportOpt, mode == 2, mode == 2);
    setBtnShown(AutoSupport, mode == 2, facts.autoSupport(mode));
    setBtnShown(ClearSupport, mode == 2, facts.clearSupport(mode));
    for (QWidget* w : std::initializer_list<QWidget*>{m_supportMenu, m_hideHeight}) {
        w->setVisible(mode == 2);
        w->setEnabled(mode == 2);
    }
    setBtnShown(TowerOpt, mode == 4, mode == 4);
    m_primeTowerMenu->setVisible(mode == 4);
    m_primeTowerMenu->setEnabled(mode == 4);
    const bool lheight = heightEditing(mode);
    for (Btn b : {AddDel, Done})
        setBtnShown(b, lheight, lheight);
    m_lheightLegend->setVisible(lheight);
    m_lheightEdit->setVisible(lheight);
    m_lheightEdit->setEnabled(lheight);
    // Called with false in the other modes, which takes the layer-height colouring off the models
    // on leaving the editor.
    m_lheightEdit->resetModelPreview(lheight);
    const bool back = mode == 1 || mode == 2 || mode == 4;
    setBtnShown(Back, back, back);
}

void OverlayMenu::onUiModeChanged(int mode)
{
    // The old arrangement has to go first: the new one places some of the same widgets, such as
    // the status list and status bar, into fresh layouts.
    clearLayout();
    setupModeLayout(mode);
    applyVisibility(mode);
    // Needs the visibility set just before, as it finds the tool bar to fit by asking which one is
    // visible.
    fitToolBar();
    // A new arrangement has no geometry until it is laid out: the list would be measured
    // at no height, and stay so until the panel's next resize.
    m_main->activate();
    onUpdateMStatusDlgSize();
}

// The status list may take the height of its column.
void OverlayMenu::onUpdateMStatusDlgSize()
{
    if (m_statusLayout)
        m_statusList->setMaxHeight(m_statusLayout->contentsRect().height());
}

void OverlayMenu::resizeEvent(QResizeEvent* e)
{
    fitToolBar();
    onUpdateMStatusDlgSize();
    QWidget::resizeEvent(e);
    // The layouts take the new size only after this event: measure them again then.
    QMetaObject::invokeMethod(this, [this] { onUpdateMStatusDlgSize(); }, Qt::QueuedConnection);
}

void OverlayMenu::onProjStateUpdated()
{
    // Visibility stays as it is, since only the plate has changed. Outside mode 0
    // supportAndPrint() is false, so the two buttons remain disabled there.
    const PanelFacts facts;
    const int mode = uiState()->uiMode();
    setBtnEnabled(Support, facts.supportAndPrint(mode) && m_editingAllowed);
    setBtnEnabled(Print, facts.supportAndPrint(mode));
    updatePrintHint(mode);
}

void OverlayMenu::setEditingAllowed(bool allowed)
{
    // Kept in a member because each later project update and mode change works out the Support
    // button again and must take it into account.
    m_editingAllowed = allowed;
    onProjStateUpdated();
}

// A greyed print button over an empty plate says what is missing.
void OverlayMenu::updatePrintHint(int mode)
{
    // Once a model is on the plate, or in another mode, the empty string removes the hint.
    const QString why = mode == 0 && facade()->getModelCnt() == 0 ? TextMgr::ts(TextId{581}) : QString();
    m_btns[Print]->setToolTip(why);
    m_lbls[Print]->setToolTip(why);
}

// The number of picked models decides the support buttons in ModelSelect, so they are judged again
// with the edit mode unchanged.
void OverlayMenu::onPickedModelChanged() { onSupportEditModeChanged(uiState()->supportEditMode()); }

void OverlayMenu::onSupportEditModeChanged(int mode)
{
    PanelFacts facts;
    // The mode handed over replaces the one the snapshot read from UiStateMgr, so the result does
    // not depend on whether that already returns the new mode.
    facts.supportEditMode = mode;
    const int uiMode = uiState()->uiMode();
    setBtnEnabled(AutoSupport, facts.autoSupport(uiMode));
    setBtnEnabled(ClearSupport, facts.clearSupport(uiMode));
}

// The number of layers may have changed since applyVisibility() judged this button.
void OverlayMenu::onGcodeLoaded() { setBtnEnabled(SendGcode, sendOffered()); }

void OverlayMenu::onTaskStarted(TaskBase*)
{
    facade()->resetPreviewedSupport();
    // These would change the settings, the supports or the mode in the middle of a task.
    // AutoSupport is left as it is, because its handler tests for a running task itself.
    for (Btn b : {SupportOpt, TowerOpt, ClearSupport, AddDel, Done, Back})
        setBtnEnabled(b, false);
}

void OverlayMenu::onTaskStoped(TaskBase*)
{
    const int mode = uiState()->uiMode();
    const int editMode = uiState()->supportEditMode();
    // Only the buttons that belong to the present mode open again; the others stay disabled.
    setBtnEnabled(SupportOpt, mode == 2);
    setBtnEnabled(TowerOpt, mode == 4);
    // The same condition as PanelFacts::autoSupport(). isBusy() is not asked, so the button opens
    // whatever that returns while this signal is being handled.
    setBtnEnabled(ClearSupport, mode == 2 && (editMode != kModelSelect || facade()->getPickedModelCnt() > 0));
    for (Btn b : {AddDel, Done})
        setBtnEnabled(b, heightEditing(mode));
    setBtnEnabled(Back, mode == 1 || mode == 2 || mode == 4);
}

void OverlayMenu::onAutoSupport()
{
    if (tasks()->isBusy()) {
        information(592);
        return;
    }
    GraphMgr* graph = facade();
    // Decides both whose existing supports are counted and which models are handed to the task.
    const bool pickedOnly = uiState()->supportEditMode() == kModelSelect;
    const int withSupports = pickedOnly ? graph->getPickedModelSupportCnt() : graph->getModelSupportCnt();
    // Existing supports are removed before new ones are made, and only after a Yes; any other
    // answer leaves the models as they are and starts nothing.
    if (withSupports != 0) {
        const auto answer = PlainText::question(mainWnd(), TextMgr::ts(TextId{14}), TextMgr::ts(TextId{520}),
                                                QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        // Reads the support edit mode itself, and so makes the same choice between picked and all
        // models as the count above.
        onClearSupport();
    }
    graph::ModelPtrs models;
    if (pickedOnly)
        graph->getPickedModelList(models);
    else
        graph->getModelList(models);
    s_supportTask.setArgs(models, Singleton<ConfigMgr>::instance()->m_support);
    // The end of the run is reported through taskFinished, which onSupportFinished() answers.
    tasks()->doTask(&s_supportTask);
}

void OverlayMenu::onClearSupport()
{
    if (uiState()->supportEditMode() == kModelSelect)
        facade()->removePickedModelSupport(true);
    else
        facade()->removeModelSupport(true);
}

void OverlayMenu::onSupportFinished(TaskBase* task)
{
    // taskFinished is not limited to support generation. For another kind of task, or a null
    // pointer, the cast gives null and no message appears.
    if (dynamic_cast<TaskGenSupport*>(task))
        information(590);
}

bool OverlayMenu::canSendGcode()
{
    if (tasks()->isBusy()) {
        information(592);
        return false;
    }
    // Has to stay ahead of the tool count test, which reads the data of the current printer.
    if (!Singleton<ConnectMgr>::instance()->checkAndSetCurrent())
        return false;
    GraphMgr* graph = facade();
    // Material estimated for ET_LEFT means that the preview uses the second extruder. The tiny
    // threshold lets a rounding residue such as 0.0000005 count as none.
    const bool secondExtruder = graph->getGcodeEstimatedMaterial(graph::ET_LEFT) > 0.000001f;
    if (secondExtruder && Singleton<MultiComMgr>::instance()->datCurrent().info.toolCount != 2) {
        warning(597);
        return false;
    }
    // Every frame mode other than FM_SINGLE needs a machine with separated extruders.
    if (graph->getFrameMode() != graph::FM_SINGLE && !uiState()->machine().separatedExtruder) {
        warning(599);
        return false;
    }
    return true;
}

// A preview beyond the machine's volume is refused once the file is read: the refusal names the
// lines that go there.
void OverlayMenu::onSendGcode()
{
    if (canSendGcode())
        Singleton<PrintDlgAid>::instance()->startPrint(facade()->getProjectName(),
                                            Singleton<MultiComMgr>::instance()->getCurrentConnection(),
                                            !facade()->isGcodeInFrame());
}

// Shifting by pos() turns panel coordinates into those of the panel's parent; getTopBtnsRect()
// does the same.
QRect OverlayMenu::getLeftBtnsRect() const { return m_editMenu->getBtnsRect().translated(pos()); }

QRect OverlayMenu::getTopBtnsRect() const
{
    // Starts as a null rectangle, which united() ignores, so the result encloses just the three
    // buttons and their captions.
    QRect rect;
    for (Btn b : {Load, Support, Print})
        rect = rect.united(m_btns[b]->frameGeometry()).united(m_lbls[b]->frameGeometry());
    return rect.translated(pos());
}

void OverlayMenu::onInfoSizeChanged(int width)
{
    // The spacer exists only in the preview arrangement. In other modes nothing needs doing,
    // because setupGcodeLayout() reads the width of m_info anew.
    if (!m_infoSpacer)
        return;
    // The same balance as in setupGcodeLayout(): an info panel grown to 340 beside a layer widget
    // of 80 needs a spacer of 260.
    m_infoSpacer->changeSize(width - m_layer->width(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // A spacer's changeSize() has no effect on the layout until the layout is invalidated.
    m_main->invalidate();
}

void OverlayMenu::onFontSizeChanged(int size, int*)
{
    const PanelSizes& s = panelSizes(size);
    m_main->setContentsMargins(s.margins);
    for (int b = 0; b < BtnCount; ++b) {
        m_btns[b]->setFixedSize(s.button, s.button);
        m_lbls[b]->setFixedWidth(b == TowerOpt ? s.towerOptCaptionWidth : s.captionWidth);
    }
    const QSize legend = lheightLegendSize(size);
    m_lheightLegend->setFixedSize(legend);
    // Only the width is fixed, to match the legend; the height of the bar is left to the layout.
    m_lheightEdit->setFixedWidth(legend.width());
    // Present only in the support arrangement, where it must stay as wide as m_hideHeight to keep
    // the buttons centred.
    if (m_clipSpacer) {
        m_clipSpacer->changeSize(m_hideHeight->width(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_main->invalidate();
    }
    // Once the captions have the font of the new size.
    QMetaObject::invokeMethod(this, [this] { fitToolBar(); }, Qt::QueuedConnection);
}

// A panel lower than what its arrangement needs squeezes the tools' column, drawing the
// captions over the tools, which then take no click there, and the last tool under the
// status bar.
void OverlayMenu::fitToolBar()
{
    // Holds the setter of whichever tool bar is shown, so that one loop serves them all. It stays
    // empty in the preview and in layer-height editing, which have no such bar.
    std::function<void(int)> setColumns;
    // isVisibleTo() also answers correctly while the panel itself is still hidden, when
    // isVisible() would be false.
    if (m_editMenu->isVisibleTo(this))
        setColumns = [this](int columns) { m_editMenu->setColumns(columns); };
    for (EditModeBar* bar : {static_cast<EditModeBar*>(m_supportMenu), static_cast<EditModeBar*>(m_primeTowerMenu)})
        if (bar->isVisibleTo(this))
            setColumns = [bar](int columns) { bar->setColumns(columns); };
    if (!m_main || !setColumns)
        return;
    // The choices are tried from the first one each time, so a panel that has grown gets its
    // earlier arrangement back. With 600 pixels of height and minimum heights of 720 and 560 for
    // the first two choices, the second is kept. If none fits, the last one tried stays.
    for (int columns : EditMenu::kColumnChoices) {
        setColumns(columns);
        // Measured anew through every nested layout.
        m_main->invalidate();
        m_main->activate();
        if (m_main->minimumSize().height() <= height())
            return;
    }
}

void OverlayMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        // The hint depends on the mode and the plate, so translate() does not cover it and it is
        // set again here.
        updatePrintHint(uiState()->uiMode());
        // Captions in the new language may wrap differently and change the height left for the
        // status list.
        onUpdateMStatusDlgSize();
    }
    QWidget::changeEvent(e);
}
