#pragma once

#include <atomic>

namespace graph
{

// A frame of a scene of millions of faces takes seconds to draw in software, and the
// program's end must not wait for it: once cut, the frame being drawn stops at its next
// display list, and every later frame draws no list at all; nor are the lists of a mesh
// compiled any more (a repaired mesh of millions of faces set on the window's thread). A
// signal handler sets it, so it is a lock-free flag and nothing more.
class FrameCut
{
public:
    static void set(bool cut) { s_cut.store(cut, std::memory_order_relaxed); }
    static bool cut() { return s_cut.load(std::memory_order_relaxed); }
    // As a stop flag for the work a frame starts (compiling a mesh's lists).
    static const std::atomic<bool>* flag() { return &s_cut; }

private:
    static std::atomic<bool> s_cut;
};

} // namespace graph
