#pragma once

// Contract checks that stay active in release builds: a violated precondition here
// would otherwise read or write past a fixed-size array.
namespace cwrepair {
[[noreturn]] void assertFailed(const char* expression, const char* file, int line);
}

#define CWREPAIR_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ::cwrepair::assertFailed(#expr, __FILE__, __LINE__))
