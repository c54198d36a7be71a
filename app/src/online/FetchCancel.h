#pragma once

#include <QMutex>

class QEventLoop;

// Lets another thread end a worker's waits on the network: once cancelled, the wait in
// progress ends at once and every later one ends before it starts. Shared by the fetch
// helper and the wait for the server choice.
class FetchCancel
{
public:
    FetchCancel() = default;
    FetchCancel(const FetchCancel&) = delete;
    FetchCancel& operator=(const FetchCancel&) = delete;

    // Any thread.
    void cancel();
    // Makes the token usable again (the owner, between two runs of its work).
    void reset();
    bool isCancelled() const;

    // Ends `loop` (running on the calling thread) when cancelled; false, attaching
    // nothing, when the token is cancelled already. Detach before the loop goes away.
    bool attach(QEventLoop* loop);
    void detach();

private:
    mutable QMutex m_mutex;
    QEventLoop* m_loop = nullptr;
    bool m_cancelled = false;
};
