#include "online/UrlMgr.h"

#include "online/FetchCancel.h"
#include "online/SpeedTestThd.h"

#include <QDeadlineTimer>
#include <QEventLoop>


UrlMgr::UrlMgr() : UrlMgr(serverBases()) {}

UrlMgr::UrlMgr(const QStringList& bases) { startTest(bases); }

UrlMgr::~UrlMgr()
{
    endProbes(-1);
    qDeleteAll(m_threads);
}

bool UrlMgr::endProbes(int ms)
{
    {
        QMutexLocker lock(&m_mutex);
        m_ended = true;
        for (SpeedTestThd* thd : m_threads) {
            disconnect(thd, &SpeedTestThd::testFinished, this, &UrlMgr::onTestFinished);
            thd->stop();
        }
    }
    // Waiters for a choice that will not come now return.
    emit urlSetted();
    // A cancelled probe leaves its request at once; the bound is only against a toolkit
    // that does not.
    const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                           : QDeadlineTimer(ms);
    bool ended = true;
    for (SpeedTestThd* thd : m_threads)
        ended = thd->wait(deadline) && ended;
    return ended;
}

bool UrlMgr::endChoice(int ms)
{
    UrlMgr* mgr = Singleton<UrlMgr>::existing();
    return !mgr || mgr->endProbes(ms);
}

void UrlMgr::forgetChoice()
{
    UrlMgr* mgr = Singleton<UrlMgr>::existing();
    if (!mgr)
        return;
    mgr->endProbes(-1);
    qDeleteAll(mgr->m_threads);
    mgr->m_threads.clear();
    {
        QMutexLocker lock(&mgr->m_mutex);
        mgr->m_urls = {};
        mgr->m_failedCnt = 0;
        mgr->m_decided = false;
        mgr->m_ended = false;
    }
    mgr->startTest(serverBases());
}

QStringList UrlMgr::parseBases(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return {};
    for (const QString& part : parts) {
        if (!part.endsWith(QLatin1Char('/')) || !part.contains(QLatin1String("://")))
            return {};
    }
    return parts;
}

QStringList UrlMgr::serverBases()
{
    const QStringList fromEnv = parseBases(qEnvironmentVariable("STRATIVO_CONTENT_SERVERS"));
    return fromEnv.isEmpty() ? parseBases(QStringLiteral(STRATIVO_CONTENT_SERVERS)) : fromEnv;
}

// The answers are handled on the probe threads themselves, under the lock, so the choice
// never depends on the event loop of whichever thread asked first (which may leave its wait
// early at shutdown).
void UrlMgr::startTest(const QStringList& bases)
{
    for (const QString& base : bases)
        m_threads.append(new SpeedTestThd(base));
    // Without a server to ask no answer would ever come: the choice is made now.
    if (m_threads.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        setAll(QStringLiteral("error"), true);
        return;
    }
    for (SpeedTestThd* thd : m_threads) {
        connect(thd, &SpeedTestThd::testFinished, this, &UrlMgr::onTestFinished,
                Qt::DirectConnection);
        thd->start(QThread::InheritPriority);
    }
}

void UrlMgr::onTestFinished(QString serverUrl)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_decided || m_ended)
            return;
        if (serverUrl.isEmpty()) {
            if (++m_failedCnt < m_threads.size())
                return;
            setAll(QStringLiteral("error"), true);
        } else {
            for (SpeedTestThd* thd : m_threads) {
                disconnect(thd, &SpeedTestThd::testFinished, this, &UrlMgr::onTestFinished);
                thd->stop();
            }
            setAll(serverUrl, false);
        }
    }
    emit urlSetted();
}

void UrlMgr::setAll(const QString& base, bool failed)
{
    const auto at = [this](UrlId id) -> QString& { return m_urls[static_cast<int>(id)]; };
    at(UrlId::Base) = base;
    at(UrlId::AdInfo) = failed ? base : base + QStringLiteral("adInfo1");
    at(UrlId::FirmwareInfo) = failed ? base : base + QStringLiteral("firmwareInfo");
    at(UrlId::AppInfo) = failed ? base : base + QStringLiteral("appInfo1");
    m_decided = true;
}

QString UrlMgr::address(UrlId id) const
{
    QMutexLocker lock(&m_mutex);
    return m_urls[static_cast<int>(id)];
}

bool UrlMgr::isEnded() const
{
    QMutexLocker lock(&m_mutex);
    return m_ended;
}

QString UrlMgr::getAndWait(UrlId id, FetchCancel* cancel)
{
    return Singleton<UrlMgr>::instance()->waitFor(id, cancel);
}

QString UrlMgr::waitFor(UrlId id, FetchCancel* cancel)
{
    QEventLoop loop;
    // Connected before the address is looked at: a choice made in between still ends the
    // wait, as its queued signal is already on the way.
    connect(this, &UrlMgr::urlSetted, &loop, &QEventLoop::quit);
    QString url = address(id);
    if (!url.isEmpty() || isEnded())
        return url;
    if (cancel && !cancel->attach(&loop))
        return QString();
    while (url.isEmpty() && !isEnded() && !(cancel && cancel->isCancelled())) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        url = address(id);
    }
    if (cancel)
        cancel->detach();
    return url;
}
