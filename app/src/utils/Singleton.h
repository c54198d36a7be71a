#pragma once

#include <QMutex>
#include <QThread>

#include <atomic>
#include <new>

// Process-wide manager holder: the instance is created on first use, by whichever thread
// asks first, and never destroyed.
//
// A constructor may ask for its own instance again (the settings manager does while it
// resets the file); that call, on the constructing thread, gets the object under
// construction. Every other thread waits on the mutex until construction has finished,
// so nobody else ever sees a half-built manager. A throwing constructor publishes
// nothing and a later request tries again.
template <class T>
class Singleton
{
public:
    static T* instance()
    {
        if (T* inst = s_inst.load(std::memory_order_acquire))
            return inst;
        if (s_builder.load(std::memory_order_acquire) == QThread::currentThreadId())
            return s_building;
        QMutexLocker lock(&s_newMutex);
        if (T* inst = s_inst.load(std::memory_order_acquire))
            return inst;
        return create();
    }

    // The instance if one was made, without making it (for ending what it started).
    static T* existing() { return s_inst.load(std::memory_order_acquire); }

private:
    static T* create()
    {
        void* storage = ::operator new(sizeof(T));
        s_building = static_cast<T*>(storage);
        s_builder.store(QThread::currentThreadId(), std::memory_order_release);
        try {
            new (storage) T();
        } catch (...) {
            s_builder.store(nullptr, std::memory_order_release);
            s_building = nullptr;
            ::operator delete(storage);
            throw;
        }
        s_builder.store(nullptr, std::memory_order_release);
        s_inst.store(s_building, std::memory_order_release);
        return s_building;
    }

    // All three are constant-initialised, so managers requested by other static objects
    // before main (the task thread) find them ready.
    static std::atomic<T*> s_inst;
    static QMutex s_newMutex;
    static std::atomic<Qt::HANDLE> s_builder; // thread running T's constructor
    static T* s_building;                     // its storage; read only by that thread
};

template <class T>
std::atomic<T*> Singleton<T>::s_inst{nullptr};
template <class T>
QMutex Singleton<T>::s_newMutex;
template <class T>
std::atomic<Qt::HANDLE> Singleton<T>::s_builder{nullptr};
template <class T>
T* Singleton<T>::s_building = nullptr;
