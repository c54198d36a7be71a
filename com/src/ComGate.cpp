// The one way out for every command that changes what the printer holds or starts.
#include "Com.h"

namespace com
{
namespace
{
// What each act asks of the printer, and how a "no" is told. An emptying or a close is what a
// stop itself needs: the user's stop never holds it back, but a printer that is not idle never
// gets it, for the file it would empty may be the very one it prints or holds selected.
// Each act goes only to a printer that shows the state it was meant for: idle, for a continue
// paused, for the stop of a named print that very file's print.
struct GateRow
{
    Com::Act act;
    const char* name;
    bool readsState;
    bool stoppedByUser;
    int notIdle;
    int unread;
    PrinterState::Doing admits = PrinterState::Doing::Idle;
    // A printer homing or moving as this program asked it is admitted too.
    bool ownMotion = false;
    bool namedPrint = false; // admits only the print of the file named, as the printer names it
};
const GateRow kGateRows[] = {
    {Com::Act::Open, "the open of the upload", true, true, COM_PRINTER_BUSY, COM_PRINTER_STATE_UNREAD},
    {Com::Act::PlainOpen, "the open of the upload", false, true, COM_PRINTER_BUSY, COM_PRINTER_STATE_UNREAD},
    {Com::Act::FirmwareOpen, "the open of the firmware's upload", true, true, COM_PRINTER_BUSY, COM_PRINTER_STATE_UNREAD},
    {Com::Act::Selection, "the selection", true, true, COM_PRINTER_BUSY, COM_PRINTER_STATE_UNREAD},
    {Com::Act::Emptying, "the emptying", true, false, COM_FILE_KEPT, COM_FILE_KEPT},
    {Com::Act::CloseLeft, "the close of the file left open", true, false, COM_FILE_IN_USE, COM_PRINTER_STATE_UNREAD},
    {Com::Act::Install, "the firmware's install", true, true, COM_PRINTER_BUSY, COM_PRINTER_STATE_UNREAD},
    {Com::Act::Continue, "the continue", true, false, COM_NOT_PAUSED, COM_PRINTER_STATE_UNREAD,
     PrinterState::Doing::Paused},
    {Com::Act::Control, "the control command", true, false, COM_PRINTER_BUSY, COM_PRINTER_STATE_UNREAD,
     PrinterState::Doing::Idle, true},
    {Com::Act::StopNamed, "the stop of the print named", true, false, COM_NOT_THAT_PRINT, COM_PRINTER_STATE_UNREAD,
     PrinterState::Doing::Unread, false, true},
};

const GateRow& row_of(Com::Act act)
{
    for (const GateRow& row : kGateRows)
        if (row.act == act)
            return row;
    return kGateRows[0];
}
} // namespace

// In this order, right before the bytes go: the printer is the one the act was decided for;
// a fresh reading shows it idle; and only then the user's stop, which may have come while the
// reading was under way.
int Com::pass_gate(Act act, int timeout, const std::string& file)
{
    const GateRow& row = row_of(act);
    m_gateState = PrinterState::unread();
    const int known = printer_check();
    if (known != COM_SUCCESS)
    {
        log_fmt("%s: not the printer it was decided for: %s not sent", "com_gate", row.name);
        return known;
    }
    if (row.readsState)
    {
        PrinterState state = PrinterState::unread();
        int done = 0, total = 0;
        // A line nothing was owed (an answer the printer sent twice, say) fails the reading and
        // is drained with it: the printer, which may well have told its state, is asked once more.
        int read = read_state(state, timeout, done, total);
        if (read == COM_EXECUTE_FAILURE)
            read = read_state(state, timeout, done, total);
        m_gateState = state;
        // A reading is whole or it is unread: a status read whose progress then failed tells
        // nothing of a print held selected, and excuses no motion.
        const bool ownMotion = row.ownMotion && read == COM_SUCCESS && m_ownMotion && done >= total;
        const bool admitted = row.namedPrint ? state.runs(file) : state.doing() == row.admits || ownMotion;
        if (!admitted)
        {
            log_fmt("%s: the printer is %s: %s not sent", "com_gate", state.name(), row.name);
            return state.doing() == PrinterState::Doing::Unread ? row.unread : row.notIdle;
        }
    }
    if (row.stoppedByUser && start_stopped())
    {
        log_fmt("%s: stopped by the user: %s not sent", "com_gate", row.name);
        return COM_CANCELED;
    }
    return COM_SUCCESS;
}

} // namespace com
