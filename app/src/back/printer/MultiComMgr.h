#pragma once

#include "back/printer/ComConnectionInfo.h"
#include "back/printer/ComDat.h"
#include "utils/Singleton.h"

#include "usb_dev.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class ComCmd;
class ComConnection;
class LeftUploads;

// The table of printer connections on the GUI thread: opens them, gives each an id (from
// 0, never reused), keeps each one's latest data, relays its events with the id, tracks
// the current connection, puts commands on connections and closes them.
//
// The tables belong to the GUI thread. putCmd and abortStartPrint are also called from the
// print task's thread: they find the connection under a mutex and hold a reference to it
// for the call, so a connection being removed meanwhile is never reached half-deleted.
class MultiComMgr : public QObject
{
    Q_OBJECT

public:
    void openConnection(const com::usb_dev& dev);
    void openConnection(const QString& address, unsigned short port);
    bool closeConnection(int id);
    bool closeAllConnection();
    // Asks every connection to stop and waits up to `ms` for all their threads together;
    // removes none. True when every thread ended.
    bool exit(int ms);
    bool isCloseAll() const;

    int getConnectionCnt() const;
    void getConnections(std::vector<int>& ids) const;
    int getCurrentConnection() const;
    bool setCurrentConnection(int id);
    bool isConnected(int id) const;
    // Whether `id` has come up and not yet ended; one still starting up is open but not up.
    bool isUp(int id) const;
    void getUpConnections(std::vector<int>& ids) const;
    // By USB bus number and device address alone.
    bool isConnected(const com::usb_dev& dev) const;
    bool isConnected(const QString& address, unsigned short port) const;
    bool getConnectionInfo(int id, ComConnectionInfo& info) const;
    QString getConnectionName(int id) const;
    QString getConnectionDescription(int id) const;
    // How the user knows the printer `name` at `where`, by its port too where `withPort`.
    static QString describe(const ComConnectionInfo& where, const QString& name, bool withPort = false);
    // The data of `id`, or the default record; valid until the table changes.
    const ComDat& dat(int id, bool* found = nullptr) const;
    const ComDat& datCurrent(bool* found = nullptr) const;
    // A sentence about printer `description`, set apart from its name.
    static QString aboutPrinter(const QString& description, const QString& text);

    // Takes `cmd` in every case: queued on the connection, or deleted at once and false
    // when refused (an id that is not open, a connection that has lost its transport).
    bool putCmd(int id, ComCmd* cmd);
    bool putCmdCurrent(ComCmd* cmd);
    // `declined`: the user turned the print down (see com::Com::abort_start_print).
    bool abortStartPrint(int id, bool declined = true);
    // Tells, once each, what uploads left open on printers that no connection of this run
    // will close: the program ends.
    void tellLeftOpen();
    // The same texts, for the window to show while it stands: also those told meanwhile only
    // where nobody may have read them (the log, once the end had begun).
    QStringList takeLeftOpen();

signals:
    void connectFinished(int id, bool succeed, bool occupied);
    void connectionError(int id, QString msg);
    // About what an upload left on a printer, naming the printer and the file; id -1 once the
    // printer's connection is gone. `warning`: the user is to check the file.
    void leftFileTold(int id, QString msg, bool warning);
    // A command of the user's that the printer's fresh state kept from going out, naming the printer.
    void actRefused(int id, QString msg);
    void connectStateChanged(int id, bool connected);
    void currentConnectionChanged(int id);
    void disconnectFinished(int id);
    void datExtruderDistUpdated(int id);
    void datInfoUpdated(int id);
    void datPosUpdated(int id);
    void datPrintInfoUpdated(int id);
    void datStatusUpdated(int id);
    void datTempUpdated(int id);
    void datExtruderDistUpdatedCurrent();
    void datInfoUpdatedCurrent();
    void datPosUpdatedCurrent();
    void datPrintInfoUpdatedCurrent();
    void datStatusUpdatedCurrent();
    void datTempUpdatedCurrent();

private:
    friend class Singleton<MultiComMgr>;
    MultiComMgr();

    void initConnection(std::shared_ptr<ComConnection> connection);
    void connectSignals(ComConnection* connection, int id);
    void uinitConnection(int id);
    std::shared_ptr<ComConnection> find(int id) const;
    std::vector<std::shared_ptr<ComConnection>> all() const;
    // The ids of the other network connections at the address of `id`, on other ports.
    std::vector<int> othersAt(int id) const;
    void noteTwins(int id);
    void markUploadStart(int id, const QString& file);
    void forgetSentFile(int id);
    QStringList leftOpenTexts(bool all);

    void onConnectFinished(int id, bool succeed, bool occupied);
    void onConnectionError(int id, const QString& msg);
    void onConnectStateChanged(int id, bool connected);
    template <class Record>
    void onData(int id, const Record& record, Record ComDat::*member, void (MultiComMgr::*changed)(int),
                void (MultiComMgr::*changedCurrent)());

    int m_nextId = 0;
    int m_currentId = -1;
    bool m_closeAll = false;
    // Owns the connections, ordered by id; changed only on the GUI thread, under the mutex.
    std::map<int, std::shared_ptr<ComConnection>> m_connections;
    mutable std::mutex m_connectionsMutex;
    std::map<int, ComDat> m_dats;
    // What uploads left open on the printers, for the connections to them.
    std::shared_ptr<LeftUploads> m_leftUploads;
    std::set<int> m_upIds;
    // Descriptions of removed connections, for an error reported after the removal.
    QMap<int, QString> m_removedDescriptions;
    // Addresses at which the table has held two printers of one name on two ports, until it
    // holds none there any more: its printers there are told apart by their ports.
    std::set<QString> m_twinAddresses;
};
