/*
 * Runs a simulated printer's command service on a loopback TCP port, with one thread that accepts
 * a connection, serves it to its end through a Session and then takes the next. Callers on other
 * threads leave their wishes in shared flags; the thread picks them up between connections and in
 * the tick of a running session. Stopping and resuming the listening block on a condition variable
 * until that thread has acted, while dropping a connection watches the count of ended ones.
 */
#include "TcpFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace comsim
{
int connect_loopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

TcpFront::TcpFront(Printer& printer, uint16_t port) : m_printer(&printer), m_port(port)
{
    open_listener();
    if (m_listen < 0)
        throw std::runtime_error("simulated printer cannot listen");
    m_thread = std::thread([this] { run(); });
}

TcpFront::~TcpFront()
{
    m_stop = true;
    m_thread.join();
    if (m_listen >= 0)
        close(m_listen);
}

void TcpFront::open_listener()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    {
        close(fd);
        return;
    }
    // Port 0 lets the system choose; keeping the chosen number makes a later reopening come back
    // on the same port.
    m_port = ntohs(a.sin_port);
    m_listen = fd;
}

// Applies the wanted listening state on the acceptor's thread, so that no other thread
// closes a descriptor being polled.
bool TcpFront::sync_listening()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_wantListening && m_listen >= 0)
    {
        close(m_listen);
        m_listen = -1;
    }
    else if (m_wantListening && m_listen < 0)
        open_listener();
    m_synced.notify_all();
    // The exchange takes the drop request and clears it, so one request ends at most one
    // connection.
    return m_wantDrop.exchange(false);
}

void TcpFront::stop_listening()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wantListening = false;
    // The flag alone closes nothing: the acceptor must pass through sync_listening, which also
    // runs from a session's tick, so this returns even while a connection is served.
    m_synced.wait(lock, [this] { return m_listen < 0; });
}

void TcpFront::listen_again()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wantListening = true;
    m_synced.wait(lock, [this] { return m_listen >= 0; });
}

bool TcpFront::drop_connection(bool reset)
{
    // Taken before the request is made, so that a connection ending at once still counts; 500
    // waits of 10 ms make the limit about 5 seconds.
    const int ended = m_ended;
    m_dropReset = reset;
    m_wantDrop = true;
    for (int i = 0; i < 500 && m_ended == ended; ++i)
        usleep(10000);
    return m_ended != ended;
}

void TcpFront::set_cut(const Session::LinkCut& cut)
{
    m_stopReadingAfter = cut.stopReadingAfter;
    m_closeAfter = cut.closeAfter;
    m_readAfterClose = cut.readAfterClose;
}

// On the acceptor's thread, like every use of the listening descriptor.
bool TcpFront::connection_waits()
{
    if (m_listen < 0)
        return false;
    pollfd p{m_listen, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

void TcpFront::run()
{
    while (!m_stop)
    {
        sync_listening();
        pollfd p{m_listen, POLLIN, 0};
        if (m_listen < 0 || poll(&p, 1, 50) <= 0)
        {
            if (m_listen < 0)
                usleep(10000);
            continue;
        }
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++m_connections;
        // A request left from before this connection must not end it.
        m_wantDrop = false;
        m_stalled = false;
        Printer& printer = *m_printer;
        Session session(printer, fd, m_upload, true);
        session.set_cut({m_stopReadingAfter, m_closeAfter, m_readAfterClose}, &m_stalled);
        const bool newestWins = m_newestWins;
        if (newestWins)
            session.set_superseded([this] { return connection_waits(); });
        // The tick keeps the listening state current during a long session; its true return asks
        // the session to close the link.
        const Session::End end = session.run(m_stop, [this, newestWins] {
            return sync_listening() || (newestWins && connection_waits());
        });
        if (end == Session::End::Reset || (end == Session::End::Closed && m_dropReset))
            reset_socket(fd);
        else
            close(fd);
        m_dropReset = false;
        ++m_ended;
    }
}

} // namespace comsim
