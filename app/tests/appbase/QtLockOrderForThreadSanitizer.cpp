// The toolkit is built without ThreadSanitizer. In a ThreadSanitizer build (CW_THREAD_SANITIZER)
// this file keeps the sanitizer to what it can judge: our code.
#if defined(__SANITIZE_THREAD__)

#include <QDeadlineTimer>
#include <QReadWriteLock>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

// The toolkit's own memory use is invisible to the sanitizer except where it calls the C
// library, so those calls are not judged either.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

// Nor can the sanitizer see the order the toolkit's locks impose: it would report every flag
// guarded by a QReadWriteLock as a race. These definitions stand in front of the lock calls our
// code makes, run the toolkit's own, and tell the sanitizer what the lock guarantees: whatever
// a thread did before it unlocked happens before whatever the next thread does once it holds
// the lock. Waiting on a condition unlocks and relocks the lock inside the toolkit, so the wait
// says the same.
namespace {

template <class Fn>
Fn qtCore(const char* symbol)
{
    void* f = ::dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "%s is not in the toolkit's library\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}

using LockFn = void (*)(QReadWriteLock*);

void lockThen(QReadWriteLock* lock, const char* symbol)
{
    qtCore<LockFn>(symbol)(lock);
    __tsan_acquire(lock);
}

} // namespace

void QReadWriteLock::lockForRead() { lockThen(this, "_ZN14QReadWriteLock11lockForReadEv"); }

void QReadWriteLock::lockForWrite() { lockThen(this, "_ZN14QReadWriteLock12lockForWriteEv"); }

void QReadWriteLock::unlock()
{
    static const LockFn qtUnlock = qtCore<LockFn>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    qtUnlock(this);
}

bool QWaitCondition::wait(QReadWriteLock* lock, QDeadlineTimer deadline)
{
    using WaitFn = bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer);
    static const WaitFn qtWait = qtCore<WaitFn>("_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    __tsan_release(lock);
    const bool woken = qtWait(this, lock, deadline);
    __tsan_acquire(lock);
    return woken;
}

#endif
