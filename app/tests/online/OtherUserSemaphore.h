#pragma once

// The system-wide semaphores the program once ordered its folders with had a fixed name that
// any local user could take first.
#include "../WaitUntil.h"

#include <QString>
#include <QSystemSemaphore>

#include <atomic>
#include <functional>
#include <thread>

// Runs `work` on a thread of its own while the semaphore `key` is made by another local user
// with a count of 0, as taken for good. True when the work ended meanwhile; the semaphore is
// released afterwards in any case, so that a work waiting in it ends too.
inline bool endsWhileOtherUserHolds(const QString& key, const std::function<void()>& work)
{
    QSystemSemaphore other(key, 0, QSystemSemaphore::Create);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool ended = waitUntil([&] { return done.load(); });
    other.release();
    worker.join();
    return ended;
}
