/*
 * Reads the printer's data through the transport and turns the raw answers into result records.
 * Each command fills a record it owns and returns a pointer to it, so the record lives only as
 * long as the command. The status query needs two answers, machine status and print progress,
 * since the state is classified from both. Two small tables map model names to ids and classified
 * activities to state numbers.
 */
#include "back/printer/ComQueryCmds.h"

#include "Com.h"
#include "PrinterState.h"

#include <string>

namespace {

struct ModelRow
{
    const char* type;
    int machineId;
};
const ModelRow kModels[] = {
    {"Calderwynd Oskaru III", 9},
    {"Hallwin KIV II", 6},
};

// The card's state for what the printer is doing, as the transport's one reading tells it; a
// printer doing anything not listed reads busy. Homing is work of the printer's own, named apart.
struct StateRow
{
    com::PrinterState::Doing doing;
    int state;
};
const StateRow kStates[] = {
    {com::PrinterState::Doing::Idle, 0},
    {com::PrinterState::Doing::Selected, ComGetStatus::kSelected},
    {com::PrinterState::Doing::Error, 2},
    {com::PrinterState::Doing::Paused, 4},
    {com::PrinterState::Doing::Heating, 5},
    {com::PrinterState::Doing::PrintingStorage, 6},
    {com::PrinterState::Doing::PrintingHost, 6},
};
// Not a table row, because homing is told by the move mode as well as by the activity.
constexpr int kHomingState = 3;
const int kUnknownState = 1;

} // namespace

ComRet* ComGetExtruderDist::exec(com::Com* transport)
{
    m_ret.code = transport->get_machine_extrdist(m_ret.x, m_ret.y, ComCmd::defTimeout);
    return &m_ret;
}

// The match is exact and case-sensitive; 0 means the type is not in the table, so no row may use 0
// as its id.
int ComGetInfo::machineIdOf(const QString& type)
{
    for (const ModelRow& row : kModels)
        if (type == QLatin1String(row.type))
            return row.machineId;
    return 0;
}

ComRet* ComGetInfo::exec(com::Com* transport)
{
    std::string type, name, firmware, serial, mac;
    m_ret.code = transport->get_machine_info(type, name, firmware, serial, m_ret.sizeX,
                                             m_ret.sizeY, m_ret.sizeZ, m_ret.toolCount, mac,
                                             ComCmd::defTimeout);
    if (m_ret.code != 0)
        return &m_ret;
    m_ret.type = QString::fromStdString(type);
    m_ret.name = QString::fromStdString(name);
    m_ret.firmware = QString::fromStdString(firmware);
    m_ret.serial = QString::fromStdString(serial);
    m_ret.mac = QString::fromStdString(mac);
    const int id = machineIdOf(m_ret.type);
    // An unlisted model turns a successful read into code 1, with the texts and sizes already
    // filled in and machineId left as it was.
    if (id == 0)
        m_ret.code = 1;
    else
        m_ret.machineId = id;
    return &m_ret;
}

ComRet* ComGetPos::exec(com::Com* transport)
{
    m_ret.code = transport->get_current_position(m_ret.x1, m_ret.x2, m_ret.y, m_ret.z, m_ret.a,
                                                 m_ret.b, ComCmd::defTimeout);
    return &m_ret;
}

// A total below 1 gives 0 and avoids a division by zero. The fraction is cut off, not rounded: 2
// of 3 gives 66.
int ComGetPrintInfo::percentOf(int done, int total)
{
    if (total < 1)
        return 0;
    return static_cast<int>(static_cast<float>(done) * 100.0f / static_cast<float>(total));
}

// A failed read leaves the last per cent as it was.
ComRet* ComGetPrintInfo::exec(com::Com* transport)
{
    int done = 0, total = 0;
    m_ret.code = transport->get_print_progress(done, total, ComCmd::defTimeout);
    if (m_ret.code == 0)
        m_ret.percent = percentOf(done, total);
    return &m_ret;
}

int ComGetStatus::stateOf(const QString& machineStatus, const QString& moveMode, int done, int total)
{
    const com::PrinterState::Doing doing =
        com::PrinterState::classify(machineStatus.toStdString(), moveMode.toStdString(), done, total).doing();
    // Must come before the table: PrintingOnboard has no row there, so homing would otherwise end
    // as kUnknownState.
    if (doing == com::PrinterState::Doing::PrintingOnboard && moveMode == QLatin1String("HOMING"))
        return kHomingState;
    for (const StateRow& row : kStates)
        if (row.doing == doing)
            return row.state;
    return kUnknownState;
}

ComRet* ComGetStatus::exec(com::Com* transport)
{
    int x = 0, y = 0, z = 0, s = 0, l = 0, j = 0, f = 0;
    std::string status, move;
    m_ret.code = transport->get_machine_status(x, y, z, status, move, s, l, j, f,
                                               ComCmd::defTimeout);
    // Progress is asked for only after the status was read, and a failure of either query leaves
    // the record's other fields untouched.
    int done = 0, total = 0;
    if (m_ret.code == 0)
        m_ret.code = transport->get_print_progress(done, total, ComCmd::defTimeout);
    if (m_ret.code != 0)
        return &m_ret;
    m_ret.endstopX = x == 1;
    m_ret.endstopY = y == 1;
    m_ret.endstopZ = z == 1;
    m_ret.status = s == 1;
    m_ret.state = stateOf(QString::fromStdString(status), QString::fromStdString(move), done, total);
    m_ret.percent = ComGetPrintInfo::percentOf(done, total);
    // Classified again, this time with the transport's file name, which stateOf does not take;
    // both use the same status, move mode and progress.
    m_ret.reading = com::PrinterState::classify(status, move, done, total, transport->status_file());
    // Unfinished progress rules out a motion of this program: 40 of 100 gives false whatever
    // own_motion() says, while 0 of 0 leaves the answer to it.
    m_ret.hostMotion = transport->own_motion() && done >= total;
    return &m_ret;
}

ComRet* ComGetTemp::exec(com::Com* transport)
{
    m_ret.code = transport->get_temp(m_ret.t0, m_ret.t0Target, m_ret.t1, m_ret.t1Target,
                                     m_ret.bed, m_ret.bedTarget, ComCmd::defTimeout);
    return &m_ret;
}
