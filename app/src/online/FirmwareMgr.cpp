/*
 * Runs a thread that, once per cycle, finds out which machine to check, reads the server's
 * firmware list and stores images newer than the shipped ones in the download folder. Control goes
 * from run() through cycle(), and detect() where needed, to doCheck(), which calls
 * getDownloadInfo() and downloadFirmware() and signals when something was stored. The thread waits
 * in m_loop, which a timer, a change of machine or exit() ends. m_connectedDevs is shared between
 * threads under m_devMutex. getFirmware() stands apart from the cycle: it reads the folders afresh
 * on each call and merges shipped and downloaded images.
 */
#include "online/FirmwareMgr.h"

#include "back/ComUtils.h"
#include "back/UiStateMgr.h"
#include "online/FirmwareVerCmp.h"
#include "online/FolderLock.h"
#include "online/HttpFetch.h"
#include "online/UrlMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "settings/PathMgr.h"
#include "utils/Utils.h"

#include "ReplacingFile.h"

#include <climits>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <exception>

namespace {

const char* const kMagic = "2.00";

QString fileNameOf(const QString& url) { return QFileInfo(QUrl(url).path()).fileName(); }

} // namespace

FirmwareMgr::FirmwareMgr()
    : FirmwareMgr(Singleton<PathMgr>::instance()->m_firmwareDir,
                  Singleton<PathMgr>::instance()->m_userFirmwareDir)
{
}

FirmwareMgr::FirmwareMgr(const QString& shippedDir, const QString& downloadDir)
    : m_introMark(QByteArray("\xEF\xBB\xBF") + "FIRMWARE_INTRO:"),
      m_shippedDir(shippedDir),
      m_downloadDir(downloadDir)
{
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    m_machine = ui->machine();
    connect(ui, SIGNAL(machineIdChanged(int, int, QObject*)), this, SLOT(onChangeMachineId()));
    // The object itself moves to the thread it runs, so its queued slots are delivered there while
    // m_loop waits. m_loop has to live there too, for the timer and the queued quit to reach it.
    moveToThread(this);
    m_loop.moveToThread(this);
}

// A negative time waits without bound, so the members outlive the thread that uses them.
FirmwareMgr::~FirmwareMgr() { exit(-1); }

bool FirmwareMgr::exit(int ms)
{
    // The flag comes first: a wait ended by quit before it was set would go on to another cycle.
    // The cancel ends a request in flight, which quitting m_loop doesn't.
    m_stop = true;
    m_cancel.cancel();
    QMetaObject::invokeMethod(&m_loop, "quit");
    return wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

// Delivered on the watcher thread while it waits.
void FirmwareMgr::onChangeMachineId()
{
    // This copy belongs to the watcher thread, so it is used without a lock; ending the wait makes
    // run() look at the new machine at once.
    m_machine = Singleton<UiStateMgr>::instance()->machine();
    m_loop.quit();
}

void FirmwareMgr::syncConnectedDevList(const std::vector<com::usb_dev>& devs)
{
    QMutexLocker lock(&m_devMutex);
    m_connectedDevs = devs;
}

std::vector<com::usb_dev> FirmwareMgr::connectedDevList() const
{
    QMutexLocker lock(&m_devMutex);
    return m_connectedDevs;
}

void FirmwareMgr::run()
{
    // A quit sent while no wait runs is lost, so the stop is also looked at before waiting.
    while (!m_stop) {
        QTimer::singleShot(m_cycleMs.load(), Qt::CoarseTimer, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        if (m_stop)
            return;
        try {
            cycle();
        } catch (const std::exception& e) {
            std::printf("FirmwareMgr: %s\n", e.what());
        }
    }
}

void FirmwareMgr::cycle()
{
    if (m_machine.checkFirmwareDirectly)
        doCheck(m_machine.id, m_machine.pid);
    else if (!m_machine.detectPids.empty())
        detect();
}

void FirmwareMgr::detect()
{
    std::vector<com::usb_dev> devs;
    Singleton<ComUtils>::instance()->listDev(devs);
    {
        // Held only for the copying, so that the requests below don't block
        // syncConnectedDevList().
        QMutexLocker lock(&m_devMutex);
        devs.insert(devs.end(), m_connectedDevs.begin(), m_connectedDevs.end());
    }
    for (const com::usb_dev& dev : devs) {
        if (m_machine.detectPids.count(dev.pid)) {
            // Reported before the check, as that may take long with downloads. The first matching
            // device ends the search, so a cycle reports once.
            emit machineDetectFinished(m_machine.id, true);
            doCheck(m_machine.id, dev.pid);
            return;
        }
    }
    emit machineDetectFinished(m_machine.id, false);
}

void FirmwareMgr::doCheck(int machineId, int pid)
{
    const QDateTime now = m_clock();
    // The waiting time counts for each pid by itself, so a device with another pid needn't wait
    // for this one's to pass.
    const auto last = m_lastCheck.constFind(pid);
    if (last != m_lastCheck.constEnd() && last->secsTo(now) < kCheckSecs)
        return;
    // Before any request: a failed check also waits its hour.
    m_lastCheck.insert(pid, now);
    QByteArray info;
    if (!downloadFile(UrlMgr::getAndWait(UrlId::FirmwareInfo, &m_cancel), info, HttpFetch::kInfoCap))
        return;
    QList<_FirmwareDownInfo> list;
    getDownloadInfo(info, machineType(recordOf(machineId, m_machine), pid), list);
    if (downloadFirmware(list))
        emit firmwareDownloaded();
}

bool FirmwareMgr::downloadFile(const QString& url, QByteArray& data, qint64 maxBytes)
{
    const HttpFetch::Result r = HttpFetch::get(url, maxBytes, &m_cancel);
    if (!r.ok())
        return false;
    data = r.body;
    return true;
}

void FirmwareMgr::getDownloadInfo(const QByteArray& data, const QString& machineType,
                                  QList<_FirmwareDownInfo>& out) const
{
    FirmwareVerCmp shipped;
    QList<FirmwareInfo> images;
    scanFirmware(m_shippedDir, machineType, images);
    for (const FirmwareInfo& image : images)
        shipped.addStoredFirmware(QFileInfo(image.image).fileName());

    QTemporaryFile file;
    if (!file.open() || file.write(data) != data.size() || !file.flush())
        return;
    file.close();
    QSettings ini(file.fileName(), QSettings::IniFormat);
    for (int n = 0; n < kMaxGroups && out.size() < kMaxOffers; ++n) {
        ini.beginGroup(QStringLiteral("general%1").arg(n));
        const QString magic = ini.value(QStringLiteral("magic")).toString();
        _FirmwareDownInfo entry{ini.value(QStringLiteral("machineType")).toString(),
                                ini.value(QStringLiteral("sha1")).toString(),
                                ini.value(QStringLiteral("firmwareUrl")).toString(),
                                ini.value(QStringLiteral("introUrl")).toStringList()};
        ini.endGroup();
        entry.introUrls.removeAll(QString()); // an empty value reads as one empty address
        // The first group with a value missing ends the list: with general0, general1 and general3
        // present, general3 isn't read.
        if (magic.isEmpty() || entry.machineType.isEmpty() || entry.sha1.isEmpty()
            || entry.url.isEmpty() || entry.introUrls.isEmpty())
            return;
        // A complete group that doesn't fit is passed over, and the reading goes on with the next.
        if (magic == QLatin1String(kMagic) && entry.machineType == machineType
            && entry.introUrls.size() <= kMaxIntros && shipped.isNewVersion(fileNameOf(entry.url)))
            out.append(entry);
    }
}

bool FirmwareMgr::downloadFirmware(const QList<_FirmwareDownInfo>& list)
{
    // Another running copy of the program may be downloading into the same folder.
    FolderLock lock(m_downloadDir, "firmware download");
    if (!lock.held())
        return false;
    bool stored = false;
    int tried = 0;
    for (const _FirmwareDownInfo& entry : list) {
        if (m_stop || ++tried > kMaxOffers)
            break;
        // The call stands first because || would skip it once something was stored.
        stored = downloadEntry(entry) || stored;
    }
    return stored;
}

// The intro texts first, so that an image is never offered without them.
bool FirmwareMgr::downloadEntry(const _FirmwareDownInfo& entry)
{
    const QString imageName = fileNameOf(entry.url);
    if (!isImageName(imageName) || entry.introUrls.size() > kMaxIntros)
        return false;
    // The names are checked before anything is fetched or written, since they become file names in
    // the folder.
    for (const QString& url : entry.introUrls)
        if (!isIntroName(fileNameOf(url), imageName))
            return false;
    const QString folder = Utils::joinPath(m_downloadDir, entry.machineType);
    const QString target = Utils::joinPath(folder, imageName);
    if (QFileInfo::exists(target))
        return false;
    // What the folder already holds counts, and the most the notes and the image may add:
    // no server keeps more than this on the disk.
    if (keptBytes(folder) + entry.introUrls.size() * HttpFetch::kInfoCap + HttpFetch::kFirmwareCap
        > kMaxKeptBytes) {
        std::printf("FirmwareMgr: %s is full, %s not fetched\n", qPrintable(folder),
                    qPrintable(imageName));
        return false;
    }
    QDir().mkpath(folder);
    for (const QString& url : entry.introUrls) {
        QByteArray intro;
        // A failure here may leave notes behind, which offer nothing by themselves because
        // scanFirmware() starts from the images. A note without the mark is refused.
        if (!downloadFile(url, intro, HttpFetch::kInfoCap) || !intro.startsWith(m_introMark)
            || !saveFile(intro, Utils::joinPath(folder, fileNameOf(url)), true))
            return false;
    }
    QByteArray image;
    if (!downloadFile(entry.url, image, HttpFetch::kFirmwareCap))
        return false;
    // toHex() gives lower-case digits, so the listed hash is lowered before the comparison; when
    // they differ, the image isn't stored.
    const QString sha1 = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex());
    return sha1 == entry.sha1.toLower() && saveFile(image, target, false);
}

// The old file stays until the new one is complete; a failure leaves it and nothing beside it.
bool FirmwareMgr::saveFile(const QByteArray& data, const QString& path, bool stripMark) const
{
    // The mark is 18 bytes long, 3 for the byte order mark and 15 of text, and isn't part of the
    // stored note.
    const QByteArray bytes = stripMark ? data.mid(m_introMark.size()) : data;
    return cwmesh::ReplacingFile::replace(QFile::encodeName(path).toStdString(), bytes.constData(),
                                          std::size_t(bytes.size()));
}

qint64 FirmwareMgr::keptBytes(const QString& folder)
{
    qint64 bytes = 0;
    // Counts the files lying directly in the folder, hidden ones too; a missing folder gives 0.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += file.size();
    return bytes;
}

bool FirmwareMgr::isImageName(const QString& name)
{
    // The name must start with a character other than a dot and holds no separators: "A-1.02.bin"
    // passes, ".bin" doesn't.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*\\.bin$"));
    return pattern.match(name).hasMatch();
}

bool FirmwareMgr::isIntroName(const QString& name, const QString& imageName)
{
    // For "A_1.02.bin" the names "A_1.02_en.intro" and "A_1.02_zh_CN.intro" fit. The escape keeps
    // the dots of the image name from matching other characters.
    const QRegularExpression pattern(
        QStringLiteral("^%1_[A-Za-z]{2,3}(_[A-Za-z0-9]{2,4})?\\.intro$")
            .arg(QRegularExpression::escape(QFileInfo(imageName).completeBaseName())));
    return pattern.match(name).hasMatch();
}

QString FirmwareMgr::machineType(const DatMachine& machine, int pid)
{
    const auto named = machine.firmwareNames.find(pid);
    return named != machine.firmwareNames.end() ? named->second : machine.name;
}

// The current record when it is the one asked for (it need not be in the catalogue).
DatMachine FirmwareMgr::recordOf(int machineId, const DatMachine& current)
{
    if (current.id == machineId)
        return current;
    try {
        return DataMgr::machine(machineId);
    } catch (const std::exception&) {
        return DatMachine();
    }
}

QString FirmwareMgr::getMachineType(int machineId, int pid) const
{
    // Asks UiStateMgr and not m_machine, which the watcher thread changes.
    return machineType(recordOf(machineId, Singleton<UiStateMgr>::instance()->machine()), pid);
}

void FirmwareMgr::scanFirmware(const QString& folder, const QString& machineType,
                               QList<FirmwareInfo>& out) const
{
    const QDir dir(Utils::joinPath(folder, machineType));
    const QString language = Singleton<ConfigMgr>::instance()->language;
    const QFileInfoList images = dir.entryInfoList({QStringLiteral("*.bin")}, QDir::Files,
                                                   QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& image : images) {
        const QString intro = Utils::matchLanFile(dir.path(), image.completeBaseName() + QLatin1Char('_'),
                                                  language, QStringLiteral(".intro"));
        // Each find goes to the front, so the list runs backwards by name: a_1.00 and a_1.01 come
        // out as a_1.01, a_1.00. An image without a matching note is left out.
        if (!intro.isEmpty())
            out.prepend(FirmwareInfo{machineType, image.absoluteFilePath(), intro});
    }
}

void FirmwareMgr::getFirmware(int machineId, int pid, QList<FirmwareInfo>& out) const
{
    const QString type = getMachineType(machineId, pid);
    out.clear();
    QList<FirmwareInfo> downloaded;
    scanFirmware(m_shippedDir, type, out);
    scanFirmware(m_downloadDir, type, downloaded);
    if (out.isEmpty()) {
        out = downloaded;
        return;
    }
    // The first shipped image is the last by name, and a download must be newer than it to be
    // offered.
    const QString ref = QFileInfo(out.first().image).completeBaseName();
    // Walking backwards while prepending keeps the order: downloads 3, 2 and shipped 1 become
    // first 2, 1 and then 3, 2, 1.
    for (auto it = downloaded.crbegin(); it != downloaded.crend(); ++it)
        if (FirmwareVerCmp::isNewVersion(QFileInfo(it->image).completeBaseName(), ref))
            out.prepend(*it);
}
