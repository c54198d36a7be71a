// The check of a print file against the printer's limits before it is sent: every line read as
// the firmware reads it, for plain G-code and for the converter's .gx files, whose header the
// check reads too, and every command of an x3g file.
#include "FuzzTarget.h"

#include "back/PrintFileLimits.h"
#include "settings/DataMgr.h"

#include <QString>

namespace
{
// The catalogue's KIV II.
constexpr int kKivII = 6;
} // namespace

CW_FUZZ_TARGET(printfile)
{
    const DatMachine& machine = DataMgr::machine(kKivII);
    for (const char* name : {"input.gcode", "input.gx", "input.x3g"})
        PrintFileLimits::beyond(QString::fromStdString(cwfuzz::writeInput(data, size, name)), machine);
    return 0;
}
