/*
 * Plays a USB bus in memory: devices are plugged in with a printer behind them, and the calls a
 * USB library would offer act on these records and return libusb codes. A caller lists devices,
 * opens one, claims interface 0 and then transfers; bytes for the command endpoint are cut into
 * lines for the printer, whose replies queue up until read from 0x81, while data bytes go to its
 * open upload. One mutex guards the devices and handles, and a condition variable wakes transfers
 * waiting on a silent device. Armed faults are used up by the calls they match.
 */
#include "UsbFake.h"

#include "ComDevices.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <libusb.h>
#include <thread>

namespace comsim
{
// What the bus knows of one printer; a record outlives its unplugging, so pointers given out as
// device stay usable and the calls can answer that the device has gone.
struct UsbFake::Device
{
    int number;
    Printer* printer;
    device_ids ids;
    std::string serial;
    bool kernelDriver;
    bool plugged = true;
    bool silent = false;
    int silentWaits = 0;
    uint8_t out, data;
    // Endpoints that stalled; they keep failing until clear_halt removes them.
    std::set<uint8_t> halted;
    std::vector<std::pair<Fault, uint8_t>> faults;
    std::string line;     // command bytes not yet ending in a line feed
    std::string replies;  // bytes waiting on 0x81
    int dataTransfers = 0;
    int64_t dataBytes = 0;
    std::vector<uint8_t> endpoints;
};

struct UsbFake::Handle
{
    Device* dev;
    bool autoDetach = false;
    bool claimed = false;
};

UsbFake::UsbFake() = default;
UsbFake::~UsbFake() = default;

int UsbFake::plug(Printer& printer, uint16_t vid, uint16_t pid, const std::string& serial,
                  bool kernelDriver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto d = std::make_unique<Device>();
    d->number = static_cast<int>(m_devices.size());
    d->printer = &printer;
    // The number doubles as the index in m_devices, and the second id is derived from it: device 0
    // gets 2, device 1 gets 3.
    d->ids = {1, static_cast<uint8_t>(d->number + 2), vid, pid};
    d->serial = serial;
    d->kernelDriver = kernelDriver;
    const bool edition = pid == com::printer_product_id;
    d->out = edition ? 0x02 : 0x01;
    d->data = edition ? 0x04 : 0x03;
    m_devices.push_back(std::move(d));
    return m_devices.back()->number;
}

void UsbFake::unplug(int number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.at(number)->plugged = false;
    m_changed.notify_all();
}

void UsbFake::set_silent(int number, bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.at(number)->silent = silent;
    m_changed.notify_all();
}

int UsbFake::silent_waits(int number) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(number)->silentWaits;
}

// The library's own wait on a device that does not answer: the time-out, or until the device
// answers again or goes.
int UsbFake::wait_silent(std::unique_lock<std::mutex>& lock, Device& d, unsigned timeoutMs)
{
    ++d.silentWaits;
    const auto over = [&d] { return !d.silent || !d.plugged; };
    // Zero means no time-out, as in libusb, whereas wait_for with zero would return at once.
    if (timeoutMs == 0)
        m_changed.wait(lock, over);
    else
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), over);
    // A device that answers again still yields a time-out here: the waiting transfer moved nothing
    // and the caller has to repeat it.
    return d.plugged ? LIBUSB_ERROR_TIMEOUT : LIBUSB_ERROR_NO_DEVICE;
}

void UsbFake::arm(int number, Fault fault, uint8_t endpoint, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < count; ++i)
        m_devices.at(number)->faults.emplace_back(fault, endpoint);
}

int UsbFake::opens() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opens;
}

int UsbFake::open_handles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_handles.size());
}

int64_t UsbFake::data_bytes(int number) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(number)->dataBytes;
}

std::vector<uint8_t> UsbFake::endpoints_used(int number) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(number)->endpoints;
}

// An armed fault for this endpoint (0: any), used up once taken.
bool UsbFake::take(Device& d, Fault fault, uint8_t endpoint)
{
    // The oldest matching entry goes first. Calls that concern no endpoint ask with 0, so a fault
    // armed for them with another endpoint than 0 is never taken.
    for (auto it = d.faults.begin(); it != d.faults.end(); ++it)
        if (it->first == fault && (it->second == 0 || it->second == endpoint))
        {
            d.faults.erase(it);
            return true;
        }
    return false;
}

int UsbFake::init(context* ctx)
{
    *ctx = m_failInit ? nullptr : this;
    return m_failInit ? LIBUSB_ERROR_OTHER : LIBUSB_SUCCESS;
}

void UsbFake::exit(context) {}

int UsbFake::get_devices(context, std::vector<device>& devices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    devices.clear();
    for (const auto& d : m_devices)
        if (d->plugged)
            devices.push_back(d.get());
    return LIBUSB_SUCCESS;
}

void UsbFake::free_devices(std::vector<device>& devices)
{
    devices.clear();
}

int UsbFake::get_ids(device dev, device_ids& ids)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& d = *static_cast<Device*>(dev);
    if (take(d, Fault::DescriptorFails, 0))
        return LIBUSB_ERROR_IO;
    ids = d.ids;
    return LIBUSB_SUCCESS;
}

int UsbFake::open(device dev, handle* h)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& d = *static_cast<Device*>(dev);
    *h = nullptr;
    if (!d.plugged)
        return LIBUSB_ERROR_NO_DEVICE;
    if (take(d, Fault::OpenFails, 0))
        return LIBUSB_ERROR_ACCESS;
    ++m_opens;
    // A list, as its elements keep their addresses when others come and go; the address is the
    // handle the caller holds.
    m_handles.push_back({&d});
    *h = &m_handles.back();
    return LIBUSB_SUCCESS;
}

// Opens the first plugged device with these ids, in the order of plugging; null when there is none
// or when open refuses it.
com::usb_io::handle UsbFake::open_ids(context ctx, uint16_t vid, uint16_t pid)
{
    device found = nullptr;
    {
        // The lock ends with this block because open takes the same mutex, which is not recursive.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& d : m_devices)
            if (d->plugged && d->ids.vid == vid && d->ids.pid == pid)
            {
                found = d.get();
                break;
            }
    }
    handle h = nullptr;
    if (found)
        open(found, &h);
    (void)ctx;
    return h;
}

int UsbFake::get_handle_ids(handle h, device_ids& ids)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ids = static_cast<Handle*>(h)->dev->ids;
    return LIBUSB_SUCCESS;
}

int UsbFake::get_string(handle h, string_kind kind, char* text, int capacity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& d = *static_cast<Handle*>(h)->dev;
    if (!d.plugged)
        return LIBUSB_ERROR_NO_DEVICE;
    if (take(d, Fault::StringFails, 0))
        return LIBUSB_ERROR_IO;
    const std::string value = kind == manufacturer ? "Hallwin"
                              : kind == product    ? d.printer->type_name()
                                                   : d.serial;
    // Cut to the capacity and given without a closing zero; the return value is the length.
    const int n = std::min<int>(capacity, static_cast<int>(value.size()));
    memcpy(text, value.data(), n);
    return n;
}

int UsbFake::set_auto_detach(handle h, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    static_cast<Handle*>(h)->autoDetach = on;
    return LIBUSB_SUCCESS;
}

int UsbFake::claim_interface(handle h, int number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Handle& handle = *static_cast<Handle*>(h);
    if (number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    if (!handle.dev->plugged)
        return LIBUSB_ERROR_NO_DEVICE;
    // A kernel driver keeps the interface unless set_auto_detach was called on this handle before
    // the claim.
    if (handle.dev->kernelDriver && !handle.autoDetach)
        return LIBUSB_ERROR_BUSY;
    handle.claimed = true;
    return LIBUSB_SUCCESS;
}

int UsbFake::release_interface(handle h, int)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    static_cast<Handle*>(h)->claimed = false;
    return LIBUSB_SUCCESS;
}

int UsbFake::command_out(Device& d, const unsigned char* data, int length, int* transferred)
{
    d.line.append(reinterpret_cast<const char*>(data), length);
    *transferred = length;
    // A transfer may hold part of a line or several: with "~M119\r\n~M1" the first 7 bytes go to
    // the printer and "~M1" waits for the next transfer.
    for (std::size_t lf; (lf = d.line.find('\n')) != std::string::npos;)
    {
        const Reply r = d.printer->handle_line(d.line.substr(0, lf + 1));
        d.line.erase(0, lf + 1);
        if (!r.transport || r.transport->kind != FaultKind::Silence)
            d.replies += r.bytes;
    }
    return LIBUSB_SUCCESS;
}

int UsbFake::bulk_transfer(handle h, uint8_t endpoint, unsigned char* data, int length,
                           int* transferred, unsigned timeoutMs)
{
    std::function<void(int)> hook;
    int count = 0;
    int rc = LIBUSB_SUCCESS;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Device& d = *static_cast<Handle*>(h)->dev;
        *transferred = 0;
        // Noted before the checks, so failed transfers appear in endpoints_used too.
        d.endpoints.push_back(endpoint);
        if (!d.plugged)
            return LIBUSB_ERROR_NO_DEVICE;
        if (!static_cast<Handle*>(h)->claimed)
            return LIBUSB_ERROR_IO;
        // Checked ahead of the faults, so a silent device uses none of them up.
        if (d.silent)
            return wait_silent(lock, d, timeoutMs);
        // On a halted endpoint the left side decides, so no further armed stall is spent until
        // clear_halt.
        if (d.halted.count(endpoint) || take(d, Fault::Pipe, endpoint))
        {
            d.halted.insert(endpoint);
            return LIBUSB_ERROR_PIPE;
        }
        if (take(d, Fault::Overflow, endpoint))
        {
            // The packet that did not fit is lost.
            if (endpoint == 0x81)
                d.replies.clear();
            return LIBUSB_ERROR_OVERFLOW;
        }
        if (take(d, Fault::Timeout, endpoint))
            return LIBUSB_ERROR_TIMEOUT;
        if (take(d, Fault::Other, endpoint))
            return LIBUSB_ERROR_IO;
        if (endpoint == d.out)
            return command_out(d, data, length, transferred);
        if (endpoint == d.data)
        {
            // A short transfer of 4097 bytes takes 2048, and the caller must send the rest; bytes
            // count even when no upload is open.
            const int n = take(d, Fault::ShortData, endpoint) ? length / 2 : length;
            if (d.printer->upload_open())
                d.printer->upload_raw(reinterpret_cast<const char*>(data), n);
            *transferred = n;
            d.dataBytes += n;
            count = ++d.dataTransfers;
            hook = m_dataHook;
        }
        else if (endpoint == 0x81)
        {
            if (d.replies.empty())
                rc = LIBUSB_ERROR_TIMEOUT;
            else
            {
                // At most 4096 bytes a call: of 5000 waiting and room for 8192, the first call
                // gives 4096 and the next 904.
                const int n = std::min<int>({length, 4096, static_cast<int>(d.replies.size())});
                memcpy(data, d.replies.data(), n);
                d.replies.erase(0, n);
                *transferred = n;
            }
        }
        else
            return LIBUSB_ERROR_IO;
    }
    // Armed time-outs returned earlier, so this is the read with no reply waiting; sleeping
    // outside the lock leaves the bus to other threads. A limit of 5000 ms sleeps 20, one of 5
    // sleeps 5.
    if (rc == LIBUSB_ERROR_TIMEOUT)
    {
        // Replies come only from commands: nothing more will arrive; a short wait stands
        // for the time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 20u)));
    }
    // Called unlocked, so a hook may itself unplug the device or arm a fault.
    if (hook)
        hook(count);
    return rc;
}

int UsbFake::clear_halt(handle h, uint8_t endpoint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    static_cast<Handle*>(h)->dev->halted.erase(endpoint);
    return LIBUSB_SUCCESS;
}

void UsbFake::close(handle h)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handles.remove_if([h](const Handle& x) { return &x == h; });
}

const char* UsbFake::error_text(int)
{
    return "simulated USB failure";
}

} // namespace comsim
