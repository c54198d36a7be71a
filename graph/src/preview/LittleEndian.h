#pragma once

#include <cstdint>

namespace graph
{

// Fields of the binary print-file formats, which are little-endian whatever the machine.
class LittleEndian
{
public:
    static std::uint32_t u32(const unsigned char* p)
    {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    static std::int32_t i32(const unsigned char* p) { return static_cast<std::int32_t>(u32(p)); }
};

} // namespace graph
