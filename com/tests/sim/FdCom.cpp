/*
 * Carries the printer's line protocol over one descriptor, using poll() for each wait and plain
 * reads and writes for the data. The object owns the descriptor from construction until
 * disconnect(), after which reads and writes fail at once. Line reading is left to the base
 * class's read_line, which calls back into com_read for more bytes, and an upload runs inside the
 * base's run_upload, with its pieces going out through com_write.
 */
#include "FdCom.h"

#include "ComEnv.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace comsim
{
using namespace com;

FdCom::FdCom(int fd, const std::string& logFolder, bool logOn) : Com(logFolder, logOn), m_fd(fd)
{
}

FdCom::~FdCom()
{
    disconnect();
}

int FdCom::connect(int, bool, bool)
{
    return m_fd >= 0 ? COM_SUCCESS : COM_CONNECT_FAILURE;
}

// Setting m_fd to -1 makes a second call harmless, which matters because the destructor calls this
// again after an explicit disconnect.
int FdCom::disconnect()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    return COM_SUCCESS;
}

int FdCom::get_com_stat()
{
    return m_fd >= 0 ? 0 : 1;
}

// 0 ready, 9 time-out, 1 failure; a time-out below 1 waits without limit.
int FdCom::wait(short events, int timeout)
{
    pollfd p{m_fd, events, 0};
    for (;;)
    {
        const int n = poll(&p, 1, timeout > 0 ? timeout : -1);
        // A signal restarts the wait with the full time-out, so interruptions can lengthen it.
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? COM_UNKNOWN_ERROR : n == 0 ? COM_TIMEOUT : COM_SUCCESS;
    }
}

int FdCom::com_write(const char* data, int length, int& written, int timeout)
{
    written = 0;
    if (m_fd < 0)
        return COM_UNKNOWN_ERROR;
    // The time-out applies to each wait, not to the whole transfer. On failure `written` still
    // tells how many bytes went out.
    while (written < length)
    {
        const int rc = wait(POLLOUT, timeout);
        if (rc != COM_SUCCESS)
            return rc;
        ssize_t n = send(m_fd, data + written, length - written, MSG_NOSIGNAL);
        // send() works only on sockets; a terminal answers ENOTSOCK and gets a plain write()
        // instead.
        if (n < 0 && errno == ENOTSOCK)
            n = write(m_fd, data + written, length - written);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return COM_UNKNOWN_ERROR;
        written += static_cast<int>(n);
    }
    log_data("com_write: ", data, written);
    return COM_SUCCESS;
}

int FdCom::com_readline(char* dst, int capacity, int& length, int timeout)
{
    struct FdRefill : Refill
    {
        FdCom& com;
        explicit FdRefill(FdCom& c) : com(c) {}
        int operator()(char* at, int room, int& got, int waitMs) override
        {
            const int rc = com.com_read(at, room, got, waitMs, waitMs < 0);
            if (rc == COM_SUCCESS && got > 0)
                com.log_data("com_readline: ", at, got);
            return rc;
        }
    };
    if (m_fd < 0)
        return COM_UNKNOWN_ERROR;
    FdRefill refill(*this);
    return read_line(dst, capacity, length, timeout, refill);
}

int FdCom::com_read(char* buffer, int size, int& received, int timeout)
{
    return com_read(buffer, size, received, timeout, false);
}

int FdCom::com_read(char* buffer, int size, int& received, int timeout, bool forever)
{
    received = 0;
    if (m_fd < 0)
        return COM_UNKNOWN_ERROR;
    const int rc = wait(POLLIN, forever ? -1 : timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const ssize_t n = read(m_fd, buffer, size);
    // A pseudo-terminal whose other side is closed reads as EIO. It is reported like an end of
    // file: success with no bytes received.
    if (n < 0)
        return errno == EIO ? COM_SUCCESS : COM_UNKNOWN_ERROR;
    received = static_cast<int>(n);
    return COM_SUCCESS;
}

int FdCom::com_clear_buffer(int timeout)
{
    reset_line_buffer();
    if (m_fd < 0)
        return COM_UNKNOWN_ERROR;
    char junk[4096];
    int rc = wait(POLLIN, timeout);
    // Nothing arriving in the first wait returns the time-out code, while silence after some bytes
    // were discarded counts as success.
    if (rc != COM_SUCCESS)
        return rc;
    // A printer that never falls silent holds the caller at most ten waits.
    const int64_t end = get_time() + 10 * static_cast<int64_t>(timeout);
    while (rc == COM_SUCCESS && get_time() < end)
    {
        const ssize_t n = read(m_fd, junk, sizeof junk);
        if (n <= 0)
            return COM_SUCCESS;
        log_data("com_clear_buffer: ", junk, static_cast<int>(n));
        rc = wait(POLLIN, timeout);
    }
    // Data still coming when the limit is reached also gives a time-out. With a `timeout` of 100
    // that happens after about 1000 ms.
    return rc == COM_SUCCESS ? COM_TIMEOUT : COM_SUCCESS;
}

int FdCom::com_send_file(const std::string& localPath, const std::string& printerName,
                         progress_fn progress, void* user, int topPercent,
                         const std::string& checksum, int timeout)
{
    return run_upload(localPath, printerName, progress, user, topPercent, checksum, timeout,
                      {3000, true, false},
                      [&](FileHandle& file, UploadProgress& report, int& data) {
        // Tests see every piece, not just two reports a second.
        UploadProgress quiet{nullptr, nullptr, report.top, report.size};
        int64_t sent = 0;
        const int rc = stream_file(file, quiet, data, [&](const char* piece, int length) {
            int written = 0;
            const int result = com_write(piece, length, written, timeout);
            sent += written;
            // Scaled to the caller's share: 4096 of 8192 bytes sent with a `topPercent` of 90
            // reports 45.
            if (result == COM_SUCCESS && progress && user)
                progress(static_cast<int>(sent * topPercent / report.size), 0, user);
            return result;
        });
        report.sentAny = quiet.sentAny;
        return rc;
    });
}

} // namespace comsim
