/*
 * Passes each call of the USB interface on to libusb, turning the caller's opaque pointers back
 * into libusb's types. No state is kept here: the caller holds the context, devices and handles
 * and gives them back. A context leads to a device list or straight to a handle, on which an
 * interface is claimed before bulk transfers. Handles are closed and listed devices freed before
 * the context ends.
 */
#include "libusb_io.h"

#include <libusb.h>

namespace com
{
namespace
{
libusb_context* ctx_of(usb_io::context c) { return static_cast<libusb_context*>(c); }
libusb_device* dev_of(usb_io::device d) { return static_cast<libusb_device*>(d); }
libusb_device_handle* handle_of(usb_io::handle h) { return static_cast<libusb_device_handle*>(h); }

// On failure `ids` is left as it was, so a caller must test the result first.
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

} // namespace

int libusb_io::init(context* ctx)
{
    libusb_context* c = nullptr;
    const int rc = libusb_init(&c);
    *ctx = c;
    return rc;
}

void libusb_io::exit(context ctx) { libusb_exit(ctx_of(ctx)); }

int libusb_io::get_devices(context ctx, std::vector<device>& devices)
{
    libusb_device** list = nullptr;
    // A negative count is libusb's error code; then there is no list to free.
    const ssize_t n = libusb_get_device_list(ctx_of(ctx), &list);
    if (n < 0)
        return static_cast<int>(n);
    devices.assign(list, list + n);
    // The devices keep their own references; the array itself goes now.
    for (device d : devices)
        libusb_ref_device(dev_of(d));
    // The 1 also drops the list's own reference to each device: a count goes from 1 to 2 above and
    // back to 1 here, and that one is the caller's until free_devices.
    libusb_free_device_list(list, 1);
    return 0;
}

void libusb_io::free_devices(std::vector<device>& devices)
{
    for (device d : devices)
        libusb_unref_device(dev_of(d));
    devices.clear();
}

int libusb_io::get_ids(device dev, device_ids& ids) { return ids_of(dev_of(dev), ids); }

int libusb_io::open(device dev, handle* h)
{
    libusb_device_handle* opened = nullptr;
    const int rc = libusb_open(dev_of(dev), &opened);
    *h = opened;
    return rc;
}

usb_io::handle libusb_io::open_ids(context ctx, uint16_t vid, uint16_t pid)
{
    return libusb_open_device_with_vid_pid(ctx_of(ctx), vid, pid);
}

int libusb_io::get_handle_ids(handle h, device_ids& ids)
{
    return ids_of(libusb_get_device(handle_of(h)), ids);
}

int libusb_io::get_string(handle h, string_kind kind, char* text, int capacity)
{
    libusb_device_descriptor desc{};
    const int rc = libusb_get_device_descriptor(libusb_get_device(handle_of(h)), &desc);
    if (rc != 0)
        return rc;
    // Any other kind reads the serial number. Index 0 means the device has no such string, and
    // libusb answers with an error.
    const uint8_t index = kind == manufacturer ? desc.iManufacturer
                          : kind == product    ? desc.iProduct
                                               : desc.iSerialNumber;
    // Success gives the number of bytes written to `text`, not 0.
    return libusb_get_string_descriptor_ascii(handle_of(h), index,
                                              reinterpret_cast<unsigned char*>(text), capacity);
}

int libusb_io::set_auto_detach(handle h, bool on)
{
    // Must come before the claim: libusb detaches the kernel's driver while claiming and attaches
    // it again on release.
    return libusb_set_auto_detach_kernel_driver(handle_of(h), on ? 1 : 0);
}

int libusb_io::claim_interface(handle h, int number)
{
    return libusb_claim_interface(handle_of(h), number);
}

int libusb_io::release_interface(handle h, int number)
{
    return libusb_release_interface(handle_of(h), number);
}

int libusb_io::bulk_transfer(handle h, uint8_t endpoint, unsigned char* data, int length,
                          int* transferred, unsigned timeoutMs)
{
    // A time-out of 0 waits without limit. A transfer that timed out may still have moved some
    // bytes, so `transferred` counts then too.
    return libusb_bulk_transfer(handle_of(h), endpoint, data, length, transferred, timeoutMs);
}

int libusb_io::clear_halt(handle h, uint8_t endpoint)
{
    return libusb_clear_halt(handle_of(h), endpoint);
}

void libusb_io::close(handle h) { libusb_close(handle_of(h)); }

const char* libusb_io::error_text(int code) { return libusb_strerror(code); }

} // namespace com
