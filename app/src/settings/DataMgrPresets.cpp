// The built-in slicing presets: every value lives in the tables below, and a handful of
// generic loops turn them into preset vectors.
#include "settings/DataMgr.h"

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// One field of a preset: either one value for every level or one value per level.
template <class R>
struct PresetValue
{
    std::function<void(R&, double)> assign;
    std::vector<double> levels;

    // A lone value answers for every level. Otherwise a level past the end throws
    // std::out_of_range instead of reading beyond the vector: {80, 60, 40} gives 40 at level 2 and
    // throws at level 3.
    double at(int level) const { return levels.size() == 1 ? levels[0] : levels.at(level); }
};

// Hides the field's type behind a setter so that fields of different types can share one table of
// doubles; the cast back happens on assignment. The values need their braces: {5} is one value of
// 5, not five values.
template <class R, class T>
PresetValue<R> pv(T R::*member, std::vector<double> levels)
{
    return {[member](R& r, double v) {
                if constexpr (std::is_enum_v<T>)
                    r.*member = static_cast<T>(static_cast<int>(v));
                else
                    r.*member = static_cast<T>(v);
            },
            std::move(levels)};
}

template <class R>
using PresetValues = std::vector<PresetValue<R>>;

template <class K, class R>
struct PresetEntry
{
    K key;
    // Number of records built for the key. Each multi-value row needs at least this many columns,
    // or at() throws while the table is built.
    int levelCnt;
    PresetValues<R> values;
};

// Rows are applied in order, so where both lists name the same field the value from b wins.
template <class R>
PresetValues<R> operator+(PresetValues<R> a, const PresetValues<R>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Resizes to n; a single entry takes the "Standard" column, otherwise entry i takes
// column i. Entries beyond the columns keep the record defaults.
template <class R>
void applyBase(QVector<R>& prefs, int n, const PresetValues<R>& columns)
{
    prefs.resize(n);
    for (const auto& value : columns) {
        // A lone record serves every quality level (see presetForLevel), so it takes the standard
        // column.
        if (n == 1) {
            value.assign(prefs[0], value.at(SSlnStandard));
            continue;
        }
        // Bounded by SSlnHyper as well as by n, since at() throws past the last column.
        for (int i = 0; i < n && i <= SSlnHyper; ++i)
            value.assign(prefs[i], value.at(i));
    }
}

// Unlike applyBase, it gives a single record column 0 and has no bound but the record count. It
// relies on prefs having been resized before; on an empty vector it does nothing.
template <class R>
void applyToEvery(QVector<R>& prefs, const PresetValues<R>& values)
{
    for (const auto& value : values) {
        for (int i = 0; i < prefs.size(); ++i)
            value.assign(prefs[i], value.at(i));
    }
}

template <class K, class R>
void buildTable(QVector<QPair<K, QVector<R>>>& table, const std::vector<PresetEntry<K, R>>& entries,
                void (*base)(QVector<R>&, int))
{
    table.resize(static_cast<int>(entries.size()));
    for (int i = 0; i < table.size(); ++i) {
        const auto& entry = entries[i];
        table[i].first = entry.key;
        // The base comes first so that the entry can override it. For KIV ABS, baseSpeed starts as
        // 80, 60, 50 and ends as 80, 60, 40, while travelSpeed, which the entry does not name,
        // stays 100, 80, 70.
        base(table[i].second, entry.levelCnt);
        applyToEvery(table[i].second, entry.values);
    }
}

using S = SlicePref;
using E = SlicePrefExpert;
using StdEntries = std::vector<PresetEntry<int, S>>;
using ExpEntries = std::vector<PresetEntry<QString, E>>;

// These numbers must equal the ids in DataMgr::initMaterial, because lookups match on them; a
// mismatch would serve another material's presets or none.
enum MaterialId { ABS = 0, PLA = 1, ConductivePLA = 3, Flexible = 4 };

const PresetValues<S>& stdBase()
{
    // A function-local static is built on the first call, so the table is ready whenever the
    // catalogue is built.
    static const PresetValues<S> v = {
        pv(&S::layerHeight, {0.3, 0.18, 0.12, 0.08}), pv(&S::firstHeight, {0.3, 0.27, 0.2, 0.2}),
        pv(&S::perimeterShellCnt, {2, 2, 3, 3}), pv(&S::infillTopSolidCnt, {3, 3, 4, 6}),
        pv(&S::infillBottomSolidCnt, {3, 3, 4, 6}), pv(&S::infillDensity, {10, 15, 15, 15}),
        pv(&S::infillPattern, {1}), pv(&S::infillCombineCnt, {1, 2, 2, 2}),
        pv(&S::baseSpeed, {80, 60, 50, 50}), pv(&S::travelSpeed, {100, 80, 70, 70}),
        pv(&S::rightTemp, {220}), pv(&S::leftTemp, {220}), pv(&S::platTemp, {50}),
    };
    return v;
}

// Has no temperature rows, unlike stdBase(), so an expert entry that leaves one out keeps the
// SlicePrefExpert default.
const PresetValues<E>& expBase()
{
    static const PresetValues<E> v = {
        pv(&E::layerHeight, {0.3, 0.18, 0.12, 0.08}), pv(&E::firstHeight, {0.3, 0.27, 0.2, 0.2}),
        pv(&E::baseSpeed, {80, 60, 50, 50}), pv(&E::travelSpeed, {100, 80, 70, 70}),
        pv(&E::perimeterShellCnt, {2, 2, 3, 3}), pv(&E::infillTopSolidCnt, {3, 3, 4, 6}),
        pv(&E::infillBottomSolidCnt, {3, 3, 4, 6}), pv(&E::infillDensity, {10, 15, 15, 15}),
        pv(&E::infillSolidCombineCnt, {1, 1, 1, 2}), pv(&E::infillSparseCombineCnt, {1, 2, 2, 2}),
    };
    return v;
}

// Applied between the base and the entries, so an entry can still override it. Each row has a
// single value and therefore fits three-level and four-level entries alike.
const PresetValues<S>& oskaru3StdCommon()
{
    static const PresetValues<S> v = {
        pv(&S::retractLen0, {5}), pv(&S::retractLen1, {5}), pv(&S::retractSpeed0, {25}),
        pv(&S::retractSpeed1, {25}), pv(&S::reduceRetraction, {1}), pv(&S::raftEnable, {1}),
    };
    return v;
}

// Retraction lengths and speeds are not here as they are in oskaru3StdCommon(); the expert entries
// get them from the retraction list in oskaru3Exp().
const PresetValues<E>& oskaru3ExpCommon()
{
    static const PresetValues<E> v = {
        pv(&E::reduceRetraction, {1}), pv(&E::perimeterStartClosestX0, {10000}),
        pv(&E::perimeterStartClosestX1, {10000}), pv(&E::infillSolidSpeed, {50}),
        pv(&E::raftEnable, {1}), pv(&E::raftMargin, {4}), pv(&E::raftBottomPathWidth, {1.5}),
        pv(&E::raftBottomSpeed, {5}),
    };
    return v;
}

// Giving ABS a fourth level means adding a column to each of its multi-value rows. PLA names no
// platTemp and so keeps the 50 of stdBase().
const StdEntries& oskaru3Std()
{
    static const StdEntries v = {
        {ABS, 3,
         {pv(&S::infillTopSolidCnt, {4, 4, 5}), pv(&S::infillDensity, {10, 15, 20}),
          pv(&S::baseSpeed, {80, 60, 40}), pv(&S::rightTemp, {230}), pv(&S::leftTemp, {230}),
          pv(&S::platTemp, {100}), pv(&S::supportLineThickness, {65}),
          pv(&S::raftAboveLift, {0.1}), pv(&S::raftBottomSpeed, {5}),
          pv(&S::delayAreaThreshold, {25}), pv(&S::delayMaxTime, {3}), pv(&S::extFanMode, {1})}},
        {PLA, 4,
         {pv(&S::infillTopSolidCnt, {4, 4, 5, 6}), pv(&S::baseSpeed, {80, 60, 40, 40}),
          pv(&S::rightTemp, {210}), pv(&S::leftTemp, {210}), pv(&S::fanMode, {0}),
          pv(&S::raftAboveLift, {0.25}), pv(&S::raftBottomSpeed, {5})}},
    };
    return v;
}

// A single value flattens the base across levels: Flexible has baseSpeed 20 on its three levels
// instead of 80, 60, 50.
const StdEntries& halvern2Std()
{
    static const StdEntries v = {
        {ABS, 3,
         {pv(&S::infillDensity, {10, 15, 20}), pv(&S::rightTemp, {225}), pv(&S::leftTemp, {225}),
          pv(&S::platTemp, {105}), pv(&S::fanMode, {4}), pv(&S::supportLineThickness, {65}),
          pv(&S::raftAboveLift, {0.25}), pv(&S::delayAreaThreshold, {25}),
          pv(&S::delayMaxTime, {3})}},
        {PLA, 4, {pv(&S::rightTemp, {210}), pv(&S::leftTemp, {210}), pv(&S::platTemp, {30})}},
        {ConductivePLA, 4,
         {pv(&S::rightTemp, {230}), pv(&S::leftTemp, {230}), pv(&S::platTemp, {30})}},
        {Flexible, 3,
         {pv(&S::baseSpeed, {20}), pv(&S::travelSpeed, {70}), pv(&S::rightTemp, {230}),
          pv(&S::leftTemp, {230}), pv(&S::supportLineThickness, {65})}},
    };
    return v;
}

// The keys are the names solutionExpert() looks up, so after renaming one, lookups by the old name
// throw.
const ExpEntries& oskaru3Exp()
{
    // Declared before v, whose initialiser copies it into both entries.
    static const PresetValues<E> retraction = {
        pv(&E::retractLen0, {5}), pv(&E::retractSpeed0, {25}), pv(&E::retractLen1, {5}),
        pv(&E::retractSpeed1, {25}),
    };
    static const ExpEntries v = {
        {"KIV ABS", 3,
         PresetValues<E>{pv(&E::materialId, {ABS}), pv(&E::baseSpeed, {80, 60, 40}),
                         pv(&E::rightTemp, {230}), pv(&E::leftTemp, {230}), pv(&E::platTemp, {100}),
                         pv(&E::infillTopSolidCnt, {4, 4, 5}), pv(&E::infillDensity, {10, 15, 20}),
                         pv(&E::infillMinCombineLayerArea, {500}),
                         pv(&E::supportLineThickness, {65}), pv(&E::raftAboveLift, {0.1}),
                         pv(&E::delayAreaThreshold, {25}), pv(&E::delayMaxTime, {3}),
                         pv(&E::extFanMode, {1})} + retraction},
        {"KIV PLA", 4,
         PresetValues<E>{pv(&E::materialId, {PLA}), pv(&E::baseSpeed, {80, 60, 40, 40}),
                         pv(&E::rightTemp, {210}), pv(&E::leftTemp, {210}), pv(&E::platTemp, {50}),
                         pv(&E::infillTopSolidCnt, {4, 4, 5, 6}),
                         pv(&E::infillMinCombineLayerArea, {150}),
                         pv(&E::supportLineThickness, {55}), pv(&E::raftAboveLift, {0.25}),
                         pv(&E::fanMode, {0})} + retraction},
    };
    return v;
}

const ExpEntries& halvern2Exp()
{
    // The values equal motorCurrentX, motorCurrentY and motorCurrentZ of KIV II in
    // DataMgr::initMachine. Nothing links the two places, so a change in one does not reach the
    // other.
    static const PresetValues<E> motors = {
        pv(&E::voltageX, {125}), pv(&E::voltageY, {125}), pv(&E::voltageZ, {80}),
    };
    static const ExpEntries v = {
        {"KIV II ABS", 3,
         PresetValues<E>{pv(&E::materialId, {ABS}), pv(&E::rightTemp, {225}), pv(&E::leftTemp, {225}),
                         pv(&E::platTemp, {105}), pv(&E::infillDensity, {10, 15, 20}),
                         pv(&E::infillMinCombineLayerArea, {500}),
                         pv(&E::supportLineThickness, {65}), pv(&E::raftAboveLift, {0.25}),
                         pv(&E::delayAreaThreshold, {25}), pv(&E::delayMaxTime, {3}),
                         pv(&E::fanMode, {4})} + motors},
        {"KIV II PLA", 4,
         PresetValues<E>{pv(&E::materialId, {PLA}), pv(&E::rightTemp, {210}), pv(&E::leftTemp, {210}),
                         pv(&E::platTemp, {30}), pv(&E::infillMinCombineLayerArea, {150}),
                         pv(&E::supportLineThickness, {55})} + motors},
        {"KIV II Conductive PLA", 4,
         PresetValues<E>{pv(&E::materialId, {ConductivePLA}), pv(&E::rightTemp, {230}),
                         pv(&E::leftTemp, {230}), pv(&E::platTemp, {30}),
                         pv(&E::infillMinCombineLayerArea, {150}),
                         pv(&E::supportLineThickness, {55})} + motors},
        {"KIV II Flexible Filament", 3,
         PresetValues<E>{pv(&E::materialId, {Flexible}), pv(&E::baseSpeed, {20}),
                         pv(&E::travelSpeed, {70}), pv(&E::rightTemp, {230}), pv(&E::leftTemp, {230}),
                         pv(&E::perimeterOuterSpeed, {70}), pv(&E::infillMinCombineLayerArea, {50}),
                         pv(&E::supportLineThickness, {65}), pv(&E::voltageA, {120}),
                         pv(&E::voltageB, {120})} + motors},
    };
    return v;
}

} // namespace

void DataMgr::initBasePrefs(QVector<SlicePref>& prefs, int n) { applyBase(prefs, n, stdBase()); }

void DataMgr::initBasePrefsExpert(QVector<SlicePrefExpert>& prefs, int n)
{
    applyBase(prefs, n, expBase());
}

// Order matters: initBasePrefs resizes prefs and applyToEvery then walks what is there. Swapped, a
// new vector would still be empty and the common values would be lost.
void DataMgr::initBasePrefsOskaru3(QVector<SlicePref>& prefs, int n)
{
    initBasePrefs(prefs, n);
    applyToEvery(prefs, oskaru3StdCommon());
}

void DataMgr::initBasePrefsOskaru3Expert(QVector<SlicePrefExpert>& prefs, int n)
{
    initBasePrefsExpert(prefs, n);
    applyToEvery(prefs, oskaru3ExpCommon());
}

// Touches only the single table, so it and initOskaru3SlnExpert can fill the same DatSolution in
// either order.
void DataMgr::initOskaru3Sln(DatSolution& sln)
{
    buildTable(sln.single, oskaru3Std(), &DataMgr::initBasePrefsOskaru3);
}

void DataMgr::initOskaru3SlnExpert(DatSolution& sln)
{
    buildTable(sln.expert, oskaru3Exp(), &DataMgr::initBasePrefsOskaru3Expert);
}

// Uses the plain base, so fields such as raftEnable, which KIV gets from its common list, keep the
// SlicePref default here.
void DataMgr::initHalvern2Sln(DatSolution& sln)
{
    buildTable(sln.single, halvern2Std(), &DataMgr::initBasePrefs);
}

// No common list is applied here either; what the entries share, the motor values, is appended to
// each of them in halvern2Exp().
void DataMgr::initHalvern2SlnExpert(DatSolution& sln)
{
    buildTable(sln.expert, halvern2Exp(), &DataMgr::initBasePrefsExpert);
}
