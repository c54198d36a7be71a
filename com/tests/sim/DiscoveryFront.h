#pragma once

#include "Printer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace comsim
{
// Answers discovery queries: joins the group 225.0.0.9 on the loopback interface at a UDP
// port and replies from an address of its own (127.0.0.2, 127.0.0.3 ...) to the address
// and port each query carries.
class DiscoveryFront
{
public:
    // udpPort 0 picks a free port; further printers join that port. With `iface` (an
    // address of this host) the front joins the group there, replies from that address and
    // answers any sender: for a private network namespace a test has made.
    DiscoveryFront(Printer& printer, uint16_t tcpPort, uint16_t udpPort = 0,
                   const std::string& iface = "");
    ~DiscoveryFront();
    DiscoveryFront(const DiscoveryFront&) = delete;
    DiscoveryFront& operator=(const DiscoveryFront&) = delete;

    uint16_t port() const { return m_udpPort; }
    const std::string& address() const { return m_address; }
    void set_spare(uint16_t v) { m_spare = v; }
    int queries() const { return m_queries; }
    // Every query received, byte for byte.
    std::vector<std::string> query_bytes() const;
    // How many replies each query gets, and their size (the printers send 140 bytes).
    void set_answers(int n) { m_answers = n; }
    void set_reply_size(std::size_t n) { m_replySize = n; }
    // Another model's product id in the replies (0: the printer's own).
    void set_product_id(uint16_t pid) { m_pid = pid; }

private:
    void run();

    Printer& m_printer;
    uint16_t m_tcpPort;
    uint16_t m_udpPort = 0;
    std::atomic<uint16_t> m_spare{0};
    std::string m_address;
    int m_listen = -1;
    int m_reply = -1;
    std::atomic<int> m_queries{0};
    std::atomic<int> m_answers{1};
    std::atomic<std::size_t> m_replySize{140};
    std::atomic<uint16_t> m_pid{0};
    bool m_anySender = false;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_queryBytes;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace comsim
