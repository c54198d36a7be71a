#pragma once

#include <string>
#include <vector>

namespace cwslicer
{

// Why a helper program failed, in its own words: the first line of its error stream, else of
// its standard output, that states a failure; else the last lines of its error stream. Log
// lines of the levels below error and progress lines are never the reason. Empty when the
// program said nothing usable.
std::string failureReason(const std::vector<std::string>& errorLines, const std::vector<std::string>& outputLines);

// Whether a line of the program's output states a failure in one of the forms the backend
// writes them.
bool statesFailure(const std::string& line);

// Whether a line is a log line below the error level or a progress line: never a reason.
bool isTraceLine(const std::string& line);

// The engine's own refusals, in its own words, and the parts of a print they name.
enum class PrintPart
{
    Model,
    Support,
    Brim,
    Raft,
    Wall,
    Tower,
    Pad
};
// "a model", "the brim", "the prime tower", ...
std::string printPartName(PrintPart part);
// Something would be printed where the machine cannot go: names it, the files of the models it
// belongs to or is laid round (where known), where it reaches and how far the plate goes (centred
// on the origin), and what to move; the tower only where the print has one.
std::string beyondPlateText(PrintPart part, float x, float y, float sizeX, float sizeY,
                            const std::vector<std::string>& files = {}, bool tower = false);
// The reason key a front end tells a part beyond the plate by, where it has one; null where not.
const char* beyondPlateRefusal(PrintPart part);
// No free room on the plate for the prime pad of the models in the files.
std::string noPadRoomText(const std::vector<std::string>& files);
// Something would be printed higher than the machine reaches: names it, the files of the models
// it belongs to, how high it would be printed and how high the machine goes; raft: the print
// has one, which lifts the models.
std::string aboveMachineText(PrintPart part, float z, float sizeZ, const std::vector<std::string>& files, bool raft);
// Printed one after another, the models in the files stand too high for the head to pass over
// them, lift above their top included, on its way to the next model.
std::string noWayOverText(const std::vector<std::string>& files, float top, float lift, float sizeZ);
// Printed one after another, the models in the files stand closer than the clearance, or one in
// another's outline.
std::string tooCloseText(const std::vector<std::string>& files, float clearance);
// Printed one after another, the models in the files would be printed into each other.
std::string modelsMeetText(const std::vector<std::string>& files);
// The tower would break a vase's spiral on every layer.
std::string vaseWithTowerText();

} // namespace cwslicer
