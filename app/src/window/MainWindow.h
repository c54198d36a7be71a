#pragma once

#include "dialogs/PrefDlg.h"
#include "dialogs/UiStateAid.h"
#include "online/AdDlg.h"
#include "online/CheckUpdateDlg.h"
#include "online/FeedbackDlg.h"
#include "overlay/OverhangPrefDlg.h"
#include "printerui/CtrlPanelDlg.h"
#include "printerui/FirmwareDlg.h"
#include "printerui/MSelectDlg.h"
#include "printerui/ResetPrinterDlg.h"
#include "window/MainMenuTable.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AboutDlg;
class AutoLayoutDlg;
class EndBound;
class BoardPrefDlg;
class ConnectDlg;
class GraphicsView;
class Img2StlDlg;
class MInfoDlg;
class MainWndAid;
class OverlayMenu;
class SetCurrentDlg;
class SliceDlg;
class SliceDlgExpert;
class TaskBase;
class WizardMenu;

// The one top-level window: the 3D view in the middle with the overlay panel over it, and
// the six menus above. It keeps the title in step with the document, remembers its place and the
// view options between runs, opens the files named on the command line and asks about
// unsaved work before it closes.

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Opens the files named on the command line that the current mode accepts together.
    void loadArgFile();

    // What a close does once it is agreed on and no task runs any more: ends every thread
    // the program started (the printer links, the task thread, the firmware watcher, the
    // announcements, the update check, the content-server probes), each asked to stop at
    // once and all waited for within kEndWorkMs together, of the time the program could work
    // (EndBound). Only the first call does it; each returns whether every thread ended.
    bool endWork();
    // As endWork, once the display has gone: no window can be drawn or closed any more, and
    // the running task is cut as an end from outside cuts it.
    bool endWorkWithoutDisplay();
    static constexpr int kEndWorkMs = 2000;
    // How often a wait for a thread looks at that bound again.
    static constexpr int kEndTurnMs = 50;
    // The share of it a jog's stop may take.
    static constexpr int kJogStopMs = 500;
    // How long an end from outside waits for a task that cannot be cut (a repair); after
    // that its work is dropped. Its thread alone is left running, and the program must end
    // without its teardown, which would pull the document from under it.
    static constexpr int kTaskWaitMs = 1000;
    bool taskLeftRunning() const;

    // The action of a table entry; for the menus among the entries, the menu's own action.
    QAction* action(Entry entry) const;
    QMenu* menu(MenuKind kind) const;
    GraphicsView* view() const;
    OverlayMenu* overlay() const;
    WizardMenu* guide() const;
    Img2StlDlg* img2StlDlg() const { return m_img2stl; }
    AutoLayoutDlg* autoLayoutDlg() const { return m_autoLayout; }
    AboutDlg* aboutDlg() const { return m_about; }
    OverhangPrefDlg* overhangPrefDlg() { return &m_overhangPrefDlg; }

public slots:
    void onNewProj();
    void onUndoRedo();
    void onClearUndoStack();
    void onDelete();
    void onRepairModels();
    void onSlice();
    void onHelp();
    void onFontSizeChanged(int size);
    void onMachineDetectFinished(int machineId, bool isDetected);
    void onMachineIdChanged(int id);
    void onPickedModelChanged();
    void onPickedSupportChanged();
    void onProjStateUpdated();
    void onTaskStarted(TaskBase* task);
    void onTaskStoped(TaskBase* task);
    void onUiModeChanged(int mode);
    // Asked to end from outside (a logout): no question can be answered, so none is asked;
    // the running work ends as at a close, and the program quits. Once the ending has begun,
    // by a close or an earlier signal, a further signal only bounds the wait for the running
    // task as its own end would.
    void onTerminate();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void loadConfig();
    void saveHistory();
    void updateTitle();
    void queueAnnouncements();
    bool endThreads(EndBound& bound);
    void tellLeftOpen();
    // The settings file could not be written: the user is told in a box of the queue.
    void tellUnsavedSettings();
    void tellUnreadSettings();
    static bool endInTurns(const std::function<bool(int)>& exit, EndBound& bound);
    // From here on nothing starts and no box opens: the boxes still waiting go to the log.
    void beginEnd();

    void buildActions();
    void addEntries(MenuKind kind);
    void setupFileMenu();
    void setupEditMenu();
    void setupPrintMenu();
    void setupViewMenu();
    void setupToolsMenu();
    void setupHelpMenu();
    template <class Slot>
    void onTriggered(Entry entry, Slot slot);

    MenuFacts readFacts(int mode) const;
    void applyRules(unsigned slot, const MenuFacts& facts);
    void applyRules(unsigned slot);

    // A task still running after the close was agreed on uses the document and the view's
    // context, which go with the window: the close stops it early where it can and waits
    // for it in a box that shows its progress, drawing meanwhile; at most `ms` when given,
    // after which the task is dropped.
    void waitForRunningTask(int ms = -1);
    // How long an end from outside waits for the running task: kTaskWaitMs, or -1 (as long
    // as it runs) for one that may not be dropped.
    int droppableTaskWait() const;

    MainWndAid* m_aid;
    std::unique_ptr<GraphicsView> m_view;
    // Embedded in the view's scene, which outlives the window: the window takes it back
    // before it goes.
    std::unique_ptr<OverlayMenu> m_overlay;
    PrefDlg m_prefDlg{this};
    // Above the overlay panel, at its origin and size; embedded and taken back like it.
    std::unique_ptr<WizardMenu> m_guide;
    AutoLayoutDlg* m_autoLayout;
    AboutDlg* m_about;
    Img2StlDlg* m_img2stl;
    ConnectDlg* m_connectDlg;       // child of the window
    CheckUpdateDlg m_checkUpdateDlg{this};
    AdDlg m_adDlg{this};
    FeedbackDlg m_feedbackDlg{this};
    SetCurrentDlg* m_setCurrentDlg; // child of the window
    BoardPrefDlg* m_boardPrefDlg;   // child of the window
    MInfoDlg* m_mInfoDlg;           // child of the window
    // Its construction gives the 3D view the stored angle.
    OverhangPrefDlg m_overhangPrefDlg{this};
    // A window of its own, without parent.
    CtrlPanelDlg m_ctrlPanelDlg;
    FirmwareDlg m_firmwareDlg{this};
    ResetPrinterDlg m_resetPrinterDlg{this};
    MSelectDlg m_mSelectDlg{this};
    UiStateAid m_uiStateAid;
    std::unique_ptr<SliceDlg> m_sliceDlg;
    std::unique_ptr<SliceDlgExpert> m_sliceDlgExpert;

    std::array<QMenu*, 8> m_menus{};
    std::array<QAction*, kActionCount> m_actions{};
    QActionGroup* m_projectionGroup = nullptr;
    bool m_firstShow = true;
    std::optional<bool> m_workEnded; // set once the workers were ended: whether all did
    // The work is being ended or has ended: nothing is started any more.
    bool m_ending = false;
    // The close was asked from the window, which still stands while the work ends.
    bool m_closedByUser = false;
    // An end from outside stopped waiting for a task that cannot be cut.
    bool m_taskDropped = false;
    bool m_adAfterGuide = true;

    // The running task as the rules see it; cleared when it stops.
    TaskBase* m_task = nullptr;
    bool m_firmwareShown = false;
};
