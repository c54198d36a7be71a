#pragma once

#include "online/FetchCancel.h"
#include "utils/WaitEvent.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// The update-check worker: waits for a request, fetches the version information of the
// content server, and when it names a newer version fetches the release notes in the
// requested language. Lives until the process ends or exit() stops it.
class _CheckUpdateThd : public QThread
{
    Q_OBJECT

public:
    // Starts the thread.
    _CheckUpdateThd();

    // GUI thread: asks for one check in language `lan`; `honourSkipped` counts the version
    // the user skipped as installed (automatic checks).
    void startCheck(const QString& lan, bool honourSkipped);
    // Stops the thread, ending a request in flight; true when it ended within `ms` (< 0: no
    // bound).
    bool exit(int ms);
    // Ends the thread and waits for it: an instance of its own (tests) never outlives it.
    ~_CheckUpdateThd() override;

    // Of the last check that found a newer version; empty otherwise. Read after checkDone.
    QString downloadUrl() const;
    QString intro() const;

    // True when version `a` is newer than `b`: parts separated by "." compared as numbers
    // from the left (a part that is no number counts as 0), a longer `a` winning a tie.
    static bool isNewVersion(const QString& a, const QString& b);

    // The steps of one check, on the worker thread (public for tests). `ver` gets the
    // server's version text.
    bool readData(const QByteArray& data, QString& ver);
    bool readIntro(const QStringList& list, const QString& name);

signals:
    void checkDone(bool updated, bool errored, QString ver);

protected:
    void run() override;

private:
    void check(const QString& url);
    void setResult(const QString& url, const QString& intro);

    QString m_url;
    QString m_intro;
    QString m_lan;
    bool m_honourSkipped = false;
    const QByteArray m_mark;
    WaitEvent m_trigger{false};
    std::atomic<bool> m_stop{false};
    FetchCancel m_cancel;
    mutable QMutex m_mutex; // the result, the language and the flag
};
