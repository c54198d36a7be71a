#pragma once

#include "online/FetchCancel.h"
#include "online/FirmwareInfo.h"
#include "online/HttpFetch.h"
#include "online/_FirmwareDownInfo.h"
#include "settings/DatMachine.h"
#include "utils/Singleton.h"

#include "usb_dev.h"

#include <QByteArray>
#include <QDateTime>
#include <QEventLoop>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

// The firmware watcher. On a thread of its own it looks every few seconds whether the
// selected machine is attached over USB (only for machines whose record names the product
// ids to look for) and reports it; at most once an hour per product id it fetches the
// server's firmware information and keeps the images newer than the shipped firmware,
// checked by SHA-1, in the user's firmware folder. It also lists the stored images for the
// firmware dialog.
class FirmwareMgr : public QThread, public Singleton<FirmwareMgr>
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kCycleMs = 3000;
    static constexpr qint64 kCheckSecs = 3600;
    // One information file offers at most kMaxOffers images (of its first kMaxGroups
    // groups), each with at most kMaxIntros notes (an offer naming more is not taken), and
    // a machine type's download folder holds at most kMaxKeptBytes: an offer whose notes
    // and image could pass it is not fetched.
    static constexpr int kMaxOffers = 8;
    static constexpr int kMaxGroups = 256;
    static constexpr int kMaxIntros = 16;
    static constexpr qint64 kMaxKeptBytes = 4 * HttpFetch::kFirmwareCap;

    // Reads shipped images from `shippedDir` and keeps downloads in `downloadDir` (tests;
    // the process-wide instance uses the folders of PathMgr).
    FirmwareMgr(const QString& shippedDir, const QString& downloadDir);

    // Stops the thread, ending a request in flight; true when it ended within `ms` (< 0: no
    // bound).
    bool exit(int ms);
    // Ends the thread and waits for it: an instance of its own (tests) never outlives it.
    ~FirmwareMgr() override;

    // Tests: the time source of the hourly limit, and the wait between two cycles.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setCycleMs(int ms) { m_cycleMs = ms; }

    // GUI thread.
    void syncConnectedDevList(const std::vector<com::usb_dev>& devs);
    std::vector<com::usb_dev> connectedDevList() const;
    void getFirmware(int machineId, int pid, QList<FirmwareInfo>& out) const;
    QString getMachineType(int machineId, int pid) const;
    void scanFirmware(const QString& folder, const QString& machineType,
                      QList<FirmwareInfo>& out) const;

    // Watcher thread (tests call them on their own).
    // One cycle after a wait: a direct check, or the detection, as the current record asks.
    void cycle();
    void doCheck(int machineId, int pid);
    bool downloadFile(const QString& url, QByteArray& data, qint64 maxBytes);
    void getDownloadInfo(const QByteArray& data, const QString& machineType,
                         QList<_FirmwareDownInfo>& out) const;
    bool downloadFirmware(const QList<_FirmwareDownInfo>& list);
    bool saveFile(const QByteArray& data, const QString& path, bool stripMark) const;

    // The firmware type of a machine record for a product id: its own name unless the record
    // names one for that id.
    static QString machineType(const DatMachine& machine, int pid);
    // Stored names come from server addresses: only plain names of the expected forms.
    static bool isImageName(const QString& name);
    static bool isIntroName(const QString& name, const QString& imageName);
    // The bytes of the files in `folder`.
    static qint64 keptBytes(const QString& folder);

signals:
    void firmwareDownloaded();
    void machineDetectFinished(int machineId, bool isDetected);

public slots:
    void onChangeMachineId();

protected:
    void run() override;

private:
    friend class Singleton<FirmwareMgr>;
    FirmwareMgr();

    void detect();
    bool downloadEntry(const _FirmwareDownInfo& entry);
    static DatMachine recordOf(int machineId, const DatMachine& current);

    QByteArray m_introMark;
    DatMachine m_machine; // watcher thread, after construction
    QEventLoop m_loop;
    std::atomic<bool> m_stop{false};
    mutable QMutex m_devMutex;
    std::vector<com::usb_dev> m_connectedDevs;
    QMap<int, QDateTime> m_lastCheck;

    QString m_shippedDir;
    QString m_downloadDir;
    FetchCancel m_cancel;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
    std::atomic<int> m_cycleMs{kCycleMs};
};
