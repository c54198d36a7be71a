#include "ComWifi.h"

#include "ComEnv.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace com
{
namespace
{
constexpr int block_header = 16;
constexpr int block_payload = 4096;
constexpr int control_ms = 1000;

void put_be32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// What an answer to a block says.
enum class AckWord
{
    None,  // no acknowledgement at all: garbled, or something else
    Ok,
    Error,
};

// The acknowledgement "N<index> ok" or "N<index> error", searched anywhere in the line as
// the expression N(\d+)\s+(ok|error) would be; `index` is the block it names.
AckWord read_ack(const char* line, uint64_t& index)
{
    for (const char* n = strchr(line, 'N'); n; n = strchr(n + 1, 'N'))
    {
        const char* p = n + 1;
        uint64_t value = 0;
        while (isdigit(static_cast<unsigned char>(*p)) && value <= UINT32_MAX)
            value = value * 10 + (*p++ - '0');
        if (p == n + 1 || !isspace(static_cast<unsigned char>(*p)))
            continue;
        while (isspace(static_cast<unsigned char>(*p)))
            ++p;
        index = value;
        if (strncmp(p, "ok", 2) == 0)
            return AckWord::Ok;
        if (strncmp(p, "error", 5) == 0)
            return AckWord::Error;
    }
    return AckWord::None;
}
} // namespace

struct ComWifi::Block
{
    unsigned char header[block_header];
    char payload[block_payload];
    uint32_t index = 0;
};

ComWifi::ComWifi(const std::string& ip, uint16_t port, const std::string& logFolder, bool logOn)
    : Com(logFolder, logOn), m_ip(ip), m_port(port)
{
    sigemptyset(&m_pipeSet);
    sigaddset(&m_pipeSet, SIGPIPE);
    sigemptyset(&m_savedMask);
}

ComWifi::~ComWifi()
{
    disconnect();
}

void ComWifi::block_sigpipe()
{
    pthread_sigmask(SIG_BLOCK, &m_pipeSet, &m_savedMask);
}

// Sends carry MSG_NOSIGNAL; should a SIGPIPE still be pending after a failed send, it is
// taken here, or it would strike the moment the caller's mask comes back.
void ComWifi::unblock_sigpipe(bool sendFailed)
{
    if (sendFailed && !sigismember(&m_savedMask, SIGPIPE))
    {
        sigset_t pending;
        sigpending(&pending);
        const timespec now = {0, 0};
        if (sigismember(&pending, SIGPIPE))
            sigtimedwait(&m_pipeSet, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &m_savedMask, nullptr);
}

void ComWifi::close_socket()
{
    if (m_sock >= 0)
        close(m_sock);
    m_sock = -1;
    reset_line_buffer();
    forget_late_answers();
    m_due.clear();
}

// 0 ready, 9 time-out, 1 failed wait, 15 once the link's waits were cut short. A time-out
// below 0 waits without limit.
int ComWifi::wait(short events, int timeout) const
{
    return wait_fd(m_sock, events, timeout);
}

// An upload block's waits, in slices: a printer that stopped reading holds each wait to its
// limit, and the user who aborts meanwhile should not wait that out, nor be shown a speed.
int ComWifi::wait_for_block(short events, UploadProgress& progress) const
{
    const int limit = com_env().upload_wait_ms;
    const int slice = 100;
    for (int waited = 0;; waited += slice)
    {
        if (aborted())
            return COM_CANCELED;
        progress.idle();
        const bool last = limit >= 0 && limit - waited <= slice;
        const int rc = wait(events, last ? limit - waited : slice);
        if (rc != COM_TIMEOUT || last)
            return rc;
    }
}

int ComWifi::open_socket(int timeout, bool logFailures)
{
    const char* op = "reconnect";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_port);
    if (inet_pton(AF_INET, m_ip.c_str(), &addr.sin_addr) != 1)
        return COM_CONNECT_FAILURE;
    m_sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_sock < 0)
        return COM_CONNECT_FAILURE;
    reset_line_buffer();
    if (::connect(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        // A refusal the system reports at once is the same failure as one reported later.
        int error = errno;
        if (error == EINPROGRESS)
        {
            const int rc = wait(POLLOUT, timeout > 0 ? timeout : -1);
            if (rc != COM_SUCCESS)
            {
                if (logFailures)
                    log_fmt(rc == COM_TIMEOUT ? "%s: connect timeout" : "%s: connect failed", op);
                close_socket();
                return rc;
            }
            socklen_t len = sizeof error;
            if (getsockopt(m_sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        }
        if (error != 0 && error != EINPROGRESS)
        {
            if (logFailures)
                log_fmt("%s: getsockopt get error: %d", op, error);
            close_socket();
            return COM_TIMEOUT;
        }
    }
    const int on = 1;
    const int sendBuffer = 8192;
    const int flags = fcntl(m_sock, F_GETFL);
    if (flags < 0 || fcntl(m_sock, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        setsockopt(m_sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        setsockopt(m_sock, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0)
    {
        close_socket();
        return COM_CONNECT_FAILURE;
    }
    m_linkGone = false;
    return COM_SUCCESS;
}

// Reads one line that must be `want`; no clearing, the caller closes the link anyway.
int ComWifi::expect_plain(const char* want, int timeout)
{
    char line[reply_capacity];
    int length = 0;
    const int rc = com_readline(line, sizeof line, length, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    return strcmp(line, want) == 0 ? COM_SUCCESS : COM_EXECUTE_FAILURE;
}

int ComWifi::control_exchange(const char* line, const char* cmd, const char* answer, int ms)
{
    int written = 0;
    int rc = com_write(line, static_cast<int>(strlen(line)), written, ms);
    for (const char* want : {cmd, answer, "ok"})
        if (rc == COM_SUCCESS)
            rc = expect_plain(want, ms);
    return rc;
}

// Control asked, where `control`, and the identity read, on a link just opened. The whole
// greeting gets `answer_ms`: a printer may take its time to greet a new link.
int ComWifi::greet(bool control, std::string& serial, std::string& mac, int answer_ms)
{
    if (control && control_exchange("~M601 S1\r\n", "CMD M601 Received.", "Control Success.", answer_ms) != COM_SUCCESS)
        return COM_EXECUTE_FAILURE;
    std::string type, name, firmware;
    float x, y, z;
    int tools;
    return get_machine_info(type, name, firmware, serial, x, y, z, tools, mac, answer_ms) == COM_SUCCESS
               ? COM_SUCCESS
               : COM_EXECUTE_FAILURE;
}

int ComWifi::connect(int timeout, bool control, bool identityCheck)
{
    // A socket still open would otherwise be lost.
    close_socket();
    int rc = open_socket(timeout, false);
    if (rc != COM_SUCCESS)
        return rc;
    std::string serial, mac;
    rc = greet(control, serial, mac, control_ms);
    // Another printer may now answer at this address.
    if (rc == COM_SUCCESS && identityCheck && !m_mac.empty() && mac != m_mac)
        rc = COM_EXECUTE_FAILURE;
    if (rc != COM_SUCCESS)
    {
        close_socket();
        return rc;
    }
    m_mac = mac;
    m_serial = serial;
    m_control = control;
    m_stranger = COM_SUCCESS;
    return COM_SUCCESS;
}

// A new link inside an upload is made as the first one was, before anything of the upload
// goes: control asked and the identity read, serial and MAC compared with the first
// connection's. Another printer answering at the address is released untouched. In the data
// phase too: a new connection starts between blocks, where the printer reads a line that
// begins with '~' as a command, and the block is sent again only after the check.
int ComWifi::relink(int timeout, int answer_ms)
{
    log_fmt("%s: connect again", "reconnect");
    close_socket();
    int rc = open_socket(timeout, true);
    std::string serial, mac;
    if (rc == COM_SUCCESS)
        rc = greet(m_control, serial, mac, answer_ms);
    // A printer that tells neither serial nor MAC cannot be known again: whatever answers at
    // the address may be another one like it.
    const bool anonymous = m_serial.empty() && m_mac.empty();
    if (rc == COM_SUCCESS && (anonymous || serial != m_serial || mac != m_mac))
    {
        log_fmt(anonymous ? "%s: the printer tells no identity (serial %s, MAC %s), released untouched"
                          : "%s: another printer answers (serial %s, MAC %s), released untouched",
                "reconnect", serial.c_str(), mac.c_str());
        if (m_control)
            control_exchange("~M602\r\n", "CMD M602 Received.", "Control Release.", control_ms);
        close_socket();
        m_stranger = anonymous ? COM_PRINTER_UNKNOWN : COM_PRINTER_CHANGED;
        return m_stranger;
    }
    if (rc != COM_SUCCESS)
    {
        close_socket();
        m_linkGone = true;
    }
    return rc;
}

// A printer in the middle of taking a file, or which may be (its open unanswered, or the close
// of the whole file), reads
// whatever comes next as part of it: an upload given up without its close leaves the link,
// and the file is closed by the next connection, where its owner keeps it in mind. One cut
// short keeps the link, which the cut's own end (the program's, say) still releases.
void ComWifi::settle_left_file(int rc)
{
    const UploadLeft left = upload_left();
    if (left != UploadLeft::Open && left != UploadLeft::InDoubt && left != UploadLeft::Whole)
        return;
    if (left == UploadLeft::Open)
        set_upload_left(UploadLeft::OpenUntilBack);
    if (left == UploadLeft::Whole)
        set_upload_left(UploadLeft::WholeUntilBack);
    if (rc != COM_CANCELED)
    {
        log_fmt("%s: given up with the file open, link dropped", "com_send_file");
        drop_link();
    }
}

int ComWifi::disconnect()
{
    if (m_sock < 0)
        return COM_SUCCESS;
    const int rc = control_exchange("~M602\r\n", "CMD M602 Received.", "Control Release.", control_ms);
    close_socket();
    return rc;
}

void ComWifi::drop_link()
{
    close_socket();
    m_linkGone = true;
}

int ComWifi::get_com_stat()
{
    // Descriptor 0 is a valid socket when standard input was closed.
    return m_sock >= 0 ? 0 : 1;
}

// A failed write is a lost link as a failed read is.
void ComWifi::note_send_error(int error)
{
    if (error != 0 && error != EAGAIN && error != EINTR)
        m_linkGone = true;
}

// A printer gone from the link is told apart from one that went silent on it or answered
// wrongly: the user can do something else about each.
int ComWifi::upload_result(int rc) const
{
    const bool linkFailure = rc == COM_UNKNOWN_ERROR || rc == COM_TIMEOUT;
    return linkFailure && m_linkGone ? COM_DISCONNECTED : rc;
}

int ComWifi::com_write(const char* data, int length, int& written, int timeout)
{
    written = 0;
    if (m_sock < 0)
    {
        log_fmt("%s: invalid socket", "com_write");
        return COM_UNKNOWN_ERROR;
    }
    while (written < length)
    {
        const int rc = wait(POLLOUT, timeout > 0 ? timeout : -1);
        if (rc != COM_SUCCESS)
        {
            log_fmt(rc == COM_TIMEOUT ? "%s: timeout" : "%s: selecet socket failure", "com_write");
            return rc;
        }
        block_sigpipe();
        const ssize_t n =
            send(m_sock, data + written, length - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        const int error = errno;
        unblock_sigpipe(n < 0);
        if (n < 0 && (error == EAGAIN || error == EINTR))
            continue;
        if (n < 0)
        {
            // An upload then starts again.
            note_send_error(error);
            log_fmt("%s: send failure", "com_write");
            return COM_UNKNOWN_ERROR;
        }
        log_data("com_write: ", data + written, static_cast<int>(n));
        written += static_cast<int>(n);
    }
    return COM_SUCCESS;
}

int ComWifi::com_read(char* buffer, int size, int& received, int timeout)
{
    received = 0;
    if (m_sock < 0)
        return COM_UNKNOWN_ERROR;
    const int rc = wait(POLLIN, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const ssize_t n = recv(m_sock, buffer, size, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN ? COM_SUCCESS : COM_UNKNOWN_ERROR;
    received = static_cast<int>(n);
    return COM_SUCCESS;
}

int ComWifi::com_readline(char* dst, int capacity, int& length, int timeout)
{
    struct SocketRefill : Refill
    {
        ComWifi& com;
        explicit SocketRefill(ComWifi& c) : com(c) {}
        int operator()(char* at, int room, int& got, int waitMs) override
        {
            got = 0;
            for (;;)
            {
                const int rc = com.wait(POLLIN, waitMs);
                if (rc != COM_SUCCESS)
                {
                    com.log_fmt(rc == COM_TIMEOUT ? "%s: timeout" : "%s: selecet socket failure",
                                "com_readline");
                    return rc;
                }
                const ssize_t n = recv(com.m_sock, at, room, MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (n <= 0)
                    com.m_linkGone = true;
                if (n < 0)
                {
                    com.log_fmt("%s: recv failure", "com_readline");
                    return COM_UNKNOWN_ERROR;
                }
                got = static_cast<int>(n);
                com.log_data("com_readline: ", at, got);
                return COM_SUCCESS;
            }
        }
    };
    if (m_sock < 0)
    {
        length = 0;
        log_fmt("%s: invalid socket", "com_readline");
        return COM_UNKNOWN_ERROR;
    }
    SocketRefill refill(*this);
    return read_line(dst, capacity, length, timeout, refill);
}

int ComWifi::com_clear_buffer(int timeout)
{
    if (m_sock < 0)
    {
        log_fmt("%s: invalid socket", "com_clear_buffer");
        return COM_UNKNOWN_ERROR;
    }
    const int rc = wait(POLLIN, timeout > 0 ? timeout : -1);
    if (rc != COM_SUCCESS)
    {
        log_fmt(rc == COM_TIMEOUT ? "%s: timeout" : "%s: select failure", "com_clear_buffer");
        return rc;
    }
    reset_line_buffer();
    char junk[line_capacity];
    const ssize_t n = recv(m_sock, junk, sizeof junk, MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN)
    {
        log_fmt("%s: recv failure", "com_clear_buffer");
        return COM_UNKNOWN_ERROR;
    }
    log_data("com_clear_buffer: ", junk, static_cast<int>(n > 0 ? n : 0));
    return COM_SUCCESS;
}

int ComWifi::com_send_file(const std::string& localPath, const std::string& printerName,
                           progress_fn progress, void* user, int topPercent,
                           const std::string& checksum, int timeout)
{
    // An abort that comes between two attempts belongs to the upload, not to the next one.
    const AbortConsumer consumer(*this);
    set_upload_left(UploadLeft::Untouched);
    int rc = COM_SUCCESS;
    for (int restarts = 0;; ++restarts)
    {
        // A failed upload leaves the printer's file open: no "~M29".
        rc = upload_result(run_upload(localPath, printerName, progress, user, topPercent, checksum,
                                      timeout, {3000, true, false},
                                      [&](FileHandle& file, UploadProgress& report, int& data) {
                                          return send_blocks(file, report, timeout, data);
                                      }));
        const int restart = restart_after_reset(rc, restarts, timeout);
        if (restart == COM_PRINTER_CHANGED || restart == COM_PRINTER_UNKNOWN)
            rc = restart;
        if (restart != COM_SUCCESS)
            break;
    }
    settle_left_file(rc);
    return rc;
}

// A link the printer's end has reset carries nothing more of the upload, and what a new one
// would carry on with could not be told from what the printer took before the reset: the
// upload starts again from its open, which empties what the printer holds under that name.
int ComWifi::restart_after_reset(int rc, int restarts, int timeout)
{
    if (rc != COM_DISCONNECTED || restarts >= max_restarts || aborted() || program_ending())
        return COM_UNKNOWN_ERROR;
    log_fmt("%s: the link was reset, the upload starts again", "com_send_file");
    const AbortCutsWaits cut(*this);
    return reconnect_in_upload(false, timeout);
}

// Pauses, reconnects and counts; 0 to try again, else the upload's failure code.
int ComWifi::retry_after_reconnect(int& reconnects, int failure, int timeout)
{
    if (reconnects > 2)
        return failure;
    const int rc = reconnect_in_upload(true, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    ++reconnects;
    return COM_SUCCESS;
}

// The user's abort cuts the pause and the reconnection's wait as the program's end does.
int ComWifi::reconnect_in_upload(bool pauseFirst, int timeout)
{
    if (pauseFirst)
        pause(com_env().reconnect_pause_ms);
    int rc = aborted() ? COM_CANCELED : relink(com_env().reconnect_pause_ms, timeout);
    if (rc != COM_SUCCESS && rc != COM_PRINTER_CHANGED && rc != COM_PRINTER_UNKNOWN)
        rc = aborted() ? COM_CANCELED : COM_UNKNOWN_ERROR;
    return rc;
}

// Writes the block whole over the link; 0, or the errno that stopped it.
int ComWifi::write_block(Block& block)
{
    iovec parts[2] = {{block.header, block_header}, {block.payload, block_payload}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    block_sigpipe();
    ssize_t n = 0;
    std::size_t sent = 0;
    const std::size_t total = block_header + block_payload;
    while (sent < total && (n = sendmsg(m_sock, &msg, MSG_NOSIGNAL)) > 0)
    {
        sent += static_cast<std::size_t>(n);
        // A partial send goes on with the rest.
        while (n > 0 && msg.msg_iovlen > 0)
        {
            const std::size_t take = std::min<std::size_t>(n, msg.msg_iov->iov_len);
            msg.msg_iov->iov_base = static_cast<char*>(msg.msg_iov->iov_base) + take;
            msg.msg_iov->iov_len -= take;
            n -= static_cast<ssize_t>(take);
            if (msg.msg_iov->iov_len == 0)
            {
                ++msg.msg_iov;
                --msg.msg_iovlen;
            }
        }
    }
    const int error = sent < total ? errno : 0;
    unblock_sigpipe(error != 0);
    note_send_error(error);
    return error;
}

// One block out and its acknowledgement in, with the resends and reconnections a lossy
// link needs; 0 once the printer has accepted it.
int ComWifi::send_block(Block& block, UploadProgress& progress, int timeout)
{
    const int64_t acked = progress.done;
    const char* op = "com_send_file";
    int resends = 0;
    int reconnects = 0;
    for (;;)
    {
        int rc = wait_for_block(POLLOUT, progress);
        if (rc == COM_CANCELED)
            return rc;
        if (rc != COM_SUCCESS)
        {
            log_fmt(rc == COM_TIMEOUT ? "%s: wait send data timeout" : "%s: select failed", op);
            if ((rc = retry_after_reconnect(reconnects, rc, timeout)) != COM_SUCCESS)
                return rc;
            continue;
        }
        const int error = write_block(block);
        if (error != 0)
        {
            log_fmt("%s: %s, send size: %lld", op, strerror(error), static_cast<long long>(acked));
            reconnects = 0;
            // Resent on a link that is gone it would fail again; the upload starts again.
            if (m_linkGone)
                return COM_UNKNOWN_ERROR;
            if (resends <= 2)
            {
                pause(com_env().resend_pause_ms);
                log_fmt("%s: send %d again", op, static_cast<int>(block.index));
                ++resends;
                continue;
            }
        }
        else
        {
            reconnects = 0;
            note_sent(block, progress);
        }

        switch (await_answer(block, progress, timeout, rc))
        {
        case Answer::Accepted:
            return COM_SUCCESS;
        case Answer::Ended:
            return rc;
        case Answer::WaitFailed:
            log_fmt("%s: select failed", op);
            if ((rc = reconnect_in_upload(true, timeout)) != COM_SUCCESS)
                return rc;
            ++reconnects;
            break;
        case Answer::WaitTimedOut:
            log_fmt("%s: wait for ack timeout", op);
            if (resends > 2)
                return COM_TIMEOUT;
            ++resends;
            break;
        case Answer::Wrong:
            if (resends > 2)
                return COM_UNKNOWN_ERROR;
            ++resends;
            break;
        }
        log_fmt("%s: send %d again", op, static_cast<int>(block.index));
    }
}

// Reads the answers that come for `block`, past those still due to copies sent earlier: a link
// that stalled brings every answer it held back, late, and one of them taken for the answer to
// this block would have it sent again, and every block after it.
ComWifi::Answer ComWifi::await_answer(const Block& block, UploadProgress& progress, int timeout,
                                      int& rc)
{
    for (;;)
    {
        rc = line_buffer_empty() ? wait_for_block(POLLIN, progress) : COM_SUCCESS;
        if (rc == COM_CANCELED)
            return Answer::Ended;
        if (rc == COM_UNKNOWN_ERROR)
            return Answer::WaitFailed;
        if (rc == COM_TIMEOUT)
            return Answer::WaitTimedOut;
        char line[reply_capacity];
        int length = 0;
        rc = com_readline(line, sizeof line, length, timeout);
        if (rc != COM_SUCCESS)
        {
            log_fmt("%s: recv data send ack failed", "com_send_file");
            return Answer::Ended;
        }
        uint64_t named = 0;
        const AckWord word = read_ack(line, named);
        const bool due = word != AckWord::None && take_due(named, progress);
        if (word == AckWord::Ok && named == block.index)
            return Answer::Accepted;
        if (!due || named == block.index)
            return Answer::Wrong;
        log_fmt("%s: late answer for block %llu skipped", "com_send_file",
                static_cast<unsigned long long>(named));
    }
}

// Each copy of a block sent is owed one answer; one for a block none is owed to is wrong.
void ComWifi::note_sent(const Block& block, UploadProgress& progress)
{
    // Nothing is owed on a connection opened since.
    if (m_due.empty())
        progress.acksDue = 0;
    ++m_due[block.index];
    ++progress.acksDue;
}

bool ComWifi::take_due(uint64_t index, UploadProgress& progress)
{
    const auto it = index <= UINT32_MAX ? m_due.find(static_cast<uint32_t>(index)) : m_due.end();
    if (it == m_due.end())
        return false;
    if (--it->second == 0)
        m_due.erase(it);
    --progress.acksDue;
    return true;
}

int ComWifi::send_blocks(FileHandle& file, UploadProgress& progress, int timeout, int& dataResult)
{
    const AbortCutsWaits cut(*this);
    m_due.clear();
    static const unsigned char marker[4] = {0x5A, 0x5A, 0xA5, 0xA5};
    Block block;
    memcpy(block.header, marker, 4);
    return stream_file(file, progress, dataResult, [&](const char* piece, int length) {
        memcpy(block.payload, piece, length);
        memset(block.payload + length, 0, block_payload - length);
        put_be32(block.header + 4, block.index);
        put_be32(block.header + 8, static_cast<uint32_t>(length));
        put_be32(block.header + 12, crc32(block.payload, length));
        const int rc = send_block(block, progress, timeout);
        ++block.index;
        return rc;
    });
}

int ComWifi::com_send_file_old(const std::string& localPath, const std::string& printerName,
                               progress_fn progress, void* user, int topPercent, int timeout)
{
    const UploadRules rules{4000, true, false};
    set_upload_left(UploadLeft::Untouched);
    return upload_result(
        run_upload(localPath, printerName, progress, user, topPercent, "", timeout, rules,
                   [&](FileHandle& file, UploadProgress& report, int& data) {
                       return stream_file(file, report, data, [&](const char* p, int n) {
                           return send_raw(p, n, report.done);
                       });
                   }));
}

// One piece of an unframed upload, sent whole; `done` is what went before it.
int ComWifi::send_raw(const char* piece, int length, int64_t done)
{
    const char* op = "com_send_file";
    for (int sent = 0; sent < length;)
    {
        const int ready = wait(POLLOUT, com_env().upload_wait_ms);
        if (ready != COM_SUCCESS)
        {
            log_fmt(ready == COM_TIMEOUT ? "%s: select timeout" : "%s: select failed", op);
            return ready;
        }
        block_sigpipe();
        const ssize_t n = send(m_sock, piece + sent, length - sent, MSG_NOSIGNAL);
        const int error = errno;
        unblock_sigpipe(n < 0);
        if (n < 0)
        {
            note_send_error(error);
            log_fmt("%s: %s, send size: %lld", op, strerror(error), static_cast<long long>(done));
            return COM_UNKNOWN_ERROR;
        }
        sent += static_cast<int>(n);
    }
    return COM_SUCCESS;
}

} // namespace com
