#pragma once

#include "ComEnv.h"
#include "FdCom.h"
#include "Printer.h"
#include "TcpFront.h"
#include "UploadCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace comtest
{
// Shortens the printer layer's waits for one test and restores them afterwards.
struct ScopedEnv
{
    com::ComEnv saved = com::com_env();
    explicit ScopedEnv(int clearMs = 300, int m29PauseMs = 0)
    {
        com::com_env().clear_ms = clearMs;
        com::com_env().m29_pause_ms = m29PauseMs;
    }
    ~ScopedEnv() { com::com_env() = saved; }
};

// The user's end of a simulated printer's pseudo-terminal, raw as a serial line is; -1 where it
// cannot be opened.
inline int openRawTerminal(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fd;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

// The bytes a file held when it was checked, compared byte for byte.
struct CheckedBytes : com::UploadCheck
{
    std::string checked;
    std::string seen;
    explicit CheckedBytes(std::string bytes) : checked(std::move(bytes)) {}
    int64_t size() const override { return static_cast<int64_t>(checked.size()); }
    void add(const char* data, int length) override { seen.append(data, length); }
    bool same() const override { return seen == checked; }
    void restart() override { seen.clear(); }
};

// A fresh folder in the temporary folder, removed with its files afterwards.
struct TempDir
{
    std::string path;
    TempDir()
    {
        std::string name = testing::TempDir() + "comtest.XXXXXX";
        path = mkdtemp(name.data());
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name, const std::string& bytes) const
    {
        const std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both ends of a local stream socket: the transport on `com`, the test writes to `peer`.
struct SocketPair
{
    int peer = -1;
    std::unique_ptr<comsim::FdCom> com;
    SocketPair()
    {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        peer = fds[1];
        com.reset(new comsim::FdCom(fds[0]));
    }
    ~SocketPair()
    {
        if (peer >= 0)
            close(peer);
    }
    void send(const std::string& bytes) const
    {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // True once the transport has read everything sent so far.
    bool taken() const
    {
        int queued = 0;
        return ioctl(peer, SIOCOUTQ, &queued) == 0 && queued == 0;
    }
};

// A simulated printer served over loopback TCP and one plain transport connected to it.
struct Connected
{
    comsim::Printer printer;
    comsim::TcpFront front;
    std::unique_ptr<comsim::FdCom> com;
    explicit Connected(comsim::Model model = comsim::Model::KivII)
        : printer(model), front(printer)
    {
        front.set_upload(comsim::Session::Upload::Raw);
        reconnect();
    }
    void reconnect()
    {
        com.reset();
        com.reset(new comsim::FdCom(comsim::connect_loopback(front.port())));
    }
    // The command lines the printer received since the last call.
    std::vector<std::string> take_lines()
    {
        auto lines = printer.received();
        printer.clear_received();
        return lines;
    }
};

} // namespace comtest
