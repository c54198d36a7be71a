// The program's own main function, followed by a list of the threads still running once it
// returned: one line "thread left: NAME" each on the standard error.
#include "window/RunProgram.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string nameOf(const char* tid)
{
    const std::string path = std::string("/proc/self/task/") + tid + "/comm";
    char name[64] = {};
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        if (!std::fgets(name, sizeof name, f))
            name[0] = '\0';
        std::fclose(f);
    }
    name[std::strcspn(name, "\n")] = '\0';
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    const int result = runProgram(argc, argv);
    const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.' && self != entry->d_name)
                std::fprintf(stderr, "thread left: %s\n", nameOf(entry->d_name).c_str());
        }
        ::closedir(tasks);
    }
    return result;
}
