#include "back/printer/ComConnection.h"

#include "back/TextMgr.h"
#include "back/printer/ComControlCmds.h"
#include "back/printer/ComGatedCmd.h"
#include "back/printer/ComQueryCmds.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/LeftMotions.h"
#include "back/printer/LeftUploads.h"
#include "back/printer/MultiComMgr.h"
#include "settings/PathMgr.h"
#include "utils/ProgramEnd.h"

#include "ComFact.h"

#include <QFile>

#include <memory>
#include <new>

namespace {

constexpr int kConnectMs = 5000;
constexpr int kPollMs = 1000;
constexpr unsigned long kTurnMs = 100;
// A USB printer that stops answering is gone; a network one may be catching up.
constexpr int kUsbFailures = 4;
constexpr int kNetworkFailures = 6;
constexpr int kExecuteFailures = 11;

// A continue the printer's state, read right before it, kept from going out.
struct RefusalRow
{
    int code;
    TextId text;
};
const RefusalRow kContinueRefusals[] = {
    {com::COM_NOT_PAUSED, TextId{890}},
    {com::COM_PRINTER_STATE_UNREAD, TextId{891}},
};

// What a connection's settle of a file an earlier upload left tells, by the settle's result, of
// whatever went (LeftUploads::told). Any other result is a close or an emptying the printer did
// not answer.
struct SettledRow
{
    int code;
    TextId text;
    bool warning;  // the user is to check the file
    bool tellsWhy; // the text tells the printer's state that kept the settle back; else how
                   // the file is settled (done, or to be done at a later connection)
};
const SettledRow kSettledRows[] = {
    {com::COM_SUCCESS, TextId{946}, false, false},
    {com::COM_FILE_IN_USE, TextId{947}, true, true},
    {com::COM_FILE_KEPT, TextId{948}, true, true},
    {com::COM_PRINTER_STATE_UNREAD, TextId{949}, true, false},
};

template <class Record>
bool emitAs(ComRet* ret, void (ComConnection::*signal)(Record), ComConnection* c)
{
    auto* record = dynamic_cast<Record*>(ret);
    if (record)
        emit(c->*signal)(*record);
    return record;
}

} // namespace

std::function<void(ComConnection&)> ComConnection::s_abortMarked;

ComConnection::ComConnection(const com::usb_dev& dev)
{
    m_info.usb = true;
    m_info.dev = dev;
    m_pollTimer.start();
}

ComConnection::ComConnection(const QString& address, unsigned short port)
{
    m_info.address = address;
    m_info.port = port;
    m_pollTimer.start();
}

// The object stays with the thread that made it, so that it can be deleted there once its
// thread has ended; its signals are still emitted on the connection thread.
ComConnection::~ComConnection()
{
    m_stop.set(true);
    wait();
    uninitConnection();
}

void ComConnection::connect() { start(); }

void ComConnection::disconnect()
{
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_stop.set(true);
        ended = m_ended;
    }
    {
        // The bound runs from the first request: a later one (the program's end after a
        // close) would move it on, and the printer's release with it.
        std::lock_guard<std::mutex> lock(m_cutMutex);
        if (!m_cut && m_cutTarget)
            m_cutTarget->bound_waits(kStopMs);
        m_cut = true;
    }
    if (ended)
        reportStop();
}

void ComConnection::setCutTarget(com::Com* transport)
{
    std::lock_guard<std::mutex> lock(m_cutMutex);
    m_cutTarget = transport;
    if (transport && m_cut)
        transport->bound_waits(kStopMs);
}

void ComConnection::reportStop()
{
    if (!m_stopReported.exchange(true))
        emit disconnectFinished();
}

// A stop asked for while the thread was ending (its start-up failing) is answered here.
void ComConnection::finishStop()
{
    bool asked = false;
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_ended = true;
        asked = m_stop.get();
    }
    if (asked)
        reportStop();
}

bool ComConnection::putCmd(ComCmd* cmd, int priority, bool dropIfSameType)
{
    QSharedPointer<ComCmd> owned(cmd);
    {
        std::lock_guard<std::mutex> lock(m_comMutex);
        if (!m_com)
            return false;
    }
    m_que.pushBack(owned, priority, dropIfSameType);
    return true;
}

// The mark comes first: the connection's thread takes it with the upload the abort reaches, so
// that once the upload sees the abort, the mark is there, and none is left for the next upload.
bool ComConnection::abortStartPrint(bool declined)
{
    std::lock_guard<std::mutex> lock(m_comMutex);
    if (!m_com)
        return false;
    m_cutAsked = true;
    if (s_abortMarked)
        s_abortMarked(*this);
    m_com->abort_start_print(declined);
    return true;
}

bool ComConnection::cutAsked() const { return m_cutAsked; }

void ComConnection::getConnectionInfo(ComConnectionInfo& info) const { info = m_info; }

void ComConnection::setLeftUploads(std::shared_ptr<LeftUploads> leftUploads)
{
    m_leftUploads = std::move(leftUploads);
}

bool ComConnection::isConnected()
{
    std::lock_guard<std::mutex> lock(m_comMutex);
    return m_com != nullptr;
}

void ComConnection::uninitConnection()
{
    std::lock_guard<std::mutex> lock(m_comMutex);
    if (!m_com)
        return;
    // Stopped, the printer still gets its release, but only its own short time: the stop's
    // bound may have passed while the last command ended.
    bool cut = false;
    {
        std::lock_guard<std::mutex> lock(m_cutMutex);
        cut = m_cut;
    }
    if (cut)
        m_com->bound_waits(kReleaseMs);
    m_com->disconnect();
    setCutTarget(nullptr);
    delete m_com;
    m_com = nullptr;
}

void ComConnection::run()
{
    const QString prefix = TextMgr::ts(TextId{526}) + QStringLiteral(" : ");
    try {
        runCom();
    } catch (const std::bad_alloc&) {
        emit connectionError(prefix + TextMgr::ts(TextId{562}));
    } catch (const std::exception& e) {
        emit connectionError(prefix + QString::fromUtf8(e.what()));
    } catch (...) {
        emit connectionError(prefix + TextMgr::ts(TextId{596}));
    }
    finishStop();
}

void ComConnection::runCom()
{
    try {
        bool occupied = false;
        if (!initConection(occupied) || !initMachineState()) {
            uninitConnection();
            m_startReported = true;
            emit connectFinished(false, occupied);
            return;
        }
        startUp();
        // A link lost during an upload is told once, by the upload's own failure. A cancelled
        // upload tells only its cancel: that the printer could not be reached to empty the file
        // it had begun to take is told here.
        if (!cmdLoop() && (!m_lostInUpload || m_lostAfterCut))
            emit connectionError(lostWords(m_lostInUpload ? TextMgr::ts(TextId{790}).arg(m_uploadFile)
                                                          : TextMgr::ts(TextId{526})));
        if (m_stop.get()) {
            m_stop.set(false);
            reportStop();
        }
        m_up = false;
        emit connectStateChanged(false);
        uninitConnection();
    } catch (...) {
        endAfterException();
        throw;
    }
}

void ComConnection::startUp()
{
    m_startReported = true;
    emit connectFinished(true, false);
    m_up = true;
    emit connectStateChanged(true);
}

void ComConnection::endAfterException()
{
    if (!m_startReported)
        emit connectFinished(false, false);
    if (m_stop.get())
        reportStop();
    if (m_up)
        emit connectStateChanged(false);
    uninitConnection();
}

bool ComConnection::initConection(bool& occupied)
{
    occupied = false;
    const std::string logs =
        QFile::encodeName(Singleton<PathMgr>::instance()->m_tempDir).toStdString();
    std::lock_guard<std::mutex> lock(m_comMutex);
    com::ComFact fact;
    m_com = m_info.usb ? fact.create_com(m_info.dev, logs, true)
                       : fact.create_com(m_info.address.toUtf8().toStdString(), m_info.port,
                                         logs, true);
    if (!m_com)
        return false;
    setCutTarget(m_com);
    const int rc = m_com->connect(kConnectMs, true, false);
    occupied = rc == com::COM_CONTROL_REFUSED;
    return rc == com::COM_SUCCESS;
}

bool ComConnection::initMachineState()
{
    ComGetExtruderDist dist;
    ComGetInfo info;
    ComGetPos pos;
    ComGetPrintInfo printInfo;
    ComGetStatus status;
    ComGetTemp temp;
    for (ComCmd* cmd : std::initializer_list<ComCmd*>{&dist, &info, &pos, &printInfo, &status, &temp}) {
        if (disposeRet(cmd->exec(m_com)) != 0)
            return false;
        if (cmd == &info) {
            knowPrinter(info.record());
            stopLeftMotion();
            settleLeftFile();
        }
    }
    return true;
}

void ComConnection::knowPrinter(const ComInfo& info)
{
    m_identity = LeftUploads::identity(info.serial, info.mac);
    m_description = MultiComMgr::describe(m_info, info.name);
}

QString ComConnection::motionKey() const { return m_identity.isEmpty() ? m_description : m_identity; }

// A homing or move of ours that a lost link left may still be running, with nobody to stop it
// but the printer's own panel: the user is told for how long at most, and the next link stops it
// first where it still runs.
QString ComConnection::lostWords(const QString& loss)
{
    const com::Com::AskedMotion left = m_com->asked_motion();
    const int seconds = LeftMotions::secondsLeft(left);
    if (seconds == 0)
        return loss;
    Singleton<LeftMotions>::instance()->note(motionKey(), left);
    return loss + QStringLiteral("\n\n") + TextMgr::ts(TextId{961}).arg(seconds);
}

// Only the reads that tell which printer this is come before it.
void ComConnection::stopLeftMotion()
{
    const com::Com::AskedMotion left = Singleton<LeftMotions>::instance()->take(motionKey());
    bool stopped = false;
    if (left.kinds != 0)
        m_com->stop_left_motion(left, stopped, ComCmd::defTimeout);
}

// The printer is back: what an upload of this program left open on it is settled as soon as the
// printer is known, where the printer shows it may still hold it as left; where it shows
// otherwise, nothing is touched and the user is told to check the file. One whose state went
// untold, or whose close the printer did not answer, is told at once as what it may be, and
// tried again at the next connection; as the program ends it is told again, since the close may
// have gone out.
void ComConnection::settleLeftFile()
{
    if (!m_leftUploads)
        return;
    const LeftUploads::Left left = m_leftUploads->find(m_identity);
    if (left.path.empty())
        return;
    const int rc = m_com->settle_left_upload(left.path, ComCmd::defTimeout, !left.whole);
    // A state not told sent nothing: the part is still open as it was.
    if (rc == com::COM_SUCCESS || rc == com::COM_FILE_IN_USE || rc == com::COM_FILE_KEPT)
        m_leftUploads->forget(m_identity, left.path);
    else if (rc != com::COM_PRINTER_STATE_UNREAD)
        m_leftUploads->markCloseUnanswered(m_identity, left.path);
    tellSettled(left, rc);
}

// What the printer showed, where it kept the close or the emptying back, is told as it told it;
// a settle that failed is told at once, the file named as what it may be.
void ComConnection::tellSettled(const LeftUploads::Left& left, int rc)
{
    const QString file = ComStartPrint::printerName(QString::fromStdString(left.path));
    const LeftUploads::Went went = LeftUploads::wentOf(left);
    for (const SettledRow& row : kSettledRows) {
        if (row.code != rc)
            continue;
        const QString second = row.tellsWhy ? ComStartPrint::stateWords(m_com->gate_state())
                                             : LeftUploads::settling(went, rc == com::COM_SUCCESS);
        emit leftFileTold(LeftUploads::told(row.text, went, file, second), row.warning);
        return;
    }
    LeftUploads::Left unanswered = left;
    unanswered.closeUnanswered = true;
    emit leftFileTold(LeftUploads::untilClosedText(unanswered, file), true);
}

// An upload given up with its file open, or which may have left it open (all of it sent, the
// close unanswered), is noted for the next connection to this printer. One given up as the
// program ends was told so by its own end. A whole file is closed only, unless the user turned
// it down.
void ComConnection::noteLeftFile(const ComStartPrint& upload)
{
    const bool whole = upload.left() == com::Com::UploadLeft::WholeUntilBack;
    if (!m_leftUploads || (upload.left() != com::Com::UploadLeft::OpenUntilBack && !whole))
        return;
    const bool told = ProgramEnd::begun() || com::Com::program_ending();
    LeftUploads::Left left{m_description, ComStartPrint::printerPath(upload.file())};
    left.whole = whole && !upload.declined();
    left.sentWhole = whole;
    m_leftUploads->note(m_identity, left, told);
}

// A cancel tells what became of the file the printer took where the printer answered it (its
// emptying, or a part left open or in doubt, told by the upload's own end); where it tells
// nothing of it, a link lost before the printer answers again tells that the emptying may never
// have gone out. One left whole and unselected told all of itself.
void ComConnection::noteUploadEnd(const ComStartPrint& upload, int code, bool cutAsked)
{
    // A restart that found the printer not idle after an earlier try left part of the file open
    // ends with the link given up by the transport: that too is told by the upload's own end.
    const bool stored = (code == com::COM_PRINTER_BUSY || code == com::COM_PRINTER_STATE_UNREAD) && !upload.leftInDoubt();
    const bool untold = cutAsked && code != com::COM_FILE_LEFT && code != com::COM_FILE_KEPT &&
                        upload.left() == com::Com::UploadLeft::AsTold;
    const bool cutTold = cutAsked && upload.leftInDoubt();
    m_lostInUpload = code != com::COM_SUCCESS && !stored && (code != com::COM_CANCELED || untold || cutTold);
    m_lostAfterCut = untold;
}

// A status carries the progress it was read with, which tells a print held selected from an
// idle printer: the card's progress comes with it, as with the progress read of its own.
int ComConnection::disposeRet(ComRet* ret)
{
    const auto* status = dynamic_cast<const ComStatus*>(ret);
    if (ret->code != 0) {
        // The state read before is no longer known to hold.
        if (status && ret->code != com::COM_CANCELED)
            emit statusUnread();
        return ret->code;
    }
    if (status) {
        ComPrintInfo progress;
        progress.percent = status->percent;
        emit printInfoUpdated(progress);
    }
    emitAs(ret, &ComConnection::extruderDistUpdated, this) ||
        emitAs(ret, &ComConnection::infoUpdated, this) ||
        emitAs(ret, &ComConnection::posUpdated, this) ||
        emitAs(ret, &ComConnection::printInfoUpdated, this) ||
        emitAs(ret, &ComConnection::statusUpdated, this) ||
        emitAs(ret, &ComConnection::tempUpdated, this);
    return 0;
}

void ComConnection::tellContinueRefused(int code)
{
    for (const RefusalRow& row : kContinueRefusals)
        if (row.code == code)
            emit actRefused(TextMgr::ts(row.text));
}

// A command the printer's state kept back was answered by a sound link: only a reading that
// failed counts against it.
int ComConnection::tellGateRefusal(const ComGatedCmd& cmd, int code)
{
    if (cmd.refusal().isEmpty())
        return code;
    emit actRefused(cmd.refusal());
    return code == com::COM_PRINTER_BUSY ? com::COM_SUCCESS : code;
}

// False when this result ends the connection. A continue the printer's paused state did not
// admit, or a named stop its print did not, was answered: the link is sound.
bool ComConnection::countFailure(int code, int& executeFailures, int& otherFailures) const
{
    if (code == com::COM_SUCCESS || code == com::COM_CANCELED || code == com::COM_NOT_PAUSED ||
        code == com::COM_NOT_THAT_PRINT) {
        executeFailures = otherFailures = 0;
        return true;
    }
    if (code == com::COM_EXECUTE_FAILURE) {
        otherFailures = 0;
        return ++executeFailures < kExecuteFailures;
    }
    return ++otherFailures < (m_info.usb ? kUsbFailures : kNetworkFailures);
}

bool ComConnection::cmdLoop()
{
    int executeFailures = 0;
    int otherFailures = 0;
    while (!m_stop.get()) {
        if (QSharedPointer<ComCmd> cmd = m_que.popFront(kTurnMs)) {
            auto* upload = dynamic_cast<ComStartPrint*>(cmd.data());
            if (upload) {
                m_uploadFile = ComStartPrint::printerName(upload->file());
                upload->setPrinterUnknown(m_identity.isEmpty());
            }
            if (dynamic_cast<const ComAbortPrint*>(cmd.data()))
                emit stopGoing();
            int code = disposeRet(cmd->exec(m_com));
            if (dynamic_cast<const ComContinuePrint*>(cmd.data()))
                tellContinueRefused(code);
            if (const auto* gated = dynamic_cast<const ComGatedCmd*>(cmd.data()))
                code = tellGateRefusal(*gated, code);
            if (upload) {
                noteLeftFile(*upload);
                // The abort belonged to this upload, whichever way it ended.
                noteUploadEnd(*upload, code, m_cutAsked.exchange(false));
                if (code != com::COM_SUCCESS && code != com::COM_CANCELED && !m_stop.get())
                    readStatusNow();
            } else if (code == com::COM_SUCCESS || code == com::COM_CANCELED) {
                m_lostInUpload = false;
            }
            cmd.reset();
            if (!countFailure(code, executeFailures, otherFailures))
                return false;
        }
        checkStatus();
    }
    return true;
}

// A failed print start may have left the printer printing, or stopped: the printer's card
// shows what the printer says as its failure is told, not the upload it showed meanwhile.
// This read's failure is not counted: the polls that follow count a printer that does not
// answer.
void ComConnection::readStatusNow()
{
    ComGetStatus status;
    disposeRet(status.exec(m_com));
}

void ComConnection::checkStatus()
{
    if (m_pollTimer.elapsed() < kPollMs)
        return;
    m_que.pushBack(QSharedPointer<ComCmd>(new ComGetStatus), s_pollPriority, true);
    m_que.pushBack(QSharedPointer<ComCmd>(new ComGetTemp), s_pollPriority, true);
    m_que.pushBack(QSharedPointer<ComCmd>(new ComGetPrintInfo), s_pollPriority, true);
    m_pollTimer.restart();
}
