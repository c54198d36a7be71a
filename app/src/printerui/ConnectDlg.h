#pragma once

#include "back/ComScanThd.h"
#include "widgets/InputBlockEventFilter.h"
#include "widgets/Ip4Edit.h"

#include "usb_dev.h"
#include "wifi_dev.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <vector>

class QEvent;
class QFrame;

// Opens a printer connection: in automatic mode from the printers a scan found on USB and
// on the network, in network mode from a typed address and port. Each connect step waits
// until the printer layer reports how the attempt ended.
class ConnectDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectDlg(QWidget* parent);
    ~ConnectDlg() override;

    // The address with which the editor starts: the printers' own access point.
    static const char* const s_factoryIp;
    static const char* const s_factoryPort;

public slots:
    // With `ipPort` ("a.b.c.d:port") the dialog opens in network mode with that address;
    // with `selfClose` it closes after the first connect step.
    int exec(bool selfClose, const QString& ipPort);
    void onModeChanged();
    void onScan();

signals:
    // After every network attempt that was not refused, failed ones included.
    void ipPortConnected(const QString& ipPort);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void adjustSize();
    bool networkMode() const;
    bool connectByUsb(const com::usb_dev& dev);
    bool connectByNetwork(const QString& ip, unsigned short port);
    bool connectSelected();
    void waitForConnect();
    void warn(int titleId, int textId);
    void onConnect();
    void onScanFinished();
    void onHideScanTipChanged(int state);
    void onConnectFinished(int id, bool succeed, bool occupied);
    void onFontSizeChanged(int size);

    QLabel m_modeLabel;
    QComboBox m_modeBox;
    QPushButton m_rescanBtn;
    QListWidget m_devList;
    QLabel m_addressLabel;
    Ip4Edit m_addressEdit;
    QLabel m_tipLabel;
    QCheckBox m_hideTipBox;
    QPushButton m_connectBtn;
    QPushButton m_doneBtn;
    ComScanThd m_scanThd;
    InputBlockEventFilter m_inputBlocker;
    bool m_selfClose = false;
    std::vector<com::usb_dev> m_usbDevs;
    std::vector<com::wifi_dev> m_wifiDevs;
    QEventLoop m_connectLoop;
    QFrame* m_frame = nullptr;
    int m_attemptId = -1; // the connection whose connect step runs
};
