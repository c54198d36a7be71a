#include "ReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cwmesh
{

namespace
{

const std::string kUnique = "XXXXXX";
const std::string kSuffix = ".part";
// As many links as the system itself follows in one path.
const int kMostHops = 40;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mask is read, not set and put back: setting it would race with other threads creating
// files meanwhile.
mode_t creationMask()
{
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0)
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        std::fclose(status);
    }
    return mask;
}

// File systems that keep no modes or owners (FAT through FUSE) answer so; the file is then
// written as they keep it rather than not at all.
bool keepsNoModes(int error)
{
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

bool giveMode(int fd, mode_t mode)
{
    return ::fchmod(fd, mode) == 0 || keepsNoModes(errno);
}

// EPERM: an owner or group that is not the user's to give.
bool giveOwner(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group) == 0 || errno == EPERM || keepsNoModes(errno);
}

// A file replaced keeps its permissions, its group where the user may give it that group, and
// its owner where the process may give it: a user's file saved by the superuser stays the
// user's, who could not write it again otherwise. A new one gets what any newly created file
// would. The owner goes first: a change of owner or group may clear the set-id bits.
bool takeOverOwnership(int fd, const std::string& file)
{
    struct stat old;
    if (::lstat(file.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return giveMode(fd, 0666 & ~creationMask());
    const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    return giveOwner(fd, owner, old.st_gid) && giveMode(fd, old.st_mode & 07777);
}

// As the kernel's protected links rule has it: in a sticky folder that all may write, only a
// link of the user's or of the folder's owner leads anywhere, so that a link another user
// planted there cannot take the write to a file of the user's.
bool mayFollow(const struct stat& link, const std::string& folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        return false;
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

// A file cannot take the place of a folder or a device: the link to one is replaced itself. Nor
// may a user's link lead the superuser's save to a file that is not that user's (a system file,
// or a new one in a system folder): the superuser follows another user's link only to a file
// of the link's owner.
bool leadsToAFile(const struct stat& link, const std::string& next)
{
    struct stat info;
    if (::lstat(next.c_str(), &info) != 0)
        return ::geteuid() != 0 || link.st_uid == 0;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return false;
    return ::geteuid() != 0 || link.st_uid == 0 || info.st_uid == link.st_uid;
}

bool readLink(const std::string& path, std::string& text)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), &buffer[0], buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return false;
    text = buffer.substr(0, static_cast<std::size_t>(length));
    return true;
}

// The file a replacement of path writes: where the links at path lead (a relative one from its
// own folder), so that a link a dotfile manager made stays a link and its file gets the
// change; path itself where no link is followed. Empty, errno ELOOP, for a chain too long.
std::string fileBehind(const std::string& path)
{
    std::string at = path;
    for (int hop = 0; hop < kMostHops; ++hop)
    {
        struct stat info;
        std::string text;
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || !mayFollow(info, folderOf(at)) ||
            !readLink(at, text))
            return at;
        const std::string next = text[0] == '/' ? text : folderOf(at) + "/" + text;
        if (!leadsToAFile(info, next))
            return at;
        at = next;
    }
    errno = ELOOP;
    return std::string();
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the open file still lies at path: a remover of leftovers may have taken the name
// away before the lock was held.
bool liesAt(int fd, const std::string& path)
{
    struct stat named, open;
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && sameFile(named, open);
}

int lockFile(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Once its folder entry is on disk, a crash cannot bring the old file back under the name.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Removes the leftover at path when no writer holds its lock any longer.
bool removeIfUnlocked(const std::string& path)
{
    // Not following a link and not waiting on a pipe that took the name meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool removed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                         lockFile(fd, LOCK_EX | LOCK_NB) == 0 && liesAt(fd, path) && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Creates a file of a fresh name after pattern, which it fills in, and locks it; its descriptor
// or -1. A remover that found the file before it was locked took it away: another name is
// tried. Where the file system offers no locks the file goes unlocked, and as no remover can
// lock it either, it is kept.
int createLocked(std::string& pattern)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string name = pattern;
        const int fd = ::mkostemps(&name[0], static_cast<int>(kSuffix.size()), O_CLOEXEC);
        if (fd < 0)
            return -1;
        lockFile(fd, LOCK_EX);
        if (liesAt(fd, name))
        {
            pattern = name;
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The temporary name's start: the target's name and the tag, cut so that the whole name stays
// within what a folder entry may hold; a target whose name is near that limit can be saved too.
std::string headOf(const std::string& targetName, const std::string& tag)
{
    const std::size_t limit = NAME_MAX - kUnique.size() - kSuffix.size();
    return (targetName + "." + tag).substr(0, limit);
}

bool isUniquePart(const std::string& text)
{
    if (text.size() != kUnique.size())
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes the ended leftovers in folder whose names the test takes; the number removed.
int removeUnlockedIn(const std::string& folder, const std::function<bool(const std::string&)>& isLeftover)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir))
        if (isLeftover(entry->d_name) && removeIfUnlocked(folder + "/" + entry->d_name))
            ++removed;
    ::closedir(dir);
    return removed;
}

bool endsWithAnyCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& target, const std::string& tag) : m_target(target), m_tag(tag) {}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::open()
{
    discard();
    struct stat existing;
    if (m_target.empty() || nameOf(m_target).empty())
    {
        errno = EINVAL;
        return false;
    }
    m_file = fileBehind(m_target);
    if (m_file.empty())
        return false;
    if (nameOf(m_file).empty())
    {
        errno = EINVAL;
        return false;
    }
    // Renamed over, a device or a folder would be lost or the rename would fail late.
    if (::lstat(m_file.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
    {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (!mayWrite(m_file))
        return false;
    std::string name = folderOf(m_file) + "/" + headOf(nameOf(m_file), m_tag) + kUnique + kSuffix;
    m_fd = createLocked(name);
    if (m_fd < 0)
        return false;
    m_temp = name;
    return true;
}

bool ReplacingFile::mayReplace(const std::string& target)
{
    const std::string file = fileBehind(target);
    // A chain of links too long is no matter of permissions; open says what it is.
    return file.empty() || mayWrite(file);
}

bool ReplacingFile::mayWrite(const std::string& file)
{
    struct stat info;
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return true;
    // The superuser may write any file; one with no write bit at all is still left as its
    // owner made it, as a plain editor asks before writing over it.
    const bool granted = ::geteuid() == 0 ? (info.st_mode & 0222) != 0
                                          : ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
    if (!granted)
        errno = EACCES;
    return granted;
}

std::string ReplacingFile::writePath() const
{
    if (m_fd < 0)
        return m_temp;
    // Named by process id rather than "self", the name serves child processes as well.
    const std::string byHandle = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(m_fd);
    return ::access(byHandle.c_str(), F_OK) == 0 ? byHandle : m_temp;
}

bool ReplacingFile::isWritePath(const std::string& path)
{
    const std::string head = "/proc/" + std::to_string(::getpid()) + "/fd/";
    return path.size() > head.size() && path.compare(0, head.size(), head) == 0 &&
           path.find_first_not_of("0123456789", head.size()) == std::string::npos;
}

bool ReplacingFile::write(const char* data, std::size_t size)
{
    while (m_fd >= 0 && size > 0)
    {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return m_fd >= 0;
}

bool ReplacingFile::commit()
{
    if (m_fd < 0)
        return false;
    // A full disk may show only now; the data must be on disk before the name points at it.
    // The file stays open, and so locked, until it has its name: a remover of leftovers
    // cannot take it meanwhile.
    if (::fsync(m_fd) != 0 || !mayWrite(m_file) || !takeOverOwnership(m_fd, m_file) || !stillNamed() ||
        ::rename(m_temp.c_str(), m_file.c_str()) != 0)
    {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    m_temp.clear();
    ::close(m_fd);
    m_fd = -1;
    syncFolder(folderOf(m_file));
    return true;
}

// Whatever holds the temporary name is renamed: something put there in place of our file
// must not become the target.
bool ReplacingFile::stillNamed() const
{
    struct stat named, open;
    if (::lstat(m_temp.c_str(), &named) != 0 || ::fstat(m_fd, &open) != 0)
        return false;
    if (sameFile(named, open))
        return true;
    errno = EEXIST;
    return false;
}

// Removed while the file is still locked: no remover of leftovers is at it meanwhile.
void ReplacingFile::discard()
{
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ReplacingFile::replace(const std::string& target, const char* data, std::size_t size)
{
    ReplacingFile file(target);
    return file.open() && file.write(data, size) && file.commit();
}

bool ReplacingFile::isTemporaryOf(const std::string& name, const std::string& targetName, const std::string& tag)
{
    const std::string head = headOf(targetName, tag);
    if (targetName.empty() || name.size() != head.size() + kUnique.size() + kSuffix.size())
        return false;
    return name.compare(0, head.size(), head) == 0 && isUniquePart(name.substr(head.size(), kUnique.size())) &&
           name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

bool ReplacingFile::isTemporaryOfSuffix(const std::string& name, const std::string& targetSuffix,
                                        const std::string& tag)
{
    const std::size_t tail = kUnique.size() + kSuffix.size();
    if (name.size() <= tail || !isUniquePart(name.substr(name.size() - tail, kUnique.size())) ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    // A name cut to the longest a folder entry may hold no longer shows what it was cut from.
    if (name.size() == NAME_MAX)
        return true;
    const std::string mark = "." + tag;
    const std::string head = name.substr(0, name.size() - tail);
    if (head.size() < mark.size() || head.compare(head.size() - mark.size(), mark.size(), mark) != 0)
        return false;
    const std::string targetName = head.substr(0, head.size() - mark.size());
    return endsWithAnyCase(targetName, targetSuffix) && isTemporaryOf(name, targetName, tag);
}

int ReplacingFile::removeLeftovers(const std::string& target, const std::string& tag)
{
    // Where the links lead, as the replacement itself wrote.
    const std::string file = fileBehind(target);
    const std::string name = nameOf(file);
    if (name.empty())
        return 0;
    return removeUnlockedIn(folderOf(file),
                            [&](const std::string& entry) { return isTemporaryOf(entry, name, tag); });
}

int ReplacingFile::removeLeftoversIn(const std::string& folder, const std::string& targetSuffix,
                                     const std::string& tag)
{
    return removeUnlockedIn(folder, [&](const std::string& entry) {
        return isTemporaryOfSuffix(entry, targetSuffix, tag);
    });
}

} // namespace cwmesh
