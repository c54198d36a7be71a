#include "Session.h"

#include "DrainProbe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace comsim
{
namespace
{
constexpr std::size_t block_size = 4112;
constexpr int tick_ms = 50;
constexpr int default_endless_ms = 1000;
} // namespace

void reset_socket(int fd)
{
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

Session::Session(Printer& printer, int fd, Upload upload, bool socket)
    : m_printer(printer), m_fd(fd), m_upload(upload), m_socket(socket), m_link(printer.open_link(socket))
{
}

void Session::set_cut(const LinkCut& cut, std::atomic<bool>* stalled)
{
    m_cut = cut;
    m_stalled = stalled;
}

// Where the session watches for a newer connection: it has one (Closed), or the other end
// has gone (PeerClosed); Open while neither.
Session::End Session::given_up() const
{
    if (!m_superseded)
        return End::Open;
    if (m_superseded())
        return End::Closed;
    pollfd p{m_fd, POLLRDHUP, 0};
    const bool gone = poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    return gone ? End::PeerClosed : End::Open;
}

// Waits until the held reply is released; Open then, else how the link ends.
Session::End Session::hold_reply(const std::atomic<bool>& stop)
{
    m_printer.hold(stop, [this] { return given_up() != End::Open; });
    return stop ? End::Stopped : given_up();
}

bool Session::reached(int64_t limit) const
{
    return limit >= 0 && m_printer.upload_open() && m_uploadBytes >= limit;
}

// What may be read now without passing a limit of the upload.
std::size_t Session::read_room(std::size_t capacity) const
{
    if (!m_printer.upload_open())
        return capacity;
    for (const int64_t limit : {m_cut.stopReadingAfter, m_cut.closeAfter})
        if (limit >= 0)
            capacity = std::min<std::size_t>(capacity, static_cast<std::size_t>(limit - m_uploadBytes));
    return capacity;
}

bool Session::write_all(const char* data, std::size_t n, const std::atomic<bool>* stop)
{
    // With `stop`, a socket write never blocks, so that a reader that stops reading does
    // not hold the simulator.
    const int flags = MSG_NOSIGNAL | (stop ? MSG_DONTWAIT : 0);
    while (n > 0 && !m_mute)
    {
        if (stop && *stop)
            return false;
        const ssize_t w = m_socket ? send(m_fd, data, n, flags) : write(m_fd, data, n);
        if (w < 0 && (errno == EINTR || errno == EAGAIN))
        {
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, tick_ms);
            continue;
        }
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool Session::pause(int ms, const std::atomic<bool>& stop)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
    return !stop;
}

Session::End Session::reply(const Reply& r, const std::atomic<bool>& stop)
{
    const std::string& b = r.bytes;
    if (!r.transport)
        return write_all(b.data(), b.size()) ? End::Open : End::PeerClosed;
    const Fault& f = *r.transport;
    switch (f.kind)
    {
    case FaultKind::Reset:
        return End::Reset;
    case FaultKind::CloseMidReply:
        write_all(b.data(), b.size() / 2);
        return End::Closed;
    case FaultKind::Delay:
        if (!pause(f.ms, stop))
            return End::Stopped;
        break;
    case FaultKind::Hold:
    case FaultKind::AnswerOnNext:
    {
        std::size_t cut = 0;
        for (int i = 0; i < f.lines && cut < b.size(); ++i)
        {
            const std::size_t lf = b.find('\n', cut);
            cut = lf == std::string::npos ? b.size() : lf + 1;
        }
        if (!write_all(b.data(), cut))
            return End::PeerClosed;
        if (f.kind == FaultKind::Hold)
        {
            const End held = hold_reply(stop);
            if (held != End::Open)
                return held;
        }
        else
            await_input(stop);
        if (stop)
            return End::Stopped;
        return write_all(b.data() + cut, b.size() - cut) ? End::Open : End::PeerClosed;
    }
    case FaultKind::Twice:
        if (!write_all(b.data(), b.size()))
            return End::PeerClosed;
        break;
    case FaultKind::StopReading:
        m_stuck = true;
        return End::Open;
    case FaultKind::AnswerInDrain:
    {
        const End end = await_drain(f.ms, stop);
        if (end != End::Open)
            return end;
        break;
    }
    case FaultKind::Split:
    {
        const std::size_t third = b.size() / 3 + 1;
        for (std::size_t at = 0; at < b.size(); at += third)
        {
            if (at > 0 && !pause(f.ms, stop))
                return End::Stopped;
            if (!write_all(b.data() + at, std::min(third, b.size() - at)))
                return End::PeerClosed;
        }
        return End::Open;
    }
    case FaultKind::EndlessData:
    {
        if (!write_all(b.data(), b.size()))
            return End::PeerClosed;
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(f.ms > 0 ? f.ms : default_endless_ms);
        for (int i = 0; !stop && std::chrono::steady_clock::now() < end; ++i)
        {
            const std::string line = "Data: " + std::to_string(i) + "\r\n";
            if (!write_all(line.data(), line.size()))
                return End::PeerClosed;
            // Paced so that fewer lines come within a command's time-out than a reply may have.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return End::Open;
    }
    case FaultKind::StatusFlood:
        return flood(b, r.flood, f.lines, stop);
    default:
        break;
    }
    return write_all(b.data(), b.size()) ? End::Open : End::PeerClosed;
}

// The CMD line, `line` `count` times (0: until the link or the simulator ends), then the
// rest of the reply; the lines go out in batches as large as a socket buffer takes.
Session::End Session::flood(const std::string& b, const std::string& line, int64_t count,
                            const std::atomic<bool>& stop)
{
    const std::size_t cmdEnd = std::min(b.size(), b.find('\n') + 1);
    if (!write_all(b.data(), cmdEnd, &stop))
        return stop ? End::Stopped : End::PeerClosed;
    const int64_t perBatch = std::max<int64_t>(1, 65536 / static_cast<int64_t>(line.size()));
    std::string batch;
    for (int64_t i = 0; i < perBatch; ++i)
        batch += line;
    for (int64_t left = count; count == 0 || left > 0; left -= perBatch)
    {
        const int64_t n = count == 0 ? perBatch : std::min(perBatch, left);
        if (!write_all(batch.data(), static_cast<std::size_t>(n) * line.size(), &stop))
            return stop ? End::Stopped : End::PeerClosed;
    }
    return write_all(b.data() + cmdEnd, b.size() - cmdEnd, &stop) ? End::Open
           : stop                                                 ? End::Stopped
                                                                  : End::PeerClosed;
}

// Until the other end drains its input, having given up the reply, or sends again (a program
// that drains nothing does); Open then, else how the link ended meanwhile.
Session::End Session::await_drain(int ms, const std::atomic<bool>& stop)
{
    for (;;)
    {
        if (stop)
            return End::Stopped;
        const End gone = given_up();
        if (gone != End::Open)
            return gone;
        if (peer_draining(m_fd, ms))
            return End::Open;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 1) == 1)
            return (p.revents & POLLIN) ? End::Open : End::PeerClosed;
    }
}

// Until more has arrived than the reply being held answers (or the other end went away).
void Session::await_input(const std::atomic<bool>& stop)
{
    while (!stop && m_in.find('\n') == std::string::npos)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, tick_ms) == 1)
            return;
    }
}

// Handles what has arrived; false when the link is to end (`end` says how).
bool Session::consume(End& end, const std::atomic<bool>& stop)
{
    for (;;)
    {
        if (m_stuck)
            return true;
        if (m_printer.upload_open() && !m_in.empty() && m_in[0] != '~')
        {
            if (m_upload == Upload::Raw)
            {
                const int64_t missing = m_printer.upload_missing();
                if (missing > 0)
                {
                    const std::size_t n = std::min<std::size_t>(missing, m_in.size());
                    m_printer.upload_raw(m_in.data(), n);
                    m_in.erase(0, n);
                    continue;
                }
            }
            else
            {
                if (m_in.size() < block_size)
                    return true;
                const BlockReply r = m_printer.upload_block(
                    reinterpret_cast<const unsigned char*>(m_in.data()), block_size);
                m_in.erase(0, block_size);
                if (const auto before = m_printer.take_before_reply())
                    before();
                if (r.reset)
                {
                    end = End::Reset;
                    return false;
                }
                if (r.stopReading)
                {
                    m_stuck = true;
                    return true;
                }
                // A busy printer reads nothing more until it has acknowledged the block.
                if (r.held && (end = hold_reply(stop)) != End::Open)
                {
                    if (end == End::PeerClosed)
                        take_unanswerable();
                    return false;
                }
                if (!pause(r.delayMs, stop) || stop)
                {
                    end = End::Stopped;
                    return false;
                }
                if (!write_all(r.ack.data(), r.ack.size()))
                {
                    end = End::PeerClosed;
                    return false;
                }
                if (r.resetAfter)
                {
                    end = End::Reset;
                    return false;
                }
                continue;
            }
        }
        const std::size_t lf = m_in.find('\n');
        if (lf == std::string::npos)
            return true;
        const std::string line = m_in.substr(0, lf + 1);
        m_in.erase(0, lf + 1);
        const Reply r = m_printer.handle_line(line, m_link);
        if (const auto before = m_printer.take_before_reply())
            before();
        end = reply(r, stop);
        if (end == End::PeerClosed)
            take_unanswerable();
        if (end != End::Open)
            return false;
    }
}

// The other end went away while a reply was on its way (held, say): what it had sent before
// is still read, in order, as a printer reads its input, though nothing can be answered any
// more. A stop sent behind a selection the printer answers late still stops the print.
void Session::take_unanswerable()
{
    char buf[4096];
    for (;;)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))
            break;
        const ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        m_in.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t lf = m_in.find('\n'); lf != std::string::npos; lf = m_in.find('\n'))
    {
        const std::string line = m_in.substr(0, lf + 1);
        m_in.erase(0, lf + 1);
        if (line[0] == '~')
            m_printer.handle_line(line, m_link);
    }
}

// All that was on its way up to the other end's close is read, in order, as part of the upload
// where it is one, and answered to nobody.
Session::End Session::take_rest(const std::atomic<bool>& stop)
{
    char buf[65536];
    while (!stop)
    {
        const ssize_t n = read(m_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        m_in.append(buf, static_cast<std::size_t>(n));
    }
    m_mute = true;
    End end = End::Open;
    consume(end, stop);
    return stop ? End::Stopped : End::PeerClosed;
}

Session::End Session::run(const std::atomic<bool>& stop, const std::function<bool()>& tick)
{
    char buf[65536];
    while (!stop)
    {
        if (tick && tick())
            return End::Closed;
        if (reached(m_cut.closeAfter))
            return End::Closed;
        // A printer that stops reading still notices the other end going away.
        const bool stalled = m_stuck || reached(m_cut.stopReadingAfter);
        if (stalled && m_stalled)
            *m_stalled = true;
        pollfd p{m_fd, static_cast<short>(stalled ? POLLRDHUP : POLLIN), 0};
        const int ready = poll(&p, 1, tick_ms);
        if (ready < 0 && errno != EINTR)
            return End::PeerClosed;
        if (ready <= 0)
            continue;
        if (stalled)
        {
            if ((p.revents & POLLRDHUP) && m_cut.readAfterClose)
                return take_rest(stop);
            if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
                return End::PeerClosed;
            continue;
        }
        const bool uploading = m_printer.upload_open();
        const ssize_t n = read(m_fd, buf, read_room(sizeof buf));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
        {
            // A block cut off by the drop is discarded with the connection.
            return End::PeerClosed;
        }
        if (uploading)
            m_uploadBytes += n;
        m_in.append(buf, static_cast<std::size_t>(n));
        End end = End::Open;
        if (!consume(end, stop))
            return end;
    }
    return End::Stopped;
}

} // namespace comsim
