// Stands in for a second running instance of the program in the liveness tests: it makes its
// liveness mark, says "ready", and keeps the mark until its standard input closes. Started
// with "forced", it then ends as the program's forced end does: without its exit handlers,
// its mark removed first.
#include "Singleton.h"
#include "front/TempFileMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    graph::Singleton<engine::TempFileMgr>::instance();
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (argc > 1 && std::strcmp(argv[1], "forced") == 0) {
        engine::TempFileMgr::releaseMark();
        std::_Exit(70);
    }
    return 0;
}
