/*
 * Plays a printer on the master end of a pseudo-terminal from one background thread. As the mode
 * flag says, the thread runs either a Session for the line protocol or a loop that cuts framed
 * requests out of the input and answers them. Callers steer it through atomic flags, and share the
 * armed faults, the memory image and the recorded requests with it under one mutex. The thread
 * must be joined before the master is closed, since it reads and writes that descriptor.
 */
#include "PtyFront.h"

#include "Com.h"
#include "Session.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <unistd.h>

namespace comsim
{
namespace
{
constexpr uint8_t frame_start = 0xD5;
// No byte here equals frame_start, so a reader that skips to the start byte passes over all of it.
const std::vector<uint8_t> noise = {0x00, 0x0A, 0x0D, 0x11, 0x13, 'n', 'o', 'i', 's', 'e', 0xFF};

// Endless noise goes in blocks that keep the line's buffer full: the line stays busy while
// this thread waits to be scheduled on a loaded machine.
const std::vector<uint8_t> noiseBlock = [] {
    std::vector<uint8_t> block;
    while (block.size() < 4096)
        block.insert(block.end(), noise.begin(), noise.end());
    return block;
}();
} // namespace

PtyFront::PtyFront(Printer& printer) : m_printer(printer)
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("simulated printer cannot open a pseudo-terminal");
    m_path = name;
    // A full line makes write() fail at once instead of blocking, so write_bytes can look at
    // m_stop and the thread can be joined.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

PtyFront::~PtyFront()
{
    hang_up();
    close(m_slave);
}

void PtyFront::hang_up()
{
    // Joining before closing keeps the thread from using a closed descriptor. The joinable test
    // and the -1 let the destructor call this again after an explicit hang-up.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        close(m_master);
    m_master = -1;
}

void PtyFront::set_board_mode(bool on)
{
    m_boardMode = on;
    // The thread confirms through m_inBoard; the wait ends after about 5 s (500 turns of 10 ms)
    // even without that.
    for (int i = 0; i < 500 && m_inBoard != on && !m_stop; ++i)
        usleep(10000);
}

void PtyFront::arm_board(const BoardFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

std::vector<uint8_t> PtyFront::board_memory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memory;
}

std::vector<std::vector<uint8_t>> PtyFront::board_requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void PtyFront::run()
{
    // The slave end stays open here, so the master reads no hang-up between users.
    while (!m_stop)
    {
        if (m_boardMode)
        {
            m_inBoard = true;
            serve_board();
            m_inBoard = false;
            continue;
        }
        // The callback ends the session on its next pass once board mode is asked for; each return
        // to the line protocol starts a fresh Session.
        Session session(m_printer, m_master, Session::Upload::Raw, false);
        if (session.run(m_stop, [this] { return m_boardMode.load(); }) != Session::End::Stopped)
            usleep(20000);
    }
}

void PtyFront::write_bytes(const std::vector<uint8_t>& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size() && !m_stop)
    {
        const ssize_t n = write(m_master, bytes.data() + at, bytes.size() - at);
        if (n > 0)
            at += static_cast<std::size_t>(n);
        else
        {
            pollfd p{m_master, POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
}

void PtyFront::answer(const std::vector<uint8_t>& request)
{
    const std::size_t n = request[1];
    const uint8_t* payload = request.data() + 2;
    const bool valid = n > 0 && com::Com::crc8(payload, static_cast<int>(n)) == request[2 + n];
    std::vector<uint8_t> reply = {0x01};
    std::optional<BoardFault> fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        // The earliest armed fault is used, one per reply, and copied before its count drops: a
        // count of 2 affects two replies, whether the requests are valid or not.
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it)
            if (it->kind != BoardFault::EndlessNoise)
            {
                fault = *it;
                if (--it->count <= 0)
                    m_faults.erase(it);
                break;
            }
        if (!valid)
            reply[0] = 0x02;
        else if (payload[0] == 13 && n >= 3)
        {
            // Low byte first: 0xFE, 0x01 gives 510, where three data bytes store only two, as the
            // memory ends at 512.
            const std::size_t address = payload[1] | payload[2] << 8;
            for (std::size_t i = 3; i < n && address + i - 3 < m_memory.size(); ++i)
                m_memory[address + i - 3] = payload[i];
        }
    }
    // The data of the request comes back behind the status, so that both directions of
    // the line carry every byte value.
    if (valid && n > 3)
        reply.insert(reply.end(), payload + 3, payload + n);
    // Memory is already written by now, so a valid write is stored although its reply reports a
    // failure.
    if (fault && fault->kind == BoardFault::FailStatus)
        reply[0] = fault->status;
    if (fault && fault->kind == BoardFault::ZeroLength)
        reply.clear();
    std::vector<uint8_t> frame(reply.size() + 3);
    frame[0] = frame_start;
    frame[1] = static_cast<uint8_t>(reply.size());
    std::copy(reply.begin(), reply.end(), frame.begin() + 2);
    frame.back() = com::Com::crc8(reply.data(), static_cast<int>(reply.size()));
    if (fault && fault->kind == BoardFault::BadCrc)
        frame.back() ^= 0x5A;
    if (fault && fault->kind == BoardFault::Noise)
        frame.insert(frame.begin(), noise.begin(), noise.end());
    // Sent without the mutex, so a slow reader does not block callers that arm faults or fetch
    // records.
    write_bytes(frame);
}

void PtyFront::serve_board()
{
    std::chrono::steady_clock::time_point noiseEnd{};
    while (m_boardMode && !m_stop)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_faults.begin(); it != m_faults.end(); ++it)
                if (it->kind == BoardFault::EndlessNoise)
                {
                    noiseEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(it->ms);
                    m_faults.erase(it);
                    break;
                }
        }
        const bool noisy = std::chrono::steady_clock::now() < noiseEnd;
        if (noisy)
        {
            // The first piece is small enough for any buffer: it is there before the start
            // is announced, whoever reads.
            write_bytes(m_noiseStarted ? noiseBlock : noise);
            m_noiseStarted = true;
        }
        pollfd p{m_master, POLLIN, 0};
        if (poll(&p, 1, noisy ? 1 : 20) <= 0)
            continue;
        uint8_t buf[512];
        const ssize_t got = read(m_master, buf, sizeof buf);
        if (got <= 0)
        {
            usleep(20000);
            continue;
        }
        m_in.insert(m_in.end(), buf, buf + got);
        for (;;)
        {
            while (!m_in.empty() && m_in[0] != frame_start)
                m_in.erase(m_in.begin());
            // A frame is its payload plus three bytes, so length 5 needs 8; a partial one stays in
            // m_in for the next read.
            if (m_in.size() < 2 || m_in.size() < std::size_t(m_in[1]) + 3)
                break;
            const std::vector<uint8_t> request(m_in.begin(), m_in.begin() + m_in[1] + 3);
            m_in.erase(m_in.begin(), m_in.begin() + request.size());
            answer(request);
        }
    }
}

} // namespace comsim
