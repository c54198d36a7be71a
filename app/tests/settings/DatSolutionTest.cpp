/*
 * Checks that presetForLevel picks an entry by level, falls back to the sole entry of a one-entry
 * list and throws when the level has no entry, and that changing a copied DatSolution leaves the
 * source as it was.
 */
#include "settings/DatSolution.h"

#include <gtest/gtest.h>

namespace {

// baseSpeed marks the position: levels(4) holds 0, 10, 20 and 30, so reading 20 means entry 2 was
// picked.
QVector<SlicePref> levels(int n)
{
    QVector<SlicePref> v(n);
    for (int i = 0; i < n; ++i)
        v[i].baseSpeed = 10 * i;
    return v;
}

} // namespace

TEST(DatSolution, PresetForLevel)
{
    const auto one = levels(1);
    for (int level = SSlnLow; level <= SSlnHyper; ++level)
        EXPECT_EQ(&presetForLevel(one, level), &one[0]);
    const auto four = levels(4);
    EXPECT_EQ(presetForLevel(four, SSlnHigh).baseSpeed, 20);
    const auto three = levels(3);
    EXPECT_THROW(presetForLevel(three, SSlnHyper), std::out_of_range);
    EXPECT_THROW(presetForLevel(three, -1), std::out_of_range);
}

TEST(DatSolution, CopiesAreIndependent)
{
    DatSolution a;
    a.single.append({1, levels(4)});
    DatSolution b = a;
    b.single[0].second[0].baseSpeed = 99;
    b.expert.append(qMakePair(QString("x"), QVector<SlicePrefExpert>()));
    EXPECT_EQ(a.single[0].second[0].baseSpeed, 0);
    EXPECT_TRUE(a.expert.isEmpty());
}
