#pragma once

#include "back/printer/ComControlCmds.h"
#include "back/printer/ComRet.h"

#include "PrinterState.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <string>

class WaitEvent;

// The printer's stop command for a print that started although its sender had asked to
// abort it. The sender waits on `done`, which is set once the connection is through with
// the command: run, or dropped unrun with a closing connection. The printer is asked first
// whether the print has ended: one that has, as the printer proves by its state and its
// progress through the whole file, gets no stop, and `foundNoPrint` tells the sender so.
// `stopped` tells that the printer answered the stop. The print's file, turned down by the
// user, is then emptied; `fileLeft` tells that the printer did not answer so. The connection
// reads the printer's state right after, so that its card shows what the printer says.
class ComAbortStartedPrint : public ComAbortPrint
{
public:
    // `fileBytes`: the size of the print file that was sent, which the printer's progress
    // counts once the print has begun; `printerFile`: where the printer keeps it.
    ComAbortStartedPrint(qint64 fileBytes, const std::string& printerFile);
    ~ComAbortStartedPrint() override;

    ComRet* exec(com::Com* transport) override;

    std::shared_ptr<WaitEvent> done() const { return m_done; }
    std::shared_ptr<const std::atomic<bool>> foundNoPrint() const { return m_foundNoPrint; }
    std::shared_ptr<const std::atomic<bool>> stopped() const { return m_stopped; }
    // COM_FILE_LEFT or COM_FILE_KEPT where the file was not emptied; 0 once it was.
    std::shared_ptr<const std::atomic<int>> fileLeft() const { return m_fileLeft; }
    // Where the emptying was kept back: the printer's state that kept it. Read once `done`.
    std::shared_ptr<const com::PrinterState> keptState() const { return m_keptState; }

    // Whether the card's state (as the status read gives it) is one of a print under way.
    static bool isPrinting(int state);
    // Whether the printer, as one reading of its state tells it, runs a print of a file: one
    // printing, heating for it or paused.
    static bool isPrinting(const com::PrinterState& state);
    // Whether a state and a progress of `done` of `total` bytes, read together, prove that the
    // print of a file of `fileBytes` bytes has ended.
    static bool provesEnd(const com::PrinterState& state, qint64 done, qint64 total, qint64 fileBytes);

private:
    bool printEnded(com::Com* transport) const;
    // The printer's state once the stop is through, as the command's result for its card.
    ComRet* stateAfter(com::Com* transport, ComRet* stop);

    qint64 m_fileBytes;
    std::string m_printerFile;
    std::shared_ptr<WaitEvent> m_done;
    std::shared_ptr<std::atomic<bool>> m_foundNoPrint;
    std::shared_ptr<std::atomic<bool>> m_stopped;
    std::shared_ptr<std::atomic<int>> m_fileLeft;
    std::shared_ptr<com::PrinterState> m_keptState;
    ComRet m_noStop; // the result when no stop was sent
    ComStatus m_after;
};
