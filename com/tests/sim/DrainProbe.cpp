#include "DrainProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace comsim
{
namespace
{
uint16_t port_of(int fd, bool peer)
{
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &length)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return rc == 0 && addr.sin_family == AF_INET ? ntohs(addr.sin_port) : 0;
}

// What a thread's poll() asks, as the kernel shows it: libc's poll() is the poll system call
// where the kernel has one, and ppoll (its wait as a timespec) where it does not (arm64, say).
struct PollWait
{
    unsigned long fds = 0, nfds = 0;
    long waitMs = -1;
};

bool read_mem(int mem, unsigned long at, void* into, std::size_t size)
{
    return pread(mem, into, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
}

bool poll_wait(const std::string& task, int mem, PollWait& wait)
{
    FILE* in = std::fopen(("/proc/self/task/" + task + "/syscall").c_str(), "r");
    if (!in)
        return false;
    long nr = -1;
    unsigned long timeout = 0;
    const int got = std::fscanf(in, "%ld %lx %lx %lx", &nr, &wait.fds, &wait.nfds, &timeout);
    std::fclose(in);
    if (got != 4)
        return false;
#ifdef SYS_poll
    if (nr == SYS_poll)
    {
        wait.waitMs = static_cast<long>(static_cast<int>(timeout));
        return true;
    }
#endif
    timespec ts{};
    if (nr != SYS_ppoll || timeout == 0 || !read_mem(mem, timeout, &ts, sizeof ts))
        return false;
    wait.waitMs = static_cast<long>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
    return true;
}

// The first descriptor a thread blocked in poll() waits on, read through /proc/self/mem (the
// thread may return meanwhile: the value is then merely stale). -1 when the thread is in no
// poll() with a wait in [least, most].
int polled_fd(const std::string& task, long least, long most)
{
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return -1;
    PollWait wait;
    pollfd first{};
    const bool found = poll_wait(task, mem, wait) && wait.nfds >= 1 && wait.nfds <= 2 &&
                       wait.waitMs >= least && wait.waitMs <= most &&
                       read_mem(mem, wait.fds, &first, sizeof first);
    close(mem);
    return found ? first.fd : -1;
}
} // namespace

bool peer_draining(int fd, int ms)
{
    const uint16_t peerPort = port_of(fd, true);
    if (peerPort == 0)
        return false;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return false;
    bool draining = false;
    while (const dirent* e = readdir(dir))
    {
        if (e->d_name[0] == '.')
            continue;
        const int polled = polled_fd(e->d_name, ms * 4 / 5, ms);
        draining = polled >= 0 && polled != fd && port_of(polled, false) == peerPort;
        if (draining)
            break;
    }
    closedir(dir);
    return draining;
}

} // namespace comsim
