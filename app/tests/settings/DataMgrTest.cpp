/*
 * Pins down the built-in catalogue of machines, languages, materials and slicing presets, together
 * with the lookups that read it. The tests reach the same data in two ways, straight from the
 * containers of the shared DataMgr instance and through its static lookup functions, and several
 * check that both lead to the same object. Lookup failures are turned into text and compared with
 * the expected message, and whole preset records are turned into lists of field texts. The
 * functions that fill in base values are run on local objects, so the shared catalogue is only
 * read here.
 */
#include "settings/DataMgr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const DataMgr& cat() { return *Singleton<DataMgr>::instance(); }

// Only std::runtime_error is caught. std::out_of_range derives from std::logic_error and would
// escape, which is why lookups that throw it are checked with EXPECT_THROW instead. A callable
// that throws nothing yields "no error", which matches none of the expected messages.
template <class F>
std::string errorOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        // The conversion to std::string copies the text while the exception object still exists;
        // the pointer from what() would not outlive the handler.
        return e.what();
    }
    return "no error";
}

// Every field as "name=text", through the record's own field table, so no field is skipped
// and a difference names its field.
using FieldTexts = std::vector<std::string>;
// The order is that of the field table, so two lists made from the same record type hold the same
// field at the same index. Equality here means equality of the written text.
template <class R>
FieldTexts fieldTexts(const R& record)
{
    FieldTexts texts;
    for (const auto& f : R::fields())
        texts.push_back(std::string(f.name) + "=" + f.write(record).toStdString());
    return texts;
}

} // namespace

TEST(DataMgr, MachineRecords)
{
    const DatMachine& kiv = DataMgr::machine(9);
    const DatMachine& kiv2 = DataMgr::machine(6);
    // ASSERT stops the test here on a wrong size, because the next lines index entries 0 and 1.
    ASSERT_EQ(cat().m_machines.size(), 2);
    // Comparing addresses shows that the lookup returns a reference into the catalogue, not a
    // copy. It also fixes the order: id 9 stands first and id 6 second, so position and id are
    // unrelated.
    EXPECT_EQ(&cat().m_machines[0], &kiv);
    EXPECT_EQ(&cat().m_machines[1], &kiv2);

    // Pointers to members let one loop check each flag on both machines. The name is carried along
    // because a failure inside the loop would otherwise not tell which row it came from.
    struct Flag { const char* name; bool DatMachine::*field; bool kiv, kiv2; };
    const Flag flags[] = {
        {"dualExtruder", &DatMachine::dualExtruder, false, false},
        {"separatedExtruder", &DatMachine::separatedExtruder, false, false},
        {"solubleSupport", &DatMachine::solubleSupport, false, false},
        {"largeThumb", &DatMachine::largeThumb, false, false},
        {"heatedPlatform", &DatMachine::heatedPlatform, true, true},
        {"platTempByHeight", &DatMachine::platTempByHeight, false, true},
        {"chamber", &DatMachine::chamber, false, false},
        {"filamentDetect", &DatMachine::filamentDetect, true, true},
        {"servo", &DatMachine::servo, false, true},
        {"coolingFan", &DatMachine::coolingFan, true, true},
        {"backFan", &DatMachine::backFan, true, false},
        {"limitSwitch", &DatMachine::limitSwitch, true, true},
        {"zMinSwitch", &DatMachine::zMinSwitch, false, false},
        {"ipConnect", &DatMachine::ipConnect, true, true},
        {"ipConnectAlt", &DatMachine::ipConnectAlt, true, true},
        {"pauseAtHeights", &DatMachine::pauseAtHeights, true, true},
        {"retractOnCrossOnly", &DatMachine::retractOnCrossOnly, true, false},
        {"lineNumber", &DatMachine::lineNumber, false, true},
        {"sequentialPrint", &DatMachine::sequentialPrint, true, true},
        {"ledColor", &DatMachine::ledColor, false, false},
        {"highTempNozzle", &DatMachine::highTempNozzle, false, true},
        {"firmwareUpdate", &DatMachine::firmwareUpdate, false, false},
        {"checkFirmwareDirectly", &DatMachine::checkFirmwareDirectly, false, false},
    };
    for (const auto& f : flags) {
        EXPECT_EQ(kiv.*f.field, f.kiv) << f.name;
        EXPECT_EQ(kiv2.*f.field, f.kiv2) << f.name;
    }

    // The expected numbers are stored as float like the members, so a value such as 42.3f is
    // rounded the same way on both sides and exact comparison works.
    struct Value { const char* name; float DatMachine::*field; float kiv, kiv2; };
    const Value values[] = {
        {"maxPlatTemp", &DatMachine::maxPlatTemp, 100, 120},
        {"maxExtruderTemp", &DatMachine::maxExtruderTemp, 240, 300},
        {"overTempThreshold", &DatMachine::overTempThreshold, 245, 245},
        {"maxBaseSpeed", &DatMachine::maxBaseSpeed, 100, 200},
        {"maxAuxSpeed", &DatMachine::maxAuxSpeed, 100, 120},
        {"maxTravelSpeed", &DatMachine::maxTravelSpeed, 150, 200},
        {"travelZSpeed", &DatMachine::travelZSpeed, 7, 7},
        {"frameSizeX", &DatMachine::frameSizeX, 150, 280},
        {"frameSizeY", &DatMachine::frameSizeY, 150, 250},
        {"frameSizeZ", &DatMachine::frameSizeZ, 150, 300},
        {"motorCurrentX", &DatMachine::motorCurrentX, 100, 125},
        {"motorCurrentY", &DatMachine::motorCurrentY, 100, 125},
        {"motorCurrentZ", &DatMachine::motorCurrentZ, 40, 80},
        {"motorCurrentA", &DatMachine::motorCurrentA, 100, 120},
        {"motorCurrentB", &DatMachine::motorCurrentB, 100, 120},
        {"frameSpace", &DatMachine::frameSpace, 0, 0},
        {"nozzleMarginX", &DatMachine::nozzleMarginX, 42.3f, 47.5f},
        {"leftNozzleMarginX", &DatMachine::leftNozzleMarginX, 50, 50},
        {"nozzleMarginY", &DatMachine::nozzleMarginY, 24.93f, 57.5f},
        {"leftNozzleMarginY", &DatMachine::leftNozzleMarginY, 50, 50},
        {"gantryHeight", &DatMachine::gantryHeight, 31.46f, 17.0f},
    };
    for (const auto& v : values) {
        EXPECT_EQ(kiv.*v.field, v.kiv) << v.name;
        EXPECT_EQ(kiv2.*v.field, v.kiv2) << v.name;
    }

    for (const DatMachine* m : {&kiv, &kiv2}) {
        EXPECT_EQ(m->nozzleSizes, QVector<float>{0.4f});
        EXPECT_EQ(m->lineNumberMod, 0);
        EXPECT_EQ(m->fixedExtruder, 0);
        EXPECT_EQ(m->startEndFlavor, 0);
        // The pid values themselves are not fixed here: each must differ from -1, and further down
        // the two must differ from each other.
        EXPECT_NE(m->pid, -1);
        EXPECT_TRUE(m->extraPids.empty());
        EXPECT_TRUE(m->detectPids.empty());
        EXPECT_TRUE(m->firmwareNames.empty());
        // Guards the dereference of begin() on the next line, which would be undefined on an empty
        // map.
        ASSERT_EQ(m->solutions.size(), 1u);
        EXPECT_EQ(m->solutions.begin()->first, 0.4f);
    }
    EXPECT_EQ(kiv.name, "KIV");
    EXPECT_EQ(kiv2.name, "KIV II");
    EXPECT_NE(kiv.pid, kiv2.pid);
}

// initMachineBase resets plain fields but does not clear containers. Here id goes from 3 to -1,
// while nozzleSizes goes from {0.6} to {0.6, 0.4} and the existing pid and solution stay. A caller
// that wants 0.4 as the only nozzle must therefore start with an empty list.
TEST(DataMgr, InitMachineBaseKeepsContainersAndAppendsANozzle)
{
    DatMachine m;
    m.id = 3;
    m.nozzleSizes = {0.6f};
    m.extraPids = {5};
    m.solutions[0.6f] = DatSolution();
    DataMgr::initMachineBase(m);
    EXPECT_EQ(m.id, -1);
    EXPECT_EQ(m.name, "Invalid");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(m.nozzleSizes, (QVector<float>{0.6f, 0.4f}));
    EXPECT_EQ(m.extraPids.count(5), 1u);
    EXPECT_EQ(m.solutions.size(), 1u);
}

TEST(DataMgr, LanguagesAndMaterials)
{
    // The array gives the catalogue order as well as the codes, since entry i is compared with
    // codes[i]. Only index 0, ar_AE, is expected to be right to left.
    const char* const codes[] = {"ar_AE", "cs_CZ", "de_DE", "en_US", "es_CL", "fr_FR", "ja_JP",
                                 "ko_KR", "pl_PL", "pt_BR", "ru_RU", "tr_TR", "zh_CN", "zh_TW"};
    ASSERT_EQ(cat().m_languages.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(cat().m_languages[i].code, codes[i]);
        EXPECT_EQ(cat().m_languages[i].rightToLeft, i == 0);
    }
    EXPECT_EQ(DataMgr::language("en_US").name, "English");
    const QString arabic = DataMgr::language("ar_AE").name;
    // The name is wrapped in a no-break space at each end, leaving four UTF-16 units between them.
    // Trimming the stored text would break these three checks.
    EXPECT_EQ(arabic.size(), 6);
    EXPECT_EQ(arabic.front(), QChar(0x00A0));
    EXPECT_EQ(arabic.back(), QChar(0x00A0));
    EXPECT_EQ(DataMgr::language("ja_JP").name, QString::fromUtf8(u8"日本語"));
    EXPECT_EQ(DataMgr::language("cs_CZ").name, QString::fromUtf8(u8"česky"));

    // Ids in list order, which is not numeric order: id 9 is at position 1 and id 11 at position
    // 8. A material must be found by its id, never by using the id as an index.
    const int ids[] = {0, 9, 1, 2, 3, 4, 5, 6, 11, 7, 8, 10};
    ASSERT_EQ(cat().m_materials.size(), 12);
    for (int i = 0; i < 12; ++i) {
        const DatMaterial& m = cat().m_materials[i];
        EXPECT_EQ(m.id, ids[i]);
        EXPECT_EQ(m.maxTemp, 300.0f);
        EXPECT_EQ(m.supportMaterial, m.name == "HIPS" || m.name == "PVA") << m.name.toStdString();
    }
    EXPECT_EQ(DataMgr::material(9).name, "ASA");
    EXPECT_EQ(DataMgr::material(11).name, "PACF");
}

TEST(DataMgr, LookupErrors)
{
    struct Case { std::string got; const char* expected; };
    // The lambdas run while this array is built, so every lookup has finished before the first
    // comparison. Messages are matched letter for letter, so changing a thrown text means changing
    // it here too. An id can exist in the catalogue and still be rejected: material 2 is a known
    // material, but machine 9 has presets for materials 0 and 1 only. Likewise "KIV II ABS" exists
    // for machine 6, not for machine 9.
    const Case cases[] = {
        {errorOf([] { DataMgr::machine(7); }), "invalid machine id"},
        {errorOf([] { DataMgr::material(12); }), "invalid material id"},
        {errorOf([] { DataMgr::material(-1); }), "invalid material id"},
        {errorOf([] { DataMgr::language("EN_US"); }), "invalid language"},
        {errorOf([] { DataMgr::language("nl_NL"); }), "invalid language"},
        {errorOf([] { DataMgr::solution(9, 0.4f, 2); }), "invalid material id"},
        {errorOf([] { DataMgr::solution(9, 0.4f, 3); }), "invalid material id"},
        {errorOf([] { DataMgr::solutionMixed(6, 0.4f, 1, 0); }), "invalid material id"},
        {errorOf([] { DataMgr::solutionExpert(9, 0.4f, "KIV II ABS"); }), "invalid prefrence name"},
        {errorOf([] { DataMgr::findSolutionExpert(7, 0.4f, "KIV ABS"); }), "invalid machine id"},
        {errorOf([] { DataMgr::solution(7, 0.4f, 0); }), "invalid machine id"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // A nozzle size without a solution throws std::out_of_range, even from a find function. Those
    // report a missing material pair or preset name through a false result, but not a missing
    // nozzle size or an unknown machine.
    EXPECT_THROW(DataMgr::solution(9, 0.6f, 2), std::out_of_range);
    EXPECT_THROW(DataMgr::findSolutionMixed(6, 0.6f, 0, 1), std::out_of_range);
    for (int machine : {9, 6}) {
        EXPECT_FALSE(DataMgr::findSolutionMixed(machine, 0.4f, 0, 1));
        EXPECT_FALSE(DataMgr::findSolutionMixed(machine, 0.4f, 1, 0));
        EXPECT_FALSE(DataMgr::findSolutionExpert(machine, 0.4f, "no such preset"));
    }
    EXPECT_TRUE(DataMgr::findSolutionExpert(6, 0.4f, "KIV II PLA"));
    EXPECT_EQ(DataMgr::machine(9).name, "KIV"); // the catalogue is untouched by failed lookups
}

TEST(DataMgr, SupportAndPrimeTowerDefaults)
{
    const CfgSupport& s = cat().m_supportCfg;
    EXPECT_EQ(s.type, 0);
    // The numbers in this test are exactly representable in binary, so comparing them with double
    // literals holds for float members too.
    EXPECT_EQ(s.overhagThresh, 55.0);
    EXPECT_EQ(s.treePostSize, 3.0);
    EXPECT_EQ(s.treeBaseSize, 6.0);
    EXPECT_EQ(s.treeBaseHeight, 6.0);
    EXPECT_EQ(s.linePillarSize, 1.5);
    EXPECT_FALSE(s.touchPlatOnly);
    EXPECT_EQ(cat().m_primeTowerCfg.size, 20.0);
    EXPECT_EQ(cat().m_primeTowerCfg.thickness, 4.0);
}

TEST(DataMgr, PresetTablesHoldTheirEntriesInOrder)
{
    // In single, each pair is a material id and its number of presets; in expert, a preset name
    // and its number of entries. Machine 6 skips material 2, so the position in the list is not
    // the material id: material 3 is at index 2.
    struct Case { int machine; QVector<QPair<int, int>> single; QVector<QPair<QString, int>> expert; };
    const Case cases[] = {
        {9, {{0, 3}, {1, 4}}, {{"KIV ABS", 3}, {"KIV PLA", 4}}},
        {6, {{0, 3}, {1, 4}, {3, 4}, {4, 3}},
         {{"KIV II ABS", 3}, {"KIV II PLA", 4}, {"KIV II Conductive PLA", 4},
          {"KIV II Flexible Filament", 3}}},
    };
    for (const auto& c : cases) {
        // at() throws for a missing key instead of inserting an empty solution, and it works on
        // the const catalogue.
        const DatSolution& sln = DataMgr::machine(c.machine).solutions.at(0.4f);
        EXPECT_TRUE(sln.mixed.isEmpty());
        ASSERT_EQ(sln.single.size(), c.single.size());
        for (int i = 0; i < c.single.size(); ++i) {
            EXPECT_EQ(sln.single[i].first, c.single[i].first);
            EXPECT_EQ(sln.single[i].second.size(), c.single[i].second);
            // The lookup must hand out the stored vector itself, so its address is compared rather
            // than its contents.
            EXPECT_EQ(&DataMgr::solution(c.machine, 0.4f, c.single[i].first), &sln.single[i].second);
        }
        ASSERT_EQ(sln.expert.size(), c.expert.size());
        for (int i = 0; i < c.expert.size(); ++i) {
            EXPECT_EQ(sln.expert[i].first, c.expert[i].first);
            EXPECT_EQ(sln.expert[i].second.size(), c.expert[i].second);
            for (const SlicePrefExpert& e : sln.expert[i].second) {
                EXPECT_EQ(e.supportMaterialId, -1);
                EXPECT_TRUE(e.solubleSupportPrefs.empty());
            }
        }
    }
}

TEST(DataMgr, PresetsEqualTheirWrittenOutRecords)
{
    struct Case { const char* name; FieldTexts got; FieldTexts want; };
    // The number at the end of each name is the index of the entry in its preset list. Every
    // expected record starts from a default-constructed one and sets only the fields listed, so a
    // field left out is still checked, against its default. Changing a default in the record type
    // can therefore fail these cases. The lambdas are called on the spot, which allows a record to
    // be filled in field by field inside a const array.
    const Case cases[] = {
        {"KIV ABS 2", fieldTexts(DataMgr::solution(9, 0.4f, 0)[2]), fieldTexts([] {
             SlicePref want;
             want.layerHeight = 0.12f; want.firstHeight = 0.2f; want.perimeterShellCnt = 3;
             want.infillTopSolidCnt = 5; want.infillBottomSolidCnt = 4; want.infillDensity = 20;
             want.infillPattern = SPatternHexagon; want.infillCombineCnt = 2; want.baseSpeed = 40;
             want.travelSpeed = 70; want.rightTemp = 230; want.leftTemp = 230; want.platTemp = 100;
             want.retractLen0 = 5; want.retractLen1 = 5; want.retractSpeed0 = 25; want.retractSpeed1 = 25;
             want.reduceRetraction = true; want.supportLineThickness = 65; want.raftEnable = true;
             want.raftAboveLift = 0.1f; want.raftBottomSpeed = 5; want.delayAreaThreshold = 25;
             want.delayMaxTime = 3; want.extFanMode = SExtraFanAlwaysOff;
             return want;
         }())},
        {"KIV PLA 3", fieldTexts(DataMgr::solution(9, 0.4f, 1)[3]), fieldTexts([] {
             // Entry 3 has the same layer height, 0.08, that BasePrefsPerLevelCount expects at
             // index 3 of a base list.
             SlicePref want;
             want.layerHeight = 0.08f; want.firstHeight = 0.2f; want.perimeterShellCnt = 3;
             want.infillTopSolidCnt = 6; want.infillBottomSolidCnt = 6; want.infillDensity = 15;
             want.infillCombineCnt = 2; want.baseSpeed = 40; want.travelSpeed = 70; want.rightTemp = 210;
             want.leftTemp = 210; want.platTemp = 50; want.fanMode = SFanAlwaysOn; want.raftAboveLift = 0.25f;
             want.raftBottomSpeed = 5;
             want.retractLen0 = 5; want.retractLen1 = 5; want.retractSpeed0 = 25; want.retractSpeed1 = 25;
             want.reduceRetraction = true; want.raftEnable = true;
             return want;
         }())},
        {"KIV ABS expert 0", fieldTexts(DataMgr::solutionExpert(9, 0.4f, "KIV ABS")[0]), fieldTexts([] {
             SlicePrefExpert want;
             want.materialId = 0; want.layerHeight = 0.3f; want.firstHeight = 0.3f; want.baseSpeed = 80;
             want.travelSpeed = 100; want.perimeterShellCnt = 2; want.infillTopSolidCnt = 4;
             want.infillBottomSolidCnt = 3; want.infillDensity = 10; want.infillSolidCombineCnt = 1;
             want.infillSparseCombineCnt = 1; want.rightTemp = 230; want.leftTemp = 230; want.platTemp = 100;
             want.retractLen0 = 5; want.retractSpeed0 = 25; want.retractLen1 = 5; want.retractSpeed1 = 25;
             want.infillMinCombineLayerArea = 500; want.supportLineThickness = 65; want.raftAboveLift = 0.1f;
             want.delayAreaThreshold = 25; want.delayMaxTime = 3; want.extFanMode = SExtraFanAlwaysOff;
             want.reduceRetraction = true; want.perimeterStartClosestX0 = 10000;
             want.perimeterStartClosestX1 = 10000; want.infillSolidSpeed = 50; want.raftEnable = true;
             want.raftMargin = 4; want.raftBottomPathWidth = 1.5f; want.raftBottomSpeed = 5;
             return want;
         }())},
    };
    for (const auto& c : cases) {
        // Adds the record's name to each failure message; the field's name is already part of the
        // compared text.
        SCOPED_TRACE(c.name);
        // The loop runs over the size of want and indexes got with it, so unequal sizes must end
        // the test first.
        ASSERT_EQ(c.got.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(c.got[i], c.want[i]);
    }
}

TEST(DataMgr, FlexibleFilamentOfKivII)
{
    // The loops check values only. An empty list would pass them, so the number of entries is
    // checked in PresetTablesHoldTheirEntriesInOrder.
    for (const SlicePref& p : DataMgr::solution(6, 0.4f, 4)) {
        EXPECT_EQ(p.baseSpeed, 20);
        EXPECT_EQ(p.travelSpeed, 70);
    }
    const auto& expert = DataMgr::solutionExpert(6, 0.4f, "KIV II Flexible Filament");
    for (const SlicePrefExpert& e : expert) {
        EXPECT_EQ(e.baseSpeed, 20);
        EXPECT_EQ(e.travelSpeed, 70);
        // The outer perimeter speed does not follow baseSpeed: it is 70 while baseSpeed is 20.
        EXPECT_EQ(e.perimeterOuterSpeed, 70);
        // These three equal the motorCurrentA, motorCurrentB and motorCurrentZ values expected of
        // machine 6 in MachineRecords: 120, 120 and 80.
        EXPECT_EQ(e.voltageA, 120);
        EXPECT_EQ(e.voltageB, 120);
        EXPECT_EQ(e.voltageZ, 80);
        EXPECT_EQ(e.materialId, 4);
    }
    // Temperatures come only from the entry: the expert base sets none.
    EXPECT_EQ(DataMgr::solutionExpert(6, 0.4f, "KIV II ABS")[1].rightTemp, 225);
    EXPECT_EQ(DataMgr::solutionExpert(6, 0.4f, "KIV II ABS")[2].infillDensity, 20);
}

TEST(DataMgr, BasePrefsPerLevelCount)
{
    const SlicePref defaults;
    // The number of levels decides what entry 0 is: a single level gets the standard height 0.18,
    // while lists of 3, 4 or 5 start at 0.3.
    for (int n : {1, 3, 4, 5}) {
        QVector<SlicePref> v;
        DataMgr::initBasePrefs(v, n);
        ASSERT_EQ(v.size(), n);
        const float standard = 0.18f;
        EXPECT_EQ(v[0].layerHeight, n == 1 ? standard : 0.3f) << n;
        if (n >= 4) {
            EXPECT_EQ(v[3].layerHeight, 0.08f);
        }
        // Base values exist for four levels. With n = 5 the extra entry, index 4, must equal a
        // default-constructed SlicePref in every field.
        if (n == 5) {
            const auto& fields = SlicePref::fields();
            for (const auto& f : fields)
                EXPECT_EQ(f.write(v[4]), f.write(defaults)) << f.name;
        }
    }
    QVector<SlicePrefExpert> e;
    DataMgr::initBasePrefsExpert(e, 1);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].infillSparseCombineCnt, 2);
    EXPECT_EQ(e[0].infillSolidCombineCnt, 1);
    // The vector already holds one entry from the call above and must have grown to include index
    // 3. The solid combine count depends on the entry: 1 for the single level, 2 for entry 3 of
    // four.
    DataMgr::initBasePrefsExpert(e, 4);
    EXPECT_EQ(e[3].infillSolidCombineCnt, 2);
    // This is the value before any preset entry is applied; entry 1 of "KIV II ABS" has 225
    // instead.
    EXPECT_EQ(e[3].rightTemp, 220);
}
