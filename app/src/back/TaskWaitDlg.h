#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;
class TaskBase;
struct TaskStatus;

// The box shown while a task still runs that the window must wait for (one that cannot be
// cut off before a close, or one told to abort that winds down): the task's name, its
// latest progress text and bar. It has no button and cannot be closed by the user; it
// closes itself once no task runs any more.
class TaskWaitDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TaskWaitDlg(QWidget* parent);

    // Returns at once when no task runs; otherwise shows the box modally until none does, or
    // for at most `ms` when it is not negative. True when no task runs any more.
    bool waitForTasks(int ms = -1);
    // The same for a task told to abort: the box says that it stops, not how far it got.
    bool waitForStop();
    // An end from outside bounds the boxes that wait now, also those without a bound of
    // their own: each closes within `ms` from now at the latest.
    static void boundOpenWaits(int ms);

    QString taskName() const;
    QString progressText() const;
    int progressValue() const;

public slots:
    void reject() override;

private:
    void onUpdated(TaskBase* task, const TaskStatus& status);
    void onStoped();
    void bound(int ms);

    QTimer* m_bound;
    // The task waited for was told to abort; a task that runs after it is shown as it goes.
    bool m_stopping = false;

    QLabel* m_name;
    QLabel* m_progressText;
    QProgressBar* m_progress;
};
