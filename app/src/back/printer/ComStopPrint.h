#pragma once

#include "back/printer/ComControlCmds.h"
#include "back/printer/ComRet.h"

#include "PrinterState.h"

#include <functional>
#include <string>

// The printer's stop of a print the user asked to stop. Once the printer has answered, its
// state is read, so that its card shows what the printer says at once; a state the printer
// did not report is never shown. `told` runs on the connection's thread once the connection
// is through with the command, run or dropped unrun with a closing connection: whether the
// printer answered the stop.
class ComStopPrint : public ComAbortPrint
{
public:
    using Told = std::function<void(bool stopped)>;
    // The printer's state that kept a named stop back: nothing was sent.
    using Kept = std::function<void(const com::PrinterState& now)>;

    explicit ComStopPrint(Told told);
    // The stop of the print of the printer's file `printerPath` only, asked of the user by that
    // name: where the printer, read right before, shows no print of it, nothing is sent and
    // `kept` runs in place of `told`, with what the printer was doing.
    ComStopPrint(Told told, std::string printerPath, Kept kept);
    ~ComStopPrint() override;

    ComRet* exec(com::Com* transport) override;

    // What follows an answered stop: the printer's state read now, or the stop's own result
    // (which shows nothing) when the read failed.
    static ComRet* stateAfter(com::Com* transport, ComRet* stop, ComStatus& after);

private:
    ComRet* stopNamed(com::Com* transport);

    Told m_told;
    std::string m_printerPath;
    Kept m_kept;
    bool m_stopped = false;
    bool m_keptBack = false;
    com::PrinterState m_now = com::PrinterState::unread();
    ComRet m_named;
    ComStatus m_after;
};
