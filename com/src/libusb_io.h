/*
 * Declares the libusb implementation of the abstract usb_io; libusb's own header stays out of it,
 * so code that includes this one sees opaque pointers only.
 */
#pragma once

#include "usb_io.h"

namespace com
{
// The USB interface on the real library (libusb-1.0).
class libusb_io : public usb_io
{
public:
    int init(context* ctx) override;
    void exit(context ctx) override;
    int get_devices(context ctx, std::vector<device>& devices) override;
    void free_devices(std::vector<device>& devices) override;
    int get_ids(device dev, device_ids& ids) override;
    int open(device dev, handle* h) override;
    // Null when no device matches or the match can't be opened; the reason is not told.
    handle open_ids(context ctx, uint16_t vid, uint16_t pid) override;
    int get_handle_ids(handle h, device_ids& ids) override;
    int get_string(handle h, string_kind kind, char* text, int capacity) override;
    int set_auto_detach(handle h, bool on) override;
    int claim_interface(handle h, int number) override;
    int release_interface(handle h, int number) override;
    int bulk_transfer(handle h, uint8_t endpoint, unsigned char* data, int length,
                      int* transferred, unsigned timeoutMs) override;
    int clear_halt(handle h, uint8_t endpoint) override;
    // Interfaces claimed on the handle are to be released first, as closing does not do it.
    void close(handle h) override;
    // The text is libusb's constant string: the caller never frees it.
    const char* error_text(int code) override;
};

} // namespace com
