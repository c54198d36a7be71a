#include "online/FetchCancel.h"

#include <QEventLoop>
#include <QMetaObject>

void FetchCancel::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    // Queued: the loop belongs to another thread, which ends it as its next event.
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
}

void FetchCancel::reset()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = false;
}

bool FetchCancel::isCancelled() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

bool FetchCancel::attach(QEventLoop* loop)
{
    QMutexLocker lock(&m_mutex);
    if (m_cancelled)
        return false;
    m_loop = loop;
    return true;
}

void FetchCancel::detach()
{
    QMutexLocker lock(&m_mutex);
    m_loop = nullptr;
}
