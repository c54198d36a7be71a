#pragma once

#include "back/printer/ComCmdQue.h"
#include "back/printer/ComConnectionInfo.h"
#include "back/printer/ComRet.h"
#include "back/printer/LeftUploads.h"
#include "utils/WaitEvent.h"

#include "usb_dev.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace com {
class Com;
}
class ComGatedCmd;
class ComStartPrint;

// One open printer: a thread that owns the printer's transport, reads the printer's state
// once, then runs the queued commands and a status poll every second until it is told to
// stop or too many commands fail in a row. Its signals are emitted on its own thread.
class ComConnection : public QThread
{
    Q_OBJECT

public:
    explicit ComConnection(const com::usb_dev& dev);
    ComConnection(const QString& address, unsigned short port);
    ~ComConnection() override;

    // Starts the thread; the transport is opened there.
    void connect();
    // Asks the thread to stop; returns at once. The command under way gets kStopMs from the
    // first request to end, whatever the printer does, and the printer is then told it is
    // released within kReleaseMs. Every stop asked for is answered by disconnectFinished, also
    // when the thread has already ended (a failed start-up).
    void disconnect();
    // Takes `cmd` over. False, and the command deleted, when there is no transport.
    bool putCmd(ComCmd* cmd, int priority, bool dropIfSameType);
    // Cancels the running upload, or the next one to start; false when there is no transport.
    // `declined`: the user turned the print down (see com::Com::abort_start_print).
    bool abortStartPrint(bool declined = true);
    // Whether an abort is marked for the running upload, or the next one.
    bool cutAsked() const;
    // Called by abortStartPrint between its mark and the abort reaching the upload; for tests
    // that hold the aborting thread there.
    static std::function<void(ComConnection&)> s_abortMarked;
    void getConnectionInfo(ComConnectionInfo& info) const;
    // Where this connection notes what its uploads leave open on the printer, and finds what
    // earlier ones left there; set before connect(). Without it, nothing is noted.
    void setLeftUploads(std::shared_ptr<LeftUploads> leftUploads);
    bool isConnected();
    void uninitConnection();

    // Priority numbers: the table's commands come before the poll.
    static constexpr int s_userPriority = 3;
    static constexpr int s_pollPriority = 5;
    // A stopped connection ends within their sum, and a selection under way within the
    // stop's own bound more (com::ComEnv::selection_stop_ms).
    static constexpr int kStopMs = 600;
    static constexpr int kReleaseMs = 600;

signals:
    void connectFinished(bool succeed, bool occupied);
    void connectionError(QString msg);
    void connectStateChanged(bool connected);
    void disconnectFinished();
    void extruderDistUpdated(ComExtruderDist dist);
    void infoUpdated(ComInfo info);
    void posUpdated(ComPos pos);
    void printInfoUpdated(ComPrintInfo printInfo);
    void statusUpdated(ComStatus status);
    // A read of the state failed: the state reported before is no longer known to hold.
    void statusUnread();
    // A command that may stop the printer's print runs: the state reported before it is past.
    void stopGoing();
    void tempUpdated(ComTemp temp);
    // What became of the file an earlier upload left open on the printer as it connected: closed
    // and emptied, or not touched and the user to check it.
    // `warning`: the user is to check the file; else the printer answered what became of it.
    void leftFileTold(QString msg, bool warning);
    // A command the printer's state, read right before it, kept from going out (a continue of a
    // print no longer paused, a command of the panel or of the on-board preferences to a printer
    // no longer ready): why.
    void actRefused(QString msg);

protected:
    void run() override;

private:
    void runCom();
    void startUp();
    bool initConection(bool& occupied);
    bool initMachineState();
    // The printer's identity, and how the user knows it, from its answer to the identity query.
    void knowPrinter(const ComInfo& info);
    void settleLeftFile();
    // How the record of a motion left running knows this printer.
    QString motionKey() const;
    // The stop of a motion a lost link left running, before anything else is sent.
    void stopLeftMotion();
    // The words of a lost link: the loss, and a motion of this program it may have left running.
    QString lostWords(const QString& loss);
    void tellSettled(const LeftUploads::Left& left, int rc);
    void noteLeftFile(const ComStartPrint& upload);
    void noteUploadEnd(const ComStartPrint& upload, int code, bool cutAsked);
    int disposeRet(ComRet* ret);
    bool cmdLoop();
    bool countFailure(int code, int& executeFailures, int& otherFailures) const;
    void tellContinueRefused(int code);
    int tellGateRefusal(const ComGatedCmd& cmd, int code);
    void checkStatus();
    void readStatusNow();
    void endAfterException();
    void reportStop();
    void finishStop();
    // The transport whose waits a stop cuts short; null when there is none.
    void setCutTarget(com::Com* transport);

    com::Com* m_com = nullptr;
    ComConnectionInfo m_info;
    std::mutex m_comMutex;
    // The transport as a stop sees it: m_comMutex is held through the transport's own
    // connect, which the stop must be able to cut.
    std::mutex m_cutMutex;
    com::Com* m_cutTarget = nullptr;
    bool m_cut = false;
    WaitEvent m_stop{false};
    ComCmdQue m_que;
    // Elapsed time, not the wall clock: setting the clock must not stop or rush the poll.
    QElapsedTimer m_pollTimer;
    // What has been reported, so that an exception ends the story consistently.
    bool m_startReported = false;
    std::atomic<bool> m_stopReported{false};
    bool m_up = false;
    // Whether the failures since the last success began with a failed upload, or with one
    // cancelled as asked, whose file may not have been emptied.
    bool m_lostInUpload = false;
    // An abort was passed on to the running upload, or the next one; and that upload, once
    // cancelled, lost the link as it emptied the printer's file, which its cancel does not
    // tell (an upload that ended telling the file left does).
    std::atomic<bool> m_cutAsked{false};
    bool m_lostAfterCut = false;
    // The name the printer keeps the last upload's file under.
    QString m_uploadFile;
    std::shared_ptr<LeftUploads> m_leftUploads;
    // The printer's own identity, and how the user knows it, as read at the start.
    QString m_identity;
    QString m_description;
    // Whether the thread has ended, and the stop request, are read together under this
    // lock, so that exactly one side sees the other and answers the stop.
    std::mutex m_endMutex;
    bool m_ended = false;
};
