#include "back/printer/ComAbortStartedPrint.h"

#include "back/printer/ComQueryCmds.h"
#include "utils/WaitEvent.h"

#include "Com.h"

namespace {
const int kPaused = 4;
const int kPrinting = 6;
} // namespace

ComAbortStartedPrint::ComAbortStartedPrint(qint64 fileBytes)
    : m_fileBytes(fileBytes), m_done(std::make_shared<WaitEvent>(false)),
      m_foundNoPrint(std::make_shared<std::atomic<bool>>(false))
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

bool ComAbortStartedPrint::provesEnd(int state, qint64 done, qint64 total, qint64 fileBytes)
{
    return !isPrinting(state) && total == fileBytes && total > 0 && done >= total;
}

// Anything short of proof gets the stop: it does nothing on an idle printer, and the user
// asked for it.
ComRet* ComAbortStartedPrint::exec(com::Com* transport)
{
    if (printEnded(transport)) {
        *m_foundNoPrint = true;
        return &m_noStop;
    }
    return ComAbortPrint::exec(transport);
}

// A printer that has just selected the file may still say READY, as it does once the print
// has ended: only its count of this file's bytes, all of them printed, tells the two apart.
bool ComAbortStartedPrint::printEnded(com::Com* transport) const
{
    ComGetStatus read;
    const auto* status = static_cast<const ComStatus*>(read.exec(transport));
    if (status->code != 0)
        return false;
    int done = 0, total = 0;
    if (transport->get_print_progress(done, total, ComCmd::defTimeout) != 0)
        return false;
    return provesEnd(status->state, done, total, m_fileBytes);
}
