#pragma once

#include "usb_dev.h"
#include "wifi_dev.h"

#include <QThread>

#include <vector>

// Lists the catalogue's printers on USB and on the network off the GUI thread: a network
// listing takes at least half a second. Each run replaces both lists; the owner reads them
// after QThread::finished and starts no second scan meanwhile, so they need no lock.
class ComScanThd : public QThread
{
public:
    ComScanThd() = default;

    std::vector<com::usb_dev> m_usbDevs;
    std::vector<com::wifi_dev> m_wifiDevs;

protected:
    void run() override;
};
