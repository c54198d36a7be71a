/*
 * Carries the line protocol and the binary frames over a serial device, with one descriptor, m_fd,
 * as the whole state of the link: -1 means closed. connect opens the device, makes the line raw
 * and, if control is asked, completes a handshake; a failure on the way closes it again. Writes,
 * line reads and drains wait in wait_fd before touching the device, since the descriptor itself
 * blocks. Line reads go through read_line's buffer, while com_read and com_clear_buffer take bytes
 * straight from the device.
 */
#include "ComSerial.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace com
{
ComSerial::ComSerial(const std::string& path, const std::string& logFolder, bool logOn)
    : Com(logFolder, logOn), m_path(path)
{
}

// A virtual call made here resolves to this class's own disconnect, so the descriptor is closed
// before the base part is destroyed.
ComSerial::~ComSerial()
{
    disconnect();
}

// Needs an open descriptor. Callers print errno before coming here, because close may change it.
// Resetting m_fd lets a later connect try again instead of taking the link for open.
int ComSerial::fail_connect(int code)
{
    close(m_fd);
    m_fd = -1;
    return code;
}

// 115200 8N1 with CTS output flow control, and a raw line: a cooked terminal would hold
// binary replies back until a line end, turn line feeds into CR LF, swallow flow-control
// bytes and echo the board its own frames.
int ComSerial::configure()
{
    if (tcgetattr(m_fd, &m_settingsRead) != 0)
    {
        printf("get com dev: %s attr failed: %s\n", m_path.c_str(), strerror(errno));
        return fail_connect(COM_CONNECT_FAILURE);
    }
    m_settings = m_settingsRead;
    m_settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    m_settings.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL | CRTSCTS;
    m_settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    m_settings.c_oflag &= ~OPOST;
    m_settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there and waits without limit for that first byte.
    // VTIME, in tenths of a second, only starts counting after it, so time-outs have to come from
    // the wait before the read.
    m_settings.c_cc[VMIN] = 1;
    m_settings.c_cc[VTIME] = 10;
    cfsetispeed(&m_settings, B115200);
    cfsetospeed(&m_settings, B115200);
    if (tcsetattr(m_fd, TCSANOW, &m_settings) != 0)
    {
        printf("set com dev: %s attr failed: %s\n", m_path.c_str(), strerror(errno));
        return fail_connect(COM_CONNECT_FAILURE);
    }
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0)
    {
        printf("fcntl F_GETFL failed: %s\n", strerror(errno));
        return fail_connect(COM_CONNECT_FAILURE);
    }
    // Non-blocking mode was wanted only for the open; from here on a read without a byte must wait
    // instead of failing with EAGAIN.
    if (fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        printf("fcntl F_SETFL failed: %s\n", strerror(errno));
        return fail_connect(COM_CONNECT_FAILURE);
    }
    return COM_SUCCESS;
}

int ComSerial::connect(int timeout, bool control, bool)
{
    // A link already open is kept as it is: no handshake is sent, even when control is asked.
    if (m_fd >= 0)
        return COM_SUCCESS;
    printf("com dev: %s\n", m_path.c_str());
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
    // from becoming the process's controlling terminal.
    m_fd = open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
    {
        printf("open com dev: %s failed: %s\n", m_path.c_str(), strerror(errno));
        return COM_CONNECT_FAILURE;
    }
    printf("open com: %s success\n", m_path.c_str());
    // Nothing left from an earlier connection may be taken for an answer on this one.
    reset_line_buffer();
    forget_late_answers();
    int rc = configure();
    if (rc != COM_SUCCESS || !control)
        return rc;
    int written = 0;
    if (com_write("~M601 S0\r\n", 10, written, timeout) != COM_SUCCESS)
        return fail_connect(COM_CONNECT_FAILURE);
    // The three lines must come in this order and match exactly. The time-out is given afresh to
    // each, so the handshake may last longer than one time-out.
    for (const char* want : {"CMD M601 Received.", "Control Success.", "ok"})
    {
        char line[reply_capacity];
        int length = 0;
        if (com_readline(line, sizeof line, length, timeout) != COM_SUCCESS ||
            strcmp(line, want) != 0)
            return fail_connect(COM_EXECUTE_FAILURE);
    }
    return COM_SUCCESS;
}

int ComSerial::disconnect()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    // Done even when already closed, so repeated calls are harmless and half a line never reaches
    // the next connection.
    reset_line_buffer();
    return COM_SUCCESS;
}

int ComSerial::get_com_stat()
{
    // Tells only whether a descriptor is held; a board unplugged since still counts as connected
    // until disconnect.
    return m_fd >= 0 ? 0 : 1;
}

// 0 readable, 9 nothing within the time-out (0 or less: no limit), 1 failed wait, 15 once
// the link's waits were cut short.
int ComSerial::wait_readable(int timeout, const char* op, const char* failText)
{
    // failText must hold two %s, for op and the error text. A wait that was cut short is passed on
    // without a log line.
    const int rc = wait_fd(m_fd, POLLIN, timeout > 0 ? timeout : -1);
    if (rc == COM_UNKNOWN_ERROR)
        log_fmt(failText, op, strerror(errno));
    else if (rc == COM_TIMEOUT)
        log_fmt("%s: timeout", op);
    return rc;
}

int ComSerial::com_write(const char* data, int length, int& written, int timeout)
{
    written = 0;
    if (m_fd < 0)
    {
        log_fmt("%s: com is not opened", "com_write");
        return COM_UNKNOWN_ERROR;
    }
    // The device may take fewer bytes than offered: if 16 of 22 go out, the next round offers the
    // last 6. The time-out applies to each wait, not to the whole write, and on failure written
    // still tells how much went out.
    while (written < length)
    {
        const int ready = wait_fd(m_fd, POLLOUT, timeout > 0 ? timeout : -1);
        if (ready != COM_SUCCESS)
        {
            if (ready == COM_TIMEOUT)
                log_fmt("%s: timeout", "com_write");
            else if (ready == COM_UNKNOWN_ERROR)
                log_fmt("%s: selecet com failed: %s", "com_write", strerror(errno));
            return ready;
        }
        const ssize_t w = write(m_fd, data + written, length - written);
        if (w < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (w < 0)
        {
            log_fmt("%s: write com failed: %s", "com_write", strerror(errno));
            return COM_UNKNOWN_ERROR;
        }
        log_data("com_write: ", data + written, static_cast<int>(w));
        written += static_cast<int>(w);
    }
    return COM_SUCCESS;
}

int ComSerial::com_read(char* buffer, int size, int& received, int timeout)
{
    received = 0;
    // Without a positive time-out the poll is skipped and the read itself blocks until a byte
    // comes. A successful read may bring fewer bytes than size.
    if (timeout > 0)
    {
        if (m_fd < 0)
            return COM_UNKNOWN_ERROR;
        const int rc = wait_readable(timeout, "com_read", "%s: select com failed: %s");
        if (rc != COM_SUCCESS)
            return rc;
    }
    const ssize_t n = read(m_fd, buffer, size);
    if (n < 0)
    {
        log_fmt("%s: read com failed: %s", "com_read", strerror(errno));
        return COM_UNKNOWN_ERROR;
    }
    if (n == 0)
    {
        log_fmt("%s: timeout", "com_read");
        return COM_TIMEOUT;
    }
    received = static_cast<int>(n);
    log_data("com_read: ", buffer, received);
    return COM_SUCCESS;
}

int ComSerial::com_readline(char* dst, int capacity, int& length, int timeout)
{
    // Supplies read_line with raw bytes from the device; finding the line in them is read_line's
    // work. got stays 0 on each failure, so no stale count is used.
    struct TtyRefill : Refill
    {
        ComSerial& com;
        explicit TtyRefill(ComSerial& c) : com(c) {}
        int operator()(char* at, int room, int& got, int waitMs) override
        {
            got = 0;
            const int rc =
                com.wait_readable(waitMs, "com_readline", "%s: selecet com failed: %s");
            if (rc != COM_SUCCESS)
                return rc;
            // Readable without a byte: the other end of the line has hung up.
            const ssize_t n = read(com.m_fd, at, room);
            if (n <= 0)
            {
                com.log_fmt("%s: recv failure", "com_readline");
                return COM_UNKNOWN_ERROR;
            }
            got = static_cast<int>(n);
            com.log_data("com_readline: ", at, got);
            return COM_SUCCESS;
        }
    };
    if (m_fd < 0)
    {
        length = 0;
        log_fmt("%s: invalid socket", "com_readline");
        return COM_UNKNOWN_ERROR;
    }
    TtyRefill refill(*this);
    return read_line(dst, capacity, length, timeout, refill);
}

int ComSerial::com_clear_buffer(int timeout)
{
    const char* op = "com_clear_buffer";
    // A board that never falls silent holds the caller no longer than ten time-outs.
    const int64_t end = timeout > 0 ? get_time() + 10 * static_cast<int64_t>(timeout) : -1;
    // There is no successful exit: silence for one time-out is the normal end and returns
    // COM_TIMEOUT. With a time-out of 200 the limit is 2000 ms, checked between waits. Without a
    // positive time-out only a failed or cut-short wait, or a failed read, ends the loop.
    for (;;)
    {
        if (end >= 0 && get_time() >= end)
        {
            log_fmt("%s: timeout", op);
            return COM_TIMEOUT;
        }
        const int rc = wait_readable(timeout, op, "%s: selecet com failed: %s");
        if (rc != COM_SUCCESS)
            return rc;
        char byte;
        if (read(m_fd, &byte, 1) != 1)
        {
            log_fmt("%s: read failure", op);
            return COM_UNKNOWN_ERROR;
        }
        log_data("com_clear_buffer: ", &byte, 1);
    }
}

// Ignores its arguments and transfers nothing, so COM_SUCCESS here is no sign that a file arrived.
int ComSerial::com_send_file(const std::string&, const std::string&, progress_fn, void*, int,
                             const std::string&, int)
{
    return COM_SUCCESS;
}

} // namespace com
