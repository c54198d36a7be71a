#pragma once

#include "settings/DatMachine.h"

#include <QString>
#include <QStringList>

// What a print file asks of a printer beyond the limits of the printer's machine, whatever
// made the file: read from its start, the .gx header and the start code with the first
// layers, where the heaters, the extent of the print and the motor currents are set.
class PrintFileLimits
{
public:
    // One line per limit the file goes beyond, naming what it asks, where and the limit;
    // empty when it keeps to them or cannot be read. Motor currents are left out when
    // `withMotors` is false (another question already names them).
    static QStringList beyond(const QString& path, const DatMachine& machine, bool withMotors = true);

    // How much of the G-code is read: the start code and the first layers.
    static constexpr qint64 kReadBytes = 1 << 20;
    // A motor current counts only this far above the machine's own: its prints vary around it.
    static constexpr float kMotorMargin = 1.2f;
};
