#pragma once

#include "Com.h"
#include "serial_dev.h"
#include "usb_dev.h"
#include "wifi_dev.h"

#include <cstdint>
#include <string>
#include <vector>

namespace com
{
// Finds printers and makes transports for them. Holds no state: callers make one for
// each call. Listings return com_errno codes; every transport made is new, unconnected
// and owned by the caller, and a transport constructor's exception reaches the caller.
class ComFact
{
public:
    ComFact() = default;
    ~ComFact() = default;

    // Known printers on USB: 3, 4 and 8 for library failures (8 ends the listing), 5 when
    // a known printer could not be opened (the others are listed).
    int list_dev(std::vector<usb_dev>& devs);
    // Printers answering the multicast query on each subnet; blocks at least 500 ms.
    // 1 when a socket cannot be made or bound: no devices then.
    int list_dev(std::vector<wifi_dev>& devs);
    // Serial ports a printer board may sit on; 1 when their folder cannot be listed.
    int list_dev(std::vector<serial_dev>& devs);

    Com* create_com(const usb_dev& dev, const std::string& logFolder, bool logOn);
    Com* create_com(uint16_t vid, uint16_t pid, const std::string& logFolder, bool logOn);
    Com* create_com(const std::string& ip, uint16_t port, const std::string& logFolder,
                    bool logOn);
    Com* create_com(const serial_dev& dev, const std::string& logFolder, bool logOn);
};

} // namespace com
