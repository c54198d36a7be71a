/*
 * Builds the built-in catalogue in the constructor and answers lookups on it. Each init step fills
 * its own member, and initMachine calls the preset builders so that a machine carries its presets
 * per nozzle size. The static lookups reach the shared instance through catalogue(), search its
 * tables and return references into them. Preset lookups narrow down from machine to nozzle size
 * to material or name, so the first missing key decides which exception the caller gets.
 */
#include "settings/DataMgr.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The const reference makes lookups use QVector's const iterators, which do not detach, so
// returned references point into the catalogue's own storage.
const DataMgr& catalogue() { return *Singleton<DataMgr>::instance(); }

// The presets of the first entry with this key, or null.
template <class Table, class Key>
const typename Table::value_type::second_type* findIn(const Table& table, const Key& key)
{
    for (const auto& entry : table) {
        if (entry.first == key)
            return &entry.second;
    }
    // Null leaves the choice to the callers: solution() and its siblings turn it into an
    // exception, the findSolution functions into false.
    return nullptr;
}

// Returns a reference into table, not a copy, so the table must outlive the result; the callers
// pass members of the catalogue.
template <class Record, class Pred>
const Record& findRecord(const QVector<Record>& table, Pred matches, const char* error)
{
    const auto it = std::find_if(table.begin(), table.end(), matches);
    if (it == table.end())
        throw std::runtime_error(error);
    return *it;
}

// Mixed presets are keyed with the smaller material id first, so both orders of a pair find the
// same entry: (4, 1) and (1, 4) both become (1, 4).
QPair<int, int> orderedPair(int a, int b) { return qMakePair(std::min(a, b), std::max(a, b)); }

} // namespace

DataMgr::DataMgr()
{
    initSupportCfg();
    initPrimeTowerCfg();
    initLanguage();
    initMachine();
    initMaterial();
}

void DataMgr::initSupportCfg()
{
    m_supportCfg.type = 0;
    m_supportCfg.overhagThresh = 55.0;
    m_supportCfg.treePostSize = 3.0;
    m_supportCfg.treeBaseSize = 6.0;
    m_supportCfg.treeBaseHeight = 6.0;
    m_supportCfg.linePillarSize = 1.5;
    m_supportCfg.touchPlatOnly = false;
}

void DataMgr::initPrimeTowerCfg()
{
    m_primeTowerCfg.size = 20.0;
    m_primeTowerCfg.thickness = 4.0;
}

void DataMgr::initLanguage()
{
    struct Row { const char* code; const char* name; };
    static const Row rows[] = {
        {"ar_AE", u8"\u00A0عربي\u00A0"}, {"cs_CZ", u8"česky"}, {"de_DE", u8"Deutsch"},
        {"en_US", u8"English"}, {"es_CL", u8"Español"}, {"fr_FR", u8"Français"},
        {"ja_JP", u8"日本語"}, {"ko_KR", u8"한국어"}, {"pl_PL", u8"Polski"},
        {"pt_BR", u8"Português"}, {"ru_RU", u8"Русский"}, {"tr_TR", u8"Türk dili"},
        {"zh_CN", u8"简体中文"}, {"zh_TW", u8"繁體中文"},
    };
    for (const Row& row : rows) {
        const QString code = QString::fromLatin1(row.code);
        // The flag is true for ar_AE alone; adding another right-to-left language means extending
        // this test.
        m_languages.append({code, QString::fromUtf8(row.name), code == QLatin1String("ar_AE")});
    }
}

void DataMgr::initMaterial()
{
    struct Row { int id; const char* name; bool supportMaterial; };
    // Ids are written out and do not follow the row order (ASA is 9 in the second row). The preset
    // tables refer to materials by these numbers, so an id in use must keep its material.
    static const Row rows[] = {
        {0, "ABS", false}, {9, "ASA", false}, {1, "PLA", false}, {2, "HIPS", true},
        {3, "Conductive PLA", false}, {4, "Flexible Filament", false}, {5, "PC", false},
        {6, "PA", false}, {11, "PACF", false}, {7, "PETG", false}, {8, "PVA", true},
        {10, "Wood", false},
    };
    for (const Row& row : rows)
        m_materials.append({row.id, QString::fromLatin1(row.name), row.supportMaterial, 300.0f});
}

// Resets the plain fields to the DatMachine initialisers but carries the collections over. Id and
// name are reset too, so it has to run before they are set. Each call appends a 0.4 to
// nozzleSizes: a new machine ends with {0.4}, a second call would give {0.4, 0.4}.
void DataMgr::initMachineBase(DatMachine& machine)
{
    DatMachine base;
    base.nozzleSizes = std::move(machine.nozzleSizes);
    base.nozzleSizes.append(0.4f);
    base.extraPids.swap(machine.extraPids);
    base.detectPids.swap(machine.detectPids);
    base.firmwareNames.swap(machine.firmwareNames);
    base.solutions.swap(machine.solutions);
    machine = std::move(base);
}

void DataMgr::initMachine()
{
    // What each machine changes on top of initMachineBase. The USB product ids are
    // placeholders until the release configuration supplies the real ones.
    struct Row
    {
        DMachineId id;
        const char* name;
        int pid;
        // Pointers to members let a row name just the fields that differ from the base. KIV must
        // state platTempByHeight as false because the base has it true.
        std::vector<std::pair<bool DatMachine::*, bool>> flags;
        std::vector<std::pair<float DatMachine::*, float>> values;
        void (*initSln)(DatSolution&);
        void (*initSlnExpert)(DatSolution&);
    };
    using M = DatMachine;
    static const std::vector<Row> rows = {
        {9, "KIV", 0x7F09,
         {{&M::heatedPlatform, true}, {&M::platTempByHeight, false}, {&M::filamentDetect, true},
          {&M::coolingFan, true}, {&M::backFan, true}, {&M::limitSwitch, true},
          {&M::ipConnect, true}, {&M::ipConnectAlt, true}, {&M::pauseAtHeights, true},
          {&M::retractOnCrossOnly, true}},
         {{&M::maxPlatTemp, 100}, {&M::maxExtruderTemp, 240}, {&M::overTempThreshold, 245},
          {&M::maxBaseSpeed, 100}, {&M::maxAuxSpeed, 100}, {&M::maxTravelSpeed, 150},
          {&M::frameSizeX, 150}, {&M::frameSizeY, 150}, {&M::frameSizeZ, 150},
          {&M::motorCurrentX, 100}, {&M::motorCurrentY, 100}, {&M::motorCurrentZ, 40},
          {&M::motorCurrentA, 100}, {&M::motorCurrentB, 100},
          {&M::nozzleMarginX, 42.3f}, {&M::nozzleMarginY, 24.93f}, {&M::gantryHeight, 31.46f}},
         &DataMgr::initOskaru3Sln, &DataMgr::initOskaru3SlnExpert},
        {6, "KIV II", 0x7F06,
         {{&M::heatedPlatform, true}, {&M::filamentDetect, true}, {&M::servo, true},
          {&M::coolingFan, true}, {&M::limitSwitch, true}, {&M::ipConnect, true},
          {&M::ipConnectAlt, true}, {&M::pauseAtHeights, true}, {&M::lineNumber, true},
          {&M::highTempNozzle, true}},
         {{&M::maxPlatTemp, 120}, {&M::maxExtruderTemp, 300}, {&M::overTempThreshold, 245},
          {&M::maxBaseSpeed, 200}, {&M::maxAuxSpeed, 120}, {&M::maxTravelSpeed, 200},
          {&M::frameSizeX, 280}, {&M::frameSizeY, 250}, {&M::frameSizeZ, 300},
          {&M::motorCurrentX, 125}, {&M::motorCurrentY, 125}, {&M::motorCurrentZ, 80},
          {&M::motorCurrentA, 120}, {&M::motorCurrentB, 120},
          {&M::nozzleMarginX, 47.5f}, {&M::nozzleMarginY, 57.5f}, {&M::gantryHeight, 17.0f}},
         &DataMgr::initHalvern2Sln, &DataMgr::initHalvern2SlnExpert},
    };
    for (const Row& row : rows) {
        m_machines.append(DatMachine());
        // This reference holds only until the next append, which may move the elements, so it is
        // taken anew for each row.
        DatMachine& machine = m_machines.last();
        initMachineBase(machine);
        machine.id = row.id;
        machine.name = QString::fromLatin1(row.name);
        machine.pid = row.pid;
        for (const auto& flag : row.flags)
            machine.*flag.first = flag.second;
        for (const auto& value : row.values)
            machine.*value.first = value.second;
        // The first subscript creates the entry and the second finds it again, so both builders
        // fill one DatSolution. The key is the same float initMachineBase puts into nozzleSizes; a
        // further size needs both an element there and an entry here.
        row.initSln(machine.solutions[0.4f]);
        row.initSlnExpert(machine.solutions[0.4f]);
    }
}

const DatLanguage& DataMgr::language(const QString& code)
{
    return findRecord(catalogue().m_languages, [&](const DatLanguage& l) { return l.code == code; },
                      "invalid language");
}

const DatMachine& DataMgr::machine(int machineId)
{
    return findRecord(catalogue().m_machines, [&](const DatMachine& m) { return m.id == machineId; },
                      "invalid machine id");
}

const DatMaterial& DataMgr::material(int materialId)
{
    return findRecord(catalogue().m_materials,
                      [&](const DatMaterial& m) { return m.id == materialId; }, "invalid material id");
}

// The nozzle size is a float map key and must match exactly. A size without presets throws
// std::out_of_range from at(), whereas an unknown machine throws std::runtime_error.
const DatSolution& DataMgr::nozzleSolution(int machineId, float nozzleSize)
{
    return machine(machineId).solutions.at(nozzleSize);
}

const QVector<SlicePref>& DataMgr::solution(int machineId, float nozzleSize, int materialId)
{
    if (const auto* found = findIn(nozzleSolution(machineId, nozzleSize).single, materialId))
        return *found;
    throw std::runtime_error("invalid material id");
}

const QVector<SlicePref>& DataMgr::solutionMixed(int machineId, float nozzleSize, int materialA,
                                                 int materialB)
{
    const auto key = orderedPair(materialA, materialB);
    if (const auto* found = findIn(nozzleSolution(machineId, nozzleSize).mixed, key))
        return *found;
    throw std::runtime_error("invalid material id");
}

const QVector<SlicePrefExpert>& DataMgr::solutionExpert(int machineId, float nozzleSize,
                                                        const QString& name)
{
    if (const auto* found = findIn(nozzleSolution(machineId, nozzleSize).expert, name))
        return *found;
    throw std::runtime_error("invalid prefrence name");
}

// Only a missing material pair gives false; an unknown machine or nozzle size still throws.
bool DataMgr::findSolutionMixed(int machineId, float nozzleSize, int materialA, int materialB)
{
    return findIn(nozzleSolution(machineId, nozzleSize).mixed, orderedPair(materialA, materialB));
}

bool DataMgr::findSolutionExpert(int machineId, float nozzleSize, const QString& name)
{
    return findIn(nozzleSolution(machineId, nozzleSize).expert, name);
}
