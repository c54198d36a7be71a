/*
 * Defines the one process-wide cut flag, which starts out unset.
 */
#include "FrameCut.h"

namespace graph
{

std::atomic<bool> FrameCut::s_cut{false};

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the cut");

} // namespace graph
