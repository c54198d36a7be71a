#include "usb_io.h"

#include <libusb.h>

namespace com
{
namespace
{
libusb_context* ctx_of(usb_io::context c) { return static_cast<libusb_context*>(c); }
libusb_device* dev_of(usb_io::device d) { return static_cast<libusb_device*>(d); }
libusb_device_handle* handle_of(usb_io::handle h) { return static_cast<libusb_device_handle*>(h); }

int ids_of(libusb_device* dev, usb_io::device_ids& ids)
{
    libusb_device_descriptor desc{};
    const int rc = libusb_get_device_descriptor(dev, &desc);
    if (rc != 0)
        return rc;
    ids.bus = libusb_get_bus_number(dev);
    ids.address = libusb_get_device_address(dev);
    ids.vid = desc.idVendor;
    ids.pid = desc.idProduct;
    return 0;
}

class LibusbIo : public usb_io
{
public:
    int init(context* ctx) override
    {
        libusb_context* c = nullptr;
        const int rc = libusb_init(&c);
        *ctx = c;
        return rc;
    }
    void exit(context ctx) override { libusb_exit(ctx_of(ctx)); }

    int get_devices(context ctx, std::vector<device>& devices) override
    {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_of(ctx), &list);
        if (n < 0)
            return static_cast<int>(n);
        devices.assign(list, list + n);
        // The devices keep their own references; the array itself goes now.
        for (device d : devices)
            libusb_ref_device(dev_of(d));
        libusb_free_device_list(list, 1);
        return 0;
    }
    void free_devices(std::vector<device>& devices) override
    {
        for (device d : devices)
            libusb_unref_device(dev_of(d));
        devices.clear();
    }
    int get_ids(device dev, device_ids& ids) override { return ids_of(dev_of(dev), ids); }
    int open(device dev, handle* h) override
    {
        libusb_device_handle* opened = nullptr;
        const int rc = libusb_open(dev_of(dev), &opened);
        *h = opened;
        return rc;
    }
    handle open_ids(context ctx, uint16_t vid, uint16_t pid) override
    {
        return libusb_open_device_with_vid_pid(ctx_of(ctx), vid, pid);
    }
    int get_handle_ids(handle h, device_ids& ids) override
    {
        return ids_of(libusb_get_device(handle_of(h)), ids);
    }
    int get_string(handle h, string_kind kind, char* text, int capacity) override
    {
        libusb_device_descriptor desc{};
        const int rc = libusb_get_device_descriptor(libusb_get_device(handle_of(h)), &desc);
        if (rc != 0)
            return rc;
        const uint8_t index = kind == manufacturer ? desc.iManufacturer
                              : kind == product    ? desc.iProduct
                                                   : desc.iSerialNumber;
        return libusb_get_string_descriptor_ascii(handle_of(h), index,
                                                  reinterpret_cast<unsigned char*>(text), capacity);
    }
    int set_auto_detach(handle h, bool on) override
    {
        return libusb_set_auto_detach_kernel_driver(handle_of(h), on ? 1 : 0);
    }
    int claim_interface(handle h, int number) override
    {
        return libusb_claim_interface(handle_of(h), number);
    }
    int release_interface(handle h, int number) override
    {
        return libusb_release_interface(handle_of(h), number);
    }
    int bulk_transfer(handle h, uint8_t endpoint, unsigned char* data, int length,
                      int* transferred, unsigned timeoutMs) override
    {
        return libusb_bulk_transfer(handle_of(h), endpoint, data, length, transferred, timeoutMs);
    }
    int clear_halt(handle h, uint8_t endpoint) override
    {
        return libusb_clear_halt(handle_of(h), endpoint);
    }
    void close(handle h) override { libusb_close(handle_of(h)); }
    const char* error_text(int code) override { return libusb_strerror(code); }
};
} // namespace

usb_io& libusb_io()
{
    static LibusbIo io;
    return io;
}

} // namespace com
