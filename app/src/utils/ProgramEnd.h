#pragma once

#include <atomic>

// Whether the program's end has begun (a close agreed on, an end asked from outside). From
// then on nobody is there to answer a box: what would have been shown goes to the log.
// The main window's life bounds it: a new window starts with it cleared.
class ProgramEnd
{
public:
    static void begin() { s_begun = true; }
    static void clear() { s_begun = false; }
    static bool begun() { return s_begun; }

private:
    static std::atomic<bool> s_begun;
};
