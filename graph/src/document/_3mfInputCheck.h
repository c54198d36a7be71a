#pragma once

#include <QByteArray>

#include <cstddef>

namespace graph
{

// Bounds on what a 3MF file may make the 3MF library read or build, checked on the container
// and its model parts before the library opens it: the library follows components without
// limit and would take hours over a small crafted file.
class _3mfInputCheck
{
public:
    static constexpr std::size_t maxComponentDepth = 32;
    static constexpr std::size_t maxPlacedMeshes = 100000;
    // Components that lead to no mesh cost time too.
    static constexpr std::size_t maxComponentVisits = 1000000;

    // True when the file at the UTF-8 path may be read; otherwise prints why.
    static bool check(const QByteArray& path);
};

} // namespace graph
