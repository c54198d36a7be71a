#include "back/TaskWaitDlg.h"

#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/tasks/TaskBase.h"
#include "back/tasks/TaskStatus.h"
#include "widgets/PlainText.h"

#include <QLabel>
#include <QList>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

// The boxes waiting now, innermost last; the window's thread alone opens and bounds them.
QList<TaskWaitDlg*> s_open;

} // namespace

TaskWaitDlg::TaskWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_name(new QLabel), m_progressText(new QLabel), m_progress(new QProgressBar), m_bound(new QTimer(this))
{
    m_bound->setSingleShot(true);
    connect(m_bound, &QTimer::timeout, this, [this] { QDialog::done(Rejected); });
    setObjectName(QStringLiteral("taskWait"));
    setWindowModality(Qt::ApplicationModal);
    m_name->setObjectName(QStringLiteral("taskName"));
    m_progressText->setObjectName(QStringLiteral("taskProgress"));
    m_progressText->setWordWrap(true);
    // Task names and reports carry file names, which are the user's files' own text.
    m_name->setTextFormat(Qt::PlainText);
    m_progressText->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_progressText);
    layout->addWidget(m_progress);
    setMinimumWidth(360);
    connect(tasks(), &TaskMgr::taskUpdated, this, &TaskWaitDlg::onUpdated);
    connect(tasks(), &TaskMgr::taskStoped, this, &TaskWaitDlg::onStoped);
}

bool TaskWaitDlg::waitForTasks(int ms)
{
    // Looked at after connecting: the end of a task still running now is delivered to the
    // open box, whenever it comes.
    if (!tasks()->isBusy())
        return true;
    setWindowTitle(TextMgr::ts(TextId{14}));
    PlainText::set(*m_name, tasks()->runningTaskName());
    m_progressText->setText(TextMgr::ts(TextId{m_stopping ? 853 : 592}));
    m_progress->setRange(0, 0); // moving until the task reports a share
    const TaskStatus last = tasks()->lastStatus();
    if (!last.text.isEmpty() || last.percent >= 0)
        onUpdated(nullptr, last);
    bound(ms);
    s_open.append(this);
    exec();
    s_open.removeOne(this);
    return !tasks()->isBusy();
}

// The last share and speed of an upload told to abort would read as if it went on.
bool TaskWaitDlg::waitForStop()
{
    m_stopping = true;
    return waitForTasks();
}

void TaskWaitDlg::boundOpenWaits(int ms)
{
    for (TaskWaitDlg* box : s_open)
        box->bound(ms);
}

// A bound already running that ends sooner is kept.
void TaskWaitDlg::bound(int ms)
{
    if (ms < 0 || (m_bound->isActive() && m_bound->remainingTime() <= ms))
        return;
    m_bound->start(ms);
}

QString TaskWaitDlg::taskName() const { return m_name->text(); }

QString TaskWaitDlg::progressText() const { return m_progressText->text(); }

int TaskWaitDlg::progressValue() const { return m_progress->value(); }

// Escape and the window's close control leave the box up: the task decides.
void TaskWaitDlg::reject()
{
    if (!tasks()->isBusy())
        QDialog::reject();
}

void TaskWaitDlg::onUpdated(TaskBase*, const TaskStatus& status)
{
    if (m_stopping)
        return;
    if (!status.text.isEmpty())
        PlainText::set(*m_progressText, status.text);
    if (status.percent < 0)
        return;
    m_progress->setRange(0, 100);
    m_progress->setValue(status.percent);
}

// An earlier task's end may arrive while the next one runs: only an idle thread ends the
// wait, and a task started meanwhile (a repair after a load) is waited for as well.
void TaskWaitDlg::onStoped()
{
    if (!isVisible() || tasks()->isBusy()) {
        if (isVisible() && tasks()->isBusy()) {
            PlainText::set(*m_name, tasks()->runningTaskName());
            if (std::exchange(m_stopping, false))
                m_progressText->setText(TextMgr::ts(TextId{592}));
        }
        return;
    }
    accept();
}
