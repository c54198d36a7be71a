#pragma once

#include "window/MainMenuTable.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>

#include <array>
#include <memory>

class GraphicsView;
class MainWndAid;
class QLabel;
class QProgressBar;
class SliceDlg;
class TaskBase;
struct TaskError;
struct TaskStatus;

// The one top-level window: the 3D view in the middle, the six menus above it and a status
// line below. It keeps the title in step with the document, remembers its place and the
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

    // The action of a table entry; for the menus among the entries, the menu's own action.
    QAction* action(Entry entry) const;
    QMenu* menu(MenuKind kind) const;
    GraphicsView* view() const;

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

    // Until the status bar of the editing tools comes: the running task's text and
    // percentage in the window's own status line, and every failure in a box.
    void setupStatusLine();
    void onTaskUpdated(TaskBase* task, const TaskStatus& status);
    void onTaskErrored(TaskBase* task, const TaskError& error);
    // Until the question about aborting running work comes: no close while a task runs.
    bool refuseWhileBusy();
    // A task still running after the close was agreed on uses the document and the view's
    // context, which go with the window: the close waits for it, drawing meanwhile.
    void waitForRunningTask();

    MainWndAid* m_aid;
    std::unique_ptr<GraphicsView> m_view;
    std::unique_ptr<SliceDlg> m_sliceDlg;

    std::array<QMenu*, 8> m_menus{};
    std::array<QAction*, kActionCount> m_actions{};
    QActionGroup* m_projectionGroup = nullptr;
    bool m_firstShow = true;
    bool m_adAfterGuide = true;

    // The running task as the rules see it; cleared when it stops.
    TaskBase* m_task = nullptr;
    bool m_firmwareShown = false;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_statusProgress = nullptr;
};
