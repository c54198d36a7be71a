/*
 * Lists the serial devices anew on each call, so a combo box loses its earlier selection.
 */
#include "printerui/SerialPorts.h"

#include "back/ComUtils.h"

#include <QComboBox>

void SerialPorts::fill(QComboBox& list)
{
    std::vector<com::serial_dev> devs;
    Singleton<ComUtils>::instance()->listDev(devs);
    list.clear();
    for (const com::serial_dev& dev : devs)
        list.addItem(QString::fromUtf8(dev.path));
}
