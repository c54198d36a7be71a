// Running whole programs from the repair benchmarks: ours and its peers, each timed
// as a process of its own with its peak memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace repairbench {

// Runs a program to its end with its output discarded; gives its wall time in seconds
// and its peak resident memory in MiB, or false when it could not run or failed.
inline bool runMeasured(const std::vector<std::string>& argv, double& seconds, double& peakMiB)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Both programs talk a lot; the console would only add to their time.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (child < 0)
        return false;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakMiB = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a program of that name is on the search path.
inline bool onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string dir = dirs.substr(from, to - from);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

// Our program is looked for beside the benchmarks in the build tree, unless
// CWREPAIR_STL names it.
inline std::string repairProgram()
{
    if (const char* named = std::getenv("CWREPAIR_STL"))
        return named;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "repair" / "cwrepair_stl").string();
}

} // namespace repairbench
