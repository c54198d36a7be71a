/*
 * Resolves a path one name at a time, holding a handle on the folder reached so far and opening
 * the next name relative to it. folderOf works through a queue of names still to visit: a folder
 * moves the walk on, a link puts the names of its text at the front, and anything else ends it.
 * Refusals and failures give false with errno set. The link count lives in the object and runs on
 * from one call to the next.
 */
#include "LinkWalk.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace cwmesh
{

namespace
{

// As many links as the system itself follows in one path.
const int kMostHops = 40;

// The names of path, none empty and none ".".
std::deque<std::string> namesOf(const std::string& path)
{
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size())
    {
        // min turns npos into the end of the path, so the last name is cut like the others.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = slash + 1;
    }
    return names;
}

int openFolder(const char* path)
{
    return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Where a path starts: the root for an absolute one, else the folder `from`.
int startOf(int from, const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return openFolder("/");
    if (from == AT_FDCWD)
        return openFolder(".");
    // Duplicated, so that the walk holds a handle of its own and the caller keeps `from`.
    return ::fcntl(from, F_DUPFD_CLOEXEC, 0);
}

// The last name of path: empty where it ends in a slash (a folder is meant) or names none.
std::string lastNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name == "." ? std::string() : name;
}

} // namespace

bool LinkWalk::hop()
{
    if (++m_hops <= kMostHops)
        return true;
    errno = ELOOP;
    return false;
}

bool LinkWalk::mayFollow(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool LinkWalk::readLink(int folder, const std::string& name, std::string& text)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), &buffer[0], buffer.size());
    // A text that fills the buffer may have been cut short, so it counts as too long.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
    {
        if (length >= 0)
            errno = ENAMETOOLONG;
        return false;
    }
    text = buffer.substr(0, static_cast<std::size_t>(length));
    return true;
}

bool LinkWalk::folderOf(int from, const std::string& path, FolderHandle& folder, std::string& name)
{
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    FolderHandle at(startOf(from, path));
    if (!at.valid())
        return false;
    std::deque<std::string> names = namesOf(path);
    name = lastNameOf(path);
    // The last name is returned, not opened: "a/b" walks a and gives b, while "a/b/" walks both
    // and gives an empty name.
    if (!name.empty())
        names.pop_back();
    while (!names.empty())
    {
        const std::string next = names.front();
        names.pop_front();
        struct stat info, here;
        // O_NOFOLLOW with O_PATH opens a link itself, so fstat judges the very object that was
        // opened.
        FolderHandle step(::openat(at.fd(), next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!step.valid() || ::fstat(step.fd(), &info) != 0)
            return false;
        if (S_ISDIR(info.st_mode))
        {
            at = std::move(step);
            continue;
        }
        if (!S_ISLNK(info.st_mode))
        {
            errno = ENOTDIR;
            return false;
        }
        std::string text;
        if (!hop() || ::fstat(at.fd(), &here) != 0)
            return false;
        if (!mayFollow(info, here))
        {
            errno = EACCES;
            return false;
        }
        if (!readLink(at.fd(), next, text))
            return false;
        const std::deque<std::string> inserted = namesOf(text);
        // With c still to visit, a link reading x/y leaves x, y, c. A relative text goes on from
        // `at`, the folder holding the link.
        names.insert(names.begin(), inserted.begin(), inserted.end());
        if (text[0] == '/')
            at.reset(openFolder("/"));
        if (!at.valid())
            return false;
    }
    folder = std::move(at);
    return true;
}

} // namespace cwmesh
