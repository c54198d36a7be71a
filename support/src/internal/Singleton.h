#pragma once

namespace support
{

// Holder of the support engine's process-wide caches: created on first use, never
// destroyed. The function-local static makes a first use from two threads at once
// create one instance; later calls cost one load and a test.
template <typename T>
class Singleton
{
public:
    static T* instance()
    {
        static T* const s_instance = new T;
        return s_instance;
    }
};

} // namespace support
