#pragma once

#include "back/PrintFileDigest.h"
#include "back/tasks/TaskBase.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ComStartPrint;

// Sends a print file to one printer connection and starts the print. The upload runs on
// the connection's thread; its progress and its end come back queued, through a local
// event loop that this task runs on the task thread while it waits.
class TaskStartPrint : public TaskBase
{
    Q_OBJECT

public:
    // GUI thread: also notes the printer's description, for the error texts. Where `checked`
    // is known, the upload sends the bytes it names or nothing to print.
    void setArgs(const QString& file, int connectionId, const PrintFileDigest& checked = {});
    // Which printer's transfer runs, for the question before aborting it.
    int connectionId() const;

    // Any thread: only asks the connection to cancel the running upload. The user's abort
    // turns the print down; the program's end, once marked, only cuts it short.
    void abort() override;
    // GUI thread: a question whether to abort this run opens. Until it is answered no print
    // starts: the upload may end, but the file is not selected before the answer. A print
    // that had started already keeps the run waiting before it ends, so that Yes still finds
    // the run and stops the print. False when the run has ended already.
    bool holdEnd();
    // GUI thread: the answer to that question; Yes aborts the run wherever it is, and a print
    // not started then never starts.
    void release(bool abort);
    // Whether the run, its upload over, waits for that answer.
    bool awaitsAnswer();
    // After a run: the user's abort came after the print had ended by itself on the
    // printer, so there was nothing to stop.
    bool abortFoundNoPrint() const;
    // After a run: it ended aborted, the upload cancelled or the started print stopped.
    bool endedAborted() const;
    // After a run: the whole file reached the printer and its print was let go to be
    // selected; an abort then stopped a print, not an upload.
    bool reachedSelection() const;
    // After a run: the printer answered neither the selection nor the stop that followed,
    // and may print.
    bool leftUnchecked() const;
    // After a run: the printer confirmed no stop of a print it was told to run (it answered
    // neither the selection nor the stop, or not the stop), so it may still print.
    bool mayStillPrint() const;
    // After a run that did not end as the user asked: what the printer may still do or hold of
    // it, naming the file: a print it may still run (its stop unanswered), or a copy of a file
    // that was not to stay on it (cut off, changed, turned down) that could not be emptied.
    // Empty when the printer confirmed that nothing is left.
    QString leftOnPrinter() const;
    // After a run: the printer was found printing the very name the run was writing, a print
    // begun while the file was being written (see ComStartPrint::execRaced).
    bool raced() const { return m_raced; }
    // After a run: the printer answered that it emptied what it had taken of the file.
    bool copyEmptied() const { return m_copyEmptied; }
    // After a run: the whole file reached the printer, the user turned it down, and the
    // printer answered its emptying.
    bool wholeEmptied() const;
    // The printer's description, as noted when the run was set up.
    QString printer() const;
    // The name the printer keeps the run's file under.
    QString printerFile() const;
    bool canAbort() const override;
    QString description() const override;
    void run() override;

    // Called on the connection thread during the upload.
    static void updateCall(int percent, float speed, void* user);
    // Called on the connection thread when the printer has answered for good.
    static void endCall(void* user);
    // Called on the connection thread once the file is on the printer, right before the
    // print is selected: waits while the question whether to abort is open; false when the
    // run is aborted.
    static bool startCall(void* user);

public slots:
    void onAborted();
    void onErrored(QString description);

protected:
    // The upload command of one run; the connection that takes it deletes it.
    virtual ComStartPrint* newCommand();

private:
    // The print started although the abort was asked: stops it before the task ends.
    void stopStartedPrint();
    // Waits for the answer to an open question, then marks the run ended.
    void awaitAnswer();

    QString m_file;
    PrintFileDigest m_checked;
    // What the printer's progress counts once it prints the file.
    qint64 m_fileBytes = 0;
    QString m_printer;
    std::atomic<int> m_connectionId{-1};
    // Once asked to abort, a failure that follows is the abort's doing, not news to tell.
    std::atomic<bool> m_abortAsked{false};
    // The user turned the print down (an abort that was not the program's end's).
    std::atomic<bool> m_declined{false};
    std::atomic<bool> m_leftUnchecked{false};
    // COM_FILE_LEFT or COM_FILE_KEPT where the file was not emptied; 0 else.
    std::atomic<int> m_leftFile{0};
    // What an upload cut before its close left open at the printer, told; set before the end.
    QString m_leftOpen;
    // Why the emptying was kept back (ComStartPrint::stateWords); set before the end.
    QString m_keptWhy;
    std::atomic<bool> m_raced{false};
    std::atomic<bool> m_copyEmptied{false};
    // The whole file reached the printer: its upload was closed as complete.
    std::atomic<bool> m_wentWhole{false};
    // The stop of a print started although it was turned down went unanswered.
    std::atomic<bool> m_stopUnanswered{false};
    // Whether the run's end has been reported (aborted or errored); on the task thread only.
    bool m_endReported = false;
    // Whether the command is being handed to the connection; on the task thread only.
    bool m_submitting = false;
    // Whether the upload is over; an abort is passed on to the connection only before.
    std::mutex m_endMutex;
    bool m_uploadEnded = false;
    // Under m_endMutex: a question about this run is open; the run has ended.
    bool m_questionOpen = false;
    bool m_awaitingAnswer = false;
    bool m_runEnded = false;
    std::condition_variable m_answered;
    std::atomic<bool> m_foundNoPrint{false};
    std::atomic<bool> m_endedAborted{false};
    std::atomic<bool> m_reachedSelection{false};
};
