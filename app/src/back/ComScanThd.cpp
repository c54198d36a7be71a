/*
 * Fills the USB list, then the network list, through the shared ComUtils.
 */
#include "back/ComScanThd.h"

#include "back/ComUtils.h"

void ComScanThd::run()
{
    ComUtils* utils = Singleton<ComUtils>::instance();
    utils->listDev(m_usbDevs);
    utils->listDev(m_wifiDevs);
}
