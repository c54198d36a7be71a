#pragma once

#include "online/AdDlg.h"
#include "online/AdItem.h"
#include "online/FetchCancel.h"
#include "online/HttpFetch.h"
#include "utils/Singleton.h"
#include "utils/WaitEvent.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryFile>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <list>
#include <memory>

class QSettings;

// Keeps the announcements: a copy of the server's announcement information and pictures in
// the user's announcement folder, refreshed at start and then every hour on a thread of its
// own, and, once per run, the choice of the announcement to show.
class AdMgr : public QThread
{
    Q_OBJECT

public:
    // At most this many announcements of a file are read.
    static constexpr int kMaxItems = 64;
    // At most this many pictures of an announcement are kept (different addresses).
    static constexpr int kMaxPicturesPerItem = 4;
    // The announcement folder never holds more, copies on their way into it included.
    static constexpr qint64 kMaxFolderBytes = 64LL << 20;
    // Announcements fetched later than this many milliseconds after doProcess wait for the
    // next run; tests widen or narrow it so that a slow machine cannot move a case across it.
    static std::atomic<qint64> s_showLateMs;

    // Keeps its copy in `adDir` and downloads through `workDir` (tests; the process-wide
    // instance uses the folders of PathMgr).
    AdMgr(const QString& adDir, const QString& workDir);

    // Stops the thread, ending a request in flight; true when it ended within `ms` (< 0: no
    // bound).
    bool exit(int ms);
    // Ends the thread and waits for it: an instance of its own (tests) never outlives it.
    ~AdMgr() override;

    // GUI thread.
    void readAdInfo();
    int getShowItem() const;
    const QVector<AdItem>& items() const { return m_items; }
    QDateTime keptUpdateTime() const;

    // One refresh, as the thread runs it; true when new files were kept (tests call it
    // on their own thread).
    bool refresh();

    // The steps of a refresh. downloadImgs fetches pictures of at most `budget` bytes in all
    // (the new set's own bound: the kept set does not count against it);
    // a picture that no longer fits is left out with the keys that name it.
    bool downloadFile(QFile& file, const QString& url, qint64 maxBytes);
    bool downloadImgs(QStringList& names, std::list<std::unique_ptr<QTemporaryFile>>& files,
                      QSettings& info, qint64 budget);
    bool copyFiles(const QStringList& names,
                   const std::list<std::unique_ptr<QTemporaryFile>>& files, QFile& info);

public slots:
    void doProcess(AdDlg* adDlg);
    void onDownloadReady();

protected:
    void run() override;

private:
    friend class Singleton<AdMgr>;
    AdMgr();
    HttpFetch::Outcome fetchInto(QFile& file, const QString& url, qint64 maxBytes);
    // Removes what no kept announcement names, unless another copy is at work in the folder.
    void tidyFolder();
    bool stageAndReplace(const QStringList& names,
                         const std::list<std::unique_ptr<QTemporaryFile>>& files, QFile& info);
    // Under the folder lock: the kept set goes, information file first.
    void dropKeptSet();

    QDateTime m_updateTime;
    QVector<AdItem> m_items;
    WaitEvent m_trigger{true};
    qint64 m_startTime = 0;
    QPointer<AdDlg> m_pendingDlg; // goes with its window
    std::atomic<bool> m_stop{false};

    QString m_adDir;
    QString m_workDir;
    FetchCancel m_cancel;
    mutable QMutex m_timeMutex; // the kept update time
};
