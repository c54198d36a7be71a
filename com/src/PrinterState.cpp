#include "PrinterState.h"

namespace com
{
namespace
{
// Tested in order; a null move mode matches any. A machine status not listed is unread.
struct StateRow
{
    const char* status;
    const char* move;
    PrinterState::Doing doing;
};
using D = PrinterState::Doing;
const StateRow kStates[] = {
    {"READY", "READY", D::Idle},
    {"READY", nullptr, D::PrintingOnboard},  // homing or moving at the panel's bidding
    {"ERROR", nullptr, D::Error},
    {"BUILDING_FROM_SD", "WAIT_ON_TOOL", D::Heating},
    {"BUILDING_FROM_SD", "WAIT_ON_PLATFORM", D::Heating},
    {"BUILDING_FROM_SD", "PAUSED", D::Paused},
    {"BUILDING_FROM_SD", nullptr, D::PrintingStorage},
    {"BUILDING_FROM_HOST", "PAUSED", D::Paused},
    {"BUILDING_FROM_HOST", nullptr, D::PrintingHost},
    {"BUILDING_ONBOARD", nullptr, D::PrintingOnboard},
};

struct NameRow
{
    D doing;
    const char* name;
};
const NameRow kNames[] = {
    {D::Idle, "idle"},
    {D::Selected, "a print selected"},
    {D::PrintingHost, "printing from the host"},
    {D::PrintingStorage, "printing from its storage"},
    {D::PrintingOnboard, "busy onboard"},
    {D::Heating, "heating for a print"},
    {D::Paused, "paused"},
    {D::Error, "in error"},
    {D::Unread, "unread"},
};
} // namespace

// An idle printer with a print file selected and not done may start it at its panel, and the
// file may be the very name an upload would rewrite: it is not idle.
PrinterState PrinterState::classify(const std::string& machineStatus, const std::string& moveMode,
                                    int done, int total, const std::string& file)
{
    for (const StateRow& row : kStates)
    {
        if (machineStatus != row.status || (row.move && moveMode != row.move))
            continue;
        if (row.doing == D::Idle && done < total)
            return PrinterState(D::Selected, file);
        // An idle printer's file is no print of it.
        return PrinterState(row.doing, row.doing == D::Idle ? std::string() : file);
    }
    return unread();
}

bool PrinterState::runs(const std::string& path) const
{
    const bool running = m_doing == D::PrintingStorage || m_doing == D::Heating || m_doing == D::Paused;
    if (!running || m_file.empty() || path.empty())
        return false;
    const std::size_t slash = path.find_last_of('/');
    return m_file == path || (slash != std::string::npos && m_file == path.substr(slash + 1));
}

const char* PrinterState::name() const
{
    for (const NameRow& row : kNames)
        if (row.doing == m_doing)
            return row.name;
    return "unread";
}

} // namespace com
