/*
 * Defines the word tables and fills them from one static list, where a word's position in its row
 * becomes its value. Filling runs under a lock and must come before any lookup, since at() on an
 * empty table throws.
 */
#include "config/WordTables.h"

#include <mutex>

namespace cwslicer {

word_table_t g_fanStats;
word_table_t g_extraFanStats;
word_table_t g_travelLiftModes;
word_table_t g_infillShapes;
word_table_t g_holeInfillShapes;
word_table_t g_lineSupportShapes;
word_table_t g_stopPoses;
word_table_t g_shellStarts;
word_table_t g_shellPlanTypes;
word_table_t g_startEndFlavors;

namespace {

struct word_rows_t {
    word_table_t* table;
    const char* words[5]; // the value of a word is its index; unused slots are null
};

// Moving a word changes its stored number: hexagon is 2 in g_infillShapes but 1 in
// g_holeInfillShapes.
const word_rows_t s_wordRows[] = {
    {&g_fanStats, {"alwaysOn", "alwaysOff", "raftBasePrinted", "toPresetHeight", "printingRaftTop"}},
    {&g_extraFanStats, {"alwaysOn", "alwaysOff"}},
    {&g_travelLiftModes, {"alwaysOn", "alwaysOff", "whenCrossOutline"}},
    {&g_infillShapes, {"line", "triangle", "hexagon", "3dInfill"}},
    {&g_holeInfillShapes, {"triangle", "hexagon", "sineWave"}},
    {&g_lineSupportShapes, {"polyline", "triangle"}},
    {&g_stopPoses, {"center", "homing"}},
    {&g_shellStarts, {"closestPoint", "concaveAngle", "concaveOrConvex", "random"}},
    {&g_shellPlanTypes, {"seam", "flat", "QZ"}},
    {&g_startEndFlavors, {"quiller", "mirelle3", "tevrolan406"}},
};

} // namespace

void fill_word_tables()
{
    static std::mutex s_fillMutex;
    std::lock_guard<std::mutex> lock(s_fillMutex);
    for (const word_rows_t& rows : s_wordRows) {
        // A filled table is left alone, so a later call changes nothing that other threads may be
        // reading.
        if (!rows.table->empty())
            continue;
        // g_fanStats uses all five slots and has no null at its end, so the bound is needed too.
        for (int value = 0; value < 5 && rows.words[value]; ++value)
            rows.table->insert(word_table_t::value_type(value, rows.words[value]));
    }
}

} // namespace cwslicer
