// Groups "solution" and "solutionExpert": the user's versions of the built-in presets.
#include "settings/ConfigMgr.h"

#include "settings/DataMgr.h"
#include "settings/SlicePrefBase.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The static functions below forward to this instance, so the member functions do the work and the
// tables exist once.
ConfigMgr& self() { return *Singleton<ConfigMgr>::instance(); }
const DataMgr& catalogue() { return *Singleton<DataMgr>::instance(); }

const QString kSolutionGroup = QStringLiteral("solution");
const QString kSolutionExpertGroup = QStringLiteral("solutionExpert");

// Gives both orders of a pair the same key: (5, 2) and (2, 5) both become (2 << 16) + 5 = 131077.
// Pairs stay distinct only while the larger id fits in 16 bits; the smaller must stay below 32768
// or the shift leaves the range of int.
int mixedId(int materialA, int materialB)
{
    return (std::min(materialA, materialB) << 16) + std::max(materialA, materialB);
}

// The multi-argument arg() substitutes all at once, so a preset name holding "%1" stays as is.
QString singleKey(int machineId, float nozzle, int materialId, int level)
{
    // Machine 3, material 12 and level 1 give "single3_", the nozzle text, then "_12_1". Loading
    // and writing both build keys here, so a changed format would leave values already in users'
    // files unread.
    return QStringLiteral("single%1_%2_%3_%4")
        .arg(QString::number(machineId), SlicePrefBase::floatToStr(nozzle),
             QString::number(materialId), QString::number(level));
}

// Does not order the two materials itself: the caller must pass them in the same order for reading
// and writing, or the entry is written under one key and looked up under another.
QString mixedKey(int machineId, float nozzle, int first, int second, int level)
{
    return QStringLiteral("mixed%1_%2_%3.%4_%5")
        .arg(QString::number(machineId), SlicePrefBase::floatToStr(nozzle),
             QString::number(first), QString::number(second), QString::number(level));
}

QString expertKey(int machineId, float nozzle, const QString& name, int level)
{
    return QStringLiteral("expert%1_%2_%3_%4")
        .arg(QString::number(machineId), SlicePrefBase::floatToStr(nozzle), name,
             QString::number(level));
}

// The only entry of a one-entry standard vector lives under level 1, whatever level the
// dialog was on, so that what is written is what the next start reads.
int standardKeyLevel(int presetCount, int level) { return presetCount == 1 ? 1 : level; }

// Fills the stored vector from the file where a key parses, else from the built-in entry.
// The vector is rebuilt element by element so it owns its data and never shares (and so
// never later detaches) with the catalogue.
template <class Record, class KeyFn, class Complete>
void loadPresets(const WholeIniFile& settings, QVector<Record>& stored, const QVector<Record>& builtIn,
                 KeyFn key, Complete complete)
{
    // The catalogue decides how many levels there are; entries in the file beyond that count are
    // never looked up.
    stored.resize(builtIn.size());
    for (int i = 0; i < builtIn.size(); ++i) {
        // For standard presets, a vector of three reads the keys ending in 0, 1 and 2, while a
        // vector of one reads the key ending in 1 at index 0.
        const QString name = key(i);
        // A text that fails to parse may leave the record partly filled, which does no harm
        // because the else branch then overwrites the whole record.
        if (settings.contains(name) && stored[i].fromString(settings.value(name).toString()))
            complete(stored[i], builtIn[i]);
        else
            stored[i] = builtIn[i];
    }
}

template <class Visit>
void forEachSolution(Visit visit)
{
    for (const DatMachine& machine : catalogue().m_machines) {
        for (const auto& nozzle : machine.solutions)
            visit(machine.id, nozzle.first, nozzle.second);
    }
}

// Null when the tables do not hold the combination; never inserts.
template <class Table, class Key>
auto findPresets(Table& table, int machineId, float nozzle, const Key& key)
    -> decltype(&*table.begin()->begin()->begin())
{
    const auto machine = table.find(machineId);
    if (machine == table.end())
        return nullptr;
    // No tolerance is applied to the nozzle size: it goes to find() as the caller gave it.
    const auto size = machine->find(nozzle);
    if (size == machine->end())
        return nullptr;
    const auto presets = size->find(key);
    // The pointer leads into the table itself, so edits through it change the held preset, and it
    // must not be kept across changes to the table.
    return presets == size->end() ? nullptr : &*presets;
}

template <class Record>
Record& heldEntry(QVector<Record>* presets, int level)
{
    if (!presets)
        throw std::out_of_range("no stored preset for this combination");
    // Must come before the range check: with a single entry, level 3 still yields entry 0, whereas
    // with three entries level 3 throws.
    if (presets->size() == 1)
        return (*presets)[0];
    // An empty vector ends here for every level, since no level is both at least 0 and below 0.
    if (level < 0 || level >= presets->size())
        throw std::out_of_range("quality level not in preset");
    return (*presets)[level];
}

// Writes one standard or two-material entry; false when the tables do not hold it.
template <class KeyFn>
bool writeStandard(WholeIniFile& settings, QVector<SlicePref>* presets, int level, KeyFn key)
{
    // Mirrors the conditions under which heldEntry() throws, so that the call below cannot throw
    // between beginGroup() and endGroup() and leave the group open.
    if (!presets || (presets->size() != 1 && (level < 0 || level >= presets->size())))
        return false;
    settings.beginGroup(kSolutionGroup);
    // Key and entry are chosen separately: at level 2, a one-entry vector writes entry 0 under
    // level 1, while a three-entry vector writes entry 2 under level 2.
    settings.setValue(key(standardKeyLevel(presets->size(), level)),
                      heldEntry(presets, level).toString());
    settings.endGroup();
    return true;
}

void completeStandard(SlicePref& stored, const SlicePref& builtIn) { stored.setInvisiblePref(builtIn); }

} // namespace

// Creates the table entries that the lookups rely on. Since those never insert, a combination not
// loaded here makes storedSolution() throw and writeSolution() do nothing.
void ConfigMgr::initSolution()
{
    // Stays open for the whole walk because the keys carry no group name of their own.
    m_settings.beginGroup(kSolutionGroup);
    forEachSolution([this](int machineId, float nozzle, const DatSolution& sln) {
        for (const auto& item : sln.single) {
            const int n = item.second.size();
            loadPresets(m_settings, m_solution[machineId][nozzle][item.first], item.second,
                        [&](int i) { return singleKey(machineId, nozzle, item.first,
                                                      standardKeyLevel(n, i)); },
                        completeStandard);
        }
    });
    m_settings.endGroup();
}

// Shares its group with the single-material presets; the "single" and "mixed" prefixes keep the
// keys apart.
void ConfigMgr::initSolutionMixed()
{
    m_settings.beginGroup(kSolutionGroup);
    forEachSolution([this](int machineId, float nozzle, const DatSolution& sln) {
        for (const auto& item : sln.mixed) {
            const int first = item.first.first;
            const int second = item.first.second;
            const int n = item.second.size();
            // Packs the pair in catalogue order, while lookups go through mixedId(), so this
            // relies on the catalogue naming the smaller id first.
            loadPresets(m_settings, m_solutionMixed[machineId][nozzle][(first << 16) + second],
                        item.second,
                        [&](int i) { return mixedKey(machineId, nozzle, first, second,
                                                     standardKeyLevel(n, i)); },
                        completeStandard);
        }
    });
    m_settings.endGroup();
}

void ConfigMgr::initSolutionExpert()
{
    m_settings.beginGroup(kSolutionExpertGroup);
    forEachSolution([this](int machineId, float nozzle, const DatSolution& sln) {
        for (const auto& item : sln.expert) {
            // Expert keys use the plain index, even for a one-entry vector, which is therefore
            // stored under level 0 and not 1. writeSolutionExpert() numbers them the same way.
            loadPresets(m_settings, m_solutionExpert[machineId][nozzle][item.first], item.second,
                        [&](int i) { return expertKey(machineId, nozzle, item.first, i); },
                        [](SlicePrefExpert& stored, const SlicePrefExpert& builtIn) {
                            // Replaces whatever the parsed text gave for this field, so a user's
                            // file cannot alter it.
                            stored.solubleSupportPrefs = builtIn.solubleSupportPrefs;
                        });
        }
    });
    m_settings.endGroup();
}

SlicePref& ConfigMgr::storedSolution(int machineId, float nozzleSize, int materialId, SSln level)
{
    return heldEntry(findPresets(m_solution, machineId, nozzleSize, materialId), level);
}

SlicePref& ConfigMgr::storedSolutionMixed(int machineId, float nozzleSize, int materialA,
                                          int materialB, SSln level)
{
    return heldEntry(
        findPresets(m_solutionMixed, machineId, nozzleSize, mixedId(materialA, materialB)), level);
}

SlicePrefExpert& ConfigMgr::storedSolutionExpert(int machineId, float nozzleSize,
                                                 const QString& name, SSln level)
{
    return heldEntry(findPresets(m_solutionExpert, machineId, nozzleSize, name), level);
}

// Returns a reference into the live table: an edit takes effect in memory at once but reaches the
// settings only through syncSolution(). Throws std::out_of_range for an unknown combination or
// level.
SlicePref& ConfigMgr::solution(int machineId, float nozzleSize, int materialId, SSln level)
{
    return self().storedSolution(machineId, nozzleSize, materialId, level);
}

SlicePref& ConfigMgr::solutionMixed(int machineId, float nozzleSize, int materialA, int materialB,
                                    SSln level)
{
    return self().storedSolutionMixed(machineId, nozzleSize, materialA, materialB, level);
}

SlicePrefExpert& ConfigMgr::solutionExpert(int machineId, float nozzleSize, const QString& name,
                                           SSln level)
{
    return self().storedSolutionExpert(machineId, nozzleSize, name, level);
}

void ConfigMgr::syncSolution(int machineId, float nozzleSize, int materialId, SSln level)
{
    self().writeSolution(machineId, nozzleSize, materialId, level);
}

void ConfigMgr::syncSolutionMixed(int machineId, float nozzleSize, int materialA, int materialB,
                                  SSln level)
{
    self().writeSolutionMixed(machineId, nozzleSize, materialA, materialB, level);
}

// Takes no level because every level of the named preset is written together.
void ConfigMgr::syncSolutionExpert(int machineId, float nozzleSize, const QString& name)
{
    self().writeSolutionExpert(machineId, nozzleSize, name);
}

void ConfigMgr::writeSolution(int machineId, float nozzleSize, int materialId, SSln level)
{
    QVector<SlicePref>* presets = findPresets(m_solution, machineId, nozzleSize, materialId);
    // Flushes only when a value was set; an unknown combination or level is ignored without an
    // exception, unlike in storedSolution().
    if (writeStandard(m_settings, presets, level, [&](int keyLevel) {
            return singleKey(machineId, nozzleSize, materialId, keyLevel);
        }))
        flush();
}

void ConfigMgr::writeSolutionMixed(int machineId, float nozzleSize, int materialA, int materialB,
                                   SSln level)
{
    QVector<SlicePref>* presets =
        findPresets(m_solutionMixed, machineId, nozzleSize, mixedId(materialA, materialB));
    if (writeStandard(m_settings, presets, level, [&](int keyLevel) {
            // Orders the ids as mixedId() does, so (7, 3) and (3, 7) update the same entry under a
            // key containing "3.7".
            return mixedKey(machineId, nozzleSize, std::min(materialA, materialB),
                            std::max(materialA, materialB), keyLevel);
        }))
        flush();
}

void ConfigMgr::writeSolutionExpert(int machineId, float nozzleSize, const QString& name)
{
    QVector<SlicePrefExpert>* presets = findPresets(m_solutionExpert, machineId, nozzleSize, name);
    // Leaves before the group is opened, so an unknown name neither touches the settings nor
    // causes a flush.
    if (!presets)
        return;
    m_settings.beginGroup(kSolutionExpertGroup);
    for (int i = 0; i < presets->size(); ++i)
        m_settings.setValue(expertKey(machineId, nozzleSize, name, i), (*presets)[i].toString());
    m_settings.endGroup();
    // One flush after the loop covers all levels, instead of one for each.
    flush();
}
