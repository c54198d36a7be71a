#ifndef CWSLICER_REFUSAL_H
#define CWSLICER_REFUSAL_H

#include <string>
#include <vector>

namespace cwslicer {

// A refusal of the slicer engine that a front end tells its user in its own words: a reason key
// and the input files it concerns. The engine writes it as one line on standard error, before
// the line that says it in the engine's words, in the form of its "--model" option:
// "refusal:<key>*file:<path>*file:<path>".
struct Refusal {
    std::string reason;
    std::vector<std::string> files;
};

// No free room on the plate for the prime pad of the models in the files.
extern const char* const kNoPadRoom;
// What the print lays round the models in the files would reach beyond the plate: their raft,
// their brim, or the wall round them.
extern const char* const kRaftBeyondPlate;
extern const char* const kBrimBeyondPlate;
extern const char* const kWallBeyondPlate;

std::string refusalLine(const Refusal& refusal);
// False when the line is not a refusal line.
bool readRefusalLine(const std::string& line, Refusal& refusal);

} // namespace cwslicer

#endif
