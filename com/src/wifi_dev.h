#pragma once

#include <cstdint>

namespace com
{
// A printer that answered the network discovery query, copied by value.
struct wifi_dev
{
    char name[128];  // zero-terminated
    char ip[16];     // sender of the reply, dotted decimal
    uint16_t port;   // TCP port of the printer's command service
    uint16_t spare;  // carried from the reply, unused
    uint16_t pid;    // printer model, a USB product id
    uint16_t occupied;  // non-zero while another host controls the printer
};

} // namespace com
