/*
 * Couples connections that run on their own threads with a table read on the GUI thread. An opened
 * connection is wired, entered with a blank record and then started; its signals come back
 * carrying its id, and each reading is stored in the record before the change is announced.
 * Closing merely asks a connection to stop: its entry stays until a failed start or a lost link is
 * reported, when uinitConnection takes it out of the tables. Commands travel the other way,
 * through a lookup under the mutex, and an upload also marks the printer's record as it starts,
 * fails or is cancelled.
 */
#include "back/printer/MultiComMgr.h"

#include "back/TextMgr.h"
#include "back/printer/ComConnection.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/LeftUploads.h"

#include <QDeadlineTimer>

namespace {
// Ids count up from 0, so -1 can't meet a real one; it is also the key of the blank record that
// dat() falls back on.
constexpr int kNoConnection = -1;
} // namespace

MultiComMgr::MultiComMgr() : m_leftUploads(std::make_shared<LeftUploads>())
{
    // Signals queued from the connection threads copy their arguments by registered type, so this
    // has to precede the first connection.
    qRegisterMetaType<ComExtruderDist>("ComExtruderDist");
    qRegisterMetaType<ComInfo>("ComInfo");
    qRegisterMetaType<ComPos>("ComPos");
    qRegisterMetaType<ComPrintInfo>("ComPrintInfo");
    qRegisterMetaType<ComStatus>("ComStatus");
    qRegisterMetaType<ComTemp>("ComTemp");
    // dat() reads this entry with at(), which would throw without it. The writers below turn this
    // id away, so the record stays blank.
    m_dats[kNoConnection] = ComDat();
    // The connection threads read their error texts; the text table is made here, on the
    // GUI thread, not by whichever of them asks first.
    Singleton<TextMgr>::instance();
}

void MultiComMgr::openConnection(const com::usb_dev& dev)
{
    m_closeAll = false;
    initConnection(std::make_shared<ComConnection>(dev));
}

void MultiComMgr::openConnection(const QString& address, unsigned short port)
{
    m_closeAll = false;
    initConnection(std::make_shared<ComConnection>(address, port));
}

// The table changes only on this thread, which reads it without the lock.
std::vector<int> MultiComMgr::othersAt(int id) const
{
    // With ids 0 and 2 at one address on ports 5000 and 5001, othersAt(0) gives {2}. A USB
    // connection or an id not in the table gives an empty list.
    ComConnectionInfo own;
    std::vector<int> others;
    if (!getConnectionInfo(id, own) || own.usb)
        return others;
    for (const auto& entry : m_connections) {
        ComConnectionInfo info;
        entry.second->getConnectionInfo(info);
        if (entry.first != id && !info.usb && info.address == own.address && info.port != own.port)
            others.push_back(entry.first);
    }
    return others;
}

// Two printers of one name at one address would read alike in every text that names them.
void MultiComMgr::noteTwins(int id)
{
    ComConnectionInfo own;
    if (!getConnectionInfo(id, own))
        return;
    // Names are compared as last stored, so this has to run after onData has put in the new one.
    // The address is marked, not the pair, and marking it again changes nothing.
    for (const int other : othersAt(id))
        if (dat(other).info.name == dat(id).info.name)
            m_twinAddresses.insert(own.address);
}

void MultiComMgr::initConnection(std::shared_ptr<ComConnection> connection)
{
    // The id is used up even if the start fails, so a late event can't be taken for a newer
    // connection's.
    const int id = m_nextId++;
    // Wired before connect() below, so that not even the earliest signal is missed.
    connectSignals(connection.get(), id);
    {
        std::lock_guard<std::mutex> lock(m_connectionsMutex);
        m_connections[id] = connection;
    }
    // The record has to exist before the start, since onData drops readings for an id without one.
    m_dats[id] = ComDat();
    connection->setLeftUploads(m_leftUploads);
    connection->connect();
}

// Each handler carries its connection's id, so that an event arriving after the removal
// (an exception ending a failed start-up) is still reported under the right id.
void MultiComMgr::connectSignals(ComConnection* c, int id)
{
    // With `this` as context, a signal emitted on a connection's thread is queued and its handler
    // runs on the manager's thread, where the tables may be touched without the lock.
    connect(c, &ComConnection::connectFinished, this,
            [this, id](bool succeed, bool occupied) { onConnectFinished(id, succeed, occupied); });
    connect(c, &ComConnection::connectionError, this,
            [this, id](const QString& msg) { onConnectionError(id, msg); });
    connect(c, &ComConnection::connectStateChanged, this,
            [this, id](bool connected) { onConnectStateChanged(id, connected); });
    // The description is looked up on delivery. Once the connection is removed it is empty, and
    // aboutPrinter then passes the message on alone.
    connect(c, &ComConnection::leftFileTold, this, [this, id](const QString& msg, bool warning) {
        emit leftFileTold(id, aboutPrinter(getConnectionDescription(id), msg), warning);
    });
    connect(c, &ComConnection::actRefused, this, [this, id](const QString& msg) {
        emit actRefused(id, aboutPrinter(getConnectionDescription(id), msg));
    });
    // Queued also when a stop of an ended thread is answered on this thread, so that it
    // comes after the thread's own last signals.
    connect(c, &ComConnection::disconnectFinished, this, [this, id] { emit disconnectFinished(id); },
            Qt::QueuedConnection);
    connect(c, &ComConnection::extruderDistUpdated, this, [this, id](const ComExtruderDist& r) {
        onData(id, r, &ComDat::extruderDist, &MultiComMgr::datExtruderDistUpdated,
               &MultiComMgr::datExtruderDistUpdatedCurrent);
    });
    connect(c, &ComConnection::infoUpdated, this, [this, id](const ComInfo& r) {
        onData(id, r, &ComDat::info, &MultiComMgr::datInfoUpdated, &MultiComMgr::datInfoUpdatedCurrent);
        noteTwins(id);
    });
    connect(c, &ComConnection::posUpdated, this, [this, id](const ComPos& r) {
        onData(id, r, &ComDat::pos, &MultiComMgr::datPosUpdated, &MultiComMgr::datPosUpdatedCurrent);
    });
    connect(c, &ComConnection::printInfoUpdated, this, [this, id](const ComPrintInfo& r) {
        onData(id, r, &ComDat::printInfo, &MultiComMgr::datPrintInfoUpdated,
               &MultiComMgr::datPrintInfoUpdatedCurrent);
    });
    connect(c, &ComConnection::statusUpdated, this, [this, id](const ComStatus& r) {
        // States 4, 5 and 6 keep the name of the file sent; another one, such as 0, clears it, and
        // does so before onData announces the status.
        if (r.state != 4 && r.state != 5 && r.state != 6)
            forgetSentFile(id);
        const auto it = m_dats.find(id);
        // This status is newer than the stop, so a print it reports counts as running again. Reset
        // ahead of onData, so that listeners see both in step.
        if (it != m_dats.end())
            it->second.stopSinceStatus = false;
        onData(id, r, &ComDat::status, &MultiComMgr::datStatusUpdated,
               &MultiComMgr::datStatusUpdatedCurrent);
    });
    connect(c, &ComConnection::statusUnread, this, [this, id] {
        // Copies the last status and changes the flag alone: the state stays, so onConnectionError
        // can still tell that a print was last reported. Neither the sent file's name nor the stop
        // mark is touched, as nothing new was learned.
        ComStatus unread = dat(id).status;
        unread.unread = true;
        onData(id, unread, &ComDat::status, &MultiComMgr::datStatusUpdated, &MultiComMgr::datStatusUpdatedCurrent);
    });
    // Emitted on the connection's thread in turn with its states.
    connect(c, &ComConnection::stopGoing, this, [this, id] {
        const auto it = m_dats.find(id);
        if (it != m_dats.end())
            it->second.stopSinceStatus = true;
    });
    connect(c, &ComConnection::tempUpdated, this, [this, id](const ComTemp& r) {
        onData(id, r, &ComDat::temp, &MultiComMgr::datTempUpdated, &MultiComMgr::datTempUpdatedCurrent);
    });
}

std::shared_ptr<ComConnection> MultiComMgr::find(int id) const
{
    // The returned pointer is a copy made under the lock, so the connection outlives its removal
    // from the table for as long as the caller holds it.
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ComConnection>> MultiComMgr::all() const
{
    // A snapshot, so that callers can stop or wait for connections without holding the mutex,
    // which would block putCmd on another thread.
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    std::vector<std::shared_ptr<ComConnection>> list;
    for (const auto& entry : m_connections)
        list.push_back(entry.second);
    return list;
}

bool MultiComMgr::closeConnection(int id)
{
    const std::shared_ptr<ComConnection> c = find(id);
    // True says that the id was found, not that the connection has ended; the entry goes later,
    // when its end is reported.
    if (c)
        c->disconnect();
    return c != nullptr;
}

bool MultiComMgr::closeAllConnection()
{
    // Set even when the table is empty and the result is false; the next openConnection clears it.
    m_closeAll = true;
    const auto list = all();
    for (const auto& c : list)
        c->disconnect();
    return !list.empty();
}

bool MultiComMgr::exit(int ms)
{
    closeAllConnection();
    // One deadline for all: with 3000 ms, a first thread that takes 2000 leaves 1000 to the rest.
    const QDeadlineTimer deadline(ms);
    bool ended = true;
    for (const auto& c : all())
        ended = c->wait(deadline) && ended;
    return ended;
}

bool MultiComMgr::isCloseAll() const { return m_closeAll; }

int MultiComMgr::getConnectionCnt() const
{
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    return static_cast<int>(m_connections.size());
}

void MultiComMgr::getConnections(std::vector<int>& ids) const
{
    std::lock_guard<std::mutex> lock(m_connectionsMutex);
    // Appends in ascending order; what the caller already had in `ids` stays.
    for (const auto& entry : m_connections)
        ids.push_back(entry.first);
}

int MultiComMgr::getCurrentConnection() const { return m_currentId; }

bool MultiComMgr::setCurrentConnection(int id)
{
    // Being in the table is enough, so a connection still starting up can be made current; -1 is
    // refused.
    if (!isConnected(id))
        return false;
    if (id == m_currentId)
        return true;
    // Set before the signals, so that a slot calling datCurrent() already gets the new printer's
    // data. All six records are announced because each now belongs to another printer.
    m_currentId = id;
    emit datExtruderDistUpdatedCurrent();
    emit datInfoUpdatedCurrent();
    emit datPosUpdatedCurrent();
    emit datPrintInfoUpdatedCurrent();
    emit datStatusUpdatedCurrent();
    emit datTempUpdatedCurrent();
    emit currentConnectionChanged(id);
    return true;
}

// True from the opening to the removal, so also while the connection is still starting up; isUp()
// is the narrower question.
bool MultiComMgr::isConnected(int id) const { return find(id) != nullptr; }

bool MultiComMgr::isUp(int id) const { return m_upIds.count(id) != 0; }

void MultiComMgr::getUpConnections(std::vector<int>& ids) const
{
    ids.insert(ids.end(), m_upIds.begin(), m_upIds.end());
}

bool MultiComMgr::isConnected(const com::usb_dev& dev) const
{
    for (const auto& c : all()) {
        ComConnectionInfo info;
        c->getConnectionInfo(info);
        if (info.usb && info.dev.bus_number == dev.bus_number &&
            info.dev.device_address == dev.device_address)
            return true;
    }
    return false;
}

bool MultiComMgr::isConnected(const QString& address, unsigned short port) const
{
    for (const auto& c : all()) {
        ComConnectionInfo info;
        c->getConnectionInfo(info);
        if (!info.usb && info.address == address && info.port == port)
            return true;
    }
    return false;
}

bool MultiComMgr::getConnectionInfo(int id, ComConnectionInfo& info) const
{
    const std::shared_ptr<ComConnection> c = find(id);
    if (c)
        c->getConnectionInfo(info);
    return c != nullptr;
}

QString MultiComMgr::getConnectionName(int id) const
{
    bool found = false;
    const ComDat& d = dat(id, &found);
    return found ? d.info.name : QString();
}

QString MultiComMgr::getConnectionDescription(int id) const
{
    ComConnectionInfo info;
    if (!getConnectionInfo(id, info))
        return QString();
    // The port is added just where noteTwins has marked the address, and never for USB.
    return describe(info, getConnectionName(id), !info.usb && m_twinAddresses.count(info.address) != 0);
}

QString MultiComMgr::describe(const ComConnectionInfo& info, const QString& name, bool withPort)
{
    // A printer named Shop gives "Shop - (USB: product)" or "Shop - (IP: address)", and "Shop -
    // (IP: address:5000)" with its port.
    const QString address = withPort ? QStringLiteral("%1:%2").arg(info.address).arg(info.port) : info.address;
    const QString where = info.usb ? QStringLiteral("USB: %1").arg(QString::fromUtf8(info.dev.product))
                                   : QStringLiteral("IP: %1").arg(address);
    // A printer whose name is not read yet (or is blank) is told by where it is alone.
    return name.isEmpty() ? QStringLiteral("(%1)").arg(where) : QStringLiteral("%1 - (%2)").arg(name, where);
}

const ComDat& MultiComMgr::dat(int id, bool* found) const
{
    const auto it = m_dats.find(id);
    // The blank record is in the map too, but asking for -1 counts as not found.
    const bool known = id != kNoConnection && it != m_dats.end();
    if (found)
        *found = known;
    return known ? it->second : m_dats.at(kNoConnection);
}

const ComDat& MultiComMgr::datCurrent(bool* found) const { return dat(m_currentId, found); }

bool MultiComMgr::putCmd(int id, ComCmd* cmd)
{
    const std::shared_ptr<ComConnection> c = find(id);
    // The command was handed over with the call, so it is deleted here where there is no
    // connection to pass it to.
    if (!c) {
        delete cmd;
        return false;
    }
    // The hooks go on before the command is queued: after that the connection's thread may run it
    // at once. The file's name is copied into them, so they don't reach back into the command.
    if (auto* upload = dynamic_cast<ComStartPrint*>(cmd)) {
        // Runs on the connection thread as the upload begins; the mark itself is made on the
        // table's thread, queued ahead of the upload's result and the next poll.
        const QString file = upload->file();
        connect(upload, &ComStartPrint::execStarted, this, [this, id, file] {
            QMetaObject::invokeMethod(this, [this, id, file] { markUploadStart(id, file); },
                                      Qt::QueuedConnection);
        }, Qt::DirectConnection);
        // A start that failed or was cancelled prints nothing of the file, whatever the printer
        // goes on with.
        const auto unsent = [this, id] {
            // Queued to the manager's thread, since m_dats has no lock and the signal may come
            // from another one.
            QMetaObject::invokeMethod(this, [this, id] { forgetSentFile(id); }, Qt::QueuedConnection);
        };
        connect(upload, &ComStartPrint::execErrored, this, unsent, Qt::DirectConnection);
        connect(upload, &ComStartPrint::execAborted, this, unsent, Qt::DirectConnection);
    }
    return c->putCmd(cmd, ComConnection::s_userPriority, false);
}

bool MultiComMgr::putCmdCurrent(ComCmd* cmd) { return putCmd(m_currentId, cmd); }

bool MultiComMgr::abortStartPrint(int id, bool declined)
{
    const std::shared_ptr<ComConnection> c = find(id);
    return c && c->abortStartPrint(declined);
}

void MultiComMgr::tellLeftOpen()
{
    // These texts go out under id -1, as no connection of this run answers for the files.
    for (const QString& text : leftOpenTexts(false))
        emit leftFileTold(kNoConnection, text, true);
}

QStringList MultiComMgr::takeLeftOpen() { return leftOpenTexts(true); }

QStringList MultiComMgr::leftOpenTexts(bool all)
{
    QStringList texts;
    for (const LeftUploads::Left& left : m_leftUploads->takeUntold(all)) {
        const QString file = ComStartPrint::printerName(QString::fromStdString(left.path));
        texts << aboutPrinter(left.printer, LeftUploads::untilClosedText(left, file));
    }
    return texts;
}

void MultiComMgr::markUploadStart(int id, const QString& file)
{
    const auto it = m_dats.find(id);
    // The connection may have been removed while this call waited in the queue; there is then no
    // record to mark.
    if (id == kNoConnection || it == m_dats.end())
        return;
    it->second.sentFile = file;
    // 7 is the state StateWords shows as uploading; no reading of the printer gives it, and the
    // next status stored replaces it.
    it->second.status.state = 7;
    emit datStatusUpdated(id);
    if (id == m_currentId)
        emit datStatusUpdatedCurrent();
}

// The printer reports no file's name: the one this program sent is what it prints only while
// it prints from the start it answered.
void MultiComMgr::forgetSentFile(int id)
{
    const auto it = m_dats.find(id);
    if (id != kNoConnection && it != m_dats.end())
        it->second.sentFile.clear();
}

void MultiComMgr::onConnectFinished(int id, bool succeed, bool occupied)
{
    // Removed before the signal, so a listener told of the failure no longer finds the id in the
    // table.
    if (!succeed)
        uinitConnection(id);
    emit connectFinished(id, succeed, occupied);
}

void MultiComMgr::onConnectionError(int id, const QString& msg)
{
    const QString description =
        isConnected(id) ? getConnectionDescription(id) : m_removedDescriptions.value(id);
    // The link's loss stops nothing at the printer: a print it ran goes on without us. Only a
    // print it reported after the last stop that went to it is known to.
    const ComDat& last = dat(id);
    const int state = last.status.state;
    // With last state 5 and no stop since, the added sentence follows the message; with state 5
    // and a stop after it, the message goes out as it is.
    const bool printing = (state == 4 || state == 5 || state == 6) && !last.stopSinceStatus;
    const QString told = printing ? QStringLiteral("%1 %2").arg(msg, TextMgr::ts(TextId{843})) : msg;
    emit connectionError(id, aboutPrinter(description, told));
}

QString MultiComMgr::aboutPrinter(const QString& description, const QString& text)
{
    return description.isEmpty() ? text : QStringLiteral("%1: %2").arg(description, text);
}

void MultiComMgr::onConnectStateChanged(int id, bool connected)
{
    // This is where an id enters m_upIds; a successful connectFinished alone doesn't put it there.
    // On a loss the tables are cleared before the signal is passed on.
    if (connected)
        m_upIds.insert(id);
    else
        uinitConnection(id);
    emit connectStateChanged(id, connected);
}

// The member pointer picks which part of ComDat to replace, and the two signal pointers say whom
// to tell, so one body serves all the record types.
template <class Record>
void MultiComMgr::onData(int id, const Record& record, Record ComDat::*member,
                         void (MultiComMgr::*changed)(int), void (MultiComMgr::*changedCurrent)())
{
    const auto it = m_dats.find(id);
    // A reading still queued when its connection was removed ends here, instead of making a new
    // record for a dead id.
    if (id == kNoConnection || it == m_dats.end())
        return;
    it->second.*member = record;
    emit(this->*changed)(id);
    if (id == m_currentId)
        emit(this->*changedCurrent)();
}

void MultiComMgr::uinitConnection(int id)
{
    std::shared_ptr<ComConnection> c = find(id);
    // A second report of the same end finds no entry and does nothing. Otherwise `c` keeps the
    // connection alive until this method returns, past its erasure from the table.
    if (!c)
        return;
    m_upIds.erase(id);
    // The current id is dropped while the entry and record still exist, so listeners can still
    // look up the printer that is going.
    if (id == m_currentId) {
        m_currentId = kNoConnection;
        emit currentConnectionChanged(kNoConnection);
    }
    // Taken before anything is erased, because it draws on the connection, the name in its record
    // and the twin mark.
    m_removedDescriptions[id] = getConnectionDescription(id);
    // Its final signal has come: the thread is at its last step.
    c->wait();
    ComConnectionInfo info;
    c->getConnectionInfo(info);
    // Asked before the erasure: othersAt looks `id` up first and would return an empty list
    // afterwards. Of two printers on two ports, removing the first keeps the address marked and
    // removing the second clears it.
    const bool othersThere = !othersAt(id).empty();
    {
        // Held for the erasure alone; the wait above is done without it, so lookups on other
        // threads aren't held up meanwhile.
        std::lock_guard<std::mutex> lock(m_connectionsMutex);
        m_connections.erase(id);
    }
    // The last printer at the address: one connected there later is alone again.
    if (!info.usb && !othersThere)
        m_twinAddresses.erase(info.address);
    m_dats.erase(id);
}
