/*
 * Answers update requests on one long-lived worker thread. startCheck() stores the language and
 * the skip flag and raises m_trigger; run() wakes, and check() fetches the version information and
 * gives it to readData(), which compares versions and calls readIntro() for the release notes.
 * checkDone() then reports the outcome, after which downloadUrl() and intro() can be read. m_mutex
 * is held just long enough to copy fields, not across a download, so a call from the GUI thread
 * does not wait for the network.
 */
#include "online/_CheckUpdateThd.h"

#include "online/HttpFetch.h"
#include "online/UrlMgr.h"
#include "settings/ConfigMgr.h"
#include "utils/Utils.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryFile>

#include <climits>

namespace {

const char* const kVerKey = "mac64Ver";
const char* const kUrlKey = "mac64Url";
const char* const kIntroKey = "introUrl";

} // namespace

// The mark is the three bytes of the UTF-8 byte order mark and ten of text. The literal is split
// because the A after \xBF would be read as another hexadecimal digit.
_CheckUpdateThd::_CheckUpdateThd() : m_mark(QByteArray("\xEF\xBB\xBF") + "APP_INTRO:")
{
    moveToThread(this);
    start(QThread::InheritPriority);
}

void _CheckUpdateThd::startCheck(const QString& lan, bool honourSkipped)
{
    {
        // Stored before the trigger is raised, so the check it wakes sees these values.
        QMutexLocker lock(&m_mutex);
        m_lan = lan;
        m_honourSkipped = honourSkipped;
    }
    m_trigger.set(true);
}

_CheckUpdateThd::~_CheckUpdateThd() { exit(-1); }

bool _CheckUpdateThd::exit(int ms)
{
    // The flag comes first: a worker woken by the trigger must already see it, or it would begin
    // another check.
    m_stop = true;
    m_trigger.set(true);
    m_cancel.cancel();
    return wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

QString _CheckUpdateThd::downloadUrl() const
{
    QMutexLocker lock(&m_mutex);
    return m_url;
}

QString _CheckUpdateThd::intro() const
{
    QMutexLocker lock(&m_mutex);
    return m_intro;
}

void _CheckUpdateThd::setResult(const QString& url, const QString& intro)
{
    QMutexLocker lock(&m_mutex);
    m_url = url;
    m_intro = intro;
}

void _CheckUpdateThd::run()
{
    const QString url = UrlMgr::getAndWait(UrlId::AppInfo, &m_cancel);
    while (!m_stop) {
        m_trigger.waitTrue(ULONG_MAX);
        if (m_stop)
            break;
        check(url);
        m_trigger.set(false); // a request made during this check is answered by it
    }
}

void _CheckUpdateThd::check(const QString& url)
{
    QString ver;
    const HttpFetch::Result r = HttpFetch::get(url, HttpFetch::kInfoCap, &m_cancel);
    if (!r.ok()) {
        emit checkDone(false, true, ver);
        return;
    }
    if (readData(r.body, ver))
        emit checkDone(!downloadUrl().isEmpty(), false, ver);
    else
        emit checkDone(false, true, ver);
}

bool _CheckUpdateThd::isNewVersion(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    // 1.10 is newer than 1.9, since 10 > 9; 1.2.1 is newer than 1.2, which has run out of parts;
    // 1.2 against 1.2.1 ends the loop and is not newer.
    for (int i = 0; i < pa.size(); ++i) {
        if (i >= pb.size())
            return true;
        const long long x = pa[i].toLongLong(); // no number: 0
        const long long y = pb[i].toLongLong();
        if (x != y)
            return x > y;
    }
    return false;
}

bool _CheckUpdateThd::readData(const QByteArray& data, QString& ver)
{
    // Cleared first, so a failure further down cannot leave the result of an earlier check. True
    // with an empty address means no update.
    setResult(QString(), QString());
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("appInfo-XXXXXX")));
    if (!file.open() || file.write(data) != data.size() || !file.flush())
        return false;
    file.close();
    // QSettings reads from a file, hence the temporary one; it is declared earlier and so removed
    // after the reader is gone.
    QSettings info(file.fileName(), QSettings::IniFormat);
    for (const char* key : {kVerKey, kUrlKey, kIntroKey}) {
        if (!info.contains(QLatin1String(key)))
            return false;
    }
    ver = info.value(QLatin1String(kVerKey)).toString();
    QString installed = QString::fromLatin1(ConfigMgr::s_version);
    bool honour;
    {
        QMutexLocker lock(&m_mutex);
        honour = m_honourSkipped;
    }
    const QString skipped = Singleton<ConfigMgr>::instance()->imaginaryVer.get();
    // With 1.2 installed and 1.4 skipped, an offered 1.4 is not new but 1.5 is. A skipped version
    // older than the installed one changes nothing.
    if (honour && isNewVersion(skipped, installed))
        installed = skipped;
    if (!isNewVersion(ver, installed))
        return true;
    const QString page = info.value(QLatin1String(kUrlKey)).toString();
    // A page the browser must not be sent to makes the whole answer unusable.
    if (!page.isEmpty() && !HttpFetch::isWebAddress(page))
        return false;
    const QStringList list = info.value(QLatin1String(kIntroKey)).toStringList();
    if (!readIntro(list, ver + QLatin1Char('_')))
        return false;
    // Locked only now, because readIntro() takes the same non-recursive mutex. The address is
    // stored last, so notes that could not be had leave it empty.
    QMutexLocker lock(&m_mutex);
    m_url = page;
    return true;
}

bool _CheckUpdateThd::readIntro(const QStringList& list, const QString& name)
{
    QString lan;
    {
        QMutexLocker lock(&m_mutex);
        lan = m_lan;
    }
    const QString chosen = Utils::matchLanStr(list, QStringLiteral("Strativo_%1").arg(name), lan,
                                              QStringLiteral(".intro"));
    if (chosen.isEmpty())
        return false;
    const HttpFetch::Result r = HttpFetch::get(chosen, HttpFetch::kInfoCap, &m_cancel);
    if (!r.ok() || !r.body.startsWith(m_mark))
        return false;
    // With its length: the toolkit's conversion of a whole byte array stops at a NUL.
    const QByteArray body = r.body.mid(m_mark.size());
    const QString notes = QString::fromUtf8(body.constData(), body.size());
    QMutexLocker lock(&m_mutex);
    m_intro = notes;
    return true;
}
