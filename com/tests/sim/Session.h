#pragma once

#include "Printer.h"

#include <atomic>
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
        PeerClosed,
        Stopped,
        Closed,  // the printer closed the link (fault or request)
        Reset,   // the printer reset the link
    };

    Session(Printer& printer, int fd, Upload upload, bool socket);
    // Runs until the other end closes, `stop` is set or a fault ends the link; `tick` is
    // called at least every 50 ms and may ask for the link to be closed by returning true.
    End run(const std::atomic<bool>& stop, const std::function<bool()>& tick);

private:
    bool write_all(const char* data, std::size_t n);
    bool pause(int ms, const std::atomic<bool>& stop);
    End reply(const Reply& r, const std::atomic<bool>& stop);
    bool consume(End& end, const std::atomic<bool>& stop);

    Printer& m_printer;
    int m_fd;
    Upload m_upload;
    bool m_socket;
    std::string m_in;
};

// Closes a socket so that the other end sees a reset rather than an orderly close.
void reset_socket(int fd);

} // namespace comsim
