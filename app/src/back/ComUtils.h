#pragma once

#include "serial_dev.h"
#include "usb_dev.h"
#include "wifi_dev.h"
#include "utils/Singleton.h"

#include <QMutex>
#include <QString>

#include <cstdint>
#include <vector>

// Device listings limited to the catalogue's printers, and the two one-shot transport jobs
// that bypass the connection threads: clearing a printer board's stored parameters over a
// serial port, and sending firmware to a printer over USB. The listings are serialised,
// since the scan thread, the firmware watcher and the GUI thread all list; the two jobs
// take no lock and use a transport of their own on the calling thread.
class ComUtils
{
public:
    // Where an older printer model keeps its firmware image, by USB product id.
    struct FirmwareTarget
    {
        int pid;
        const char* target;
    };
    // The older models whose firmware goes over USB. Their product ids are placeholders until
    // the release configuration supplies the real ones; this edition's machines have no row.
    static const std::vector<FirmwareTarget>& firmwareTargets();
    // The first row's printers may still carry the maker's older USB vendor id.
    static constexpr uint16_t s_olderVendorId = 0x7E00;

    void listDev(std::vector<com::usb_dev>& devs);
    void listDev(std::vector<com::wifi_dev>& devs);
    // All serial ports a board may sit on: boards are not told apart by model.
    void listDev(std::vector<com::serial_dev>& devs);
    // Whether a catalogue machine has this USB product id, as its own or a further one.
    bool isValidPid(int pid);

    // 0, 1 when the port cannot be opened, or the clearing operation's code.
    int clearFirmwareParameters(const QString& port);
    // 0, 1 when no printer can be reached, the file cannot be read or the product id has
    // no firmware target, or the transfer's code (16: the printer's storage is full).
    int updateFirmware(const QString& file, int pid, void (*progress)(int, float, void*),
                       void* user);

private:
    friend class Singleton<ComUtils>;
    ComUtils() = default;

    template <class Dev>
    void listKnown(std::vector<Dev>& devs);

    QMutex m_mutex{QMutex::Recursive};
};
