#pragma once

namespace graph
{

// Holder of the document layer's process-wide objects: created on first use, never
// destroyed. The first use may come from several threads at once (the task thread and the
// GUI thread): the language makes the initialisation of a function-local static happen once,
// and every later call only reads the pointer.
template <typename T>
class Singleton
{
public:
    static T* instance()
    {
        // Never deleted: the objects may still be used while other statics are destroyed.
        static T* const s_instance = new T;
        return s_instance;
    }
};

} // namespace graph
