#pragma once

#include <QDialog>
#include <QLabel>

class _CheckUpdateThd;

// Runs the update checks: the automatic one at start (without a window, when the setting
// asks for it) and the user's, during which it shows a small waiting dialog. Turns each
// result into the notice of a newer version or, for the user's checks, a box.
class CheckUpdateDlg : public QDialog
{
    Q_OBJECT

public:
    // Starts the worker thread, and the automatic check when the setting is on.
    explicit CheckUpdateDlg(QWidget* parent);

    void translate();
    _CheckUpdateThd* thread() const { return m_thread; }

public slots:
    // A check by the user: the waiting dialog stays until the result arrives.
    int exec() override;
    // Ends the worker (and a request in flight); true when it ended within `timeout` ms.
    bool exitThread(int timeout);
    void onCheckDone(bool updated, bool errored, QString ver);

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void request(bool automatic);

    QLabel m_msg;
    bool m_auto = false;
    _CheckUpdateThd* m_thread; // lives to the end of the process
    bool m_resizePending = false;
};
