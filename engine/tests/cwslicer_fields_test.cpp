/*
 * Checks the table that describes the slicer's configuration fields, the record those fields live
 * in, and the tables that translate enum words to numbers and back. The field tests walk
 * config_fields() and compare its rows with each other and with the layout of slicer_config_t, so
 * adding, removing or moving a field means updating the figures here. Constructing a ConfigParser
 * fills the word tables, so the tests that look into them make one first.
 */
#include "cwslicer_test_support.h"

#include <cstring>
#include <map>
#include <set>

using namespace cwslicer_test;

TEST(SlicerFields, TableHasEveryKindInItsCount)
{
    std::map<field_kind_t, int> kinds;
    std::set<std::string> sections;
    int ranged = 0;
    for (const field_desc_t& field : config_fields()) {
        ++kinds[field.kind];
        // has_range counts as 1 or 0.
        ranged += field.has_range();
        if (!field.section.empty())
            sections.insert(field.section);
    }
    // The four kinds below add up to this size, 143 + 95 + 52 + 10 = 300, so a row of any further
    // kind would break one of the counts. The 238 ranged fields equal the floats and ints
    // together, 143 + 95.
    EXPECT_EQ(config_fields().size(), 300u);
    EXPECT_EQ(kinds[kind_float], 143);
    EXPECT_EQ(kinds[kind_int], 95);
    EXPECT_EQ(kinds[kind_bool], 52);
    EXPECT_EQ(kinds[kind_enum], 10);
    EXPECT_EQ(ranged, 238);
    EXPECT_EQ(sections.size(), 34u);
}

TEST(SlicerFields, PathsAndMembersAreUnique)
{
    std::set<std::string> paths;
    std::set<std::size_t> offsets;
    for (const field_desc_t& field : config_fields()) {
        // insert returns false in second for a value already present, so the message names the
        // later of two rows that clash. Two rows with one offset would describe the same member of
        // the record.
        EXPECT_TRUE(paths.insert(field.path).second) << field.path;
        EXPECT_TRUE(offsets.insert(field.offset).second) << field.path;
        EXPECT_LT(field.offset, sizeof(slicer_config_t));
    }
}

TEST(SlicerFields, RecordKeepsItsOwnGroupOrder)
{
    // The record's groups are not in file order; raft swaps two members.
    EXPECT_LT(offsetof(slicer_config_t, fixPolyClockwise), offsetof(slicer_config_t, coordTransform));
    // Code that uses members by name still compiles after the record is reordered, while the
    // offsets change; these comparisons make such a change show up.
    EXPECT_LT(offsetof(slicer_config_t, raft), offsetof(slicer_config_t, wall));
    EXPECT_LT(offsetof(slicer_config_t, transTower), offsetof(slicer_config_t, calPad));
    EXPECT_LT(offsetof(slicer_config_t, retract), offsetof(slicer_config_t, lineSupport));
    EXPECT_LT(offsetof(slicer_config_t, wasteWall), offsetof(slicer_config_t, preSetExtruder));
    EXPECT_LT(offsetof(slicer_config_t, extrusionOfs), offsetof(slicer_config_t, dittoPrint));
    // Together with the next line this fixes the order bottomLayerCnt, bottomDensity, bottomSpeed.
    EXPECT_LT(offsetof(slicer_config_t::raft_t, bottomLayerCnt), offsetof(slicer_config_t::raft_t, bottomDensity));
    EXPECT_LT(offsetof(slicer_config_t::raft_t, bottomDensity), offsetof(slicer_config_t::raft_t, bottomSpeed));
}

TEST(SlicerFields, EveryDefaultLiesInsideItsRange)
{
    ConfigParser parser; // fills the word tables
    for (const field_desc_t& field : config_fields()) {
        if (field.has_range()) {
            EXPECT_LE(field.lo, field.def) << field.path;
            EXPECT_LE(field.def, field.hi) << field.path;
        }
        // An enum's default is a number that must have a word in the field's own table, otherwise
        // it could not be translated back to text.
        if (field.kind == kind_enum)
            EXPECT_EQ(field.words->left.count(static_cast<int>(field.def)), 1u) << field.path;
    }
}

TEST(SlicerFields, SetDefaultOverwritesWhateverTheRecordHeld)
{
    slicer_config_t config;
    // Fills the record with a byte that is no default, so a member that set_default passes over
    // keeps a value that stands out: a four-byte int would read 1515870810.
    std::memset(static_cast<void*>(&config), 0x5a, sizeof config);
    ConfigParser().set_default(config);
    EXPECT_TRUE(same_config(config, slicer_config_t()));

    // The comparison above would also pass if both records shared a wrong default, so a sample of
    // values is pinned as literals.
    EXPECT_FLOAT_EQ(config.precision, 0.1f);
    EXPECT_EQ(config.layerHeight, 0.18f);
    EXPECT_EQ(config.baseSpeed, 80);
    EXPECT_EQ(config.stopPos, 1);
    EXPECT_TRUE(config.fixPolyClockwise);
    EXPECT_EQ(config.shell.startClosestX0, -10000.0f);
    EXPECT_EQ(config.raft.bottomLayerCnt, 1);
    EXPECT_EQ(config.raft.bottomDensity, 0.5f);
    EXPECT_EQ(config.fan.state, 2);
    EXPECT_EQ(config.travel.travelLift, 1);
    EXPECT_EQ(config.holeInfill.shape, 1);
    EXPECT_EQ(config.acceleration.accB, 4000);
    // The fill left this member nonzero, so the 0 must have been written.
    EXPECT_EQ(config.lineNumberMod, 0);
}

TEST(SlicerWordTables, FilledOnceWithExactlyTheirRows)
{
    // Two parsers are constructed before the sizes are taken, so rows added by the second one
    // would show.
    ConfigParser first;
    ConfigParser second;
    const std::pair<const word_table_t*, std::size_t> sizes[] = {
        {&g_fanStats, 5},       {&g_extraFanStats, 2},    {&g_travelLiftModes, 3}, {&g_infillShapes, 4},
        {&g_holeInfillShapes, 3}, {&g_lineSupportShapes, 2}, {&g_stopPoses, 2},      {&g_shellStarts, 4},
        {&g_shellPlanTypes, 3}, {&g_startEndFlavors, 3},
    };
    for (const auto& table : sizes)
        EXPECT_EQ(table.first->size(), table.second);
}

TEST(SlicerWordTables, LookupsBothWaysPerTable)
{
    ConfigParser parser;
    // right goes from word to number and left from number to word. The same word may stand for
    // different numbers, "triangle" being 1 in the first two tables and 0 in the third, so a
    // lookup must use the table of its own field.
    EXPECT_EQ(g_infillShapes.right.at("triangle"), 1);
    EXPECT_EQ(g_lineSupportShapes.right.at("triangle"), 1);
    EXPECT_EQ(g_holeInfillShapes.right.at("triangle"), 0);
    EXPECT_EQ(g_infillShapes.right.at("hexagon"), 2);
    EXPECT_EQ(g_holeInfillShapes.right.at("hexagon"), 1);
    EXPECT_EQ(g_fanStats.left.at(4), "printingRaftTop");
    EXPECT_EQ(g_shellPlanTypes.left.at(2), "QZ");
    EXPECT_EQ(g_startEndFlavors.left.at(2), "tevrolan406");
    EXPECT_EQ(g_infillShapes.right.at("3dInfill"), 3);

    // Words are matched with their case: "hexagon" is found above, "Hexagon" is not. Unknown words
    // and numbers throw instead of yielding a default.
    EXPECT_THROW(g_infillShapes.right.at("Hexagon"), std::out_of_range);
    EXPECT_THROW(g_stopPoses.left.at(2), std::out_of_range);
    EXPECT_THROW(g_stopPoses.left.at(-1), std::out_of_range);
}
