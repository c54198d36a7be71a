/*
 * Reports a failed check on stderr, flushes it and aborts, so control never returns to the caller.
 */
#include "core/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace cwrepair {

void assertFailed(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace cwrepair
