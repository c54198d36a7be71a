#pragma once

#include "PrinterState.h"

#include <QMetaType>
#include <QString>

// The result of one printer command: the transport's code (0 success), or one the command
// sets itself. The data of a kind below means something only when the code is 0.
struct ComRet
{
    virtual ~ComRet() = default;
    int code = 0;
};

// The six kinds of printer data, copied by value into queued signals.
struct ComExtruderDist : ComRet
{
    float x = 0;
    float y = 0;
};

struct ComInfo : ComRet
{
    int machineId = 0;  // 9 or 6; see ComGetInfo
    QString type;
    QString name;
    QString firmware;
    QString serial;
    QString mac;
    float sizeX = 0;
    float sizeY = 0;
    float sizeZ = 0;
    int toolCount = 0;
};

struct ComPos : ComRet
{
    float x1 = 0, x2 = 0, y = 0, z = 0, a = 0, b = 0;
};

struct ComPrintInfo : ComRet
{
    int percent = 0;
};

struct ComStatus : ComRet
{
    bool endstopX = false;
    bool endstopY = false;
    bool endstopZ = false;
    bool status = false;
    int state = 0;  // 0 Ready, 1 Busy, 2 Error, 3 Homing, 4 Paused, 5 Preheat, 6 Printing,
                    // 7 upload started (set by the connection table, never by a printer),
                    // 8 a print file selected and not begun
    // Per cent of the print file done, read with the state that it tells apart.
    int percent = 0;
    // What the printer is doing as this reading tells it, with the file it names.
    com::PrinterState reading = com::PrinterState::unread();
    // The printer reads READY while it moves or homes as this program asked it on this
    // connection (the control panel's jogs and homing); the same reading without such a request
    // is a job of the printer's own.
    bool hostMotion = false;
    // The last read of the state failed: the members above are those of the read before it.
    bool unread = false;
};

struct ComTemp : ComRet
{
    int t0 = 0, t0Target = 0, t1 = 0, t1Target = 0, bed = 0, bedTarget = 0;
};

Q_DECLARE_METATYPE(ComExtruderDist)
Q_DECLARE_METATYPE(ComInfo)
Q_DECLARE_METATYPE(ComPos)
Q_DECLARE_METATYPE(ComPrintInfo)
Q_DECLARE_METATYPE(ComStatus)
Q_DECLARE_METATYPE(ComTemp)
