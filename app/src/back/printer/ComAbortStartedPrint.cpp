#include "back/printer/ComAbortStartedPrint.h"

#include "back/printer/ComQueryCmds.h"
#include "utils/WaitEvent.h"

namespace {
const int kPaused = 4;
const int kPrinting = 6;
} // namespace

ComAbortStartedPrint::ComAbortStartedPrint()
    : m_done(std::make_shared<WaitEvent>(false)), m_foundNoPrint(std::make_shared<std::atomic<bool>>(false))
{
}

// The connection deletes every command it has run or dropped, so the end of the command is
// the one point that tells its sender in every case.
ComAbortStartedPrint::~ComAbortStartedPrint()
{
    m_done->set(true);
}

bool ComAbortStartedPrint::isPrinting(int state)
{
    return state >= kPaused && state <= kPrinting;
}

// A printer that does not tell its state gets the stop all the same: the user asked for it.
ComRet* ComAbortStartedPrint::exec(com::Com* transport)
{
    ComGetStatus read;
    const auto* status = static_cast<const ComStatus*>(read.exec(transport));
    if (status->code == 0 && !isPrinting(status->state)) {
        *m_foundNoPrint = true;
        return &m_noStop;
    }
    return ComAbortPrint::exec(transport);
}
