#include "printerui/ConnectMgr.h"

#include "back/BoxQueue.h"
#include "back/TextMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/ConnectDlg.h"
#include "printerui/SetCurrentDlg.h"
#include "printerui/TaskAbortMgr.h"

#include <QApplication>

#include <vector>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

bool isShown(const QPointer<SetCurrentDlg>& dlg) { return dlg && dlg->isVisible(); }

// The message box the user is answering, where one is the window that takes the input now.
QMessageBox* boxOpen() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

} // namespace

ConnectMgr::ConnectMgr()
{
    MultiComMgr* m = connections();
    connect(m, SIGNAL(connectionError(int, QString)), this, SLOT(onErrored(int, QString)));
    connect(m, SIGNAL(connectStateChanged(int, bool)), this, SLOT(onConnectStateChanged()));
    // Shown while the window stays; once the program's end has begun, written to the log.
    connect(m, &MultiComMgr::leftFileTold, this, [](int, const QString& msg, bool warning) {
        Singleton<BoxQueue>::instance()->tellAtOnce(warning ? QMessageBox::Warning : QMessageBox::Information,
                                                    TextMgr::ts(TextId{warning ? 37 : 14}), msg);
    });
    connect(m, &MultiComMgr::actRefused, this, [](int, const QString& msg) {
        Singleton<BoxQueue>::instance()->tellAtOnce(QMessageBox::Warning, TextMgr::ts(TextId{37}), msg);
    });
    connect(m, &MultiComMgr::disconnectFinished, this, &ConnectMgr::onConnectionGone);
    // A connection that ends on its own, or fails while starting up, sends no
    // disconnectFinished: a wait for it ends when it leaves the table.
    connect(m, &MultiComMgr::connectStateChanged, this, [this](int id, bool connected) {
        if (!connected)
            onConnectionGone(id);
    });
    connect(m, &MultiComMgr::connectFinished, this, [this](int id, bool succeed, bool) {
        if (!succeed)
            onConnectionGone(id);
        if (m_allLoop.isRunning() && connections()->getConnectionCnt() == 0)
            m_allLoop.quit();
    });
}

void ConnectMgr::setDlg(ConnectDlg* connectDlg, SetCurrentDlg* setCurrentDlg)
{
    m_connectDlg = connectDlg;
    m_setCurrentDlg = setCurrentDlg;
}

bool ConnectMgr::checkAndSetCurrent()
{
    MultiComMgr* m = connections();
    if (m->getCurrentConnection() != -1)
        return true;
    if (isShown(m_setCurrentDlg)) {
        QEventLoop loop;
        connect(m_setCurrentDlg.data(), &QDialog::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (m->getConnectionCnt() == 0 && m_connectDlg) {
        m_connectDlg->exec(true, QString());
        waitWhileStarting();
    }
    return m->getCurrentConnection() != -1;
}

// The connect dialog returns as soon as an attempt has succeeded; the printer comes up,
// and is made current, by the next event of its connection. Each one still starting
// either comes up or leaves the table within the connection layer's time-outs.
void ConnectMgr::waitWhileStarting()
{
    MultiComMgr* m = connections();
    const auto starting = [m] {
        std::vector<int> ids;
        m->getConnections(ids);
        for (int id : ids) {
            if (!m->isUp(id))
                return true;
        }
        return false;
    };
    QEventLoop loop;
    const auto check = [&] {
        if (!starting())
            loop.quit();
    };
    connect(m, &MultiComMgr::connectStateChanged, &loop, check);
    connect(m, &MultiComMgr::connectFinished, &loop, check);
    if (starting())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void ConnectMgr::connectNew()
{
    if (m_connectDlg)
        m_connectDlg->exec(false, QString());
}

bool ConnectMgr::disconnect(int id)
{
    if (!Singleton<TaskAbortMgr>::instance()->abortCom(id))
        return false;
    MultiComMgr* m = connections();
    if (m->closeConnection(id) && m->isConnected(id) && !m_oneLoop.isRunning()) {
        m_closingId = id;
        m_oneLoop.exec(QEventLoop::ExcludeUserInputEvents);
        m_closingId = -1;
    }
    return true;
}

bool ConnectMgr::disconnectAll()
{
    if (!Singleton<TaskAbortMgr>::instance()->abortCom(-1))
        return false;
    MultiComMgr* m = connections();
    if (m->closeAllConnection() && m->getConnectionCnt() != 0 && !m_allLoop.isRunning())
        m_allLoop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

void ConnectMgr::onConnectionGone(int id)
{
    if (id == m_closingId && m_oneLoop.isRunning())
        m_oneLoop.quit();
}

void ConnectMgr::onConnectStateChanged()
{
    if (m_allLoop.isRunning() && connections()->getConnectionCnt() == 0)
        m_allLoop.quit();
    chooseCurrent();
}

// Only printers that are up are offered: one still starting up may yet fail.
void ConnectMgr::chooseCurrent()
{
    MultiComMgr* m = connections();
    if (m->getCurrentConnection() != -1)
        return;
    std::vector<int> ids;
    m->getUpConnections(ids);
    if (ids.size() == 1 && !isShown(m_setCurrentDlg))
        m->setCurrentConnection(ids.front());
    else if (ids.size() >= 2 && !m->isCloseAll() && m_setCurrentDlg)
        askForCurrent();
}

// The loss of the current printer is told in a box as the question comes: a dialog opened over
// that box would take its keys and clicks, and the Return meant for the box would choose a
// printer unseen. The question waits until the box has been answered.
void ConnectMgr::askForCurrent()
{
    if (QMessageBox* box = boxOpen()) {
        connect(box, &QObject::destroyed, this, &ConnectMgr::chooseCurrent,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    m_setCurrentDlg->exec();
}

void ConnectMgr::onErrored(int, QString msg)
{
    // The text holds the printer's own name for itself. A link lost during a close waits for
    // the close rather than holding it; otherwise it is told at once, over any window.
    Singleton<BoxQueue>::instance()->tellAtOnce(QMessageBox::Critical, TextMgr::ts(TextId{10}), msg);
}
