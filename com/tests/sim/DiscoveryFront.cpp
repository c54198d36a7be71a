/*
 * Answers discovery datagrams sent to a multicast group with a record describing the printer. The
 * constructor prepares one socket joined to the group and another bound to the reply address, then
 * starts a thread whose loop receives, stores and answers queries. The setters change atomics that
 * the loop reads for each query, while a mutex guards the stored query bytes. The printer is held
 * by reference, so it must outlive this object; destruction raises the stop flag and waits for the
 * loop before closing the sockets.
 */
#include "DiscoveryFront.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace comsim
{
namespace
{
constexpr const char* group = "225.0.0.9";
std::atomic<int> next_host{0};

void put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
} // namespace

DiscoveryFront::DiscoveryFront(Printer& printer, uint16_t tcpPort, uint16_t udpPort,
                               const std::string& iface)
    : m_printer(printer), m_tcpPort(tcpPort), m_anySender(!iface.empty())
{
    m_listen = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Both options must be set before bind(), or a second front in the group could not share the
    // address and port.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(udpPort);
    inet_pton(AF_INET, group, &a.sin_addr);
    socklen_t len = sizeof a;
    ip_mreq join{};
    inet_pton(AF_INET, group, &join.imr_multiaddr);
    join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    if (m_anySender)
        inet_pton(AF_INET, iface.c_str(), &join.imr_interface);
    // getsockname() overwrites the port in `a` with the bound one, which is how a requested port
    // of 0 becomes a real number.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        setsockopt(m_listen, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
    {
        close(m_listen);
        throw std::runtime_error("simulated printer cannot join the discovery group");
    }
    m_udpPort = ntohs(a.sin_port);

    m_address = m_anySender ? iface : "127.0.0." + std::to_string(next_host++ % 250 + 2);
    m_reply = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, m_address.c_str(), &own.sin_addr);
    if (bind(m_reply, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0)
    {
        close(m_listen);
        close(m_reply);
        throw std::runtime_error("simulated printer cannot bind its reply address");
    }
    // Started last, so that run() finds both sockets ready and a throw above leaves no thread to
    // join.
    m_thread = std::thread([this] { run(); });
}

DiscoveryFront::~DiscoveryFront()
{
    m_stop = true;
    m_thread.join();
    close(m_listen);
    close(m_reply);
}

void DiscoveryFront::run()
{
    while (!m_stop)
    {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms limit bounds how long a stop request goes unnoticed.
        if (poll(&p, 1, 50) <= 0)
            continue;
        unsigned char query[64];
        const ssize_t n = recv(m_listen, query, sizeof query, 0);
        if (n < 8)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queryBytes.emplace_back(reinterpret_cast<const char*>(query), n);
        }
        ++m_queries;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // Address and port already come in network order, so they are copied without conversion.
        memcpy(&to.sin_addr.s_addr, query, 4);
        memcpy(&to.sin_port, query + 4, 2);
        // Only loopback senders are answered, unless the test's own namespace is served.
        if (!m_anySender && (ntohl(to.sin_addr.s_addr) >> 24) != 127)
            continue;
        unsigned char reply[160] = {};
        const std::string name = m_printer.name();
        // A name is cut to 131 bytes, which leaves a zero byte before the port at offset 132.
        memcpy(reply, name.data(), std::min<std::size_t>(name.size(), 131));
        put16(reply + 132, m_tcpPort);
        put16(reply + 134, m_spare);
        put16(reply + 136, m_pid ? m_pid.load() : m_printer.product_id());
        put16(reply + 138, m_printer.occupied() ? 1 : 0);
        const std::size_t size = std::min(m_replySize.load(), sizeof reply);
        for (int i = 0; i < m_answers; ++i)
            sendto(m_reply, reply, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}

std::vector<std::string> DiscoveryFront::query_bytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queryBytes;
}

} // namespace comsim
