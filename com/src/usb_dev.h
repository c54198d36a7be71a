#pragma once

#include <cstdint>

namespace com
{
// A USB printer found by listing, copied by value.
struct usb_dev
{
    uint8_t bus_number;
    uint8_t device_address;
    char manufacturer[132];   // at most 128 characters, zero-terminated
    char product[132];        // what the connect dialog shows
    char serial_number[132];  // the USB transport finds the device by it
    uint16_t vid;
    uint16_t pid;
};

} // namespace com
