#include "settings/CustomPrefMgr.h"

#include "settings/PathMgr.h"
#include "settings/WholeIniFile.h"
#include "utils/Singleton.h"
#include "utils/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

const char* const kMachineIdKey = "machineId";
const char* const kNozzleSizeKey = "nozzleSize";
const char* const kProfileNameKey = "profileName";
const QString kSuffix = QStringLiteral(".profile");

// Used when a file lacks the key or holds no usable value there.
const DMachineId kDefaultMachineId = 0;
const float kDefaultNozzleSize = 0.4f;

CustomPrefMgr& manager() { return *Singleton<CustomPrefMgr>::instance(); }

// Characters that some file system refuses in a name, and the NUL no system accepts;
// each is replaced by its code.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral("\\/:*?\"<>|") + QChar(0);
    return reserved.contains(c);
}

QString escapeName(const QString& name)
{
    QString out;
    for (const QChar c : name)
        out += isReserved(c) ? QString::number(c.unicode()) : QString(c);
    return out;
}

// An unquoted comma in a hand-edited file makes the INI store split the value into a list.
QString textOf(const QVariant& value)
{
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                : value.toString();
}

bool lenientFloat(const QString& text, float& value)
{
    try {
        SlicePrefBase::strToFloat(text.trimmed(), value);
        return true;
    } catch (int) {
        return false;
    }
}

// A stored number as a text the record's own reader takes at full precision, so that its
// checks (finite, within float range) decide; null when it is no number at all.
QString floatText(const QVariant& value)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? QString::number(v, 'g', 17) : QString();
}

bool isFalseText(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("0")
        || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// The text that the field's reader of the record's text form should take for a stored
// value; null when the field keeps what it has. Lists read leniently and are rewritten in
// the text form, so the one reader serves both stores.
QString fieldText(PrefKind kind, const QVariant& value)
{
    switch (kind) {
    case PrefKind::Int: {
        bool ok = false;
        const int v = value.toInt(&ok);
        return ok ? QString::number(v) : QString();
    }
    case PrefKind::Bool:
        if (!value.isValid())
            return QString();
        return isFalseText(textOf(value)) ? QStringLiteral("0") : QStringLiteral("1");
    case PrefKind::Float:
        return floatText(value);
    case PrefKind::FloatList:
        return SlicePrefBase::floatVecToStr(CustomPrefMgr::strToFloatVec(textOf(value)));
    case PrefKind::PairList:
        return SlicePrefExpert::float2VecToStr(CustomPrefMgr::strToFloat2Vec(textOf(value)));
    case PrefKind::Pair:
        return SlicePrefExpert::float2ToStr(CustomPrefMgr::strToFloat2(textOf(value)));
    }
    return QString();
}

DMachineId readMachineId(const QVariant& value)
{
    bool ok = false;
    const int id = value.toInt(&ok);
    return ok ? id : kDefaultMachineId;
}

// A nozzle size that is no finite number would break the ordering of the profile table.
float readNozzleSize(const QVariant& value)
{
    float size = kDefaultNozzleSize;
    const QString text = floatText(value);
    return !text.isNull() && lenientFloat(text, size) ? size : kDefaultNozzleSize;
}

// kWritten, or why the file was not written. Keys of the file that no field names stay, and
// so do the values another copy of the program saved of fields this one did not change.
int writeProfile(WholeIniFile& ini, DMachineId machineId, float nozzleSize, const QString& name,
                 const SlicePrefExpert& pref)
{
    ini.setValue(kMachineIdKey, machineId);
    ini.setValue(kNozzleSizeKey, nozzleSize);
    ini.setValue(kProfileNameKey, name);
    for (const auto& field : SlicePrefExpert::fields())
        ini.setValue(field.name, field.typed(pref));
    return ini.write();
}

// A file that is already gone counts as removed.
bool removeFile(const QString& path) { return QFile::remove(path) || !QFileInfo::exists(path); }

} // namespace

CustomPrefMgr::CustomPrefMgr() : CustomPrefMgr(Singleton<PathMgr>::instance()->m_sliceProfileDir) {}

CustomPrefMgr::CustomPrefMgr(const QString& folder) : m_folder(folder)
{
    WholeIniFile::removeLeftoversIn(folder, kSuffix);
    // Files only: a sub-folder could be neither saved over nor removed.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        DMachineId machineId = kDefaultMachineId;
        float nozzleSize = kDefaultNozzleSize;
        QString name;
        SlicePrefExpert pref;
        if (loadPrefSetting(Utils::joinPath(folder, entry.fileName()), machineId, nozzleSize, name, pref))
            m_prefMap[machineId][nozzleSize][name] = pref;
    }
}

CustomPrefMgr::PrefMap& CustomPrefMgr::prefMap(DMachineId machineId, float nozzleSize)
{
    return manager().profiles(machineId, nozzleSize);
}

SlicePrefExpert& CustomPrefMgr::pref(DMachineId machineId, float nozzleSize, const QString& name)
{
    return manager().profile(machineId, nozzleSize, name);
}

bool CustomPrefMgr::savePref(DMachineId machineId, float nozzleSize, const QString& name)
{
    return manager().save(machineId, nozzleSize, name);
}

bool CustomPrefMgr::saveNewPref(DMachineId machineId, float nozzleSize, const QString& name,
                                const SlicePrefExpert& pref)
{
    return manager().saveNew(machineId, nozzleSize, name, pref);
}

bool CustomPrefMgr::removePref(DMachineId machineId, float nozzleSize, const QString& name)
{
    return manager().remove(machineId, nozzleSize, name);
}

QString CustomPrefMgr::getPrefFileName(DMachineId machineId, float nozzleSize, const QString& name)
{
    return manager().filePath(machineId, nozzleSize, name);
}

CustomPrefMgr::PrefMap& CustomPrefMgr::profiles(DMachineId machineId, float nozzleSize)
{
    return m_prefMap[machineId][nozzleSize];
}

SlicePrefExpert& CustomPrefMgr::profile(DMachineId machineId, float nozzleSize, const QString& name)
{
    PrefMap& names = profiles(machineId, nozzleSize);
    const auto it = names.find(name);
    if (it == names.end())
        throw std::runtime_error("invalid profile name");
    return *it;
}

bool CustomPrefMgr::save(DMachineId machineId, float nozzleSize, const QString& name)
{
    return savePrefSetting(machineId, nozzleSize, name, profile(machineId, nozzleSize, name));
}

bool CustomPrefMgr::saveNew(DMachineId machineId, float nozzleSize, const QString& name,
                            const SlicePrefExpert& pref)
{
    // A profile whose file was not written would be gone at the next start: it is not listed.
    const bool saved = savePrefSetting(machineId, nozzleSize, name, pref);
    if (m_unwritten.cause == WholeIniFile::kWritten)
        profiles(machineId, nozzleSize)[name] = pref;
    return saved;
}

bool CustomPrefMgr::remove(DMachineId machineId, float nozzleSize, const QString& name)
{
    QMap<QString, QStringList>& fileNames = m_fileMap[machineId][nozzleSize];
    QStringList left;
    for (const QString& path : fileNames.value(name)) {
        if (!removeFile(path))
            left << path;
    }
    // A profile whose file stays would come back at the next start, so it stays held.
    if (!left.isEmpty()) {
        fileNames[name] = left;
        return false;
    }
    fileNames.remove(name);
    profiles(machineId, nozzleSize).remove(name);
    return true;
}

QString CustomPrefMgr::filePath(DMachineId machineId, float nozzleSize, const QString& name) const
{
    return Utils::joinPath(m_folder, fileNameOf(machineId, nozzleSize, name));
}

QStringList CustomPrefMgr::files(DMachineId machineId, float nozzleSize, const QString& name) const
{
    return m_fileMap.value(machineId).value(nozzleSize).value(name);
}

QString CustomPrefMgr::fileNameOf(DMachineId machineId, float nozzleSize, const QString& name)
{
    return QString::number(machineId) + QLatin1Char('_') + SlicePrefBase::floatToStr(nozzleSize)
        + QLatin1Char('_') + escapeName(name) + kSuffix;
}

SlicePrefExpert::Float2Vec CustomPrefMgr::strToFloat2Vec(const QString& text)
{
    SlicePrefExpert::Float2Vec list;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (fields.size() != 2)
            continue;
        SlicePrefExpert::Float2 pair{};
        if (!lenientFloat(fields[0], pair[0]) || !lenientFloat(fields[1], pair[1]))
            return {};
        list.append(pair);
    }
    return list;
}

SlicePrefExpert::Float2 CustomPrefMgr::strToFloat2(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    SlicePrefExpert::Float2 pair{};
    if (fields.size() == 2 && lenientFloat(fields[0], pair[0]) && lenientFloat(fields[1], pair[1]))
        return pair;
    return {-1.0f, -1.0f};
}

QVector<float> CustomPrefMgr::strToFloatVec(const QString& text)
{
    QVector<float> list;
    for (const QString& field : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        float v = 0;
        if (!lenientFloat(field, v))
            return {};
        list.append(v);
    }
    return list;
}

// A file not read whole is not listed: its fields would be the defaults, and a save would put
// them over what the file holds.
bool CustomPrefMgr::loadPrefSetting(const QString& path, DMachineId& machineId, float& nozzleSize,
                                    QString& profileName, SlicePrefExpert& pref)
{
    const auto file = std::make_shared<WholeIniFile>(path);
    if (!file->readWhole()) {
        m_unread.append({path, file->readCause(), true});
        return false;
    }
    m_opened.insert(path, file);
    const WholeIniFile& ini = *file;
    const QVariant storedName = ini.value(kProfileNameKey);
    machineId = readMachineId(ini.value(kMachineIdKey));
    nozzleSize = readNozzleSize(ini.value(kNozzleSizeKey));
    profileName = storedName.isValid() ? textOf(storedName) : QFileInfo(path).completeBaseName();
    m_fileMap[machineId][nozzleSize][profileName].append(path);

    for (const auto& field : SlicePrefExpert::fields()) {
        const QString text = fieldText(field.kind, ini.value(field.name));
        if (text.isNull())
            continue;
        try {
            field.read(text, pref);
        } catch (int) {
            // Out of range or not finite: the field keeps the value it had.
        }
    }
    return true;
}

// The file as this copy read it: a save then writes only the fields changed since.
WholeIniFile& CustomPrefMgr::opened(const QString& path)
{
    auto it = m_opened.find(path);
    if (it == m_opened.end())
        it = m_opened.insert(path, std::make_shared<WholeIniFile>(path));
    return **it;
}

bool CustomPrefMgr::savePrefSetting(DMachineId machineId, float nozzleSize, const QString& name,
                                    const SlicePrefExpert& pref)
{
    const QString path = freePath(machineId, nozzleSize, name);
    m_unwritten = WholeIniFile::unwritten(path, writeProfile(opened(path), machineId, nozzleSize, name, pref));
    if (m_unwritten.cause != WholeIniFile::kWritten) {
        // The profile's earlier files hold what it held before, also where this save went to a
        // file of its own.
        const QStringList earlier = files(machineId, nozzleSize, name);
        m_unwritten.kept = std::any_of(earlier.begin(), earlier.end(),
                                       [](const QString& file) { return QFileInfo(file).isFile(); });
        return false;
    }
    // Older files of the profile would bring back what this save replaced.
    QStringList& fileNames = m_fileMap[machineId][nozzleSize][name];
    QStringList kept;
    for (const QString& other : fileNames) {
        if (other != path && !removeFile(other))
            kept << other;
    }
    const bool clean = kept.isEmpty();
    kept << path;
    fileNames = kept;
    return clean;
}

// The derived path, or the first numbered variant of it that no other profile holds. A link
// there (into a folder of the user's dotfiles) is saved where it leads and stays a link, as the
// settings file is.
QString CustomPrefMgr::freePath(DMachineId machineId, float nozzleSize, const QString& name) const
{
    const QString fileName = fileNameOf(machineId, nozzleSize, name);
    const QString stem = fileName.left(fileName.size() - kSuffix.size());
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? fileName : stem + QLatin1Char('_') + QString::number(n) + kSuffix;
        const QString path = Utils::joinPath(m_folder, candidate);
        if (!isHeldByOther(path, machineId, nozzleSize, name) && !isUnread(path))
            return path;
    }
}

bool CustomPrefMgr::isUnread(const QString& path) const
{
    return std::any_of(m_unread.begin(), m_unread.end(),
                       [&](const WholeIniFile::Unwritten& file) { return file.path == path; });
}

bool CustomPrefMgr::isHeldByOther(const QString& path, DMachineId machineId, float nozzleSize,
                                  const QString& name) const
{
    for (auto m = m_fileMap.begin(); m != m_fileMap.end(); ++m) {
        for (auto n = m->begin(); n != m->end(); ++n) {
            for (auto p = n->begin(); p != n->end(); ++p) {
                const bool own = m.key() == machineId && n.key() == nozzleSize && p.key() == name;
                if (!own && p->contains(path))
                    return true;
            }
        }
    }
    return false;
}
