#ifndef ENGINE_SINGLETON_H
#define ENGINE_SINGLETON_H

namespace engine {

// Process-wide object of the slicing front end. A function-local static, so the first call
// may come from any thread; the object lives until the process exits.
template <class T>
class Singleton {
public:
    static T& getInstance()
    {
        static T instance;
        return instance;
    }

    Singleton() = delete;
};

} // namespace engine

#endif
