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

// The first descriptor a thread blocked in poll() waits on, read through /proc/self/mem (the
// thread may return meanwhile: the value is then merely stale). -1 when the thread is in no
// poll() with a wait in [least, most].
int polled_fd(const std::string& task, long least, long most)
{
    FILE* in = std::fopen(("/proc/self/task/" + task + "/syscall").c_str(), "r");
    if (!in)
        return -1;
    long nr = -1;
    unsigned long fds = 0, nfds = 0, wait = 0;
    const int got = std::fscanf(in, "%ld %lx %lx %lx", &nr, &fds, &nfds, &wait);
    std::fclose(in);
    const long waitMs = static_cast<long>(static_cast<int>(wait));
    if (got != 4 || nr != SYS_poll || nfds < 1 || nfds > 2 || waitMs < least || waitMs > most)
        return -1;
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return -1;
    pollfd first{};
    const bool read = pread(mem, &first, sizeof first, static_cast<off_t>(fds)) == sizeof first;
    close(mem);
    return read ? first.fd : -1;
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
