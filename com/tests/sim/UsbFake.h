#pragma once

#include "Printer.h"
#include "usb_io.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace comsim
{
// A USB bus with printers plugged in and out at run time, behind the printer layer's USB
// interface. Each device is a simulated printer: the command-out endpoint (0x02, or 0x01
// for other product ids) feeds its line protocol, 0x81 returns its replies, data-out (0x04,
// or 0x03) takes the raw upload after "~M28".
class UsbFake : public com::usb_io
{
public:
    enum class Fault
    {
        Pipe,             // the endpoint stalls until its halt is cleared
        Overflow,         // one transfer fails with an overflow
        Timeout,          // one transfer times out
        Other,            // one transfer fails with an I/O error
        ShortData,        // one data transfer takes only half the bytes
        OpenFails,        // opening the device is refused
        DescriptorFails,  // the device descriptor cannot be read
        StringFails,      // the string descriptors cannot be read
    };

    UsbFake();
    ~UsbFake() override;

    // Plugs a printer in; returns the device's number.
    int plug(Printer& printer, uint16_t vid, uint16_t pid, const std::string& serial,
             bool kernelDriver = false);
    void unplug(int number);
    void arm(int number, Fault fault, uint8_t endpoint = 0, int count = 1);
    // The device stops answering, or answers again: every transfer to or from it then waits
    // out its whole time-out (none: until the device answers again or is unplugged), moving
    // nothing, as a printer whose board hangs does.
    void set_silent(int number, bool silent);
    // Transfers that have begun waiting on the silent device.
    int silent_waits(int number) const;
    void fail_init(bool fail) { m_failInit = fail; }
    // Called after every data-out transfer with the count so far (outside the bus lock).
    void on_data(const std::function<void(int)>& hook) { m_dataHook = hook; }
    int opens() const;
    int open_handles() const;
    // Endpoint and bytes of every transfer to the device's data endpoint.
    int64_t data_bytes(int number) const;
    std::vector<uint8_t> endpoints_used(int number) const;

    int init(context* ctx) override;
    void exit(context ctx) override;
    int get_devices(context ctx, std::vector<device>& devices) override;
    void free_devices(std::vector<device>& devices) override;
    int get_ids(device dev, device_ids& ids) override;
    int open(device dev, handle* h) override;
    handle open_ids(context ctx, uint16_t vid, uint16_t pid) override;
    int get_handle_ids(handle h, device_ids& ids) override;
    int get_string(handle h, string_kind kind, char* text, int capacity) override;
    int set_auto_detach(handle h, bool on) override;
    int claim_interface(handle h, int number) override;
    int release_interface(handle h, int number) override;
    int bulk_transfer(handle h, uint8_t endpoint, unsigned char* data, int length,
                      int* transferred, unsigned timeoutMs) override;
    int clear_halt(handle h, uint8_t endpoint) override;
    void close(handle h) override;
    const char* error_text(int code) override;

private:
    struct Device;
    struct Handle;
    bool take(Device& d, Fault fault, uint8_t endpoint);
    int command_out(Device& d, const unsigned char* data, int length, int* transferred);

    int wait_silent(std::unique_lock<std::mutex>& lock, Device& d, unsigned timeoutMs);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Device>> m_devices;  // never shrinks: pointers stay valid
    std::list<Handle> m_handles;
    bool m_failInit = false;
    int m_opens = 0;
    std::function<void(int)> m_dataHook;
};

} // namespace comsim
