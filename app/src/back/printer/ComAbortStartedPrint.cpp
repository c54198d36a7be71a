#include "back/printer/ComAbortStartedPrint.h"

#include "back/printer/ComQueryCmds.h"
#include "back/printer/ComStopPrint.h"
#include "utils/WaitEvent.h"

#include "Com.h"

namespace {
const int kPaused = 4;
const int kPrinting = 6;
} // namespace

ComAbortStartedPrint::ComAbortStartedPrint(qint64 fileBytes, const std::string& printerFile)
    : m_fileBytes(fileBytes), m_printerFile(printerFile), m_done(std::make_shared<WaitEvent>(false)),
      m_foundNoPrint(std::make_shared<std::atomic<bool>>(false)),
      m_stopped(std::make_shared<std::atomic<bool>>(false)), m_fileLeft(std::make_shared<std::atomic<int>>(com::COM_FILE_LEFT)),
      m_keptState(std::make_shared<com::PrinterState>(com::PrinterState::unread()))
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

bool ComAbortStartedPrint::isPrinting(const com::PrinterState& state)
{
    using D = com::PrinterState::Doing;
    const D d = state.doing();
    return d == D::PrintingStorage || d == D::PrintingHost || d == D::Heating || d == D::Paused;
}

// A state that was not read proves nothing.
bool ComAbortStartedPrint::provesEnd(const com::PrinterState& state, qint64 done, qint64 total, qint64 fileBytes)
{
    const bool read = state.doing() != com::PrinterState::Doing::Unread;
    return read && !isPrinting(state) && total == fileBytes && total > 0 && done >= total;
}

// Anything short of proof gets the stop: it does nothing on an idle printer, and the user
// asked for it. A file the user turned down is emptied whenever the answer came, as it is
// when the answer stops the upload: but not under a print that may go on, which the
// transport's own reading right before the emptying tells.
ComRet* ComAbortStartedPrint::exec(com::Com* transport)
{
    ComRet* ret = &m_noStop;
    if (printEnded(transport))
        *m_foundNoPrint = true;
    else
        ret = ComAbortPrint::exec(transport);
    *m_stopped = ret->code == com::COM_SUCCESS;
    if (ret->code == com::COM_SUCCESS) {
        const int emptied = transport->empty_printer_file(m_printerFile, ComCmd::defTimeout);
        *m_fileLeft = emptied == com::COM_SUCCESS ? 0 : emptied == com::COM_FILE_KEPT ? emptied : com::COM_FILE_LEFT;
        *m_keptState = transport->gate_state();
    }
    return stateAfter(transport, ret);
}

// The card showed the print, or the state before it was selected: once the printer has
// answered the stop, it shows what the printer says now. A stop not answered leaves the card to
// the polls that follow, without a read that would hold the user's wait longer.
ComRet* ComAbortStartedPrint::stateAfter(com::Com* transport, ComRet* stop)
{
    return *m_stopped ? ComStopPrint::stateAfter(transport, stop, m_after) : stop;
}

// A printer that has just selected the file may still say READY, as it does once the print
// has ended: only its count of this file's bytes, all of them printed, tells the two apart.
bool ComAbortStartedPrint::printEnded(com::Com* transport) const
{
    com::PrinterState state = com::PrinterState::unread();
    int done = 0, total = 0;
    if (transport->read_state(state, ComCmd::defTimeout, done, total) != com::COM_SUCCESS)
        return false;
    return provesEnd(state, done, total, m_fileBytes);
}
