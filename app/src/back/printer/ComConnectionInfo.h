#pragma once

#include "usb_dev.h"

#include <QString>

// How a connection was opened: a USB device, or an address and port.
struct ComConnectionInfo
{
    bool usb = false;
    com::usb_dev dev{};
    QString address;
    unsigned short port = 0;
};
