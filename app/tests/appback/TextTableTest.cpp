/*
 * Pins down the static text table that translations are looked up in: ids match row positions,
 * flags agree with the fields they describe, and contexts and sources keep their exact values.
 * Context and source together form the lookup key, so a change to either in the table can cut an
 * entry off from its translation. The tests read the table directly and need neither an
 * application nor language files.
 */
#include "back/TextTable.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>

#include <cstring>
#include <set>
#include <vector>

namespace {

QByteArray contextOf(const TextEntry& e)
{
    return e.context ? QByteArray(e.context) : QByteArray("(none)");
}

} // namespace

TEST(TextTable, RowsAreIndexedByTheirIdAndComplete)
{
    for (int i = 0; i < kTextCount; ++i) {
        const TextEntry& e = kTextTable[i];
        EXPECT_EQ(e.id, i);
        ASSERT_NE(e.source, nullptr) << i;
        EXPECT_GT(std::strlen(e.source), 0u) << i;
        // Flag and field must agree both ways: a null context exactly when verbatim, a tail
        // exactly when joined.
        EXPECT_EQ(e.context == nullptr, (e.flags & kTextVerbatim) != 0) << i;
        EXPECT_EQ(e.tail != nullptr, (e.flags & kTextJoined) != 0) << i;
    }
}

TEST(TextTable, ContextsCoverTheirEntries)
{
    QMap<QByteArray, int> counts;
    for (const TextEntry& e : kTextTable)
        ++counts[contextOf(e)];
    // The counts add up to 970 entries. A new entry has to be added to its context's count here.
    const QMap<QByteArray, int> expected{{"def", 806}, {"tip", 135},  {"temp", 12}, {"quality", 4},
                                         {"motor", 2}, {"roll", 2},   {"cut", 2},   {"url", 1},
                                         {"tab", 1},   {"raft", 1},   {"count", 1}, {"(none)", 3}};
    EXPECT_EQ(counts, expected);
    // Ids 615 to 750 are 136 entries; without 734 that leaves 135, the full "tip" count above, so
    // no tooltip entry lies outside this range.
    for (int i = 615; i <= 750; ++i)
        EXPECT_EQ(contextOf(kTextTable[i]), i == 734 ? "def" : "tip") << i;
}

TEST(TextTable, OnlyTheSymbolsAreVerbatimAndOnly643IsJoined)
{
    for (const TextEntry& e : kTextTable) {
        EXPECT_EQ((e.flags & kTextVerbatim) != 0, e.id <= 2) << e.id;
        EXPECT_EQ((e.flags & kTextJoined) != 0, e.id == 643) << e.id;
    }
    EXPECT_STREQ(kTextTable[0].source, "\xE2\x84\x83");
    EXPECT_STREQ(kTextTable[1].source, "\xC2\xA9");
    EXPECT_STREQ(kTextTable[2].source, "\xC2\xB0");
    const TextEntry& joined = kTextTable[643];
    EXPECT_TRUE(QByteArray(joined.source).endsWith("between layers."));
    // The tail brings its own line break, so source and tail are joined with nothing between them.
    EXPECT_TRUE(QByteArray(joined.tail).startsWith("\n3D Infill is a 3D spiral infill shape"));
}

// Entries of one context and source share one translation; the same source in another
// context is translated by itself.
TEST(TextTable, SharedAndSeparateEntries)
{
    const std::vector<std::vector<int>> shared{{10, 180}, {29, 69},  {32, 118},  {58, 116, 122},
                                               {65, 218}, {66, 256}, {70, 214},  {100, 221},
                                               {112, 193}, {115, 121}, {152, 192}};
    // Each member is compared with the first of its group, which is enough to make them all equal.
    for (const auto& group : shared) {
        for (int id : group) {
            EXPECT_EQ(contextOf(kTextTable[id]), contextOf(kTextTable[group[0]])) << id;
            EXPECT_STREQ(kTextTable[id].source, kTextTable[group[0]].source) << id;
        }
    }
    // An id may stand in both lists: 100 shares its translation with 221 but not with 185, which
    // has the same source in another context.
    const std::vector<std::vector<int>> separate{{100, 185}, {186, 222}, {187, 223}, {188, 255},
                                                 {135, 219}, {136, 220}, {232, 307, 334}, {331, 339}};
    for (const auto& group : separate) {
        std::set<QByteArray> contexts;
        for (int id : group) {
            EXPECT_STREQ(kTextTable[id].source, kTextTable[group[0]].source) << id;
            contexts.insert(contextOf(kTextTable[id]));
        }
        // The set drops duplicates, so equal sizes mean that no two members share a context: 232,
        // 307 and 334 must give three.
        EXPECT_EQ(contexts.size(), group.size()) << group[0];
    }
}

TEST(TextTable, SourcesKeptCharacterForCharacter)
{
    EXPECT_STREQ(kTextTable[592].source, "Last task is in progress, pending...");
    EXPECT_STREQ(kTextTable[563].source,
                 "Out of memory! You can have a try by clicking [Edit]--[Clear Undo-Stack] to release memory.");
    // The space at the end belongs to the source and must stay for the lookup to match.
    EXPECT_STREQ(kTextTable[534].source,
                 "The printing file is out of the print range, the printer cannot print it. ");
    EXPECT_STREQ(kTextTable[750].context, "tip");
    EXPECT_TRUE(QByteArray(kTextTable[3].source).startsWith("<a href=\""));
    EXPECT_EQ(kExtraTextCount, 106u);
}
