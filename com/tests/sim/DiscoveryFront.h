#pragma once

#include "Printer.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace comsim
{
// Answers discovery queries: joins the group 225.0.0.9 on the loopback interface at a UDP
// port and replies from an address of its own (127.0.0.2, 127.0.0.3 ...) to the address
// and port each query carries.
class DiscoveryFront
{
public:
    // udpPort 0 picks a free port; further printers join that port.
    DiscoveryFront(Printer& printer, uint16_t tcpPort, uint16_t udpPort = 0);
    ~DiscoveryFront();
    DiscoveryFront(const DiscoveryFront&) = delete;
    DiscoveryFront& operator=(const DiscoveryFront&) = delete;

    uint16_t port() const { return m_udpPort; }
    const std::string& address() const { return m_address; }
    void set_spare(uint16_t v) { m_spare = v; }
    int queries() const { return m_queries; }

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
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace comsim
