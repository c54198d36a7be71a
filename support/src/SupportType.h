#pragma once

#include <cstdint>

namespace support
{

// Kind of support; the generator treats every value other than Line and Pillar as Tree.
enum SupportType : std::int32_t
{
    Tree = 0,
    Line = 1,
    Pillar = 2,
};

} // namespace support
