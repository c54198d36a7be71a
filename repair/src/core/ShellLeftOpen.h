#pragma once

#include <cstddef>

namespace cwrepair {

// A closed shell whose nesting the winding pass left open, so that it kept the winding
// most of its faces had: how many faces it has, and whether its share of the pass's
// budget ran out before it was judged (else no point of it told inside from outside,
// as for shells lying on each other).
struct ShellLeftOpen
{
    std::size_t faces = 0;
    bool unjudged = false;
};

} // namespace cwrepair
