/*
 * Opens a known printer by serial number or by vendor and product id, claims its interface and
 * trades text lines and file pieces with it over bulk endpoints. Commands, replies and file data
 * alike pass through transfer(), and map_error() turns a failed result into a COM_ code. The open
 * handle is what marks a link: connect() obtains it and then fills in the endpoint addresses, and
 * disconnect() clears both. When a control reply is not the expected one, the pending input is
 * cleared, so that a stale line is not taken for the next answer.
 */
#include "ComUsb.h"

#include "ComDevices.h"
#include "ComEnv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <libusb.h>
#include <stdexcept>

namespace com
{
namespace
{
// Limit in milliseconds given afresh to the write and to each awaited line when control is handed
// back.
constexpr int control_ms = 1000;
constexpr int serial_capacity = 131;
// The longest single wait of a bulk transfer: the library cannot be woken inside one, so the
// link's bound is looked at between such slices.
constexpr int64_t slice_ms = 100;
// transfer's result once the link's bound has passed; the library's own codes are 0 or below.
constexpr int bound_passed = 1;
} // namespace

ComUsb::ComUsb(const char* serial, const std::string& logFolder, bool logOn)
    : Com(logFolder, logOn), m_io(*com_env().usb)
{
    init_library();
    if (!serial)
        throw std::runtime_error("not specify serial");
    // At most 131 characters are looked at, so the caller's text need not end within that length.
    m_serial.assign(serial, strnlen(serial, serial_capacity));
}

ComUsb::ComUsb(uint16_t vid, uint16_t pid, const std::string& logFolder, bool logOn)
    : Com(logFolder, logOn), m_io(*com_env().usb), m_vid(vid), m_pid(pid)
{
    init_library();
    if (vid == 0 || pid == 0)
        throw std::runtime_error("not specify vid or pid");
}

ComUsb::ComUsb(const char* serial, uint16_t vid, uint16_t pid, const std::string& logFolder,
               bool logOn)
    : Com(logFolder, logOn), m_io(*com_env().usb), m_vid(vid), m_pid(pid)
{
    init_library();
    if (!serial || vid == 0 || pid == 0)
        throw std::runtime_error("not specify vid, pid or serial");
    m_serial.assign(serial, strnlen(serial, serial_capacity));
}

ComUsb::~ComUsb()
{
    // The handle was opened in this context, so it has to be closed before the context goes.
    disconnect();
    m_io.exit(m_ctx);
}

void ComUsb::init_library()
{
    if (m_io.init(&m_ctx) != 0)
        throw std::runtime_error("init libusb failed");
}

// Logs the failure under the name in op and picks the code for the caller. With overflowIsOther an
// overflow comes out as COM_UNKNOWN_ERROR, which is how com_readline() and com_clear_buffer()
// report it.
int ComUsb::map_error(int rc, const char* op, uint8_t endpoint, bool overflowIsOther)
{
    switch (rc)
    {
    case LIBUSB_SUCCESS:
        return COM_SUCCESS;
    case bound_passed:
        log_fmt("%s: the link's waits were cut short", op);
        return COM_CANCELED;
    case LIBUSB_ERROR_PIPE:
        log_fmt("%s: device has halted", op);
        // A halted endpoint refuses transfers until its halt is cleared, so this comes before the
        // caller can try again.
        m_io.clear_halt(m_handle, endpoint);
        return COM_ENDPOINT_HALTED;
    case LIBUSB_ERROR_OVERFLOW:
        if (overflowIsOther)
            break;
        log_fmt("%s: device buffer overflow", op);
        return COM_OVERFLOW;
    case LIBUSB_ERROR_TIMEOUT:
        log_fmt("%s: timeout", op);
        return COM_TIMEOUT;
    case LIBUSB_ERROR_NO_DEVICE:
        log_fmt("%s: no device", op);
        return COM_DISCONNECTED;
    default:
        break;
    }
    log_fmt("%s: other error, error code: %d", op, rc);
    return COM_UNKNOWN_ERROR;
}

// A printer that stops answering holds a transfer to its time-out (none: for good), so it is
// made of short slices, each going on with what the last one left, until the time-out or the
// link's bound. Bytes read end a read at once, as a whole transfer would.
int ComUsb::transfer(uint8_t endpoint, unsigned char* data, int length, int& done, int timeout)
{
    done = 0;
    if (!m_handle)
        return LIBUSB_ERROR_NO_DEVICE;
    const bool reading = (endpoint & 0x80) != 0;
    // A time-out of 0 or below sets no end. With 250 ms and nothing moving, the slices are 100,
    // 100 and 50 ms, and then the time-out is returned.
    const int64_t end = timeout > 0 ? get_time() + timeout : -1;
    for (;;)
    {
        // 0 ends the transfer, a positive rest shortens the slice, and a negative value leaves the
        // slice alone.
        const int64_t bound = bound_left();
        if (bound == 0)
            return bound_passed;
        int64_t slice = slice_ms;
        // To libusb a time-out of 0 means no limit, so the slice is kept at 1 ms or more even when
        // the end has just been reached.
        if (end >= 0)
            slice = std::min(slice, std::max<int64_t>(end - get_time(), 1));
        if (bound > 0)
            slice = std::min(slice, bound);
        int moved = 0;
        const int rc = m_io.bulk_transfer(m_handle, endpoint, data + done, length - done, &moved,
                                          static_cast<unsigned>(slice));
        // A slice that times out may still have moved bytes. If 60 of 100 went out, the next slice
        // starts at data + 60 with 40 left, and nothing is sent twice.
        done += moved;
        if (rc != LIBUSB_ERROR_TIMEOUT)
            return rc;
        if ((reading && done > 0) || done >= length)
            return LIBUSB_SUCCESS;
        if (end >= 0 && get_time() >= end)
            return rc;
    }
}

// The known printer whose serial number is the wanted one, among all attached.
int ComUsb::open_by_serial()
{
    std::vector<usb_io::device> devices;
    if (m_io.get_devices(m_ctx, devices) != 0)
        return COM_LIST_DEVICES_FAILURE;
    int rc = COM_DISCONNECTED;
    for (usb_io::device dev : devices)
    {
        usb_io::device_ids ids;
        if (m_io.get_ids(dev, ids) != 0)
        {
            // Ids that cannot be read end the whole search, whereas a failed open only moves on to
            // the next device.
            rc = COM_ACCESS_FAILURE;
            break;
        }
        // An id of 0 was not given and matches any value, as when only a serial number is known.
        if (!get_dev_info(ids.vid, ids.pid) || (m_vid && m_vid != ids.vid) ||
            (m_pid && m_pid != ids.pid))
            continue;
        usb_io::handle h = nullptr;
        const int opened = m_io.open(dev, &h);
        if (opened != 0)
        {
            fprintf(stderr, "libusb_open_device_with_vid_pid %X:%X failed: %s\n", ids.vid, ids.pid,
                    m_io.error_text(opened));
            continue;
        }
        char serial[128] = {};
        const int n = m_io.get_string(h, usb_io::serial_number, serial, sizeof serial - 1);
        // A negative n means the string could not be read. Otherwise exactly n bytes are compared,
        // so a serial that is only the start of the wanted one does not match.
        if (n >= 0 && m_serial == std::string(serial, n))
        {
            // The matching handle stays open and passes to m_handle; one that does not match is
            // closed below.
            m_handle = h;
            rc = COM_SUCCESS;
            break;
        }
        m_io.close(h);
    }
    m_io.free_devices(devices);
    return rc;
}

// An id of 0 or a pair get_dev_info() does not know gives COM_DISCONNECTED; a known pair that
// yields no handle gives COM_CONNECT_FAILURE. No serial number is compared.
int ComUsb::open_by_ids()
{
    if (m_vid == 0 || m_pid == 0 || !get_dev_info(m_vid, m_pid))
        return COM_DISCONNECTED;
    m_handle = m_io.open_ids(m_ctx, m_vid, m_pid);
    return m_handle ? COM_SUCCESS : COM_CONNECT_FAILURE;
}

// A line that differs from want gives COM_EXECUTE_FAILURE, the code on which callers clear the
// input; a failed read keeps its own code.
int ComUsb::expect_line(const char* want, int timeout)
{
    char line[reply_capacity];
    int length = 0;
    const int rc = com_readline(line, sizeof line, length, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    return strcmp(line, want) == 0 ? COM_SUCCESS : COM_EXECUTE_FAILURE;
}

// Asks for control and follows the reply in order: the command's echo, the verdict, then "ok". A
// wrong line clears the input, or the rest of this reply could be read as the answer to a later
// command.
int ComUsb::take_control(int timeout)
{
    int written = 0;
    int rc = com_write("~M601 S0\r\n", 10, written, timeout);
    if (rc == COM_SUCCESS)
        rc = expect_line("CMD M601 Received.", timeout);
    if (rc == COM_EXECUTE_FAILURE)
    {
        com_clear_buffer(com_env().clear_ms);
        return rc;
    }
    if (rc != COM_SUCCESS)
        return rc;
    // The verdict is read here because expect_line() could not tell a refusal from another wrong
    // line.
    char line[reply_capacity];
    int length = 0;
    rc = com_readline(line, sizeof line, length, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const bool refused = strcmp(line, "Control failed.") == 0;
    if (refused || strcmp(line, "Control Success.") != 0)
    {
        // Another host has the printer, or it answered something else.
        com_clear_buffer(com_env().clear_ms);
        return refused ? COM_CONTROL_REFUSED : COM_EXECUTE_FAILURE;
    }
    rc = expect_line("ok", timeout);
    if (rc == COM_EXECUTE_FAILURE)
        com_clear_buffer(com_env().clear_ms);
    return rc;
}

int ComUsb::connect(int timeout, bool control, bool)
{
    disconnect();
    // A serial number takes precedence, and any ids given with it only narrow the search.
    const int rc = m_serial.empty() ? open_by_ids() : open_by_serial();
    if (rc != COM_SUCCESS)
        return rc;
    usb_io::device_ids ids;
    // The open handle is asked for its ids because a search by serial number alone leaves m_pid at
    // 0.
    m_io.get_handle_ids(m_handle, ids);
    // The high bit marks an endpoint the host reads from, which transfer() tests. The two outgoing
    // addresses depend on the product id.
    m_epIn = 0x81;
    const bool edition = ids.pid == printer_product_id;
    m_epOut = edition ? 0x02 : 0x01;
    m_epData = edition ? 0x04 : 0x03;
    // Detaching a kernel driver only helps when it is allowed before the claim.
    m_io.set_auto_detach(m_handle, true);
    if (m_io.claim_interface(m_handle, 0) != 0)
    {
        // Without the interface no transfer can work, so the link goes back to its closed state.
        m_io.close(m_handle);
        m_handle = nullptr;
        m_epIn = m_epOut = m_epData = 0;
        return COM_CONNECT_FAILURE;
    }
    reset_line_buffer();
    forget_late_answers();
    return control ? take_control(timeout) : COM_SUCCESS;
}

// The device is closed and success returned even if the printer does not answer the release.
int ComUsb::disconnect()
{
    if (!m_handle)
        return COM_SUCCESS;
    int written = 0;
    int rc = com_write("~M602\r\n", 7, written, control_ms);
    for (const char* want : {"CMD M602 Received.", "Control Release.", "ok"})
    {
        // After the first failed step rc is no longer COM_SUCCESS, so the remaining lines are not
        // waited for.
        if (rc == COM_SUCCESS)
            rc = expect_line(want, control_ms);
        if (rc == COM_EXECUTE_FAILURE)
            com_clear_buffer(com_env().clear_ms);
    }
    m_io.release_interface(m_handle, 0);
    m_io.close(m_handle);
    m_handle = nullptr;
    m_epIn = m_epOut = m_epData = 0;
    reset_line_buffer();
    return COM_SUCCESS;
}

// Tells only whether a handle is held, without asking the device: an unplugged printer still gives
// 0 until disconnect().
int ComUsb::get_com_stat()
{
    return m_handle ? 0 : 1;
}

int ComUsb::com_write(const char* data, int length, int& written, int timeout)
{
    written = 0;
    // Nothing to send counts as success, even with no printer open.
    if (length < 1)
        return COM_SUCCESS;
    // The transfer call takes one pointer type for both directions; an outgoing transfer only
    // reads the data, so dropping const is harmless.
    const int rc = transfer(m_epOut, reinterpret_cast<unsigned char*>(const_cast<char*>(data)),
                            length, written, timeout);
    if (rc != 0)
        return map_error(rc, "com_write", m_epOut);
    log_data("com_write: ", data, written);
    return COM_SUCCESS;
}

int ComUsb::com_read(char* buffer, int size, int& received, int timeout)
{
    const int rc =
        transfer(m_epIn, reinterpret_cast<unsigned char*>(buffer), size, received, timeout);
    return rc != 0 ? map_error(rc, "com_read", m_epIn) : COM_SUCCESS;
}

int ComUsb::com_readline(char* dst, int capacity, int& length, int timeout)
{
    // Lets read_line() fetch more bytes from the reply endpoint without knowing about USB. A
    // negative wait becomes 0, which transfer() takes as no time-out.
    struct UsbRefill : Refill
    {
        ComUsb& com;
        explicit UsbRefill(ComUsb& c) : com(c) {}
        int operator()(char* at, int room, int& got, int waitMs) override
        {
            const int rc = com.transfer(com.m_epIn, reinterpret_cast<unsigned char*>(at), room,
                                        got, waitMs < 0 ? 0 : waitMs);
            if (rc != 0)
                return com.map_error(rc, "com_readline", com.m_epIn, true);
            com.log_data("com_readline: ", at, got);
            return COM_SUCCESS;
        }
    };
    UsbRefill refill(*this);
    return read_line(dst, capacity, length, timeout, refill);
}

// Drops what is buffered, then makes one read of up to line_capacity bytes. If nothing arrives in
// time the result is COM_TIMEOUT, which the control exchanges ignore.
int ComUsb::com_clear_buffer(int timeout)
{
    reset_line_buffer();
    unsigned char scratch[line_capacity];
    int got = 0;
    const int rc = transfer(m_epIn, scratch, sizeof scratch, got, timeout);
    if (rc != 0)
        return map_error(rc, "com_clear_buffer", m_epIn, true);
    log_data("com_clear_buffer: ", reinterpret_cast<char*>(scratch), got);
    return COM_SUCCESS;
}

int ComUsb::com_send_file(const std::string& localPath, const std::string& printerName,
                          progress_fn progress, void* user, int topPercent,
                          const std::string& checksum, int timeout)
{
    set_upload_left(UploadLeft::Untouched);
    // Even after a failed data phase the printer closes its file.
    return run_upload(localPath, printerName, progress, user, topPercent, checksum, timeout,
                      {10000, false, true},
                      [&](FileHandle& file, UploadProgress& report, int& data) {
                          // Pieces go out through send_data() on m_epData, apart from the endpoint
                          // that carries commands.
                          return stream_file(file, report, data, [&](const char* piece, int n) {
                              return send_data(piece, n, timeout);
                          });
                      });
}

int ComUsb::send_data(const char* piece, int length, int timeout)
{
    int sent = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(piece));
    const int rc = transfer(m_epData, bytes, length, sent, timeout);
    if (rc != 0)
        return map_error(rc, "com_send_file", m_epData);
    // A transfer can succeed with fewer bytes than asked; such a piece counts as failed, or the
    // file would have a gap.
    return sent < length ? COM_OVERFLOW : COM_SUCCESS;
}

} // namespace com
