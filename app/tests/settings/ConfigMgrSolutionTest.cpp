/*
 * Checks how the settings manager holds, edits and stores slicing presets, with the built-in
 * tables of DataMgr as the reference. Every test has its own fixture; make() starts a manager on
 * the fixture's settings file, and a second make() plays the next program start. Built-in presets,
 * overlaid by readable text from the file, fill the manager's maps; callers edit them through the
 * references the accessors return, and an edit reaches the file only through the matching write
 * call.
 */
#include "ConfigMgrFixture.h"

#include "settings/DataMgr.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>
#include <tuple>

namespace {

// Third key of the preset tables, and the 1 after the nozzle size in file keys such as
// single6_0.4_1_2.
const int kPLA = 1;

} // namespace

TEST(ConfigMgrSolution, NewFileHoldsTheBuiltInPresets)
{
    ConfigMgrFixture fx;
    const auto cfg = fx.make();
    for (int level = 0; level < 4; ++level) {
        const SSln l = SSln(level);
        EXPECT_EQ(cfg->storedSolution(6, 0.4f, kPLA, l).toString(),
                  presetForLevel(DataMgr::solution(6, 0.4f, kPLA), level).toString());
        EXPECT_EQ(cfg->storedSolutionExpert(9, 0.4f, "KIV PLA", l).toString(),
                  presetForLevel(DataMgr::solutionExpert(9, 0.4f, "KIV PLA"), level).toString());
    }
    EXPECT_EQ(cfg->m_solution.value(6).value(0.4f).value(kPLA).size(), 4);
    const auto f = fx.file();
    EXPECT_FALSE(f->childGroups().contains("solution"));
    EXPECT_FALSE(f->childGroups().contains("solutionExpert"));
}

TEST(ConfigMgrSolution, SyncKeysAndRestart)
{
    ConfigMgrFixture fx;
    {
        const auto cfg = fx.make();
        SlicePref& pref = cfg->storedSolution(6, 0.4f, kPLA, SSlnHigh);
        pref.infillDensity = 42;
        pref.retractLen0 = 9.0f; // outside the text form: never stored
        cfg->writeSolution(6, 0.4f, kPLA, SSlnHigh);
        cfg->storedSolutionExpert(6, 0.4f, "KIV II ABS", SSlnLow).platTemp = 99;
        cfg->writeSolutionExpert(6, 0.4f, "KIV II ABS");
    }
    const auto f = fx.file();
    // The key joins machine 6, nozzle 0.4, material 1 and level 2, the number of SSlnHigh.
    EXPECT_EQ(f->value("solution/single6_0.4_1_2").toString().section(' ', 0, 0), "0.12");
    f->beginGroup("solutionExpert");
    EXPECT_EQ(f->childKeys().size(), 3); // every level of the preset
    f->endGroup();

    const auto cfg = fx.make();
    const SlicePref& pref = cfg->storedSolution(6, 0.4f, kPLA, SSlnHigh);
    EXPECT_EQ(pref.infillDensity, 42);
    // The 9.0 lived in memory only: a restart takes the built-in entry and lays the stored text
    // over it.
    EXPECT_EQ(pref.retractLen0, DataMgr::solution(6, 0.4f, kPLA)[2].retractLen0);
    EXPECT_EQ(cfg->storedSolutionExpert(6, 0.4f, "KIV II ABS", SSlnLow).platTemp, 99);
    EXPECT_EQ(cfg->storedSolution(6, 0.4f, kPLA, SSlnLow).infillDensity,
              DataMgr::solution(6, 0.4f, kPLA)[0].infillDensity);
}

TEST(ConfigMgrSolution, UnparsableTextGivesTheBuiltInEntryAndStaysInTheFile)
{
    SlicePref shortOne = DataMgr::solution(6, 0.4f, kPLA)[1];
    shortOne.infillDensity = 77;
    const QString text = shortOne.toString();
    // Cutting at the last space drops exactly one field. The text must be refused as a whole, or
    // its 77 would show up in the entry.
    const QString oneFieldShort = text.left(text.lastIndexOf(' '));
    ConfigMgrFixture fx;
    {
        QSettings s(fx.configPath(), QSettings::IniFormat);
        s.setValue("version", "4.2.1");
        s.setValue("solution/single6_0.4_1_1", oneFieldShort);
        s.setValue("solution/single6_0.4_1_2", text);
        s.setValue("solution/single99_0.4_1_1", text); // a machine this program lacks
        s.setValue("solutionExpert/expert6_0.4_KIV II ABS_0", "1 2 3");
    }
    const auto cfg = fx.make();
    EXPECT_EQ(cfg->storedSolution(6, 0.4f, kPLA, SSlnStandard).toString(),
              DataMgr::solution(6, 0.4f, kPLA)[1].toString());
    EXPECT_EQ(cfg->storedSolution(6, 0.4f, kPLA, SSlnHigh).infillDensity, 77);
    EXPECT_EQ(cfg->storedSolutionExpert(6, 0.4f, "KIV II ABS", SSlnLow).toString(),
              DataMgr::solutionExpert(6, 0.4f, "KIV II ABS")[0].toString());
    EXPECT_FALSE(cfg->m_solution.contains(99));
    cfg->writeSolution(6, 0.4f, kPLA, SSlnHigh);
    const auto f = fx.file();
    // Saving level 2 must leave the refused level 1 text and the unknown machine's key untouched.
    EXPECT_EQ(f->value("solution/single6_0.4_1_1").toString(), oneFieldShort);
    EXPECT_EQ(f->value("solution/single99_0.4_1_1").toString(), text);
}

TEST(ConfigMgrSolution, AccessorsKeepAddressesAndNeverInsert)
{
    ConfigMgrFixture fx;
    const auto cfg = fx.make();
    SlicePref* pref = &cfg->storedSolution(6, 0.4f, kPLA, SSlnHigh);
    SlicePrefExpert* expert = &cfg->storedSolutionExpert(9, 0.4f, "KIV PLA", SSlnHyper);
    // The writes run between taking the addresses and comparing them: one that reallocated a
    // vector would leave callers with dangling references.
    cfg->writeSolution(6, 0.4f, kPLA, SSlnHigh);
    cfg->writeSolutionExpert(9, 0.4f, "KIV PLA");
    cfg->writeSlice();
    EXPECT_EQ(&cfg->storedSolution(6, 0.4f, kPLA, SSlnHigh), pref);
    EXPECT_EQ(&cfg->storedSolutionExpert(9, 0.4f, "KIV PLA", SSlnHyper), expert);
    // Changing a stored entry never reaches the catalogue it was copied from.
    pref->infillDensity = 1;
    EXPECT_NE(DataMgr::solution(6, 0.4f, kPLA)[2].infillDensity, 1);

    // The subscripts name existing keys, since operator[] would insert a missing one and change
    // the counts by itself.
    const auto sizes = [&] {
        return std::make_tuple(cfg->m_solution.size(), cfg->m_solution[6].size(),
                               cfg->m_solution[6][0.4f].size(), cfg->m_solutionMixed.size(),
                               cfg->m_solutionExpert[9][0.4f].size());
    };
    const auto before = sizes();
    EXPECT_THROW(cfg->storedSolution(7, 0.4f, kPLA, SSlnLow), std::out_of_range);
    EXPECT_THROW(cfg->storedSolution(6, 0.5f, kPLA, SSlnLow), std::out_of_range);
    EXPECT_THROW(cfg->storedSolution(6, 0.4f, 11, SSlnLow), std::out_of_range);
    EXPECT_THROW(cfg->storedSolution(6, 0.4f, 0, SSlnHyper), std::out_of_range); // 3 levels
    EXPECT_THROW(cfg->storedSolution(6, 0.4f, kPLA, SSln(4)), std::out_of_range);
    EXPECT_THROW(cfg->storedSolutionMixed(6, 0.4f, 1, 2, SSlnLow), std::out_of_range);
    EXPECT_THROW(cfg->storedSolutionExpert(9, 0.4f, "kiv pla", SSlnLow), std::out_of_range);
    EXPECT_EQ(sizes(), before);
    const QByteArray bytes = fx.configBytes();
    // Writing an entry the tables lack does nothing, whereas the accessors throw for it.
    cfg->writeSolution(6, 0.4f, 0, SSlnHyper);
    cfg->writeSolutionExpert(9, 0.4f, "unknown");
    EXPECT_EQ(fx.configBytes(), bytes);
}

// No built-in preset has one entry or two materials, so such tables are made here.
TEST(ConfigMgrSolution, OneEntryVectorsAreWrittenWhereLoadingReadsThem)
{
    ConfigMgrFixture fx;
    const auto cfg = fx.make();
    cfg->m_solution[6][0.25f][kPLA] = QVector<SlicePref>(1);
    // A pair of materials is packed into one key with the smaller number in the upper 16 bits: 2
    // and 5 give 2 * 65536 + 5 = 131077. The accessor orders its arguments, so (5, 2) and (2, 5)
    // reach the same entry.
    cfg->m_solutionMixed[6][0.4f][(2 << 16) + 5] = QVector<SlicePref>(1);
    cfg->m_solutionMixed[6][0.4f][(1 << 16) + 8] = QVector<SlicePref>(3);
    SlicePref& only = cfg->storedSolution(6, 0.25f, kPLA, SSlnLow);
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(&cfg->storedSolution(6, 0.25f, kPLA, SSln(level)), &only);
    EXPECT_EQ(&cfg->storedSolutionMixed(6, 0.4f, 5, 2, SSlnHyper),
              &cfg->storedSolutionMixed(6, 0.4f, 2, 5, SSlnLow));

    cfg->writeSolution(6, 0.25f, kPLA, SSlnLow);
    cfg->writeSolutionMixed(6, 0.4f, 5, 2, SSlnHigh);
    cfg->writeSolutionMixed(6, 0.4f, 8, 1, SSlnHigh);
    const auto f = fx.file();
    f->beginGroup("solution");
    // A one-entry vector is stored under level 1 whatever level was asked for, so SSlnLow and
    // SSlnHigh both end in _1. The three-entry vector keeps the asked level and ends in _2.
    EXPECT_EQ(sorted(f->childKeys()), (QStringList{"mixed6_0.4_1.8_2", "mixed6_0.4_2.5_1",
                                           "single6_0.25_1_1"}));
    f->endGroup();
}
