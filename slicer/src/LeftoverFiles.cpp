#include "LeftoverFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace cwslicer
{

namespace fs = std::filesystem;

namespace
{

bool processEnded(long pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

long pidAt(const std::string& text, std::size_t at, const std::string& terminator)
{
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(text.c_str() + at, &end, 10);
    const std::size_t stop = static_cast<std::size_t>(end - text.c_str());
    const bool ends = terminator.empty() ? stop == text.size()
                                         : text.compare(stop, terminator.size(), terminator) == 0;
    if (errno != 0 || pid <= 0 || pid != static_cast<pid_t>(pid) || !ends)
        return 0;
    return pid;
}

void removeLeftovers(const std::string& folder, bool folders, const OwnerOfName& ownerOf)
{
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error))
    {
        const long pid = ownerOf(it->path().filename().string());
        struct stat info;
        if (pid <= 0 || ::lstat(it->path().c_str(), &info) != 0 || info.st_uid != ::geteuid() ||
            (folders ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) || !processEnded(pid))
            continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

} // namespace cwslicer
