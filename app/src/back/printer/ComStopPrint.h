#pragma once

#include "back/printer/ComControlCmds.h"
#include "back/printer/ComRet.h"

#include <functional>

// The printer's stop of a print the user asked to stop. Once the printer has answered, its
// state is read, so that its card shows what the printer says at once; a state the printer
// did not report is never shown. `told` runs on the connection's thread once the connection
// is through with the command, run or dropped unrun with a closing connection: whether the
// printer answered the stop.
class ComStopPrint : public ComAbortPrint
{
public:
    using Told = std::function<void(bool stopped)>;

    explicit ComStopPrint(Told told);
    ~ComStopPrint() override;

    ComRet* exec(com::Com* transport) override;

    // What follows an answered stop: the printer's state read now, or the stop's own result
    // (which shows nothing) when the read failed.
    static ComRet* stateAfter(com::Com* transport, ComRet* stop, ComStatus& after);

private:
    Told m_told;
    bool m_stopped = false;
    ComStatus m_after;
};
