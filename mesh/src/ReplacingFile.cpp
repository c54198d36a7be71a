#include "ReplacingFile.h"

#include "LinkWalk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <random>
#include <set>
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
const char kUniqueLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path the system gives an open folder, for what is shown and logged.
std::string pathOf(int folder)
{
    std::string buffer(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = ::readlink(link.c_str(), &buffer[0], buffer.size());
    return length > 0 ? buffer.substr(0, static_cast<std::size_t>(length)) : std::string(".");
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

bool statAt(int folder, const std::string& name, struct stat& info)
{
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file replaced keeps its permissions, its group where the user may give it that group, and
// its owner where the process may give it: a user's file saved by the superuser stays the
// user's, who could not write it again otherwise. A new one gets what any newly created file
// would. The owner goes first: a change of owner or group may clear the set-id bits.
bool takeOverOwnership(int fd, int folder, const std::string& name)
{
    struct stat old;
    if (!statAt(folder, name, old) || !S_ISREG(old.st_mode))
        return giveMode(fd, 0666 & ~creationMask());
    const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    return giveOwner(fd, owner, old.st_gid) && giveMode(fd, old.st_mode & 07777);
}

// A file cannot take the place of a folder or a device: the link to one is not followed. Nor
// may a user's link lead the superuser's save to a file that is not that user's (a system file,
// or a new one in a system folder): the superuser follows another user's link only to a file
// of the link's owner.
bool leadsToAFile(const struct stat& link, int folder, const std::string& name)
{
    struct stat info;
    if (name.empty())
        return false;
    if (!statAt(folder, name, info))
        return ::geteuid() != 0 || link.st_uid == 0;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return false;
    return ::geteuid() != 0 || link.st_uid == 0 || info.st_uid == link.st_uid;
}

// The folder and name a replacement of path writes: where the links at path lead (a relative
// one from its own folder), so that a link a dotfile manager made stays a link and its file
// gets the change; the link itself where it is not followed (`stopped`). Each folder is opened
// as it is judged, and what follows acts on it. False with errno, ELOOP for a chain too long.
bool judgeLinks(const std::string& path, FolderHandle& folder, std::string& name, bool& stopped)
{
    LinkWalk walk;
    stopped = false;
    if (!walk.folderOf(AT_FDCWD, path, folder, name))
        return false;
    for (;;)
    {
        struct stat info, here;
        std::string text;
        if (name.empty() || !statAt(folder.fd(), name, info) || !S_ISLNK(info.st_mode))
            return true;
        if (!walk.hop() || ::fstat(folder.fd(), &here) != 0)
            return false;
        if (!LinkWalk::mayFollow(info, here) || !LinkWalk::readLink(folder.fd(), name, text))
            return stopped = true;
        FolderHandle nextFolder;
        std::string nextName;
        if (!walk.folderOf(folder.fd(), text, nextFolder, nextName))
            return false;
        if (!leadsToAFile(info, nextFolder.fd(), nextName))
            return stopped = true;
        folder = std::move(nextFolder);
        name = nextName;
    }
}

// The errno of a read refused at a link not followed: the superuser's save refuses another
// user's such link, as a file of the superuser's in its place would shut the link's owner out;
// a plain user's replaces the link itself. Neither reads through it.
int refusalOfLinks()
{
    return ::geteuid() == 0 ? EPERM : EACCES;
}

// As judgeLinks, for a replacement: false, errno EPERM, for the superuser at another user's
// link not followed. The superuser's own link (to a device, say) is replaced as a user's own is.
bool judge(const std::string& path, FolderHandle& folder, std::string& name)
{
    bool stopped = false;
    if (!judgeLinks(path, folder, name, stopped))
        return false;
    struct stat link;
    if (stopped && ::geteuid() == 0 && (!statAt(folder.fd(), name, link) || link.st_uid != 0))
    {
        errno = EPERM;
        return false;
    }
    return true;
}

// False, errno EACCES, for a regular file the user may not write as its permission bits say.
bool mayWrite(int folder, const std::string& name)
{
    struct stat info;
    if (!statAt(folder, name, info) || !S_ISREG(info.st_mode))
        return true;
    // The superuser may write any file; one with no write bit at all is still left as its
    // owner made it, as a plain editor asks before writing over it.
    const bool granted = ::geteuid() == 0 ? (info.st_mode & 0222) != 0
                                          : ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0;
    if (!granted)
        errno = EACCES;
    return granted;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the open file still lies at name: a remover of leftovers may have taken the name
// away before the lock was held.
bool liesAt(int fd, int folder, const std::string& name)
{
    struct stat named, open;
    return statAt(folder, name, named) && ::fstat(fd, &open) == 0 && sameFile(named, open);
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
void syncFolder(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Removes the leftover called name in folder when no writer holds its lock any longer.
bool removeIfUnlocked(int folder, const std::string& name)
{
    // Not following a link and not waiting on a pipe that took the name meanwhile.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool removed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                         lockFile(fd, LOCK_EX | LOCK_NB) == 0 && liesAt(fd, folder, name) &&
                         ::unlinkat(folder, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

// The pattern with its Xs replaced by letters and digits drawn at random.
std::string uniqueName(const std::string& pattern)
{
    static thread_local std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kUniqueLetters - 2);
    std::string name = pattern;
    const std::size_t at = name.size() - kSuffix.size() - kUnique.size();
    for (std::size_t i = 0; i < kUnique.size(); ++i)
        name[at + i] = kUniqueLetters[letter(draw)];
    return name;
}

// Creates, in folder, a file of a fresh name after pattern, which it fills in, and locks it; its
// descriptor or -1. A remover that found the file before it was locked took it away: another
// name is tried. Where the file system offers no locks the file goes unlocked, and as no
// remover can lock it either, it is kept.
int createLocked(int folder, std::string& pattern)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string name = uniqueName(pattern);
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        lockFile(fd, LOCK_EX);
        if (liesAt(fd, folder, name))
        {
            pattern = name;
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The replacements under way, which an end abandons; once it has, no other begins.
struct UnderWay
{
    std::mutex lock;
    std::set<ReplacingFile*> files;
    bool abandoned = false;
};

// Never destroyed: a writer may still run on another thread as the process ends.
UnderWay& underWay()
{
    static UnderWay* const all = new UnderWay;
    return *all;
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
int removeUnlockedIn(int folder, const std::function<bool(const std::string&)>& isLeftover)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir)
    {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir))
        if (isLeftover(entry->d_name) && removeIfUnlocked(folder, entry->d_name))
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
    if (m_target.empty() || nameOf(m_target).empty())
    {
        errno = EINVAL;
        return false;
    }
    if (!judge(m_target, m_folder, m_name))
        return false;
    if (m_name.empty())
    {
        errno = EINVAL;
        return false;
    }
    // Renamed over, a device or a folder would be lost or the rename would fail late.
    struct stat existing;
    if (statAt(m_folder.fd(), m_name, existing) && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
    {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (!mayWrite(m_folder.fd(), m_name))
        return false;
    std::string name = headOf(m_name, m_tag) + kUnique + kSuffix;
    m_fd = createLocked(m_folder.fd(), name);
    if (m_fd < 0)
        return false;
    m_tempName = name;
    m_temp = pathOf(m_folder.fd()) + "/" + name;
    return enrol();
}

// Among the replacements an end abandons; after that end has begun, none starts.
bool ReplacingFile::enrol()
{
    UnderWay& all = underWay();
    {
        std::lock_guard<std::mutex> hold(all.lock);
        if (!all.abandoned)
        {
            all.files.insert(this);
            m_enrolled = true;
            return true;
        }
    }
    ::unlinkat(m_folder.fd(), m_tempName.c_str(), 0);
    discard();
    errno = ECANCELED;
    return false;
}

bool ReplacingFile::mayReplace(const std::string& target)
{
    FolderHandle folder;
    std::string name;
    if (!judge(target, folder, name))
        // A chain of links too long, a folder not there: no matter of permissions; open says
        // what it is.
        return errno != EPERM;
    return mayWrite(folder.fd(), name);
}

int ReplacingFile::openForReading(const std::string& path, int flags)
{
    FolderHandle folder;
    std::string name;
    bool stopped = false;
    if (!judgeLinks(path, folder, name, stopped))
        return -1;
    if (name.empty())
    {
        errno = EISDIR;
        return -1;
    }
    if (!stopped)
        return ::openat(folder.fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    // A link the judgement stopped at: what it leads to is opened only where it is no file at
    // all (a folder, a device), which the reader then refuses as such; a file reached through
    // it, also one put there meanwhile, is never read.
    const int fd = ::openat(folder.fd(), name.c_str(), flags | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode))
        return fd;
    if (fd >= 0)
        ::close(fd);
    errno = refusalOfLinks();
    return -1;
}

int ReplacingFile::abandonAll()
{
    UnderWay& all = underWay();
    std::lock_guard<std::mutex> hold(all.lock);
    all.abandoned = true;
    int removed = 0;
    for (ReplacingFile* file : all.files)
    {
        removed += ::unlinkat(file->m_folder.fd(), file->m_tempName.c_str(), 0) == 0 ? 1 : 0;
        file->m_enrolled = false;
    }
    all.files.clear();
    return removed;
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
    if (abandoned())
    {
        discard();
        errno = ECANCELED;
        return false;
    }
    // A full disk may show only now; the data must be on disk before the name points at it.
    // The file stays open, and so locked, until it has its name: a remover of leftovers
    // cannot take it meanwhile.
    if (::fsync(m_fd) != 0 || !mayWrite(m_folder.fd(), m_name) || !takeOverOwnership(m_fd, m_folder.fd(), m_name) ||
        !stillNamed() || !renameUnlessAbandoned())
    {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    m_tempName.clear();
    m_temp.clear();
    ::close(m_fd);
    m_fd = -1;
    syncFolder(m_folder.fd());
    return true;
}

bool ReplacingFile::abandoned() const
{
    UnderWay& all = underWay();
    std::lock_guard<std::mutex> hold(all.lock);
    return !m_enrolled;
}

// An end that abandoned the replacement removed its file: it never becomes the target. Once
// renamed, the end has nothing of it to remove.
bool ReplacingFile::renameUnlessAbandoned()
{
    UnderWay& all = underWay();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!m_enrolled)
    {
        errno = ECANCELED;
        return false;
    }
    if (::renameat(m_folder.fd(), m_tempName.c_str(), m_folder.fd(), m_name.c_str()) != 0)
        return false;
    all.files.erase(this);
    m_enrolled = false;
    return true;
}

// Whatever holds the temporary name is renamed: something put there in place of our file
// must not become the target.
bool ReplacingFile::stillNamed() const
{
    struct stat named, open;
    if (!statAt(m_folder.fd(), m_tempName, named) || ::fstat(m_fd, &open) != 0)
        return false;
    if (sameFile(named, open))
        return true;
    errno = EEXIST;
    return false;
}

// Removed while the file is still locked: no remover of leftovers is at it meanwhile. An end
// that abandoned the replacement removed it already.
void ReplacingFile::discard()
{
    {
        UnderWay& all = underWay();
        std::lock_guard<std::mutex> hold(all.lock);
        if (m_enrolled)
        {
            ::unlinkat(m_folder.fd(), m_tempName.c_str(), 0);
            all.files.erase(this);
        }
        m_enrolled = false;
    }
    m_tempName.clear();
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
    FolderHandle folder;
    std::string name;
    if (!judge(target, folder, name) || name.empty())
        return 0;
    return removeUnlockedIn(folder.fd(),
                            [&](const std::string& entry) { return isTemporaryOf(entry, name, tag); });
}

int ReplacingFile::removeLeftoversIn(const std::string& folder, const std::string& targetSuffix,
                                     const std::string& tag)
{
    const FolderHandle opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid())
        return 0;
    return removeUnlockedIn(opened.fd(), [&](const std::string& entry) {
        return isTemporaryOfSuffix(entry, targetSuffix, tag);
    });
}

} // namespace cwmesh
