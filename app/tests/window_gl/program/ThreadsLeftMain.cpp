// The program's own main function, followed by a list of the threads still running once it
// returned: one line "thread left: NAME" each on the standard error.
#include "window/RunProgram.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The names of the threads beside this one.
std::vector<std::string> others()
{
    std::vector<std::string> names;
    const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.' && self != entry->d_name)
                names.push_back(nameOf(entry->d_name));
        }
        ::closedir(tasks);
    }
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    const int result = runProgram(argc, argv);
    // A thread that was waited for leaves the process a moment after the wait ended; only
    // the toolkit's message-bus thread, ended by its global teardown, stays for good.
    std::vector<std::string> left = others();
    for (int i = 0; i < 100 && left.size() > 1; ++i) {
        ::usleep(20000);
        left = others();
    }
    for (const std::string& name : left)
        std::fprintf(stderr, "thread left: %s\n", name.c_str());
    return result;
}
