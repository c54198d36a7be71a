#pragma once

#include "back/printer/ComControlCmds.h"

#include <memory>

class WaitEvent;

// The printer's stop command for a print that started although its sender had asked to
// abort it. The sender waits on `done`, which is set once the connection is through with
// the command: run, or dropped unrun with a closing connection.
class ComAbortStartedPrint : public ComAbortPrint
{
public:
    ComAbortStartedPrint();
    ~ComAbortStartedPrint() override;

    std::shared_ptr<WaitEvent> done() const { return m_done; }

private:
    std::shared_ptr<WaitEvent> m_done;
};
