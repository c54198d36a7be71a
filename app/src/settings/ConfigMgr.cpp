#include "settings/ConfigMgr.h"

#include "settings/DataMgr.h"
#include "settings/PathMgr.h"
#include "settings/SettingKey.h"
#include "utils/Utils.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdio>

const char* const ConfigMgr::s_version = "4.2.1";

namespace {
// Set while the machine question of this version is unanswered; its value tells whether the
// settings file was new then.
const QString kOpenQuestion = QStringLiteral("machineQuestion");
const QString kOpenForNew = QStringLiteral("new");
} // namespace

namespace {

ConfigMgr& self() { return *Singleton<ConfigMgr>::instance(); }
const DataMgr& catalogue() { return *Singleton<DataMgr>::instance(); }

const std::vector<SettingKey<ConfigMgr>>& generalKeys()
{
    static const std::vector<SettingKey<ConfigMgr>> keys = {
        settingKey<&ConfigMgr::imaginaryVer>("imaginaryVer"),
        settingKey<&ConfigMgr::language>("language"),
        settingKey<&ConfigMgr::autoLayout>("autoLayout"),
        settingKey<&ConfigMgr::defExtruder>("defExtruder"),
        settingKey<&ConfigMgr::expertMode>("expertMode"),
        settingKey<&ConfigMgr::autoCheckUpdate>("autoCheckUpdate"),
        settingKey<&ConfigMgr::overhangThresh>("overhangThresh"),
        settingKey<&ConfigMgr::fontSize>("fontSize"),
        settingKey<&ConfigMgr::showOpenGLExcept>("showOpenGLExcept"),
        settingKey<&ConfigMgr::hideScanTip>("hideScanTip"),
        settingKey<&ConfigMgr::hideBoardTip>("hideBoardTip"),
    };
    return keys;
}

// The per-machine nozzle sizes follow these, one key per catalogue machine.
const std::vector<SettingKey<ConfigMgr>>& historyKeys()
{
    static const std::vector<SettingKey<ConfigMgr>> keys = {
        settingKey<&ConfigMgr::windowRect>("windowRect"),
        settingKey<&ConfigMgr::loadFileDir>("loadFileDir"),
        settingKey<&ConfigMgr::recentFile>("recentFile"),
        settingKey<&ConfigMgr::recentIpPort>("recentIpPort"),
        settingKey<&ConfigMgr::connectMode>("connectMode"),
        settingKey<&ConfigMgr::machineId>("machineId"),
        settingKey<&ConfigMgr::orthographicView>("orthographicView"),
        settingKey<&ConfigMgr::showOutline>("showOutline"),
        settingKey<&ConfigMgr::showSliceOutline>("showSliceOutline"),
        settingKey<&ConfigMgr::showSteepOverhang>("showSteepOverhang"),
    };
    return keys;
}

// The settings file, rid of what writers that ended left beside it, before it is read.
QString settingsFile(const PathMgr& paths)
{
    const QString path = ConfigMgr::fileIn(paths.m_userDir);
    WholeIniFile::removeLeftovers(path);
    return path;
}

// Every version writes its own at its first start, before anything else. A file that holds
// settings but no version, or whose last line is open (the version may be cut there), was not
// read as a version wrote it whole: it may be caught while another program rewrites it, or be
// written by hand. Its values are the user's, not an earlier version's to reset.
bool isOtherVersion(const WholeIniFile& settings, const QString& version)
{
    if (settings.lastLineOpen())
        return false;
    if (settings.allKeys().isEmpty())
        return true;
    const QVariant stored = settings.value(QStringLiteral("version"));
    return stored.isValid() && stored.toString() != version;
}

QString nozzleKey(int machineId) { return QStringLiteral("nozzleSize%1").arg(machineId); }

bool hasMachine(int id)
{
    const auto& machines = catalogue().m_machines;
    return std::any_of(machines.begin(), machines.end(),
                       [id](const DatMachine& m) { return m.id == id; });
}

bool hasLanguage(const QString& code)
{
    const auto& languages = catalogue().m_languages;
    return std::any_of(languages.begin(), languages.end(),
                       [&](const DatLanguage& l) { return l.code == code; });
}

} // namespace

ConfigMgr::ConfigMgr() : ConfigMgr(*Singleton<PathMgr>::instance()) {}

ConfigMgr::ConfigMgr(const PathMgr& paths)
    : version(QString::fromLatin1(s_version)), m_file(settingsFile(paths)), m_settings(m_file),
      m_documentDir(paths.m_documentDir), m_path(m_file.target()), m_readCause(m_file.readCause())
{
    // The machine question of a new or changed version, asked at its first start, comes
    // again until it was answered: a start ended in it (a logout) leaves it open. Settings not
    // read are neither new nor of another version: the user's file is there.
    const bool read = m_readCause == SafeIniFile::kReadWhole;
    const QString open = m_settings.value(kOpenQuestion).toString();
    const bool otherVersion = read && isOtherVersion(m_settings, version);
    m_newConfig = read && (!QFileInfo(m_path).isFile() || open == kOpenForNew);
    m_versionChanged = otherVersion || !open.isEmpty();
    initGeneral();
    initHistory();
    initAd();
    checkValid();
    checkResetConfig(otherVersion);
    initSlice();
    initSliceExpert();
    initSupport();
    initPrimeTower();
    initImg2Stl();
    checkSliceValid();
    initSolution();
    initSolutionMixed();
    initSolutionExpert();
}

void ConfigMgr::initGeneral()
{
    imaginaryVer = version;
    language = defaultLanguage();
    autoCheckUpdate = true;
    autoLayout = false;
    defExtruder = 0;
    expertMode = false;
    overhangThresh = 45.0f;
    fontSize = defaultFontSize();
    showOpenGLExcept = true;
    hideScanTip = false;
    hideBoardTip = false;
    m_settings.beginGroup(QStringLiteral("general_"));
    readKeys(m_settings, generalKeys(), *this);
    m_settings.endGroup();
}

void ConfigMgr::initHistory()
{
    windowRect = defaultWindowRect();
    loadFileDir = m_documentDir;
    recentFile.clear();
    recentIpPort.clear();
    connectMode = 0;
    machineId = 6;
    orthographicView = showOutline = showSliceOutline = showSteepOverhang = false;
    m_settings.beginGroup(QStringLiteral("history"));
    readKeys(m_settings, historyKeys(), *this);
    for (const DatMachine& machine : catalogue().m_machines)
        nozzleSize[machine.id] = m_settings.value(nozzleKey(machine.id), 0.4f).toFloat();
    m_settings.endGroup();
}

void ConfigMgr::initAd()
{
    m_settings.beginGroup(QStringLiteral("ad"));
    const QVariantMap shown = m_settings.value(QStringLiteral("lastShowTimeMap")).toMap();
    for (auto it = shown.begin(); it != shown.end(); ++it)
        lastShowTimeMap.emplace(it.key().toInt(), it.value().toDateTime()); // first one wins
    const QVariant disabled = m_settings.value(QStringLiteral("disabledList"));
    // A hand-written single id reads as plain text rather than a list.
    const QVariantList ids =
        disabled.type() == QVariant::String ? QVariantList{disabled} : disabled.toList();
    for (const QVariant& id : ids)
        disabledList.append(id.toInt());
    m_settings.endGroup();
}

void ConfigMgr::checkValid()
{
    if (!hasLanguage(language))
        language = defaultLanguage();
    if (defExtruder < 0 || defExtruder > 1)
        defExtruder = 0;
    // Written so that a stored NaN is repaired too.
    if (!(overhangThresh >= minOverhangThresh && overhangThresh <= maxOverhangThresh))
        overhangThresh = 45.0f;
    if (fontSize < 0 || fontSize > 2)
        fontSize = defaultFontSize();
    if (connectMode < 0 || connectMode > 1)
        connectMode = 0;
    if (!hasMachine(machineId))
        machineId = 6;
    for (auto& entry : nozzleSize) {
        const QVector<float>& offered = DataMgr::machine(entry.first).nozzleSizes;
        if (!offered.isEmpty() && !offered.contains(entry.second))
            entry.second = offered.first();
    }
}

// Runs while the singleton is still being built, so it writes through this object only.
void ConfigMgr::checkResetConfig(bool otherVersion)
{
    if (!otherVersion)
        return;
    showOpenGLExcept = true;
    windowRect = defaultWindowRect();
    m_settings.clear();
    m_settings.setValue(QStringLiteral("version"), version);
    m_settings.setValue(kOpenQuestion, m_newConfig ? kOpenForNew : QStringLiteral("changed"));
    writeGeneral();
    writeHistory();
    writeAd();
}

void ConfigMgr::syncGeneral() { self().writeGeneral(); }
void ConfigMgr::syncHistory() { self().writeHistory(); }

void ConfigMgr::confirmVersion()
{
    m_settings.remove(kOpenQuestion);
    flush();
}
void ConfigMgr::syncAd() { self().writeAd(); }

void ConfigMgr::writeGeneral()
{
    m_settings.beginGroup(QStringLiteral("general_"));
    writeKeys(m_settings, generalKeys(), *this);
    m_settings.endGroup();
    flush();
}

void ConfigMgr::writeHistory()
{
    m_settings.beginGroup(QStringLiteral("history"));
    writeKeys(m_settings, historyKeys(), *this);
    for (const DatMachine& machine : catalogue().m_machines) {
        const auto size = nozzleSize.find(machine.id);
        if (size != nozzleSize.end())
            m_settings.setValue(nozzleKey(machine.id), size->second);
    }
    m_settings.endGroup();
    flush();
}

void ConfigMgr::writeAd()
{
    QVariantMap shown;
    for (const auto& entry : lastShowTimeMap)
        shown.insert(QString::number(entry.first), entry.second);
    QVariantList disabled;
    for (int id : disabledList)
        disabled.append(id);
    m_settings.beginGroup(QStringLiteral("ad"));
    m_settings.setValue(QStringLiteral("lastShowTimeMap"), shown);
    m_settings.setValue(QStringLiteral("disabledList"), disabled);
    m_settings.endGroup();
    flush();
}

// The members keep their values when the file cannot be written; the log says why the next
// run will not see them, each time, and the user is told at the first. Settings not read at the
// start were told then.
void ConfigMgr::flush()
{
    const int cause = m_file.write();
    if (cause == WholeIniFile::kWritten || m_writeFailureNoted || m_readCause != SafeIniFile::kReadWhole)
        return;
    m_writeFailureNoted = true;
    m_writeFailure = WholeIniFile::unwritten(m_path, cause);
    if (m_writeFailureListener)
        m_writeFailureListener();
}

WholeIniFile::Unwritten ConfigMgr::takeWriteFailure()
{
    const WholeIniFile::Unwritten taken = m_writeFailure;
    m_writeFailure = {};
    return taken;
}

void ConfigMgr::setWriteFailureListener(std::function<void()> listener)
{
    m_writeFailureListener = std::move(listener);
    if (m_writeFailureListener && m_writeFailure.cause != WholeIniFile::kWritten)
        m_writeFailureListener();
}

QString ConfigMgr::languageForLocale(const QString& localeName)
{
    QStringList codes;
    for (const DatLanguage& l : catalogue().m_languages)
        codes << l.code;
    return Utils::matchLanStr(codes, QString(), localeName, QString());
}

int ConfigMgr::fontSizeForDpi(double logicalDpi)
{
    if (logicalDpi > 144.0)
        return 2;
    return logicalDpi > 96.0 ? 1 : 0;
}

QRect ConfigMgr::windowRectFor(const QRect& available, int titleBarHeight, int fontLevel)
{
    static const QSize caps[] = {{960, 720}, {1440, 1080}, {1920, 1440}};
    const QSize cap = caps[std::clamp(fontLevel, 0, 2)];
    const int w = available.width();
    const int h = available.height();
    const int width = std::min(w - 16, cap.width());
    const int height = std::min(h - 2 * titleBarHeight, cap.height());
    return QRect((w - width) / 2, (h - height) / 2, width, height);
}

QString ConfigMgr::fileIn(const QString& userDir) { return Utils::joinPath(userDir, QStringLiteral("config")); }

QString ConfigMgr::storedLanguage(const QString& path)
{
    const QString code = WholeIniFile(path).value(QStringLiteral("general_/language")).toString();
    return hasLanguage(code) ? code : defaultLanguage();
}

QString ConfigMgr::defaultLanguage() { return languageForLocale(QLocale::system().name()); }

// Without a GUI application (command-line tools, tests) there is no screen to measure.
int ConfigMgr::defaultFontSize()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? 0 : fontSizeForDpi(screens.first()->logicalDotsPerInch());
}

QRect ConfigMgr::defaultWindowRect()
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return QRect(0, 0, 960, 720);
    const bool widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    const int titleBar = widgets ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    return windowRectFor(screen->availableGeometry(), titleBar, defaultFontSize());
}
