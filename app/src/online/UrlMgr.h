#pragma once

#include "online/UrlId.h"
#include "utils/Singleton.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

class FetchCancel;
class SpeedTestThd;

// Chooses the content server for the whole run: both are probed at once the first time a
// worker asks for an address, and the first to answer wins; when both fail every address
// is "error". The bases are build configuration; STRATIVO_CONTENT_SERVERS (two bases
// separated by a comma, each ending in "/") replaces them.
class UrlMgr : public QObject
{
    Q_OBJECT

public:
    // Probes `bases`, in this order (tests; the process-wide instance uses serverBases()).
    // Without any base every address is "error" at once.
    explicit UrlMgr(const QStringList& bases);

    // The address for `id` once the choice is made, waiting for it in a local event loop on
    // the calling worker thread. A cancelled `cancel` ends the wait with an empty text.
    static QString getAndWait(UrlId id, FetchCancel* cancel = nullptr);
    QString waitFor(UrlId id, FetchCancel* cancel = nullptr);

    // The bases of this build, or those of the environment variable when it holds two.
    static QStringList serverBases();
    static QStringList parseBases(const QString& text);

public slots:
    void onTestFinished(QString serverUrl);

signals:
    void urlSetted();

private:
    friend class Singleton<UrlMgr>;
    UrlMgr();
    void startTest();
    void setAll(const QString& base, bool failed);
    QString address(UrlId id) const;

    int m_failedCnt = 0;
    QVector<SpeedTestThd*> m_threads;
    std::array<QString, 4> m_urls;
    bool m_decided = false;
    mutable QMutex m_mutex; // the count, the addresses and the decision
};
