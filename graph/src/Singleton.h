#pragma once

namespace graph
{

// Holder of the document layer's process-wide objects: created on first use, never
// destroyed. No lock: the first use of a type must not race on two threads.
template <typename T>
class Singleton
{
public:
    static T* instance()
    {
        if (!s_instance)
            s_instance = new T;
        return s_instance;
    }

private:
    static T* s_instance;
};

template <typename T>
T* Singleton<T>::s_instance = nullptr;

} // namespace graph
