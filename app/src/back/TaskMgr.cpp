#include "back/TaskMgr.h"

#include "back/LastResort.h"
#include "back/tasks/TaskBase.h"
#include "back/TextTable.h"
#include "back/ViewContext.h"

#include <QGLContext>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <exception>
#include <new>

TaskMgr::TaskMgr() = default;

TaskMgr::~TaskMgr()
{
    delete m_glCtx;
    delete m_glSurface;
}

void TaskMgr::init(const QGLContext* viewContext)
{
    m_stop = false;
    qRegisterMetaType<TaskError>("TaskError");
    qRegisterMetaType<TaskStatus>("TaskStatus");
    // The slots then run on the task thread, directly inside the task's emissions.
    moveToThread(this);
    // A thread that runs keeps the context it has, current on its surface.
    if (isRunning())
        return;
    if (viewContext) {
        m_glCtx = new QGLContext(viewContext->format(), viewContext->device());
        if (m_glCtx->create(viewContext)) {
            // A surface of the thread's own: on some displays (EGL) a window may be current in
            // one thread only, and the view would then fail to draw on its own.
            delete m_glSurface;
            m_glSurface = new QOffscreenSurface;
            m_glSurface->setFormat(m_glCtx->contextHandle()->format());
            m_glSurface->create();
            m_glCtx->moveToThread(this);
            m_glReady.set(false); // a thread that ran before set it
            start(QThread::InheritPriority);
            m_glReady.waitTrue(ULONG_MAX);
            return;
        }
    }
    start(QThread::InheritPriority);
}

bool TaskMgr::doTask(TaskBase* task)
{
    if (m_busy.get())
        return false;
    task->m_stopAsked = false;
    {
        QMutexLocker lock(&m_statusLock);
        m_lastStatus = TaskStatus{-1, QString()};
    }
    m_task = task;
    m_busy.set(true);
    return true;
}

bool TaskMgr::isBusy() const
{
    return m_busy.get();
}

bool TaskMgr::isDocumentBusy() const
{
    // m_task is written only on the GUI thread, by doTask.
    return m_busy.get() && m_task->usesDocument();
}

void TaskMgr::waitTask(unsigned long timeout)
{
    m_busy.waitFlse(timeout);
}

void TaskMgr::abortTask()
{
    if (m_busy.get() && m_task->canAbort())
        m_task->abort();
}

bool TaskMgr::canAbortTask() const
{
    return m_busy.get() && m_task->canAbort();
}

bool TaskMgr::stopTaskEarly()
{
    // After exit() the flag is set with no task.
    if (!m_busy.get() || !m_task || !m_task->stopsEarly())
        return false;
    m_task->stopEarly();
    return true;
}

TaskBase* TaskMgr::runningTask() const
{
    // After exit() the flag is set with no task.
    return m_busy.get() && !m_stop ? m_task : nullptr;
}

QString TaskMgr::runningTaskName() const
{
    return m_busy.get() && m_task ? m_task->description() : QString();
}

bool TaskMgr::exit(int ms)
{
    m_stop = true;
    m_busy.set(true); // wakes an idle loop, which then sees the stop
    return wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

void TaskMgr::run()
{
    QOpenGLContext* context = m_glCtx && m_glCtx->isValid() ? m_glCtx->contextHandle() : nullptr;
    if (context) {
        if (!ViewContext::makeCurrent(context, m_glSurface))
            qWarning("The task thread's OpenGL context cannot be made current: tasks run without OpenGL.");
        m_glReady.set(true);
    }
    while (!m_stop) {
        m_busy.waitTrue(ULONG_MAX);
        if (m_stop)
            break;
        runTask();
    }
    // The surface may go once the thread has ended.
    if (context && QOpenGLContext::currentContext() == context)
        context->doneCurrent();
}

void TaskMgr::runTask()
{
    // Once the busy flag is cleared the GUI thread may store the next task in m_task, so
    // the end signals carry this copy.
    TaskBase* const task = m_task;
    emit taskStarted(task);
    m_aborted = false;
    setError(TaskError::NoError, QString());
    connect(task, &TaskBase::aborted, this, &TaskMgr::onTaskAborted);
    connect(task, &TaskBase::errored, this, &TaskMgr::onTaskErrored);
    connect(task, &TaskBase::updated, this, &TaskMgr::onTaskUpdated);
    try {
        task->run();
    } catch (const std::bad_alloc&) {
        setError(TaskError::OutOfMemory, tryTs(TextId{563}, kTextTable[563].source));
    } catch (const std::exception& e) {
        setError(TaskError::StdException, QString::fromUtf8(e.what()));
    } catch (...) {
        setError(TaskError::UnknownException, tryTs(TextId{596}, kTextTable[596].source));
    }
    disconnect(task, nullptr, this, nullptr);
    m_busy.set(false);
    if (m_aborted)
        emit taskAborted(task);
    else if (m_errCode != TaskError::NoError)
        emit taskErrored(task, TaskError{m_errCode, m_errMsg});
    else
        emit taskFinished(task);
    emit taskStoped(task);
}

void TaskMgr::setError(int code, const QString& message)
{
    m_errCode = code;
    m_errMsg = message;
}

void TaskMgr::onTaskAborted()
{
    m_aborted = true;
}

// A run may fail more than once (each file of a load is tried on its own): the end tells
// every failure, in order, under the kind of the first.
void TaskMgr::onTaskErrored(TaskError error)
{
    if (m_errCode == TaskError::NoError)
        setError(error.code, error.message);
    else
        m_errMsg += QStringLiteral("\n\n") + error.message;
}

TaskStatus TaskMgr::lastStatus() const
{
    QMutexLocker lock(&m_statusLock);
    return m_lastStatus;
}

void TaskMgr::onTaskUpdated(TaskStatus status)
{
    {
        QMutexLocker lock(&m_statusLock);
        m_lastStatus = status;
    }
    emit taskUpdated(m_task, status);
}
