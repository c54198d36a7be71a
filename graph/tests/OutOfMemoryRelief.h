#pragma once

#include "AnaglyphParam.h"

#include <QImage>

#include <cstddef>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace graph::test
{

// A relief whose sample grid (sixteen million points) needs far more memory than
// `limitAddressSpace` leaves; for child processes of death tests.
struct OutOfMemoryRelief
{
    QImage picture{4000, 4000, QImage::Format_RGB32};
    AnaglyphParam plate;

    OutOfMemoryRelief()
    {
        picture.fill(Qt::gray);
        plate.width = plate.depth = 100.0f;
        plate.reliefHeight = 2.0f;
        plate.baseThickness = 1.0f;
        plate.pixelSize = 0.01f;
    }

    // Holds the process's address space to what it uses now and `spare` bytes more.
    static void limitAddressSpace(std::size_t spare = std::size_t(128) << 20)
    {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        const rlim_t bound = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(spare);
        const rlimit limit{bound, bound};
        setrlimit(RLIMIT_AS, &limit);
    }
};

} // namespace graph::test
