#pragma once

#include "overlay/OverlayDlg.h"
#include "back/tasks/TaskStatus.h"
#include "widgets/FittedLabel.h"

#include <optional>

struct DatMachine;
class MultiMStatusBtn;
class ProgressBar;
class QPushButton;
class QTimer;
class TaskBase;
struct TaskError;

// The opaque strip at the bottom of the overlay panel. While no task runs it names the
// current machine (with the nozzle size when the machine offers several); while one runs it
// shows the task's texts, a progress bar once a percentage arrived and, for a task that can
// be aborted, an abort button. A failed task is reported here, in one box; a stopped print or
// upload in the strip's text, as the one teller of stops words it, once the task that ends has
// gone, until the next task begins or kCancelNoteMs have passed. After the first report that
// moves the bar, a task's reports are shown at most once per kReportGapMs, the latest one of a
// gap at its end: each one repaints the panels over the view, and an upload reports far faster
// than anyone reads.
class StatusBar : public OverlayDlg
{
    Q_OBJECT

public:
    // `statusList`: the printer status cards that the bar's button shows and hides.
    explicit StatusBar(QWidget* statusList);

    // "name" or "name - 0.4mm" when the machine offers several nozzle sizes.
    static QString machineText(const DatMachine& machine, float nozzleSize);
    static constexpr int kCancelNoteMs = 15000;
    static constexpr int kReportGapMs = 250;

public slots:
    void onTaskStarted(TaskBase* task);
    void onTaskUpdated(TaskBase* task, const TaskStatus& status);
    void onTaskStoped(TaskBase* task);
    void onTaskErrored(TaskBase*, const TaskError& error);
    void onStopNoted(const FittedLabel::Text& note);
    void onMachineChanged(int machineId);
    void onNozzleSizeChanged(float nozzleSize);
    void onFontSizeChanged(int size, int* pixels);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    void showMachine();
    void showReport(const TaskStatus& status);
    void showPendingReport();

    // Read whole at the window's least width: the names give way to the words.
    FittedLabel* m_machine;
    ProgressBar* m_progress;
    QPushButton* m_abort;
    MultiMStatusBtn* m_statusBtn;
    // What the strip tells once the task that ends has gone; empty: the machine.
    FittedLabel::Text m_endNote;
    bool m_taskRuns = false;
    QTimer* m_noteTimer;
    QTimer* m_reportGap;
    // The latest report that came within a gap, shown at its end.
    std::optional<TaskStatus> m_pendingReport;
    // Whether the running task's bar has shown more than nothing done.
    bool m_barMoved = false;
};
