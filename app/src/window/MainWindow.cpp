#include "window/MainWindow.h"

#include "back/BoxQueue.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/RecentFileMenu.h"
#include "back/tasks/TaskBase.h"
#include "back/tasks/TaskGenSupport.h"
#include "back/SliceMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/ComCmd.h"
#include "back/printer/MultiComMgr.h"
#include "online/AdMgr.h"
#include "online/FirmwareMgr.h"
#include "online/UrlMgr.h"
#include "overlay/AboutDlg.h"
#include "overlay/AutoLayoutDlg.h"
#include "overlay/Img2StlDlg.h"
#include "overlay/OverlayMenu.h"
#include "printerui/BoardPrefDlg.h"
#include "overlay/WizardMenu.h"
#include "printerui/ConnectDlg.h"
#include "printerui/ConnectMgr.h"
#include "printerui/MInfoDlg.h"
#include "printerui/MTypeMenu.h"
#include "printerui/NozzleSizeMenu.h"
#include "printerui/RecentIPPortMenu.h"
#include "printerui/SetCurrentDlg.h"
#include "printerui/TaskAbortMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/CustomPrefMgr.h"
#include "settings/PathMgr.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgExpert.h"
#include "utils/EndBound.h"
#include "utils/ProgramEnd.h"
#include "utils/Utils.h"
#include "view/GraphicsScene.h"
#include "view/GraphicsView.h"
#include "widgets/PlainText.h"
#include "widgets/ScreenFit.h"
#include "widgets/FileTreeMenu.h"
#include "widgets/MainWndAid.h"
#include "widgets/UnwrittenText.h"
#include "back/TaskWaitDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGraphicsProxyWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <functional>
#include <typeinfo>

// The icons live in a static library; its resources are registered on first use.
static void initIcons() { Q_INIT_RESOURCE(icons); }

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
LoadDlgMgr* loader() { return Singleton<LoadDlgMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

int menuIndex(MenuKind kind) { return static_cast<int>(kind); }

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr), m_aid(Singleton<MainWndAid>::instance())
{
    m_aid->m_mainWnd = this;
    ProgramEnd::clear();
    qApp->installEventFilter(new ScreenFit(this));
    m_view = std::make_unique<GraphicsView>();
    m_overlay = std::make_unique<OverlayMenu>();
    m_guide = std::make_unique<WizardMenu>(menuBar(), m_overlay.get());
    m_autoLayout = new AutoLayoutDlg(this);
    m_about = new AboutDlg(this);
    m_img2stl = new Img2StlDlg(this);
    m_connectDlg = new ConnectDlg(this);
    m_setCurrentDlg = new SetCurrentDlg(this);
    m_boardPrefDlg = new BoardPrefDlg(this);
    m_mInfoDlg = new MInfoDlg(this);
    // Follows the task thread from here on, so that a close knows what runs.
    Singleton<TaskAbortMgr>::instance();
    initIcons();
    buildActions();
    Singleton<ConnectMgr>::instance()->setDlg(m_connectDlg, m_setCurrentDlg);
    setupFileMenu();
    setupEditMenu();
    setupPrintMenu();
    setupViewMenu();
    setupToolsMenu();
    setupHelpMenu();
    translate();
    setupLayout();
    connectEvent();
    m_sliceDlg = std::make_unique<SliceDlg>(this);
    m_sliceDlgExpert = std::make_unique<SliceDlgExpert>(this);

    onFontSizeChanged(uiState()->fontSize());
    onMachineIdChanged(uiState()->machineId());
    onPickedModelChanged();
    onProjStateUpdated();
    loadConfig();
    QMetaObject::invokeMethod(this, [this] { tellUnreadSettings(); }, Qt::QueuedConnection);
    // Later: the write that failed may be inside any window's work.
    Singleton<ConfigMgr>::instance()->setWriteFailureListener([this] {
        QMetaObject::invokeMethod(this, [this] { tellUnsavedSettings(); }, Qt::QueuedConnection);
    });
}

MainWindow::~MainWindow()
{
    // Message boxes opened after this point have no window to sit on.
    if (m_aid->m_mainWnd == this)
        m_aid->m_mainWnd = nullptr;
    Singleton<ConfigMgr>::instance()->setWriteFailureListener({});
    const std::array<QWidget*, 2> embedded{m_guide.get(), m_overlay.get()};
    for (QWidget* widget : embedded) {
        if (QGraphicsProxyWidget* proxy = widget->graphicsProxyWidget()) {
            proxy->setWidget(nullptr);
            delete proxy;
        }
    }
}

QAction* MainWindow::action(Entry entry) const
{
    switch (entry) {
    case Entry::EditMenu:
        return m_menus[menuIndex(MenuKind::Edit)]->menuAction();
    case Entry::MirrorMenu:
        return m_menus[menuIndex(MenuKind::MirrorModels)]->menuAction();
    case Entry::OverhangMenu:
        return m_menus[menuIndex(MenuKind::ShowSteepOverhang)]->menuAction();
    default:
        return m_actions[static_cast<int>(entry)];
    }
}

QMenu* MainWindow::menu(MenuKind kind) const { return m_menus[menuIndex(kind)]; }

GraphicsView* MainWindow::view() const { return m_view.get(); }

OverlayMenu* MainWindow::overlay() const { return m_overlay.get(); }

WizardMenu* MainWindow::guide() const { return m_guide.get(); }

// The menus, the actions with their icons, shortcuts and check marks, and the group that
// makes the two projections exclusive. Texts come with translate().
void MainWindow::buildActions()
{
    for (const MenuTitle& title : menuTitles())
        m_menus[menuIndex(title.menu)] = new QMenu(this);
    m_projectionGroup = new QActionGroup(this);
    for (const MenuEntry& row : menuEntries()) {
        if (static_cast<int>(row.entry) >= kActionCount)
            continue; // a submenu: its menu exists already
        auto* act = new QAction(this);
        if (row.icon)
            act->setIcon(QIcon(QString::fromLatin1(row.icon)));
        if (row.shortcut)
            act->setShortcut(QKeySequence(row.shortcut));
        act->setCheckable(row.checkable);
        act->setMenuRole(row.role);
        if (row.onWindow)
            addAction(act);
        m_actions[static_cast<int>(row.entry)] = act;
    }
    action(Entry::DisconnectAll)->setEnabled(false);
    action(Entry::ShowSliceOutline)->setVisible(false);
    m_projectionGroup->addAction(action(Entry::Perspective));
    m_projectionGroup->addAction(action(Entry::Orthographic));
}

// Adds the menu to its place (the menu bar or its parent menu's row) and fills it in
// table order.
void MainWindow::addEntries(MenuKind kind)
{
    QMenu* target = menu(kind);
    if (kind == MenuKind::MirrorModels || kind == MenuKind::ShowSteepOverhang)
        ; // placed by its parent menu's row
    else
        menuBar()->addMenu(target);
    for (const MenuEntry& row : menuEntries()) {
        if (row.menu != kind)
            continue;
        if (row.separatorBefore)
            target->addSeparator();
        if (row.entry == Entry::MirrorMenu)
            target->addMenu(menu(MenuKind::MirrorModels));
        else if (row.entry == Entry::OverhangMenu)
            target->addMenu(menu(MenuKind::ShowSteepOverhang));
        else
            target->addAction(action(row.entry));
    }
}

template <class Slot>
void MainWindow::onTriggered(Entry entry, Slot slot)
{
    connect(action(entry), &QAction::triggered, this, slot);
}

void MainWindow::setupFileMenu()
{
    addEntries(MenuKind::File);
    onTriggered(Entry::NewProj, &MainWindow::onNewProj);
    connect(action(Entry::SaveProj), &QAction::triggered, loader(), &LoadDlgMgr::saveProj);
    connect(action(Entry::LoadFile), &QAction::triggered, loader(),
            qOverload<>(&LoadDlgMgr::loadFile));
    connect(action(Entry::SaveAs), &QAction::triggered, loader(), &LoadDlgMgr::saveFileAs);
    auto* examples = new FileTreeMenu(Singleton<PathMgr>::instance()->m_exampleDir,
                                      facade()->getModelExtList(), this);
    connect(examples, &FileTreeMenu::triggered, loader(),
            qOverload<const QString&>(&LoadDlgMgr::loadFile));
    action(Entry::Examples)->setMenu(examples);
    action(Entry::RecentFiles)->setMenu(new RecentFileMenu(this));
    connect(action(Entry::Preferences), &QAction::triggered, &m_prefDlg, &PrefDlg::exec);
    onTriggered(Entry::Quit, &QWidget::close);
}

void MainWindow::setupEditMenu()
{
    addEntries(MenuKind::Edit);
    addEntries(MenuKind::MirrorModels);
    onTriggered(Entry::Undo, &MainWindow::onUndoRedo);
    onTriggered(Entry::Redo, &MainWindow::onUndoRedo);
    onTriggered(Entry::ClearUndo, &MainWindow::onClearUndoStack);
    connect(action(Entry::SelectAll), &QAction::triggered, facade(), [] { facade()->pickAll(); });
    connect(action(Entry::Duplicate), &QAction::triggered, facade(),
            [] { facade()->duplicatePickedModel(); });
    onTriggered(Entry::Delete, &MainWindow::onDelete);
    const Entry mirrors[] = {Entry::MirrorX, Entry::MirrorY, Entry::MirrorZ};
    for (int axis = 0; axis < 3; ++axis) {
        connect(action(mirrors[axis]), &QAction::triggered,
                [axis] { facade()->mirrorPickedModel(static_cast<graph::AxisType>(axis)); });
    }
    onTriggered(Entry::RepairModels, &MainWindow::onRepairModels);
    connect(action(Entry::Supports), &QAction::triggered, this, [this] { uiState()->setUiMode(2, this); });
    connect(action(Entry::WipingTower), &QAction::triggered, this, [this] { uiState()->setUiMode(4, this); });
    connect(action(Entry::AutoLayout), &QAction::triggered, m_autoLayout, &QDialog::exec);
}

void MainWindow::setupPrintMenu()
{
    addEntries(MenuKind::Print);
    ConnectMgr* connector = Singleton<ConnectMgr>::instance();
    connect(action(Entry::ConnectMachine), &QAction::triggered, connector, &ConnectMgr::connectNew);
    connect(action(Entry::DisconnectAll), &QAction::triggered, connector,
            [connector] { connector->disconnectAll(); });
    auto* recent = new RecentIPPortMenu(this);
    action(Entry::RecentConnections)->setMenu(recent);
    connect(m_connectDlg, &ConnectDlg::ipPortConnected, recent, &RecentIPPortMenu::addIpPort);
    connect(recent, &RecentIPPortMenu::ipPortClicked, m_connectDlg,
            [this](const QString& ipPort) { m_connectDlg->exec(false, ipPort); });
    onTriggered(Entry::Print, &MainWindow::onSlice);
    action(Entry::MachineType)->setMenu(new MTypeMenu(this));
    action(Entry::NozzleSize)->setMenu(new NozzleSizeMenu(this));
    connect(m_overlay.get(), &OverlayMenu::printClicked, this, &MainWindow::onSlice);
    connect(Singleton<MultiComMgr>::instance(), &MultiComMgr::connectStateChanged, this,
            [this] { applyRules(SlotConnect); });
}

void MainWindow::setupViewMenu()
{
    addEntries(MenuKind::View);
    addEntries(MenuKind::ShowSteepOverhang);
    connect(action(Entry::Perspective), &QAction::triggered, [] { facade()->setProjectionMode(graph::ProjectionMode(0)); });
    connect(action(Entry::Orthographic), &QAction::triggered, [] { facade()->setProjectionMode(graph::ProjectionMode(1)); });
    const std::pair<Entry, void (GraphMgr::*)()> views[] = {
        {Entry::HomeView, &GraphMgr::setHomeView},   {Entry::TopView, &GraphMgr::setTopView},
        {Entry::BottomView, &GraphMgr::setBottomView}, {Entry::LeftView, &GraphMgr::setLeftView},
        {Entry::RightView, &GraphMgr::setRightView}, {Entry::FrontView, &GraphMgr::setFrontView},
        {Entry::BackView, &GraphMgr::setBackView},
    };
    for (const auto& v : views)
        connect(action(v.first), &QAction::triggered, facade(), v.second);
    connect(action(Entry::ShowOutline), &QAction::toggled, facade(), &GraphMgr::setShowOutline);
    connect(action(Entry::ShowSliceOutline), &QAction::toggled, facade(), &GraphMgr::setVisualSlice);
    connect(action(Entry::OverhangOnOff), &QAction::toggled, facade(), &GraphMgr::setShowOverhang);
    connect(action(Entry::OverhangThreshold), &QAction::triggered, this, [this] { m_overhangPrefDlg.exec(); });
    // The zoom keys work about the middle of the window, menus open or not.
    const std::pair<Entry, float> zooms[] = {{Entry::ZoomIn, 1.1f}, {Entry::ZoomOut, 0.9f}};
    for (const auto& z : zooms) {
        const float factor = z.second;
        connect(action(z.first), &QAction::triggered, this,
                [this, factor] { facade()->mouseScale(width() / 2, height() / 2, factor); });
    }
}

void MainWindow::setupToolsMenu()
{
    addEntries(MenuKind::Tools);
    connect(action(Entry::OnBoardPref), &QAction::triggered, m_boardPrefDlg, [this] { m_boardPrefDlg->exec(-1); });
    connect(action(Entry::MachineInfo), &QAction::triggered, m_mInfoDlg, [this] { m_mInfoDlg->exec(); });
    // A status card asks for its own printer's settings. Queued: the card may go while the
    // dialog is open, so its click has to be over first.
    connect(m_aid, &MainWndAid::execOnBoardPref, m_boardPrefDlg, [this](int id) { m_boardPrefDlg->exec(id); },
            Qt::QueuedConnection);
    connect(action(Entry::ControlPanel), &QAction::triggered, &m_ctrlPanelDlg, &CtrlPanelDlg::show);
    connect(action(Entry::UpdateFirmware), &QAction::triggered, this, [this] { m_firmwareDlg.exec(); });
    connect(action(Entry::ResetBoard), &QAction::triggered, this, [this] { m_resetPrinterDlg.exec(); });
}

void MainWindow::setupHelpMenu()
{
    addEntries(MenuKind::Help);
    onTriggered(Entry::FirstRunWizard, &MainWindow::onHelp);
    onTriggered(Entry::HelpContents, &MainWindow::onHelp);
    connect(action(Entry::CheckUpdates), &QAction::triggered, &m_checkUpdateDlg,
            &CheckUpdateDlg::exec);
    connect(action(Entry::Feedback), &QAction::triggered, &m_feedbackDlg, &FeedbackDlg::exec);
    connect(action(Entry::About), &QAction::triggered, m_about, &QDialog::exec);
}

void MainWindow::translate()
{
    for (const MenuTitle& title : menuTitles())
        menu(title.menu)->setTitle(text(title.text));
    for (const MenuEntry& row : menuEntries()) {
        if (row.text >= 0 && static_cast<int>(row.entry) < kActionCount)
            action(row.entry)->setText(text(row.text));
    }
    updateTitle();
}

void MainWindow::setupLayout()
{
    setWindowIcon(QIcon(QStringLiteral(":/logo")));
    setCentralWidget(m_view.get());
    m_view->setParent(this); // the window's layout owns it now; released in ~GraphicsView order
    m_view->graphicsScene()->addWidget(m_overlay.get());
    m_view->graphicsScene()->addWidget(m_guide.get());
    setGeometry(ScreenFit::inside(this, Singleton<ConfigMgr>::instance()->windowRect));
}

void MainWindow::connectEvent()
{
    GraphMgr* g = facade();
    connect(g, &GraphMgr::pickedModelChanged, this, &MainWindow::onPickedModelChanged);
    connect(g, &GraphMgr::pickedSupportChanged, this, &MainWindow::onPickedSupportChanged);
    connect(g, &GraphMgr::projStateUpdated, this, &MainWindow::onProjStateUpdated);
    connect(tasks(), &TaskMgr::taskStarted, this, &MainWindow::onTaskStarted);
    connect(tasks(), &TaskMgr::taskStoped, this, &MainWindow::onTaskStoped);
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::uiModeChanged, this, &MainWindow::onUiModeChanged);
    connect(ui, &UiStateMgr::fontSizeChanged, this, &MainWindow::onFontSizeChanged);
    connect(ui, &UiStateMgr::machineIdChanged, this, &MainWindow::onMachineIdChanged);
    connect(Singleton<FirmwareMgr>::instance(), &FirmwareMgr::machineDetectFinished, this,
            &MainWindow::onMachineDetectFinished);
}

void MainWindow::loadConfig()
{
    const ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    action(cfg->orthographicView ? Entry::Orthographic : Entry::Perspective)->setChecked(true);
    facade()->setProjectionMode(graph::ProjectionMode(cfg->orthographicView ? 1 : 0));
    // Checking emits toggled, which carries the option to the document.
    if (cfg->showOutline)
        action(Entry::ShowOutline)->setChecked(true);
    if (cfg->showSliceOutline)
        action(Entry::ShowSliceOutline)->setChecked(true);
    if (cfg->showSteepOverhang)
        action(Entry::OverhangOnOff)->setChecked(true);
}

void MainWindow::saveHistory()
{
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    if (!isMaximized())
        cfg->windowRect = geometry();
    cfg->orthographicView = action(Entry::Orthographic)->isChecked();
    cfg->showOutline = action(Entry::ShowOutline)->isChecked();
    cfg->showSliceOutline = action(Entry::ShowSliceOutline)->isChecked();
    cfg->showSteepOverhang = action(Entry::OverhangOnOff)->isChecked();
    ConfigMgr::syncHistory();
}

// One pass, so a "%" in the project name is never taken for a place marker.
void MainWindow::updateTitle()
{
    setWindowTitle(QStringLiteral("%1 - %2%3")
                       .arg(text(5), facade()->getProjectName(),
                            facade()->isDirty() ? QStringLiteral("*") : QString()));
}

void MainWindow::onFontSizeChanged(int size)
{
    qApp->setStyleSheet(uiState()->getFontStyleSheet());
    // A screen smaller than the preset's least size bounds it: the window stays whole on it.
    const QSize least = size == 0 ? QSize(800, 600) : size == 1 ? QSize(1200, 900) : QSize(1600, 1200);
    setMinimumSize(ScreenFit::bounded(this, least));
    if (!isMaximized() && !isFullScreen())
        setGeometry(ScreenFit::inside(this, geometry()));
}

void MainWindow::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        qApp->setStyleSheet(uiState()->getFontStyleSheet());
        translate();
    }
    QMainWindow::changeEvent(e);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    // The view has its new size already: the window's layout ran before this.
    m_overlay->setFixedSize(m_view->width(), m_view->height());
    m_guide->setFixedSize(m_view->width(), m_view->height());
    QMainWindow::resizeEvent(e);
}

// A settings file that is new or of another version first asks for the machine, queued so
// the command-line files start loading before; the firmware watcher and the announcements
// wait for that choice. A new settings file means a new user: the guide follows the choice,
// and the announcements wait until the user leaves it.
void MainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    const ConfigMgr* config = Singleton<ConfigMgr>::instance();
    if (!config->m_versionChanged) {
        Singleton<FirmwareMgr>::instance()->start(QThread::InheritPriority);
        queueAnnouncements();
        return;
    }
    QMetaObject::invokeMethod(&m_mSelectDlg, "exec", Qt::QueuedConnection);
    if (config->m_newConfig) {
        WizardMenu* guide = m_guide.get();
        connect(&m_mSelectDlg, &QDialog::finished, guide, [guide] { guide->setCurrentIndex(1); });
        connect(guide, &QStackedWidget::currentChanged, &m_adDlg, [this](int index) {
            if (index != 0 || !m_adAfterGuide || m_ending)
                return;
            m_adAfterGuide = false;
            queueAnnouncements();
        });
    } else {
        connect(&m_mSelectDlg, &QDialog::finished, this, [this] {
            if (!m_ending)
                Singleton<AdMgr>::instance()->doProcess(&m_adDlg);
        });
    }
    // The box also ends when the program is ended from outside: its threads stay ended then,
    // and the question, unanswered, comes back at the next start.
    connect(&m_mSelectDlg, &QDialog::finished, this, [this] {
        if (m_ending)
            return;
        Singleton<ConfigMgr>::instance()->confirmVersion();
        Singleton<FirmwareMgr>::instance()->start(QThread::InheritPriority);
    });
}

void MainWindow::queueAnnouncements()
{
    AdDlg* adDlg = &m_adDlg;
    QMetaObject::invokeMethod(Singleton<AdMgr>::instance(), "doProcess", Qt::QueuedConnection,
                              Q_ARG(AdDlg*, adDlg));
}

void MainWindow::loadArgFile()
{
    QStringList files;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i)
        if (!args.at(i).startsWith(QLatin1Char('-')))
            files << args.at(i);
    // A file named here is refused or opened as one chosen from the menu.
    if (!files.isEmpty())
        loader()->openFiles(files);
}

// Every question comes before anything is saved or the window goes: a Cancel at any of them
// keeps the window and the changes. The running work the user agreed to abort is aborted at
// the Yes, whatever comes after it.
void MainWindow::closeEvent(QCloseEvent* e)
{
    // A notice that comes meanwhile (a repair's end, a print's failure) waits for the close
    // rather than holding it.
    const BoxQueue::Hold notices;
    TaskAbortMgr* aborts = Singleton<TaskAbortMgr>::instance();
    if (!aborts->askBeforeClose()) {
        e->ignore();
        return;
    }
    const LoadDlgMgr::SaveChoice save = loader()->askSave(QString(), false);
    // An end from outside that came meanwhile has taken the end over.
    if (!m_ending)
        aborts->settleClose();
    if (!save.goOn || m_ending || !loader()->saveAndWait(save) || m_ending) {
        e->ignore();
        return;
    }
    beginEnd();
    m_closedByUser = true;
    waitForRunningTask();
    endWork();
    QMainWindow::closeEvent(e);
}

void MainWindow::beginEnd()
{
    m_ending = true;
    ProgramEnd::begin();
    BoxQueue::runWaiting();
}

bool MainWindow::endWork()
{
    if (m_workEnded)
        return *m_workEnded;
    beginEnd();
    EndBound bound(kEndWorkMs);
    // Closed while the printers are still connected, so that a jog it holds is stopped; a
    // printer that does not answer the stop holds the end no longer than its share.
    m_ctrlPanelDlg.stopHeldJog(kJogStopMs, true);
    m_ctrlPanelDlg.close();
    return endThreads(bound);
}

bool MainWindow::endWorkWithoutDisplay()
{
    if (m_workEnded)
        return *m_workEnded;
    m_ending = true;
    ProgramEnd::begin();
    EndBound bound(kEndWorkMs);
    m_ctrlPanelDlg.stopHeldJog(kJogStopMs, false);
    Singleton<SliceMgr>::instance()->abortSlice();
    tasks()->abortTask();
    Singleton<MultiComMgr>::instance()->closeAllConnection();
    tasks()->stopTaskEarly();
    tasks()->waitTask(droppableTaskWait() < 0 ? ULONG_MAX : static_cast<unsigned long>(kTaskWaitMs));
    m_taskDropped = tasks()->isBusy();
    return endThreads(bound);
}

// Each stop is prompt (a request in flight is cancelled, a wait woken, a printer link's waits
// cut short), so one bound serves them all; it only matters for a thread that does not stop.
bool MainWindow::endThreads(EndBound& bound)
{
    const std::function<bool(int)> exits[] = {
        [](int ms) { return Singleton<MultiComMgr>::instance()->exit(ms); },
        // A dropped task's thread is not waited for again: it holds no printer, its files are
        // written aside and put in place only once complete, and the caller ends the process
        // around it.
        [this](int ms) { return tasks()->exit(m_taskDropped ? 0 : ms) || m_taskDropped; },
        [](int ms) { return Singleton<FirmwareMgr>::instance()->exit(ms); },
        [](int ms) { return Singleton<AdMgr>::instance()->exit(ms); },
        [this](int ms) { return m_checkUpdateDlg.exitThread(ms); },
        // Last: the workers above may have started the probes while they ran.
        [](int ms) { return UrlMgr::endChoice(ms); },
    };
    bool ended = true;
    for (const auto& exit : exits)
        ended = endInTurns(exit, bound) && ended;
    Singleton<TaskAbortMgr>::instance()->tellEnded();
    tellLeftOpen();
    m_workEnded = ended;
    saveHistory();
    // The window's place is written last: a failure then is told while the window stands.
    const WholeIniFile::Unwritten unsaved = Singleton<ConfigMgr>::instance()->takeWriteFailure();
    if (m_closedByUser && unsaved.cause != WholeIniFile::kWritten)
        PlainText::boxAsTheWindowCloses(QMessageBox::Warning, this, TextMgr::ts(TextId{37}),
                                        UnwrittenText::settings(unsaved));
    return ended;
}

// Once a run: the log has every failed write.
void MainWindow::tellUnsavedSettings()
{
    const WholeIniFile::Unwritten unsaved = Singleton<ConfigMgr>::instance()->takeWriteFailure();
    if (unsaved.cause != WholeIniFile::kWritten)
        Singleton<BoxQueue>::instance()->tell(QMessageBox::Warning, TextMgr::ts(TextId{37}),
                                              UnwrittenText::settings(unsaved));
}

// Once a run, at the start: settings and profiles that could not be read are left as they are.
void MainWindow::tellUnreadSettings()
{
    const ConfigMgr* config = Singleton<ConfigMgr>::instance();
    BoxQueue* boxes = Singleton<BoxQueue>::instance();
    if (config->readCause() != SafeIniFile::kReadWhole)
        boxes->tell(QMessageBox::Warning, TextMgr::ts(TextId{37}),
                    UnwrittenText::settingsUnread(config->filePath(), config->readCause()));
    const QVector<WholeIniFile::Unwritten>& profiles = Singleton<CustomPrefMgr>::instance()->unreadFiles();
    if (!profiles.isEmpty())
        boxes->tell(QMessageBox::Warning, TextMgr::ts(TextId{37}), UnwrittenText::profilesUnread(profiles));
}

// Files uploads left open stay so once the program ends. The user who closes the window reads
// them in a box each while it stands, also those told meanwhile only in the log; an end from
// outside has nobody to show them to.
void MainWindow::tellLeftOpen()
{
    MultiComMgr* connections = Singleton<MultiComMgr>::instance();
    if (!m_closedByUser) {
        connections->tellLeftOpen();
        return;
    }
    for (const QString& text : connections->takeLeftOpen())
        PlainText::boxAsTheWindowCloses(QMessageBox::Warning, this, TextMgr::ts(TextId{37}), text);
}

// In short turns, so that the bound gives back what the machine kept the threads waiting
// meanwhile; once it has passed, a last look without waiting.
bool MainWindow::endInTurns(const std::function<bool(int)>& exit, EndBound& bound)
{
    for (;;) {
        const int left = bound.left();
        if (exit(std::min(left, kEndTurnMs)))
            return true;
        if (left == 0)
            return false;
    }
}

void MainWindow::onTerminate()
{
    // A close that waits for the running task waits in a box the user sees, without bound;
    // the end from outside bounds that wait as it bounds its own.
    if (m_ending) {
        TaskWaitDlg::boundOpenWaits(droppableTaskWait());
        return;
    }
    beginEnd();
    // Before any link starts to end, which would drop the stop.
    m_ctrlPanelDlg.stopHeldJog(kJogStopMs, true);
    // Nobody is there to wait for an upload or a print start: it is cancelled (the print not
    // started), and every printer link starts its end at once, its waits cut short, so
    // that the task cannot be held by a printer that stopped answering.
    tasks()->abortTask();
    Singleton<MultiComMgr>::instance()->closeAllConnection();
    waitForRunningTask(droppableTaskWait());
    endWork();
    QCoreApplication::quit();
}

void MainWindow::waitForRunningTask(int ms)
{
    // Work whose result would go with the window ends at its next step.
    tasks()->stopTaskEarly();
    Singleton<TaskAbortMgr>::instance()->endWithoutAnswer();
    TaskWaitDlg box(this);
    m_taskDropped = !box.waitForTasks(ms);
}

int MainWindow::droppableTaskWait() const
{
    const TaskBase* running = tasks()->runningTask();
    if (!running || running->mayBeDropped())
        return kTaskWaitMs;
    qInfo("The running task may not be dropped: the end waits for it.");
    return -1;
}

bool MainWindow::taskLeftRunning() const
{
    return m_taskDropped && tasks()->isRunning();
}

// ---- Menu handlers ----

void MainWindow::onNewProj()
{
    // The document would refuse to clear while a task reads it; say so rather than nothing.
    if (facade()->documentBusy()) {
        PlainText::information(this, text(14), text(592), QMessageBox::Ok);
        return;
    }
    if (loader()->questionSaveAndWait(QString()))
        facade()->newProj();
}

void MainWindow::onUndoRedo()
{
    if (sender() == action(Entry::Undo))
        facade()->undoEdit();
    else
        facade()->redoEdit();
}

void MainWindow::onClearUndoStack()
{
    const auto answer = PlainText::question(this, text(37), text(512),
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    facade()->clearUndoStack();
    for (Entry e : {Entry::Undo, Entry::Redo, Entry::ClearUndo})
        action(e)->setEnabled(false);
}

void MainWindow::onDelete()
{
    const int mode = uiState()->uiMode();
    if (mode == 0)
        facade()->deletePickedModel();
    else if (mode == 2)
        facade()->deletePickedSupport();
}

void MainWindow::onRepairModels()
{
    graph::ModelPtrs picked, faulty;
    facade()->getPickedModelList(picked);
    for (const auto& model : picked) {
        if (facade()->isModelError(model))
            faulty.push_back(model);
    }
    loader()->repairModels(faulty);
}

void MainWindow::onSlice()
{
    if (tasks()->isBusy()) {
        PlainText::information(this, text(14), text(592), QMessageBox::Ok);
        return;
    }
    if (Singleton<ConfigMgr>::instance()->expertMode)
        m_sliceDlgExpert->exec(true);
    else
        m_sliceDlg->exec();
}

void MainWindow::onHelp()
{
    if (sender() == action(Entry::FirstRunWizard)) {
        m_guide->setCurrentIndex(1);
        return;
    }
    if (sender() != action(Entry::HelpContents))
        return;
    const QString guide = Utils::matchLanFile(Singleton<PathMgr>::instance()->m_docDir,
                                              QStringLiteral("Strativo-UserGuide-"),
                                              Singleton<ConfigMgr>::instance()->language,
                                              QStringLiteral(".pdf"));
    if (!guide.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        return;
    PlainText::warning(this, text(37), text(560).arg(QStringLiteral("PDF")), QMessageBox::Ok);
}

// ---- State rules ----

MenuFacts MainWindow::readFacts(int mode) const
{
    GraphMgr* g = facade();
    MenuFacts f;
    f.mode = mode;
    f.models = g->getModelCnt() != 0;
    f.picked = g->getPickedModelCnt() != 0;
    graph::ModelPtrs picked;
    g->getPickedModelList(picked);
    for (const auto& model : picked) {
        if (g->isModelError(model)) {
            f.faulty = true;
            break;
        }
    }
    f.pickedCarrySupports = g->getPickedModelSupportCnt() != 0;
    f.supportPicked = g->hasSupportPicked();
    f.pillarSupports = g->getCurrentSupportType() == 2 && g->getModelSupportCnt() > 0;
    f.canUndo = g->canUndoEdit();
    f.canRedo = g->canRedoEdit();
    f.connections = (mode == 0 || mode == 1)
                    && Singleton<MultiComMgr>::instance()->getConnectionCnt() != 0;
    const DatMachine& machine = uiState()->machine();
    f.machineId = machine.id;
    f.networkMachine = machine.ipConnect || machine.ipConnectAlt;
    f.manyNozzles = machine.nozzleSizes.size() > 1;
    f.firmwareShown = m_firmwareShown;
    if (m_task) {
        f.sceneTask = m_task->changesScene();
        f.supportTask = typeid(*m_task) == typeid(TaskGenSupport);
        f.documentTask = m_task->usesDocument();
    }
    return f;
}

void MainWindow::applyRules(unsigned slot, const MenuFacts& facts)
{
    for (const StateRule& rule : stateRules()) {
        if (!(rule.appliedBy & slot))
            continue;
        const bool value = rule.holds(facts);
        for (Entry entry : rule.entries) {
            if (entry == Entry::PanelEditing)
                m_overlay->setEditingAllowed(value);
            else if (rule.prop == RuleProp::Enabled)
                action(entry)->setEnabled(value);
            else
                action(entry)->setVisible(value);
        }
    }
}

void MainWindow::applyRules(unsigned slot) { applyRules(slot, readFacts(uiState()->uiMode())); }

void MainWindow::onPickedModelChanged() { applyRules(SlotPicked); }

void MainWindow::onPickedSupportChanged() { applyRules(SlotSupport); }

void MainWindow::onProjStateUpdated()
{
    applyRules(SlotProject);
    updateTitle();
}

void MainWindow::onUiModeChanged(int mode) { applyRules(SlotMode, readFacts(mode)); }

void MainWindow::onTaskStarted(TaskBase* task)
{
    m_task = task;
    applyRules(SlotTask);
}

void MainWindow::onTaskStoped(TaskBase*)
{
    m_task = nullptr;
    applyRules(SlotTask);
}

void MainWindow::onMachineIdChanged(int)
{
    m_firmwareShown = uiState()->machine().firmwareUpdate;
    applyRules(SlotMachine);
}

void MainWindow::onMachineDetectFinished(int machineId, bool isDetected)
{
    if (machineId != uiState()->machineId())
        return;
    m_firmwareShown = isDetected;
    applyRules(SlotDetect);
    if (!isDetected && m_firmwareDlg.isVisible())
        m_firmwareDlg.close();
}
