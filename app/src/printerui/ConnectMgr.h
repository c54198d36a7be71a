#pragma once

#include "utils/Singleton.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>

class ConnectDlg;
class SetCurrentDlg;

// The one way the user interface opens and closes printer connections. It closes a
// connection only after the running work for it may be cut off, waits until the closing
// is done, and keeps a current printer chosen among those that are up: the only one on
// its own, otherwise the user's choice.
class ConnectMgr : public QObject, public Singleton<ConnectMgr>
{
    Q_OBJECT

public:
    // The main window's dialogs; they may go before this manager does.
    void setDlg(ConnectDlg* connectDlg, SetCurrentDlg* setCurrentDlg);

public slots:
    // True when a current printer exists on return; asks for one when none is connected.
    bool checkAndSetCurrent();
    void connectNew();
    // False when the user kept the running work of that printer; the printer stays open.
    bool disconnect(int id);
    bool disconnectAll();

private slots:
    void onConnectStateChanged();
    void onErrored(int id, QString msg);

private:
    friend class Singleton<ConnectMgr>;
    ConnectMgr();

    void chooseCurrent();
    void askForCurrent();
    void waitWhileStarting();
    void onConnectionGone(int id);

    QPointer<ConnectDlg> m_connectDlg;
    QPointer<SetCurrentDlg> m_setCurrentDlg;
    QEventLoop m_allLoop;
    QEventLoop m_oneLoop;
    int m_closingId = -1; // the connection `disconnect` waits for
};
