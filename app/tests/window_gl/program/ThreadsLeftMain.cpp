// The program's own main function, followed by a list of the threads still running once it
// returned: one line "thread left: NAME" each on the standard error. With
// STRATIVO_TEST_PAUSE_AFTER_MAIN=1 it tells "test: main returned" before that, and goes on to
// the process's exit at a line "go" on the standard input.
#include "window/RunProgram.h"

#include <cstdio>
#include <cstdlib>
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

// Until a line starting with "go"; also at the input's end.
void pauseUntilGo()
{
    std::fprintf(stderr, "test: main returned\n");
    std::fflush(stderr);
    std::string text;
    char piece[64];
    ssize_t n = 0;
    while (text.find("go") == std::string::npos && (n = ::read(STDIN_FILENO, piece, sizeof piece)) > 0)
        text.append(piece, std::size_t(n));
}

} // namespace

int main(int argc, char** argv)
{
    const int result = runProgram(argc, argv);
    if (const char* pause = std::getenv("STRATIVO_TEST_PAUSE_AFTER_MAIN"); pause && *pause == '1')
        pauseUntilGo();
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
