#pragma once

#include <QString>
#include <QStringList>

// One image the firmware information file offers.
struct _FirmwareDownInfo
{
    QString machineType;
    QString sha1; // hexadecimal, either case
    QString url;
    QStringList introUrls;
};
