#pragma once

#include "back/printer/ComControlCmds.h"

#include <atomic>
#include <memory>

class WaitEvent;

// The printer's stop command for a print that started although its sender had asked to
// abort it. The sender waits on `done`, which is set once the connection is through with
// the command: run, or dropped unrun with a closing connection. The printer is asked first
// whether it still prints: a print that ended meanwhile gets no stop, and `foundNoPrint`
// tells the sender so.
class ComAbortStartedPrint : public ComAbortPrint
{
public:
    ComAbortStartedPrint();
    ~ComAbortStartedPrint() override;

    ComRet* exec(com::Com* transport) override;

    std::shared_ptr<WaitEvent> done() const { return m_done; }
    std::shared_ptr<const std::atomic<bool>> foundNoPrint() const { return m_foundNoPrint; }

    // Whether the printer's state (as the status read gives it) is one of a print under way.
    static bool isPrinting(int state);

private:
    std::shared_ptr<WaitEvent> m_done;
    std::shared_ptr<std::atomic<bool>> m_foundNoPrint;
    ComRet m_noStop; // the result when no stop was sent
};
