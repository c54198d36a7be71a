/*
 * Picks one readable sentence out of a failed helper program's captured output, and words the
 * refusals the engine makes itself. failureReason drops commentary with isTraceLine, looks for a
 * known failure phrase with statesFailure, and strips log fields and labels from the line it
 * chose. The refusal texts are assembled from a part's name, the joined model files and formatted
 * lengths, and end in what the user can change. Nothing here keeps state between calls; the tables
 * are constant.
 */
#include "FailureReason.h"

#include "config/Refusal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace cwslicer
{

namespace
{

// The words by which the backend states why it refused or failed: errors of its own, settings
// it refuses, dialects and features it does not combine, input it cannot use.
const char* const kFailureForms[] = {
    "rror",          "fatal",        "could not",   "Could not",       "cannot",         "can't",
    "Cannot",        "not supported", "only supported", "can only be used", "too low",    "too high",
    "too close",     "too large",    "too small",    "Excessive",       "not valid",      "Invalid",
    "invalid",       "out of range", "No layers",    "No extrusions",   "requires",       "need to be",
    "must be",       "failed",       "Failed",       "what():",         "collide",        "Unknown option",
};

// Log levels below error: the backend's running commentary.
const char* const kTraceLevels[] = {"[trace]", "[debug]", "[info]", "[warning]"};

// In bytes, the three dots of a cut text included: a text of 1000 bytes keeps its first 397.
constexpr std::size_t kLongestReason = 400;
constexpr std::size_t kFallbackLines = 3;

// True for an empty line too, as all_of holds over no characters.
bool blank(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// "NN => text"
bool isProgressLine(const std::string& line)
{
    const std::size_t arrow = line.find(" => ");
    // Without an arrow the position is npos, which fails the upper bound. "100 => done" has it at
    // 3 and passes; "1000 => done" at 4 does not, nor does a line that begins with the arrow.
    return arrow > 0 && arrow <= 3 &&
           std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(arrow),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t\r");
    // Must come before substr, which throws when it is given npos as its start.
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// Bracketed time, thread and level fields in front of a log line.
std::string withoutLogPrefix(std::string line)
{
    line = trimmed(line);
    // Each round takes one field off, and trimming brings the next bracket to the front: "[10:02]
    // [0x1] [error] No layers" ends as "No layers". A bracket that is never closed stays in the
    // text.
    while (!line.empty() && line[0] == '[')
    {
        const std::size_t close = line.find(']');
        if (close == std::string::npos)
            break;
        line = trimmed(line.substr(close + 1));
    }
    return line;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    // The length is checked first because equal is given no end for text and would read past a
    // shorter one.
    return text.size() >= n && std::equal(prefix, prefix + n, text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The statement itself: without log fields, an "Error:" label or the words of an uncaught
// exception in front of it, on one line of readable length.
std::string cleaned(const std::string& line)
{
    std::string text = withoutLogPrefix(line);
    const std::size_t what = text.find("what():");
    // The 7 is the length of "what():"; anything in front of it goes as well.
    if (what != std::string::npos)
        text = trimmed(text.substr(what + 7));
    // Repeated, so a doubled label such as "Error: error: x" leaves just "x".
    while (startsWithNoCase(text, "error:"))
        text = trimmed(text.substr(6));
    // Compared as unsigned, so the bytes of UTF-8 letters, negative where char is signed, are not
    // taken for control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    if (text.size() > kLongestReason)
        text = text.substr(0, kLongestReason - 3) + "...";
    return text;
}

// An uncaught exception names its type on this line and its text on the next.
bool namesExceptionType(const std::string& line)
{
    return line.find("terminate called after throwing") != std::string::npos;
}

// Returns a pointer into lines, valid as long as that vector is unchanged, or null. The line
// naming an exception type is passed over because a type like std::runtime_error itself contains
// "rror" and would hide the text on the next line. A bare "Error:" is passed over too, as nothing
// is left of it once cleaned.
const std::string* firstStatement(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        if (!isTraceLine(line) && !namesExceptionType(line) && statesFailure(line) && !cleaned(line).empty())
            return &line;
    return nullptr;
}

} // namespace

bool isTraceLine(const std::string& line)
{
    if (blank(line) || isProgressLine(trimmed(line)))
        return true;
    const std::string text = trimmed(line);
    if (text.empty() || text[0] != '[')
        return false;
    // Looked for anywhere in a line that starts with a bracket, since time and thread fields may
    // come before the level.
    return std::any_of(std::begin(kTraceLevels), std::end(kTraceLevels),
                       [&](const char* level) { return text.find(level) != std::string::npos; });
}

// A case-sensitive search for substrings, which is why several forms are listed in both spellings,
// while "rror" covers "Error" and "error" at once.
bool statesFailure(const std::string& line)
{
    return std::any_of(std::begin(kFailureForms), std::end(kFailureForms),
                       [&](const char* form) { return line.find(form) != std::string::npos; });
}

std::string failureReason(const std::vector<std::string>& errorLines, const std::vector<std::string>& outputLines)
{
    // The whole error stream is searched before standard output, so a later statement there still
    // wins over any on standard output.
    if (const std::string* line = firstStatement(errorLines))
        return cleaned(*line);
    if (const std::string* line = firstStatement(outputLines))
        return cleaned(*line);
    std::vector<std::string> last;
    // Walks back from the end but inserts at the front, so the lines keep their order: of a, b, c,
    // d the reason becomes "b / c / d".
    for (auto it = errorLines.rbegin(); it != errorLines.rend() && last.size() < kFallbackLines; ++it)
        if (!isTraceLine(*it) && !cleaned(*it).empty())
            last.insert(last.begin(), cleaned(*it));
    std::string reason;
    for (const std::string& text : last)
        reason += (reason.empty() ? "" : " / ") + text;
    // Each piece is already limited, but three of them with separators can reach 1206 bytes, so
    // the joined text is cut again.
    return reason.size() > kLongestReason ? reason.substr(0, kLongestReason - 3) + "..." : reason;
}

namespace
{

// Indexed by the value of PrintPart: the order must match the enumerators, and a new part needs
// its name at the same position.
const char* const kPrintPartNames[] = {"a model", "a support", "the brim", "the raft", "the wall", "the prime tower",
                                       "the prime pad"};

std::string millimetres(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

// The plate is centred on the origin, so a size of 300 reads "-150.0..150.0".
std::string span(float size)
{
    return millimetres(-size / 2) + ".." + millimetres(size / 2);
}

// Gives an empty string for no files, which several texts below test to leave the names out.
std::string joined(const std::vector<std::string>& files)
{
    std::string names;
    for (const std::string& file : files)
        names += (names.empty() ? "" : ", ") + file;
    return names;
}

} // namespace

std::string printPartName(PrintPart part)
{
    return kPrintPartNames[static_cast<int>(part)];
}

std::string beyondPlateText(PrintPart part, float x, float y, float sizeX, float sizeY,
                            const std::vector<std::string>& files, bool tower)
{
    const std::string models = joined(files);
    // These parts lie round the models rather than belong to them: they read "round" instead of
    // "of", and get the extra advice at the end.
    const bool laidRound = part == PrintPart::Brim || part == PrintPart::Raft || part == PrintPart::Wall;
    std::string text = printPartName(part) + (models.empty() ? "" : (laidRound ? " round " : " of ") + models) +
                       " would be printed beyond the plate, at X " + millimetres(x) + " Y " + millimetres(y) +
                       ", and the plate spans X " + span(sizeX) + ", Y " + span(sizeY) + " mm: move ";
    // Only the tower has to move here, so the advice about the models is skipped.
    if (part == PrintPart::Tower)
        return text + "the prime tower onto the plate, clear of its edge";
    text += (models.empty() ? std::string("the models") : models) + (tower ? " and the prime tower" : "") +
            " onto the plate, clear of its edge";
    if (laidRound)
        text += ", make the models smaller or turn " + printPartName(part) + " off";
    return text;
}

// Null for a model, a support, the tower and the pad; GcodeWriter::refuseBeyondPlate then throws
// the text alone, without key and files.
const char* beyondPlateRefusal(PrintPart part)
{
    switch (part)
    {
    case PrintPart::Raft:
        return kRaftBeyondPlate;
    case PrintPart::Brim:
        return kBrimBeyondPlate;
    case PrintPart::Wall:
        return kWallBeyondPlate;
    default:
        return nullptr;
    }
}

std::string noPadRoomText(const std::vector<std::string>& files)
{
    const std::string names = joined(files);
    return "no free room on the plate for the prime pad of the models in " + names +
           ": move the models apart, make them smaller or turn the prime pad off";
}

std::string aboveMachineText(PrintPart part, float z, float sizeZ, const std::vector<std::string>& files, bool raft)
{
    const std::string models = joined(files);
    char heights[96];
    // Two decimals for the height, so a small excess stays visible: 200.04 against a machine of
    // 200.0.
    std::snprintf(heights, sizeof(heights), " would be printed up to Z %.2f, and the machine reaches %.1f mm: ",
                  double(z), double(sizeZ));
    return printPartName(part) + (models.empty() ? "" : " of " + models) + heights + "make " +
           (models.empty() ? std::string("the models") : models) + " lower" + (raft ? " or turn the raft off" : "");
}

// top is the highest of the named models. With top 195, lift 10 and sizeZ 200 the head would need
// 205, which the machine lacks.
std::string noWayOverText(const std::vector<std::string>& files, float top, float lift, float sizeZ)
{
    const std::string models = joined(files);
    char heights[160];
    std::snprintf(heights, sizeof(heights),
                  " on its way to the next model: they stand up to Z %.2f, the head passes %.1f mm above them and "
                  "the machine reaches %.1f mm: ",
                  double(top), double(lift), double(sizeZ));
    return "printed one after another, the head cannot pass over " + models + heights + "make " + models +
           " lower or print them all at once";
}

std::string tooCloseText(const std::vector<std::string>& files, float clearance)
{
    char apart[64];
    std::snprintf(apart, sizeof(apart), " stand closer than %.1f mm", double(clearance));
    return "printed one after another, the models in " + joined(files) + apart +
           " to each other, or one within another's outline seen from above, and the head would hit one while "
           "printing another: move them apart or print them all at once";
}

std::string modelsMeetText(const std::vector<std::string>& files)
{
    // The files come from both sides of a meeting, the earlier sequence and the later one, since
    // moving either may help.
    return "printed one after another, the models in " + joined(files) +
           " would be printed into each other: what is laid round or under one of them (its raft, brim or "
           "supports) reaches under another. Move them apart or print them all at once";
}

std::string vaseWithTowerText()
{
    return "vase mode prints the model as one unbroken spiral, which visits to the prime tower would break on "
           "every layer: turn vase mode or the prime tower off";
}

} // namespace cwslicer
