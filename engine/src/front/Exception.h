#ifndef ENGINE_EXCEPTION_H
#define ENGINE_EXCEPTION_H

#include <cstdint>
#include <string>

namespace engine {

// A failure inside a slicing run: thrown by value and caught at the top of the run, which
// logs the text and returns the code.
struct Exception {
    std::int32_t code;
    std::string text;
};

} // namespace engine

#endif
