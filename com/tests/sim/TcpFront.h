#pragma once

#include "Printer.h"
#include "Session.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace comsim
{
// The printer's command service on 127.0.0.1: one connection after another, the printer's
// state kept across them, acknowledged block uploads after "~M28".
class TcpFront
{
public:
    explicit TcpFront(Printer& printer, uint16_t port = 0);
    ~TcpFront();
    TcpFront(const TcpFront&) = delete;
    TcpFront& operator=(const TcpFront&) = delete;

    uint16_t port() const { return m_port; }
    // Another printer put at the address: it serves the connections accepted from now on.
    void serve(Printer& printer) { m_printer = &printer; }
    Printer& serving() const { return *m_printer; }
    // A printer that takes its newest connection: a connection served is closed once another
    // waits, a reply held on it given up (also once its other end has gone).
    void set_newest_wins(bool on) { m_newestWins = on; }
    // Both wait until the acceptor has done it.
    void stop_listening();
    void listen_again();
    // Ends the connection being served (an orderly close, or a reset) and waits until it
    // is gone; false when none ended within a few seconds.
    bool drop_connection(bool reset = false);
    void set_upload(Session::Upload upload) { m_upload = upload; }
    // For the connections accepted from now on.
    void set_cut(const Session::LinkCut& cut);
    // Whether the connection being served has stopped reading (Session::LinkCut).
    bool stalled() const { return m_stalled; }
    int connections() const { return m_connections; }
    // Connections that have ended.
    int ended() const { return m_ended; }

private:
    void run();
    bool sync_listening();
    void open_listener();

    bool connection_waits();

    std::atomic<Printer*> m_printer;
    std::atomic<bool> m_newestWins{false};
    uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_wantListening{true};
    std::atomic<bool> m_wantDrop{false};
    std::atomic<bool> m_dropReset{false};
    std::atomic<int> m_ended{0};
    std::atomic<Session::Upload> m_upload{Session::Upload::Blocks};
    std::atomic<int> m_connections{0};
    std::atomic<int64_t> m_stopReadingAfter{-1};
    std::atomic<int64_t> m_closeAfter{-1};
    std::atomic<bool> m_readAfterClose{false};
    std::atomic<bool> m_stalled{false};
    std::mutex m_mutex;
    std::condition_variable m_synced;
    std::thread m_thread;
};

// A TCP connection to 127.0.0.1:port; -1 on failure.
int connect_loopback(uint16_t port);

} // namespace comsim
