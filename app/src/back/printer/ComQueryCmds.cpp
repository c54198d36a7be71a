#include "back/printer/ComQueryCmds.h"

#include "Com.h"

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

// Tested in order; a null move mode matches any.
struct StateRow
{
    const char* status;
    const char* move;
    int state;
};
const StateRow kStates[] = {
    {"READY", "READY", 0},
    {"READY", "HOMING", 3},
    {"READY", nullptr, 1},
    {"ERROR", nullptr, 2},
    {"BUILDING_FROM_SD", "WAIT_ON_TOOL", 5},
    {"BUILDING_FROM_SD", "WAIT_ON_PLATFORM", 5},
    {"BUILDING_FROM_SD", "PAUSED", 4},
    {"BUILDING_FROM_SD", nullptr, 6},
    {"BUILDING_ONBOARD", "HOMING", 3},
    {"BUILDING_ONBOARD", nullptr, 1},
};
const int kUnknownState = 1;

} // namespace

ComRet* ComGetExtruderDist::exec(com::Com* transport)
{
    m_ret.code = transport->get_machine_extrdist(m_ret.x, m_ret.y, ComCmd::defTimeout);
    return &m_ret;
}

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

int ComGetPrintInfo::percentOf(int done, int total)
{
    if (total < 1)
        return 0;
    return static_cast<int>(static_cast<float>(done) * 100.0f / static_cast<float>(total));
}

ComRet* ComGetPrintInfo::exec(com::Com* transport)
{
    int done = 0, total = 0;
    m_ret.code = transport->get_print_progress(done, total, ComCmd::defTimeout);
    if (m_ret.code == 0)
        m_ret.percent = percentOf(done, total);
    return &m_ret;
}

int ComGetStatus::stateOf(const QString& machineStatus, const QString& moveMode)
{
    for (const StateRow& row : kStates)
        if (machineStatus == QLatin1String(row.status) &&
            (!row.move || moveMode == QLatin1String(row.move)))
            return row.state;
    return kUnknownState;
}

ComRet* ComGetStatus::exec(com::Com* transport)
{
    int x = 0, y = 0, z = 0, s = 0, l = 0, j = 0, f = 0;
    std::string status, move;
    m_ret.code = transport->get_machine_status(x, y, z, status, move, s, l, j, f,
                                               ComCmd::defTimeout);
    if (m_ret.code != 0)
        return &m_ret;
    m_ret.endstopX = x == 1;
    m_ret.endstopY = y == 1;
    m_ret.endstopZ = z == 1;
    m_ret.status = s == 1;
    m_ret.state = stateOf(QString::fromStdString(status), QString::fromStdString(move));
    return &m_ret;
}

ComRet* ComGetTemp::exec(com::Com* transport)
{
    m_ret.code = transport->get_temp(m_ret.t0, m_ret.t0Target, m_ret.t1, m_ret.t1Target,
                                     m_ret.bed, m_ret.bedTarget, ComCmd::defTimeout);
    return &m_ret;
}
