/*
 * Gives every printer transport its shared base: bounded waits, line assembly, the log, CRC-32 and
 * the abort signals. Received bytes enter through a transport's refill, gather in m_line between
 * m_pos and m_fill, and leave as whole lines through read_line. Waits poll the caller's descriptor
 * together with the eventfd m_wake; another thread that wants to cut one first stores its atomic
 * flag or bound and then writes to m_wake, so the woken wait sees the new value. Log calls end in
 * write_log, which does nothing while m_log is null, so giving up the log needs no other handling.
 */
#include "Com.h"

#include "ComEnv.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace com
{
// Indexed by result code, so the order is fixed: 15, a cancel, gives "operation be canceled". A
// new entry also needs the array size and the range check in error_str changed.
const char* const com_error_str[17] = {
    "success",
    "unknown error",
    "invalid arguments",
    "init lib failure",
    "list devices failure",
    "connect to printer failure",
    "invalid info from device",
    "unknown usb device",
    "access printer failure",
    "access printer timeout",
    "device disconnected",
    "the usb endpoint halted",
    "the device offered more data, or receive buf is too small",
    "printer execute command failure",
    "open or access file failure",
    "operation be canceled",
    "disk out of space",
};

int64_t get_time()
{
    timespec ts{};
    // 12 s and 345678901 ns give 12 * 1000 + 345 = 12345.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace
{
std::string local_time(const char* format)
{
    const time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    char text[128];
    // strftime returns 0 when the result does not fit, which makes the stamp empty.
    const std::size_t n = strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

// Written from a signal handler: only a lock-free atomic may be.
std::atomic<bool> s_programEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

bool is_transport_log(const char* name)
{
    if (strncmp(name, "libcom", 6) != 0)
        return false;
    // The first ".log" must end the name: "libcom-a.log" matches, "libcom-a.log.1" does not and is
    // never deleted by clear_log.
    const char* dot = strstr(name, ".log");
    return dot && dot[4] == '\0';
}
} // namespace

Com::Com(std::string logFolder, bool logOn)
    : m_line(new char[line_capacity]), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_logFolder(std::move(logFolder)), m_logOn(logOn)
{
    // Logs older than a day go even when this connection keeps no log itself.
    clear_log(m_logFolder, 86400);
    if (m_logOn)
        open_log();
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Table of the reflected CRC-32, one entry per byte value. For i = 128, seven shifts bring
        // c to 1, and the eighth step yields 0xEDB88320.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        m_crcTable[i] = c;
    }
}

Com::~Com()
{
    if (m_wake >= 0)
        close(m_wake);
}

namespace
{
void wake(int fd)
{
    const uint64_t one = 1;
    if (fd >= 0)
    {
        // The descriptor does not block, so this cannot stall the caller. A write refused because
        // the counter is full does no harm: a nonzero counter already wakes the poll.
        [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    }
}
} // namespace

void Com::bound_waits(int ms)
{
    // The bound is stored as a point in time, not a duration, so several waits in a row share it
    // instead of each getting `ms` anew.
    m_bound = ms < 0 ? -1 : get_time() + ms;
    wake(m_wake);
}

void Com::bound_selection(int ms)
{
    m_selectionBound = ms < 0 ? -1 : get_time() + ms;
    wake(m_wake);
}

int Com::wait_fd(int fd, short events, int timeout) const
{
    const int64_t end = timeout < 0 ? -1 : get_time() + timeout;
    for (;;)
    {
        // Checked before polling, so a passed bound or a cutting abort wins even over a descriptor
        // that is already ready.
        const int64_t left = bound_left();
        if (left == 0 || (m_abortCutsWaits.load() && aborted()))
            return COM_CANCELED;
        // Held at 0 or above, since poll takes a negative time-out as no limit. With 500 ms left
        // of the time-out and 200 of the bound, limit becomes 200.
        int64_t limit = end < 0 ? -1 : std::max<int64_t>(0, end - get_time());
        if (left > 0 && (limit < 0 || left < limit))
            limit = left;
        // poll skips a negative descriptor and leaves its revents 0, which lets pause() pass -1
        // and wait on the clock and m_wake alone. Without an eventfd only the first entry is
        // polled, and a wait under way notices a new bound only when poll returns.
        pollfd p[2] = {{fd, events, 0}, {m_wake, POLLIN, 0}};
        const int n = poll(p, m_wake >= 0 ? 2 : 1, static_cast<int>(limit));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (p[0].revents & POLLNVAL))
            return COM_UNKNOWN_ERROR;
        // A hang-up or error on the descriptor also counts as ready; the caller's next read or
        // write meets it.
        if (p[0].revents)
            return COM_SUCCESS;
        if (p[1].revents)
        {
            // The bound changed: taken into account on the next turn.
            uint64_t count = 0;
            // Reading sets the counter back to 0; left unread, it would make every later poll
            // return at once. A wake-up from before this wait costs just one extra turn.
            [[maybe_unused]] const ssize_t r = read(m_wake, &count, sizeof count);
            continue;
        }
        if (bound_left() == 0)
            return COM_CANCELED;
        if (end >= 0 && get_time() >= end)
            return COM_TIMEOUT;
    }
}

int64_t Com::bound_left() const
{
    // The earlier of the two bounds counts: 300 ms for the link and 100 ms for the selection leave
    // 100.
    int64_t bound = m_bound.load();
    const int64_t selection = m_selectionBound.load();
    if (selection >= 0 && (bound < 0 || selection < bound))
        bound = selection;
    return bound < 0 ? -1 : std::max<int64_t>(bound - get_time(), 0);
}

void Com::pause(int ms) const
{
    // Tests that watch the fixed waits see this one too.
    if (com_env().pause)
    {
        com_env().pause(ms);
        return;
    }
    // No descriptor to wait for: only the time and the bound end the wait.
    if (ms > 0)
        wait_fd(-1, 0, ms);
}

int Com::clear_log(const std::string& folder, int maxAgeSeconds)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return -1;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir))
    {
        if (!is_transport_log(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st{};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime > maxAgeSeconds)
            unlink(path.c_str());
    }
    closedir(dir);
    return 0;
}

int Com::com_log(const char* text)
{
    write_log(text, strlen(text), nullptr, 0);
    return 0;
}

void Com::log_fmt(const char* fmt, ...)
{
    if (!m_log)
        return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so a longer text is logged as
    // the 511 bytes that fitted.
    write_log(text, n < 0 ? 0 : std::min<std::size_t>(n, sizeof text - 1), nullptr, 0);
}

void Com::log_data(const char* prefix, const char* data, int length)
{
    if (m_log)
        write_log(prefix, strlen(prefix), data, length > 0 ? length : 0);
}

// Appending: two transports made within one second share this name. What the file
// already holds counts towards its limit.
void Com::open_log()
{
    m_logPath = m_logFolder + "/libcom-" + local_time("%F_%H-%M-%S") + ".log";
    m_log.reset(new FileHandle(m_logPath, false, true, true));
    if (!m_log->open())
    {
        m_log.reset();
        m_logPath.clear();
        return;
    }
    m_logSize = std::max<int64_t>(0, m_log->get_file_size());
    m_logLine.reset(new char[log_line_room]);
}

namespace
{
// "stamp: text\n" into `out`, the text (a then b) cut to `cap` bytes with a note of the
// rest; its length.
std::size_t log_line(char* out, const std::string& stamp, const char* a, std::size_t na,
                     const char* b, std::size_t nb, std::size_t cap)
{
    char* p = out;
    memcpy(p, stamp.data(), stamp.size());
    p += stamp.size();
    *p++ = ':';
    *p++ = ' ';
    // The first text has priority: with na = 1000, nb = 100 and a cap of 1024, 24 bytes of b are
    // taken and the note reports 76. The caller's buffer must hold cap plus the stamp, the note
    // and the line break, which log_line_room covers.
    const std::size_t takeA = std::min(na, cap);
    const std::size_t takeB = std::min(nb, cap - takeA);
    memcpy(p, a, takeA);
    p += takeA;
    // b is null for plain text lines, and memcpy must not get a null pointer even for 0 bytes.
    if (takeB)
        memcpy(p, b, takeB);
    p += takeB;
    if (takeA + takeB < na + nb)
        p += snprintf(p, 48, " [%zu more bytes not logged]", na + nb - takeA - takeB);
    *p++ = '\n';
    return static_cast<std::size_t>(p - out);
}
} // namespace

// A log that reaches its limit ends with a note instead of the line; one that cannot be
// written is given up.
void Com::write_log(const char* a, std::size_t na, const char* b, std::size_t nb)
{
    if (!m_log)
        return;
    const std::string stamp = local_time("%F_%T");
    char* const line = m_logLine.get();
    const std::size_t length = log_line(line, stamp, a, na, b, nb, max_log_line);
    // Besides the line itself, log_line_room bytes must stay free, so that the closing note still
    // fits under the limit.
    if (m_logSize + static_cast<int64_t>(length + log_line_room) > max_log_file)
    {
        const int n = snprintf(line, log_line_room, "%s: logging stopped: the log reached %lld bytes\n",
                               stamp.c_str(), static_cast<long long>(m_logSize));
        put_log(line, static_cast<std::size_t>(n));
        m_log.reset();
        return;
    }
    if (!put_log(line, length))
        m_log.reset();
}

bool Com::put_log(const char* text, std::size_t length)
{
    int written = 0;
    const bool ok = m_log->write_data(text, static_cast<int>(length), written) &&
                    written == static_cast<int>(length);
    // Counted even after a failed write, as part of the line may be in the file.
    m_logSize += written;
    return ok;
}

const char* Com::error_str(int code)
{
    return code >= 0 && code < 17 ? com_error_str[code] : nullptr;
}

uint32_t Com::crc32(const void* data, int length) const
{
    // Same result as the CRC of no bytes, ~0xFFFFFFFF = 0.
    if (length <= 0)
        return 0;
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        c = m_crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

bool Com::check_crc32(const std::string& path, uint32_t& crc) const
{
    FileHandle file(path, true, false);
    if (!file.open())
        return false;
    // The running value is kept in the caller's variable, so crc means something only when true is
    // returned. An empty file gives 0.
    crc = 0xFFFFFFFFu;
    char piece[4096];
    for (;;)
    {
        int got = 0;
        if (!file.read_data(piece, sizeof piece, got))
            return false;
        if (got == 0)
            break;
        for (int i = 0; i < got; ++i)
            crc = m_crcTable[(crc ^ static_cast<unsigned char>(piece[i])) & 0xFF] ^ (crc >> 8);
    }
    crc = ~crc;
    return true;
}

void Com::set_program_ending(bool ending)
{
    s_programEnding.store(ending);
}

bool Com::program_ending()
{
    return s_programEnding.load();
}

int Com::abort_start_print(bool declined)
{
    std::lock_guard<std::mutex> lock(m_selectionMutex);
    // Set before m_abort, so a thread that sees the abort also sees that it was declined. A later
    // call that does not decline leaves an earlier refusal standing.
    if (declined)
        m_declined = true;
    m_abort = true;
    // The start looks at the abort only once its window is open: either it sees this abort
    // and selects nothing, or this sees the window and cuts the wait for the answer.
    if (declined && m_selecting)
        bound_selection(0);
    // A wait the abort cuts is woken to see it.
    wake(m_wake);
    return 0;
}

Com::SelectionWindow::SelectionWindow(Com& c) : m_com(c)
{
    std::lock_guard<std::mutex> lock(m_com.m_selectionMutex);
    m_com.m_selecting = true;
}

void Com::SelectionWindow::close()
{
    // bound_selection must not take this mutex itself: it is called with the lock held, here and
    // in abort_start_print. Closing twice is harmless, which the destructor relies on.
    std::lock_guard<std::mutex> lock(m_com.m_selectionMutex);
    m_com.m_selecting = false;
    m_com.bound_selection(-1);
}

bool Com::take_line(char* dst, int capacity, int& length, int& rc)
{
    if (m_pos >= m_fill)
        return false;
    const char* start = m_line.get() + m_pos;
    const char* lf = static_cast<const char*>(memchr(start, '\n', m_fill - m_pos));
    if (!lf)
        return false;
    int n = static_cast<int>(lf - start);
    if (n > 0 && start[n - 1] == '\r')
        --n;
    length = n;
    // The terminating zero needs a byte too, so a line of exactly `capacity` bytes is refused. It
    // stays in the buffer with its full length reported, so a call with a larger buffer can still
    // take it.
    if (n >= capacity)
    {
        log_fmt("%s: receive buf too small", "com_readline");
        rc = COM_OVERFLOW;
        return true;
    }
    memcpy(dst, start, n);
    dst[n] = '\0';
    // For "ok\r\n", n is 2 but the position moves on by 4, past both end characters.
    m_pos = static_cast<uint32_t>(lf - m_line.get()) + 1;
    if (m_pos >= m_fill)
        m_pos = m_fill = 0;
    rc = COM_SUCCESS;
    return true;
}

int Com::read_line(char* dst, int capacity, int& length, int timeout, Refill& refill)
{
    length = 0;
    if (capacity > 0)
        dst[0] = '\0';
    const int64_t deadline = timeout > 0 ? get_time() + timeout : -1;
    for (;;)
    {
        int rc = 0;
        if (take_line(dst, capacity, length, rc))
            return rc;
        length = 0;
        // Keep the unfinished line, moved to the front, and read on behind it.
        if (m_pos > 0)
        {
            memmove(m_line.get(), m_line.get() + m_pos, m_fill - m_pos);
            m_fill -= m_pos;
            m_pos = 0;
        }
        // 4096 bytes without a line break can never become a line here, so all of them are
        // dropped.
        if (m_fill >= m_lineCap)
        {
            log_fmt("%s: receive buf too small", "com_readline");
            reset_line_buffer();
            return COM_OVERFLOW;
        }
        int waitMs = -1;
        if (deadline >= 0)
        {
            // Each refill gets only what is left of the one time-out. A value of 0 or less must
            // end here, since a negative wait means no limit to refill. The unfinished line stays
            // buffered for the next call.
            waitMs = static_cast<int>(deadline - get_time());
            if (waitMs <= 0)
            {
                log_fmt("%s: timeout", "com_readline");
                return COM_TIMEOUT;
            }
        }
        int got = 0;
        rc = refill(m_line.get() + m_fill, static_cast<int>(m_lineCap - m_fill), got, waitMs);
        if (rc != COM_SUCCESS)
            return rc;
        if (got == 0)
        {
            // The other end closed: whatever was unfinished will never be completed.
            reset_line_buffer();
            // The caller sees success with length 0, just as for an empty line.
            return COM_SUCCESS;
        }
        m_fill += static_cast<uint32_t>(got);
    }
}

} // namespace com
