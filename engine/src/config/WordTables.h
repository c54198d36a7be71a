#ifndef CWSLICER_WORD_TABLES_H
#define CWSLICER_WORD_TABLES_H

#include <boost/bimap.hpp>

#include <string>

namespace cwslicer {

// Value <-> word of one enumerated setting. left.at(value) gives the word written to the
// configuration file, right.at(word) the value read back; both throw std::out_of_range for
// a key the table does not hold. Words compare exactly (case-sensitive).
typedef boost::bimap<int, std::string> word_table_t;

// Empty until the first ConfigParser is constructed; read-only afterwards.
extern word_table_t g_fanStats;
extern word_table_t g_extraFanStats;
extern word_table_t g_travelLiftModes;
extern word_table_t g_infillShapes;
extern word_table_t g_holeInfillShapes;
extern word_table_t g_lineSupportShapes;
extern word_table_t g_stopPoses;
extern word_table_t g_shellStarts;
extern word_table_t g_shellPlanTypes;
extern word_table_t g_startEndFlavors;

// Fills every table that is still empty with its words; safe to call from several threads.
void fill_word_tables();

} // namespace cwslicer

#endif
