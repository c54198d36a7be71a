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
//
// The probes are threads of their own: the losers are cancelled once the choice is made,
// and the program waits for all of them before it ends (endChoice), since a probe still
// inside its request after main() has returned would use the toolkit's torn-down globals.
class UrlMgr : public QObject
{
    Q_OBJECT

public:
    // Probes `bases`, in this order (tests; the process-wide instance uses serverBases()).
    // Without any base every address is "error" at once.
    explicit UrlMgr(const QStringList& bases);
    // Cancels the probes and waits for them.
    ~UrlMgr() override;

    // Cancels the probes and waits at most `ms` (< 0: without bound) for them to end; true
    // when none runs any more. Later waits for an address not yet chosen return an empty
    // text at once, and no probe starts again.
    bool endProbes(int ms);
    // endProbes of the process-wide instance, if one was ever made.
    static bool endChoice(int ms);
    // Tests: ends the process-wide probes and forgets the choice, so that the next request
    // probes the servers the environment names then.
    static void forgetChoice();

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
    void startTest(const QStringList& bases);
    void setAll(const QString& base, bool failed);
    QString address(UrlId id) const;
    bool isEnded() const;

    int m_failedCnt = 0;
    QVector<SpeedTestThd*> m_threads; // made and deleted on the thread that owns this object
    std::array<QString, 4> m_urls;
    bool m_decided = false;
    bool m_ended = false;
    mutable QMutex m_mutex; // the count, the addresses, the decision and the end
};
