#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace com
{
// The part of the USB library the printer layer uses, behind one interface, so that the
// transport runs against a simulated bus in tests. Results are the library's own codes
// (0 or a negative LIBUSB_ERROR_*).
class usb_io
{
public:
    using context = void*;
    using device = void*;
    using handle = void*;
    enum string_kind
    {
        manufacturer,
        product,
        serial_number,
    };
    struct device_ids
    {
        uint8_t bus = 0;
        uint8_t address = 0;
        uint16_t vid = 0;
        uint16_t pid = 0;
    };

    virtual ~usb_io() = default;
    virtual int init(context* ctx) = 0;
    virtual void exit(context ctx) = 0;
    // The attached devices, held until free_devices.
    virtual int get_devices(context ctx, std::vector<device>& devices) = 0;
    virtual void free_devices(std::vector<device>& devices) = 0;
    // Bus, address and the ids of the device descriptor.
    virtual int get_ids(device dev, device_ids& ids) = 0;
    virtual int open(device dev, handle* h) = 0;
    // The first device with these ids, or null.
    virtual handle open_ids(context ctx, uint16_t vid, uint16_t pid) = 0;
    virtual int get_handle_ids(handle h, device_ids& ids) = 0;
    // A string descriptor as ASCII; the length, or a code.
    virtual int get_string(handle h, string_kind kind, char* text, int capacity) = 0;
    virtual int set_auto_detach(handle h, bool on) = 0;
    virtual int claim_interface(handle h, int number) = 0;
    virtual int release_interface(handle h, int number) = 0;
    virtual int bulk_transfer(handle h, uint8_t endpoint, unsigned char* data, int length,
                              int* transferred, unsigned timeoutMs) = 0;
    virtual int clear_halt(handle h, uint8_t endpoint) = 0;
    virtual void close(handle h) = 0;
    virtual const char* error_text(int code) = 0;
};

} // namespace com
