// Stands in for a second running instance of the program in the liveness tests: it makes its
// liveness mark, says "ready", and keeps the mark until its standard input closes.
#include "Singleton.h"
#include "front/TempFileMgr.h"

#include <cstdio>

int main()
{
    graph::Singleton<engine::TempFileMgr>::instance();
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
