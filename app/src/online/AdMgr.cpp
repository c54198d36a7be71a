#include "online/AdMgr.h"

#include "online/AdDlg.h"
#include "online/FolderLock.h"
#include "online/HttpFetch.h"
#include "online/UrlMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "utils/Utils.h"

#include "ReplacingFile.h"

#include <climits>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QImageReader>
#include <QSettings>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

std::atomic<qint64> AdMgr::s_showLateMs{1000};

namespace {

const char* const kInfoName = "adInfo";
const unsigned long kRefreshMs = 3600000;
const qint64 kMaxPixels = 8192LL * 8192LL; // a picture larger than this is not shown anyway

bool isUsable(const QSettings& info)
{
    return info.value(QStringLiteral("version")).toString().startsWith(QLatin1String("2."));
}

QDateTime dateTime(const QSettings& info, const QString& key)
{
    return QDateTime::fromString(info.value(key).toString(), Qt::ISODate);
}

int itemCount(const QSettings& info)
{
    return std::clamp(info.value(QStringLiteral("itemCount")).toInt(), 0, AdMgr::kMaxItems);
}

QString group(int i) { return QStringLiteral("item%1").arg(i); }

QFileInfoList folderEntries(const QString& dir)
{
    return QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
}

qint64 folderBytes(const QString& dir)
{
    qint64 total = 0;
    for (const QFileInfo& f : folderEntries(dir))
        total += f.isSymLink() ? 0 : f.size();
    return total;
}

// The file names the pictures of an information file's items have.
QSet<QString> namedPictures(QSettings& info)
{
    QSet<QString> names;
    const int count = itemCount(info);
    for (int i = 0; i < count; ++i) {
        info.beginGroup(group(i));
        for (const QString& key : info.childKeys()) {
            if (key.startsWith(QLatin1String("img_")))
                names.insert(info.value(key).toString());
        }
        info.endGroup();
    }
    return names;
}

// Removes what the kept information file does not name: pictures of earlier sets and the
// copies a replacement cut short left. Only under the folder lock, so no replacement is
// under way.
void removeUnnamed(const QString& dir)
{
    QSet<QString> keep{QLatin1String(kInfoName)};
    QSettings info(Utils::joinPath(dir, kInfoName), QSettings::IniFormat);
    if (QFileInfo(info.fileName()).isFile() && isUsable(info))
        keep += namedPictures(info);
    for (const QFileInfo& f : folderEntries(dir)) {
        if (!keep.contains(f.fileName()))
            QFile::remove(f.filePath());
    }
}

// An item's picture keys, those of the user's language and of the fallback first: when not
// all of them are kept, the ones this user is shown are.
QStringList pictureKeys(const QStringList& keys)
{
    const QString lan = Singleton<ConfigMgr>::instance()->language.get();
    QStringList ordered;
    for (const QString& first : {QStringLiteral("img_") + lan, QStringLiteral("img_en_US")}) {
        if (keys.contains(first) && !ordered.contains(first))
            ordered << first;
    }
    for (const QString& key : keys) {
        if (key.startsWith(QLatin1String("img_")) && !ordered.contains(key))
            ordered << key;
    }
    return ordered;
}

bool decodes(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels)
        return false;
    return !reader.read().isNull();
}

// The whole of source written into file; the name its content is read back under, empty when
// it could not be written.
std::string stageCopy(const QString& source, cwmesh::ReplacingFile& file)
{
    QFile in(source);
    if (!file.open() || !in.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray bytes = in.readAll();
    const bool whole = bytes.size() == in.size() && file.write(bytes.constData(), std::size_t(bytes.size()));
    return whole ? file.writePath() : std::string();
}

// The bytes of a new set (`pictures` pictures, then the information file) that can replace
// the kept one, or -1. Checked before the kept set may have to go, so that a new set that
// cannot be used changes nothing: a picture that does not decode, something that is no file
// where a file goes (a rename would fail on it), a set over the bound on its own.
qint64 fittingBytes(const QStringList& sources, int pictures, const QStringList& finals)
{
    for (int i = 0; i < pictures; ++i) {
        if (!decodes(sources[i]))
            return -1;
    }
    for (const QString& path : finals) {
        if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
            return -1;
    }
    qint64 bytes = 0;
    for (const QString& source : sources)
        bytes += QFileInfo(source).size();
    return bytes <= AdMgr::kMaxFolderBytes ? bytes : -1;
}

} // namespace

AdMgr::AdMgr() : AdMgr(Singleton<PathMgr>::instance()->m_adDir, Singleton<PathMgr>::instance()->m_tempDir)
{
}

AdMgr::AdMgr(const QString& adDir, const QString& workDir) : m_adDir(adDir), m_workDir(workDir)
{
    qRegisterMetaType<AdDlg*>("AdDlg*");
    qRegisterMetaType<AdDlg*>("AdDlgPtr");
}

AdMgr::~AdMgr() { exit(-1); }

bool AdMgr::exit(int ms)
{
    m_stop = true;
    m_trigger.set(true);
    m_cancel.cancel();
    return wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

QDateTime AdMgr::keptUpdateTime() const
{
    QMutexLocker lock(&m_timeMutex);
    return m_updateTime;
}

void AdMgr::doProcess(AdDlg* adDlg)
{
    m_startTime = QDateTime::currentMSecsSinceEpoch();
    readAdInfo();
    const int index = getShowItem();
    if (index < 0)
        m_pendingDlg = adDlg;
    else if (adDlg)
        adDlg->exec(m_items[index]);
    if (!isRunning() && !isFinished())
        start(QThread::InheritPriority);
}

void AdMgr::onDownloadReady()
{
    if (!m_pendingDlg)
        return;
    readAdInfo();
    const int index = getShowItem();
    if (index < 0 || QDateTime::currentMSecsSinceEpoch() - m_startTime > s_showLateMs.load())
        return;
    m_pendingDlg->exec(m_items[index]);
}

void AdMgr::readAdInfo()
{
    const QString path = Utils::joinPath(m_adDir, kInfoName);
    if (!QFileInfo(path).isFile())
        return;
    QSettings info(path, QSettings::IniFormat);
    if (!isUsable(info))
        return;
    {
        QMutexLocker lock(&m_timeMutex);
        m_updateTime = dateTime(info, QStringLiteral("updateTime"));
    }
    m_items.clear();
    const int count = itemCount(info);
    for (int i = 0; i < count; ++i) {
        info.beginGroup(group(i));
        AdItem item;
        item.id = info.value(QStringLiteral("id")).toInt();
        item.beginTime = dateTime(info, QStringLiteral("beginTime"));
        item.endTime = dateTime(info, QStringLiteral("endTime"));
        item.showInterval = info.value(QStringLiteral("showInterval")).toLongLong();
        item.canDisable = info.value(QStringLiteral("canDisable")).toBool();
        for (const QString& key : info.childKeys()) {
            if (key.startsWith(QLatin1String("url_")))
                item.urls.insert(key, info.value(key).toString());
            else if (key.startsWith(QLatin1String("img_")))
                item.imgs.insert(key, info.value(key).toString());
        }
        info.endGroup();
        m_items.append(item);
    }
}

int AdMgr::getShowItem() const
{
    const ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime never = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    int best = -1;
    QDateTime bestTime;
    for (int i = 0; i < m_items.size(); ++i) {
        const AdItem& item = m_items[i];
        if (cfg->disabledList.contains(item.id) || now < item.beginTime || now > item.endTime)
            continue;
        const auto shown = cfg->lastShowTimeMap.find(item.id);
        if (shown != cfg->lastShowTimeMap.end() && shown->second.secsTo(now) < item.showInterval)
            continue;
        QString url, img;
        if (!AdDlg::matchLanLoc(item, url, img))
            continue;
        const QDateTime last = shown != cfg->lastShowTimeMap.end() ? shown->second : never;
        if (best < 0 || last < bestTime) {
            best = i;
            bestTime = last;
        }
    }
    return best;
}

void AdMgr::run()
{
    while (!m_stop) {
        if (m_trigger.waitTrue(kRefreshMs))
            m_trigger.set(false);
        if (m_stop)
            return;
        if (refresh())
            QMetaObject::invokeMethod(this, "onDownloadReady"); // queued to the GUI thread
    }
}

void AdMgr::tidyFolder()
{
    QDir().mkpath(m_adDir);
    // Only tidying: a copy at work in the folder is not waited for.
    FolderLock lock(m_adDir, "announcement folder tidying", 0);
    if (lock.held())
        removeUnnamed(m_adDir);
}

bool AdMgr::refresh()
{
    tidyFolder();
    QDir().mkpath(m_workDir);
    QTemporaryFile target(Utils::joinPath(m_workDir, QStringLiteral("adInfo-XXXXXX")));
    if (!target.open())
        return false;
    const QString url = UrlMgr::getAndWait(UrlId::AdInfo, &m_cancel);
    if (!downloadFile(target, url, HttpFetch::kInfoCap))
        return false;
    QSettings info(target.fileName(), QSettings::IniFormat);
    if (!isUsable(info))
        return false;
    const QDateTime keptTime = keptUpdateTime();
    if (keptTime.isValid() && !(dateTime(info, QStringLiteral("updateTime")) > keptTime))
        return false; // nothing new
    QStringList names;
    std::list<std::unique_ptr<QTemporaryFile>> files; // removed when the refresh ends
    // Only the new set itself is bounded: the kept one goes when both do not fit (see
    // stageAndReplace), so a kept set near the bound never starves the next one.
    const qint64 budget = kMaxFolderBytes - target.size();
    return downloadImgs(names, files, info, budget) && copyFiles(names, files, target);
}

bool AdMgr::downloadFile(QFile& file, const QString& url, qint64 maxBytes)
{
    return fetchInto(file, url, maxBytes) == HttpFetch::Ok;
}

HttpFetch::Outcome AdMgr::fetchInto(QFile& file, const QString& url, qint64 maxBytes)
{
    const HttpFetch::Result r = HttpFetch::get(url, maxBytes, &m_cancel);
    if (!r.ok())
        return r.outcome;
    if (r.body.isEmpty())
        return HttpFetch::NetworkError;
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return HttpFetch::NetworkError;
    const bool written = file.resize(0) && file.write(r.body) == r.body.size() && file.flush();
    file.close();
    return written ? HttpFetch::Ok : HttpFetch::NetworkError;
}

// Pictures past an item's count, or past the budget, are left out; so are the keys naming
// them, so that the kept information names only kept files.
bool AdMgr::downloadImgs(QStringList& names, std::list<std::unique_ptr<QTemporaryFile>>& files,
                         QSettings& info, qint64 budget)
{
    const int count = itemCount(info);
    bool full = false; // a picture did not fit: the budget is spent
    for (int i = 0; i < count && !m_stop; ++i) {
        QHash<QString, QString> byAddress; // of the item's pictures fetched, the name kept
        info.beginGroup(group(i));
        for (const QString& key : pictureKeys(info.childKeys())) {
            const QString address = info.value(key).toString();
            const QString file = QUrl(address).fileName();
            if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..")) {
                info.endGroup();
                return false;
            }
            // An address several languages share is fetched once; another picture of the
            // same file name is kept under a name of its language.
            QString name = byAddress.value(address);
            const bool fetched = !name.isEmpty();
            if (!fetched && (full || byAddress.size() >= kMaxPicturesPerItem || budget <= 0)) {
                info.remove(key);
                continue;
            }
            if (!fetched) {
                name = QStringLiteral("%1_%2").arg(i).arg(file);
                if (names.contains(name))
                    name = QStringLiteral("%1_%2_%3").arg(i).arg(key.mid(4), file);
            }
            info.setValue(key, name);
            if (fetched || names.contains(name))
                continue;
            auto copy = std::make_unique<QTemporaryFile>(Utils::joinPath(m_workDir, QStringLiteral("adImg-XXXXXX")));
            const qint64 cap = std::min(HttpFetch::kPictureCap, budget);
            const HttpFetch::Outcome got = copy->open() ? fetchInto(*copy, address, cap) : HttpFetch::NetworkError;
            if (got == HttpFetch::TooLarge && cap < HttpFetch::kPictureCap) {
                full = true;
                info.remove(key);
                continue;
            }
            if (got != HttpFetch::Ok) {
                info.endGroup();
                return false;
            }
            budget -= copy->size();
            byAddress.insert(address, name);
            names.append(name);
            files.push_back(std::move(copy));
        }
        info.endGroup();
    }
    info.sync();
    return !m_stop && info.status() == QSettings::NoError;
}

bool AdMgr::copyFiles(const QStringList& names,
                      const std::list<std::unique_ptr<QTemporaryFile>>& files, QFile& info)
{
    FolderLock lock(m_adDir, "announcement copy");
    return lock.held() && stageAndReplace(names, files, info);
}

// Everything is first written beside the kept files under a temporary name and checked; only
// a complete, readable new set replaces the old one, pictures first and the information file
// last. The pictures of the old set that the new one does not name go last. When both sets
// together would pass the folder's bound, the kept set goes first, its information file
// before its pictures, so that nothing kept ever names a missing file; a failure after that
// leaves no set, and the next refresh fetches the new one again.
bool AdMgr::stageAndReplace(const QStringList& names,
                            const std::list<std::unique_ptr<QTemporaryFile>>& files, QFile& info)
{
    QDir().mkpath(m_adDir);
    QStringList sources, finals;
    auto file = files.begin();
    for (const QString& name : names) {
        sources << (*file++)->fileName();
        finals << Utils::joinPath(m_adDir, name);
    }
    sources << info.fileName();
    finals << Utils::joinPath(m_adDir, kInfoName);
    const qint64 incoming = fittingBytes(sources, names.size(), finals);
    if (incoming < 0)
        return false;
    // Another running copy of the program may have kept a set since the fetch began.
    if (folderBytes(m_adDir) + incoming > kMaxFolderBytes)
        dropKeptSet();

    std::vector<std::unique_ptr<cwmesh::ReplacingFile>> staged; // removed unless renamed
    bool ok = true;
    for (int i = 0; ok && i < sources.size(); ++i) {
        staged.push_back(std::make_unique<cwmesh::ReplacingFile>(QFile::encodeName(finals[i]).toStdString()));
        const QString tmp = QFile::decodeName(stageCopy(sources[i], *staged.back()).c_str());
        ok = !tmp.isEmpty() && (i < names.size() || isUsable(QSettings(tmp, QSettings::IniFormat)));
    }
    for (std::size_t i = 0; ok && i < staged.size(); ++i)
        ok = staged[i]->commit();
    if (ok)
        removeUnnamed(m_adDir);
    return ok;
}

void AdMgr::dropKeptSet()
{
    QFile::remove(Utils::joinPath(m_adDir, kInfoName));
    removeUnnamed(m_adDir);
}
