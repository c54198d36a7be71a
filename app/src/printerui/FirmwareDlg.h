#pragma once

#include "back/tasks/TaskFirmware.h"
#include "online/FirmwareInfo.h"
#include "widgets/ConfigDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QVector>

struct DatMachine;
class TaskBase;

// Writes one of the stored firmware images into the selected printer: over a serial port
// chosen here for the board-only machine, over USB for every other one. While the window
// lives, even hidden, it hands the firmware watcher the USB devices of the open connections
// every second and tells the user about newly downloaded firmware.
class FirmwareDlg : public ConfigDlg
{
    Q_OBJECT

public:
    // The machine whose board is flashed over a serial port.
    static constexpr int kSerialMachineId = 5;

    explicit FirmwareDlg(QWidget* parent);

    // The update task, moved to the task thread before main runs.
    static TaskFirmware s_firmwareTask;

public slots:
    // 0 without showing the dialog when it cannot be used now.
    int exec() override;
    void onOk();
    void onScanSerial();
    void onFirmwareChanged(int index);
    void onFirmwareDownloaded();
    void onFinished(TaskBase* task);
    void onFontSizeChanged(int size, int* pixels);
    void onMachineTypeChanged(int machineId);
    void onIntroLink(const QString& link);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    bool listDev(const DatMachine& machine);
    void scanFirmware();
    void showSerialRow(bool shown);
    QString introParagraph() const;
    QPair<int, int> target() const;

    QLabel m_machineLabel;
    QComboBox m_machineList;
    QLabel m_firmwareLabel;
    QComboBox m_firmwareList;
    QScrollArea m_introArea;
    QList<FirmwareInfo> m_firmwares;
    QLabel m_serialLabel;
    QComboBox m_serialList;
    QPushButton m_rescanBtn;
    QString m_introHtml;
    QVector<QPair<int, int>> m_devs; // (USB product id, machine id) per machine entry
    int m_timerId = 0;
    bool m_relayout = true;
};
