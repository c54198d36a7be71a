#pragma once

#include "Printer.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace comsim
{
// One connection of a front end: reads command lines (and upload data) from a descriptor,
// lets the printer answer, and writes the replies the way the armed faults say.
class Session
{
public:
    enum class Upload
    {
        Blocks,  // acknowledged 4112-byte blocks after "~M28" (network)
        Raw,     // the announced number of bytes after "~M28"
    };
    enum class End
    {
        Open,  // not ended (yet)
        PeerClosed,
        Stopped,
        Closed,  // the printer closed the link (fault or request)
        Reset,   // the printer reset the link
    };

    // Faults of the link itself, counted in upload bytes received on this connection
    // (negative: never): it stops reading, or closes, once that many have come.
    struct LinkCut
    {
        int64_t stopReadingAfter = -1;
        int64_t closeAfter = -1;
        // A printer that stopped reading reads again once the other end has closed, as over
        // a route put back after the program let the link go (see take_rest).
        bool readAfterClose = false;
    };

    Session(Printer& printer, int fd, Upload upload, bool socket);
    // `stalled` is set once the session has stopped reading.
    void set_cut(const LinkCut& cut, std::atomic<bool>* stalled);
    // Whether another connection waits to be served: a reply held then is given up and the
    // link closed, as a printer that takes its newest connection does.
    void set_superseded(std::function<bool()> superseded) { m_superseded = std::move(superseded); }
    // Runs until the other end closes, `stop` is set or a fault ends the link; `tick` is
    // called at least every 50 ms and may ask for the link to be closed by returning true.
    End run(const std::atomic<bool>& stop, const std::function<bool()>& tick);

private:
    bool write_all(const char* data, std::size_t n, const std::atomic<bool>* stop = nullptr);
    bool pause(int ms, const std::atomic<bool>& stop);
    End reply(const Reply& r, const std::atomic<bool>& stop);
    End flood(const std::string& b, const std::string& line, int64_t count,
              const std::atomic<bool>& stop);
    bool consume(End& end, const std::atomic<bool>& stop);
    void take_unanswerable();
    End take_rest(const std::atomic<bool>& stop);
    void await_input(const std::atomic<bool>& stop);
    End await_drain(int ms, const std::atomic<bool>& stop);
    bool reached(int64_t limit) const;
    std::size_t read_room(std::size_t capacity) const;
    End given_up() const;
    End hold_reply(const std::atomic<bool>& stop);

    Printer& m_printer;
    int m_fd;
    Upload m_upload;
    bool m_socket;
    std::string m_in;
    LinkCut m_cut;
    std::atomic<bool>* m_stalled = nullptr;
    // Replies go nowhere: the other end has gone.
    bool m_mute = false;
    int64_t m_uploadBytes = 0;
    // A fault stopped the reading for the rest of the connection.
    bool m_stuck = false;
    std::function<bool()> m_superseded;
    // Which of the printer's connections this is.
    int m_link = 0;
};

// Closes a socket so that the other end sees a reset rather than an orderly close.
void reset_socket(int fd);

} // namespace comsim
