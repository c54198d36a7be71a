// The check of a print file against the printer's limits before it is sent: every line read as
// the firmware reads it, for plain G-code and for the converter's .gx files, whose header the
// check reads too.
#include "FuzzTarget.h"

#include "back/PrintFileLimits.h"

#include <QString>

namespace
{
DatMachine kivII()
{
    DatMachine m;
    m.maxExtruderTemp = 300;
    m.maxPlatTemp = 120;
    m.frameSizeX = 280;
    m.frameSizeY = 250;
    m.frameSizeZ = 300;
    m.motorCurrentX = m.motorCurrentY = 125;
    m.motorCurrentZ = 80;
    m.motorCurrentA = m.motorCurrentB = 120;
    return m;
}
} // namespace

CW_FUZZ_TARGET(printfile)
{
    const DatMachine machine = kivII();
    for (const char* name : {"input.gcode", "input.gx"})
        PrintFileLimits::beyond(QString::fromStdString(cwfuzz::writeInput(data, size, name)), machine);
    return 0;
}
