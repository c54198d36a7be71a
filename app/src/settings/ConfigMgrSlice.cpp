// Groups "slice", "sliceExpert", "support", "primeTower" and "img2stl".
#include "settings/ConfigMgr.h"

#include "settings/DataMgr.h"
#include "settings/SettingKey.h"

#include <algorithm>
#include <cmath>

namespace {

// For the static sync functions only. The init functions run inside the constructor, before the
// instance is complete, and must work through their own object instead.
ConfigMgr& self() { return *Singleton<ConfigMgr>::instance(); }
const DataMgr& catalogue() { return *Singleton<DataMgr>::instance(); }

// Every machine id the slicing groups keep, in loading order, with its defaults. Only 9 and
// 6 are machines of the catalogue; the others keep their stored choices untouched.
struct SliceMachineRow
{
    int id;
    // Read by initSlicePref() for the basic dialog's group; prefName below serves
    // initSliceExpert() alone.
    int raftDefault;
    const char* prefName;
};
// A machine needs a row here for its choices to be read back at the next start. Row order does not
// affect the file, because the entries live in maps sorted by id.
const SliceMachineRow kSliceMachines[] = {
    {9, 0, "KIV PLA"},
    {13, 0, "Other Model 13 PLA"},
    {14, 1, "Other Model 14 ABS"},
    {16, 1, "Other Model 16 PLA"},
    {5, 1, "Other Model 5 PLA"},
    {12, 0, "Other Model 12 PLA"},
    {0, 1, "Other Model 0 PLA"},
    {11, 1, "Other Model 11 PLA"},
    {2, 1, "Other Model 2 PLA"},
    {3, 1, "Other Model 3 PLA"},
    {6, 1, "KIV II PLA"},
    {10, 0, "Other Model 10 PLA"},
    {7, 1, "Other Model 7 PLA"},
    {8, 1, "Other Model 8 PLA"},
    {15, 1, "Other Model 15 ABS"},
    {17, 1, "Other Model 17 PLA"},
};

// This and the key tables below are filled during static initialisation, so a ConfigMgr must not
// be constructed from another file's static initialiser, where they could still be empty.
const std::vector<SettingKey<CfgSlice>> kSliceKeys = {
    settingKey<&CfgSlice::previewAfterSlice>("previewAfterSlice"),
    settingKey<&CfgSlice::printAfterSlice>("printAfterSlice"),
};
// These names are stored with the machine suffix, so the raft choice of machine 6 is kept under
// raft_6. Renaming one would lose the users' stored choice.
const std::vector<SettingKey<CfgSliceMachine>> kSliceMachineKeys = {
    settingKey<&CfgSliceMachine::materialR>("materialR"),
    settingKey<&CfgSliceMachine::materialL>("materialL"),
    settingKey<&CfgSliceMachine::support>("support"),
    settingKey<&CfgSliceMachine::raft>("raft"),
    settingKey<&CfgSliceMachine::solution>("solution"),
    settingKey<&CfgSliceMachine::wall>("wall"),
    settingKey<&CfgSliceMachine::brim>("brim"),
};
const std::vector<SettingKey<CfgSliceExpert>> kSliceExpertKeys = {
    settingKey<&CfgSliceExpert::previewAfterSlice>("previewAfterSlice"),
    settingKey<&CfgSliceExpert::printAfterSlice>("printAfterSlice"),
};
const std::vector<SettingKey<CfgSliceExpertMachine>> kSliceExpertMachineKeys = {
    settingKey<&CfgSliceExpertMachine::prefName>("prefName"),
    settingKey<&CfgSliceExpertMachine::prefSln>("prefSln"),
};
const std::vector<SettingKey<CfgSupport>> kSupportKeys = {
    settingKey<&CfgSupport::type>("type"),
    settingKey<&CfgSupport::overhagThresh>("overhagThresh"),
    settingKey<&CfgSupport::treePostSize>("treePostSize"),
    settingKey<&CfgSupport::treeBaseSize>("treeBaseSize"),
    settingKey<&CfgSupport::treeBaseHeight>("treeBaseHeight"),
    settingKey<&CfgSupport::linePillarSize>("linePillarSize"),
    settingKey<&CfgSupport::touchPlatOnly>("touchPlatOnly"),
};
const std::vector<SettingKey<CfgPrimeTower>> kPrimeTowerKeys = {
    settingKey<&CfgPrimeTower::size>("size"),
    settingKey<&CfgPrimeTower::thickness>("thickness"),
};
const std::vector<SettingKey<CfgImg2Stl>> kImg2StlKeys = {
    settingKey<&CfgImg2Stl::shape>("shape"),
    settingKey<&CfgImg2Stl::baseThickness>("baseThickness"),
    settingKey<&CfgImg2Stl::maxThickness>("maxThickness"),
    settingKey<&CfgImg2Stl::patternThickness>("patternThickness"),
    settingKey<&CfgImg2Stl::topThickness>("topThickness"),
    settingKey<&CfgImg2Stl::bottomThickness>("bottomThickness"),
    settingKey<&CfgImg2Stl::darkBulge>("darkBulge"),
    settingKey<&CfgImg2Stl::enableEllipsoid>("enableEllipsoid"),
};

QString machineSuffix(int id) { return QStringLiteral("_%1").arg(id); }

// A value nothing could have meant (NaN, infinite, negative, or zero where the range
// excludes it) falls back to the factory default; anything else is brought into range.
double repaired(double value, double lo, double hi, double fallback)
{
    // Zero counts as meant only where the range starts at zero or below: a treeBaseHeight of 0
    // stays, while a treePostSize of 0 takes the fallback.
    const bool meant = std::isfinite(value) && (value > 0.0 || (value == 0.0 && lo <= 0.0));
    // The fallback is clamped as well, so the result lies in range whatever the catalogue holds.
    // With the range 20 to 75, a stored 90 becomes 75 and a stored 5 becomes 20, but -3 becomes
    // the fallback. lo must not exceed hi, or std::clamp is undefined.
    return std::clamp(meant ? value : fallback, lo, hi);
}

// The level comes from the file as a number and may match no enumerator. One outside the range
// becomes the standard level, not the nearest end.
SSln repairedLevel(SSln level) { return level >= SSlnLow && level <= SSlnHyper ? level : SSlnStandard; }

template <class Record>
void readGroup(WholeIniFile& settings, const char* group, const std::vector<SettingKey<Record>>& keys,
               Record& record)
{
    settings.beginGroup(QLatin1String(group));
    readKeys(settings, keys, record);
    settings.endGroup();
}

template <class Record>
void writeGroup(WholeIniFile& settings, const char* group,
                const std::vector<SettingKey<Record>>& keys, const Record& record)
{
    settings.beginGroup(QLatin1String(group));
    writeKeys(settings, keys, record);
    settings.endGroup();
}

// Both slicing groups: two flags, then the per-machine keys of every entry by ascending id.
template <class Record, class Machine>
void writeSliceGroup(WholeIniFile& settings, const char* group,
                     const std::vector<SettingKey<Record>>& keys,
                     const std::vector<SettingKey<Machine>>& machineKeys, const Record& record)
{
    settings.beginGroup(QLatin1String(group));
    writeKeys(settings, keys, record);
    // The group is still open here, so the machine keys land beside the two flags. Entries added
    // to the map at run time are written too, whether or not kSliceMachines has their id.
    for (const auto& entry : record.machines)
        writeKeys(settings, machineKeys, entry.second, machineSuffix(entry.first));
    settings.endGroup();
}

} // namespace

// The wall stays below half the tower so that the tower keeps an inner edge; the dialog's
// own limit, half rounded down to 0.1 mm, reaches half exactly for whole sizes.
double ConfigMgr::maxTowerWall(double size)
{
    // Multiplying by 5 and dividing by 10 halves the size and cuts it to tenths: 10.3 gives
    // floor(51.5) / 10 = 5.1.
    const double half = std::floor(size * 5.0) / 10.0;
    // A size of 10 gives exactly 5.0, which would close the tower, so 4.9 is returned. For 10.3
    // the 5.1 already leaves an inner edge and stands.
    return half * 2.0 >= size ? half - 0.1 : half;
}

// The constructor calls this and the init functions below after checkResetConfig(). When that has
// cleared the settings for another version, these groups start from their defaults.
void ConfigMgr::initSlice()
{
    m_settings.beginGroup(QStringLiteral("slice"));
    m_slice.previewAfterSlice = true;
    m_slice.printAfterSlice = false;
    readKeys(m_settings, kSliceKeys, m_slice);
    for (const SliceMachineRow& row : kSliceMachines)
        initSlicePref(row.id, row.raftDefault);
    m_settings.endGroup();
}

// Expects the caller to have opened the group "slice", since the keys are read relative to it.
void ConfigMgr::initSlicePref(int machineId, int raftDefault)
{
    CfgSliceMachine& entry = m_slice.machines[machineId];
    // Resets the entry before reading, so a repeated call keeps nothing of the earlier values. The
    // level is then set to standard because the struct itself starts at SSlnLow.
    entry = CfgSliceMachine();
    entry.raft = raftDefault;
    entry.solution = SSlnStandard;
    readKeys(m_settings, kSliceMachineKeys, entry, machineSuffix(machineId));
}

void ConfigMgr::initSliceExpert()
{
    m_settings.beginGroup(QStringLiteral("sliceExpert"));
    m_sliceExpert.previewAfterSlice = true;
    m_sliceExpert.printAfterSlice = false;
    readKeys(m_settings, kSliceExpertKeys, m_sliceExpert);
    for (const SliceMachineRow& row : kSliceMachines) {
        // Indexing creates the entry with an empty name and the lowest level, so both defaults are
        // filled in before the stored keys are read over them.
        CfgSliceExpertMachine& entry = m_sliceExpert.machines[row.id];
        entry.prefName = QString::fromLatin1(row.prefName);
        entry.prefSln = SSlnStandard;
        readKeys(m_settings, kSliceExpertMachineKeys, entry, machineSuffix(row.id));
    }
    m_settings.endGroup();
}

void ConfigMgr::initSupport()
{
    // The defaults come from the catalogue, because the struct's own zeros are not usable sizes.
    // They must be in place before the read.
    m_support = catalogue().m_supportCfg;
    readGroup(m_settings, "support", kSupportKeys, m_support);
}

void ConfigMgr::initPrimeTower()
{
    m_primeTower = catalogue().m_primeTowerCfg;
    readGroup(m_settings, "primeTower", kPrimeTowerKeys, m_primeTower);
}

void ConfigMgr::initImg2Stl()
{
    // Unlike the two groups above, this one has its factory defaults in the struct itself.
    m_img2stl = CfgImg2Stl();
    readGroup(m_settings, "img2stl", kImg2StlKeys, m_img2stl);
}

// The support generator, the slicer and the quality lists use these values as they are,
// so a damaged file must not reach them. Memory only: the file changes at the next sync.
void ConfigMgr::checkSliceValid()
{
    for (auto& entry : m_slice.machines)
        entry.second.solution = repairedLevel(entry.second.solution);
    for (auto& entry : m_sliceExpert.machines)
        entry.second.prefSln = repairedLevel(entry.second.prefSln);

    const CfgSupport& support = catalogue().m_supportCfg;
    // Each row's member pointer picks the same option in the loaded settings and in the catalogue,
    // so an option added to supportRanges() is repaired here without further code.
    for (const SupportRange& r : supportRanges())
        m_support.*r.field = repaired(m_support.*r.field, r.lo, r.hi, support.*r.field);

    const CfgPrimeTower& tower = catalogue().m_primeTowerCfg;
    // The size must be repaired first, because the wall's upper limit is worked out from it. With
    // a size of 12 the limit is 5.9, so a stored wall of 8 becomes 5.9. Even the smallest size,
    // 10, allows 4.9, which keeps the limit above minThickness.
    m_primeTower.size = repaired(m_primeTower.size, CfgPrimeTower::minSize, CfgPrimeTower::maxSize, tower.size);
    m_primeTower.thickness = repaired(m_primeTower.thickness, CfgPrimeTower::minThickness,
                                      maxTowerWall(m_primeTower.size), tower.thickness);
}

// The static forms reach the one instance, so they may be called only once its constructor has
// finished.
void ConfigMgr::syncSlice() { self().writeSlice(); }
void ConfigMgr::syncSliceExpert() { self().writeSliceExpert(); }
void ConfigMgr::syncSupport() { self().writeSupport(); }
void ConfigMgr::syncPrimeTower() { self().writePrimeTower(); }
void ConfigMgr::syncImg2Stl() { self().writeImg2Stl(); }

void ConfigMgr::writeSlice()
{
    // Writes all machines, not just the one changed. The helper closes the group before flush()
    // passes the settings on to the file.
    writeSliceGroup(m_settings, "slice", kSliceKeys, kSliceMachineKeys, m_slice);
    flush();
}

void ConfigMgr::writeSliceExpert()
{
    writeSliceGroup(m_settings, "sliceExpert", kSliceExpertKeys, kSliceExpertMachineKeys,
                    m_sliceExpert);
    flush();
}

void ConfigMgr::writeSupport()
{
    writeGroup(m_settings, "support", kSupportKeys, m_support);
    flush();
}

void ConfigMgr::writePrimeTower()
{
    // Ranges are applied at loading and not here: the values go out as they stand in memory.
    writeGroup(m_settings, "primeTower", kPrimeTowerKeys, m_primeTower);
    flush();
}

void ConfigMgr::writeImg2Stl()
{
    writeGroup(m_settings, "img2stl", kImg2StlKeys, m_img2stl);
    flush();
}
