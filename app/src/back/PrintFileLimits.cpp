#include "back/PrintFileLimits.h"

#include "back/DigestedFile.h"
#include "back/TextMgr.h"

#include "front/GXFileHeader.h"

#include "GcodeLine.h"
#include "X3gCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const TextId kNozzleText{784};
const TextId kBedText{785};
const TextId kExtentText{786};
const TextId kHeightText{787};
const TextId kMotorText{788};
const TextId kUnknownHeader{810};
const TextId kReadFailed{811};
const TextId kOpenFailed{812};
const TextId kUnknownKind{813};
const TextId kUnknownCommand{814};
const TextId kHeaderWords{815};
const TextId kDepthText{816};
const TextId kSpanText{817};
const TextId kCommandAt{818};
const TextId kEndsInALine{819};
const TextId kEndsInACommand{820};
const TextId kLengthDisagrees{821};
const TextId kUnknownLines{828};
const TextId kLineQuoted{829};
const TextId kMoreLines{830};
const TextId kNoEndCode{831};
const TextId kReachText{865};
const TextId kTopText{866};
const TextId kBelowText{867};

// A move the check cannot place: where it reaches is not known, so it is asked about. Each is
// told once, with the words of the first line that asks it.
enum class Unplaced { OtherPlane, BothCentres, UnknownStart, ShiftedZ };
const TextId kUnplacedTexts[] = {TextId{822}, TextId{823}, TextId{824}, TextId{825}};

enum class Line { Nozzle, Bed, Extent, Height, Depth, Span, Motor };

// The number of the rows that the move reader fills: any of G0 to G3.
constexpr int kMove = -1;
constexpr double kPi = 3.14159265358979323846;

// What is checked: a word of a command against the machine's limit. `command` and `number`
// name the command ("M140"), `letter` the word ("S"), `axis` what the line calls it where it
// names one.
struct Check
{
    char command;
    int number;
    char letter;
    Line line;
    const char* axis;
    float (*limit)(const DatMachine&);
};

// A line or byte of the file, or a count of lines, as the limits beside it are written: in the
// locale's digits; no group marks, as a file's places are numbered.
QString placeText(qint64 number)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number);
}

float nozzle(const DatMachine& m) { return m.maxExtruderTemp; }
float bed(const DatMachine& m) { return m.maxPlatTemp; }
// The extent command and the moves reach from the platform's centre.
float halfX(const DatMachine& m) { return m.frameSizeX / 2; }
float halfY(const DatMachine& m) { return m.frameSizeY / 2; }
float height(const DatMachine& m) { return m.frameSizeZ; }
float widthX(const DatMachine& m) { return m.frameSizeX; }
float widthY(const DatMachine& m) { return m.frameSizeY; }
// Once homed, Z 0 is the bed's surface: below it the nozzle drives into the bed.
float bedSurface(const DatMachine&) { return 0.0f; }
float motorX(const DatMachine& m) { return m.motorCurrentX; }
float motorY(const DatMachine& m) { return m.motorCurrentY; }
float motorZ(const DatMachine& m) { return m.motorCurrentZ; }
float motorA(const DatMachine& m) { return m.motorCurrentA; }
float motorB(const DatMachine& m) { return m.motorCurrentB; }

// A heater command sets its target with S, or with R for one it waits for whether heating or
// cooling; the firmware takes either. The move rows are filled by the move reader, which knows
// where each move starts: a move reaches as far as its position in the machine's coordinates,
// and, where the file does not tell where a run of moves starts, as far as the run spans.
const Check kChecks[] = {
    {'M', 104, 'S', Line::Nozzle, "", nozzle},
    {'M', 104, 'R', Line::Nozzle, "", nozzle},
    {'M', 109, 'S', Line::Nozzle, "", nozzle},
    {'M', 109, 'R', Line::Nozzle, "", nozzle},
    {'M', 140, 'S', Line::Bed, "", bed},
    {'M', 140, 'R', Line::Bed, "", bed},
    {'M', 190, 'S', Line::Bed, "", bed},
    {'M', 190, 'R', Line::Bed, "", bed},
    {'M', 118, 'X', Line::Extent, "X", halfX},
    {'M', 118, 'Y', Line::Extent, "Y", halfY},
    {'M', 118, 'Z', Line::Height, "Z", height},
    {'G', kMove, 'X', Line::Extent, "X", halfX},
    {'G', kMove, 'Y', Line::Extent, "Y", halfY},
    {'G', kMove, 'Z', Line::Height, "Z", height},
    {'G', kMove, 'Z', Line::Depth, "Z", bedSurface},
    {'G', kMove, 'X', Line::Span, "X", widthX},
    {'G', kMove, 'Y', Line::Span, "Y", widthY},
    {'G', kMove, 'Z', Line::Span, "Z", height},
    {'G', 130, 'X', Line::Motor, "X", motorX},
    {'G', 130, 'Y', Line::Motor, "Y", motorY},
    {'G', 130, 'Z', Line::Motor, "Z", motorZ},
    {'G', 130, 'A', Line::Motor, "A", motorA},
    {'G', 130, 'B', Line::Motor, "B", motorB},
};
constexpr int kCheckCount = int(sizeof kChecks / sizeof kChecks[0]);

// Checks of one line and axis are one limit, told once: the first of them holds what was asked.
int findLeader(Line line, const char* axis)
{
    for (int i = 0;; ++i)
        if (kChecks[i].line == line && qstrcmp(kChecks[i].axis, axis) == 0)
            return i;
}

const std::vector<int> kLeaders = [] {
    std::vector<int> all(kCheckCount);
    for (int i = 0; i < kCheckCount; ++i)
        all[std::size_t(i)] = findLeader(kChecks[i].line, kChecks[i].axis);
    return all;
}();

int leader(int index) { return kLeaders[std::size_t(index)]; }

const char* const kAxisNames[] = {"X", "Y", "Z", "A", "B"};

// Where each line holds what was asked along each axis (X, Y, Z).
struct AxisSlots
{
    int extent[3];
    int depth;
    int span[3];
};

const AxisSlots kSlots = [] {
    AxisSlots s{};
    s.extent[0] = findLeader(Line::Extent, "X");
    s.extent[1] = findLeader(Line::Extent, "Y");
    s.extent[2] = findLeader(Line::Height, "Z");
    s.depth = findLeader(Line::Depth, "Z");
    for (int a = 0; a < 3; ++a)
        s.span[a] = findLeader(Line::Span, kAxisNames[a]);
    return s;
}();

using graph::GcodeLine;
using Word = GcodeLine::Word;

bool isDigit(char c) { return GcodeLine::isDigit(c); }

// The word's number; false when no digit follows its letter.
bool valueOf(const Word& w, double& value) { return GcodeLine::number(w, value); }

// What the check does with a command it knows: reads it for where the head goes, what it heats
// and how the lines after it read, or passes it as moving and heating nothing; a message's
// words are its text.
enum class Known : unsigned char { No, Read, Harmless, Message };

// Every command the check knows, with the letters of the words it takes. A line holding any
// other command, a sub-code ("G92.1"), or a word of another letter could not be checked: the
// printer may read it as a heater, a move or an offset. Nor could a letter without a number,
// but where it names an axis, as every firmware reads it: a firmware may read the number after
// a bare letter as 0 ("G1 Z F3000" to Z0) or pass the word over.
struct KnownCommand
{
    char command;
    int number;
    const char* letters;
    Known known;
    // The letters that may stand without a number, naming an axis.
    const char* axes = "";
    // Whether its T names a head (which the machine must have), not a setting of its own.
    bool toolT = true;
};

const KnownCommand kKnown[] = {
    // Moves, homing and where the coordinates stand.
    {'G', 0, "XYZEF", Known::Read},
    {'G', 1, "XYZEF", Known::Read},
    {'G', 2, "XYZEFIJKRP", Known::Read},
    {'G', 3, "XYZEFIJKRP", Known::Read},
    {'G', 28, "XYZ", Known::Read, "XYZ"},
    {'G', 161, "XYZF", Known::Read, "XYZ"},
    {'G', 162, "XYZF", Known::Read, "XYZ"},
    {'M', 132, "XYZAB", Known::Read, "XYZAB"},
    {'G', 92, "XYZE", Known::Read},
    // Units, absolute or relative moves, the plane of arcs.
    {'G', 17, "", Known::Read},
    {'G', 18, "", Known::Read},
    {'G', 19, "", Known::Read},
    {'G', 20, "", Known::Read},
    {'G', 21, "", Known::Read},
    {'G', 90, "", Known::Read},
    {'G', 91, "", Known::Read},
    // Heaters, the extent and the motor currents, checked against the machine.
    {'M', 104, "SRT", Known::Read},
    {'M', 109, "SRT", Known::Read},
    {'M', 140, "SRT", Known::Read},
    {'M', 190, "SRT", Known::Read},
    {'M', 118, "XYZ", Known::Read},
    {'G', 130, "XYZAB", Known::Read},
    // Moving and heating nothing: a dwell, waiting for the heaters, a pause, a message, the
    // progress, the fans, the extrusion modes, the head that extrudes next, the motors off.
    {'G', 4, "PS", Known::Harmless},
    {'M', 116, "", Known::Harmless},
    {'M', 25, "", Known::Harmless},
    {'M', 117, "", Known::Message},
    {'M', 73, "PRQS", Known::Harmless},
    {'M', 106, "PS", Known::Harmless},
    {'M', 107, "P", Known::Harmless},
    {'M', 126, "", Known::Harmless},
    {'M', 127, "", Known::Harmless},
    {'M', 82, "", Known::Harmless},
    {'M', 83, "", Known::Harmless},
    {'M', 108, "T", Known::Harmless},
    {'M', 18, "XYZEAB", Known::Harmless, "XYZEAB"},
    {'M', 84, "XYZES", Known::Harmless, "XYZE"},
    // Motion limits: the accelerations, the top speeds and the jerk the planner keeps to (M566
    // the jerk of another family of firmwares). T of the acceleration and jerk commands is that
    // of travel moves.
    {'M', 201, "XYZET", Known::Harmless},
    {'M', 203, "XYZET", Known::Harmless},
    {'M', 204, "PRTS", Known::Harmless, "", false},
    {'M', 205, "BSTXYZEJ", Known::Harmless, "", false},
    {'M', 566, "XYZE", Known::Harmless},
};

// The numbers of G and M commands the check can know.
constexpr int kCodes = 1000;

// Where each G (0) and M (1) command is in kKnown, plus one; 0 for one not known.
const std::vector<unsigned char> kKnownAt = [] {
    std::vector<unsigned char> at(2 * kCodes, 0);
    for (std::size_t i = 0; i < sizeof kKnown / sizeof kKnown[0]; ++i)
        at[std::size_t((kKnown[i].command == 'M') * kCodes + kKnown[i].number)] = static_cast<unsigned char>(i + 1);
    return at;
}();

quint32 letterBits(const char* letters)
{
    quint32 bits = 0;
    for (const char* l = letters; *l; ++l)
        bits |= 1u << (*l - 'A');
    return bits;
}

// The letters each command of kKnown takes, and those it takes without a number, a bit for each.
struct Letters
{
    quint32 taken;
    quint32 bare;
};

const std::vector<Letters> kKnownLetters = [] {
    std::vector<Letters> letters;
    for (const KnownCommand& k : kKnown)
        letters.push_back(Letters{letterBits(k.letters), letterBits(k.axes)});
    return letters;
}();

// The command a line's word names: its letter and number, written as whole digits; -1 for a
// number of another form (a sub-code, a sign, none).
int commandNumber(const Word& w)
{
    const char* p = w.text;
    const char* end = w.text + w.size;
    while (p < end && GcodeLine::isBlank(*p))
        ++p;
    int number = 0;
    for (const char* q = p; q < end; ++q) {
        if (!isDigit(*q) || number >= kCodes)
            return -1;
        number = number * 10 + (*q - '0');
    }
    return p < end && number < kCodes ? number : -1;
}

// Whether a tool word names one of the machine's `heads`: whole digits, as the firmware picks
// the head by them.
bool namesAHead(const Word& w, int heads)
{
    const int head = commandNumber(w);
    return head >= 0 && head < heads;
}

// What the check does with the command `words` begin with, the words after it being its own;
// `takesItsWords` tells whether the command takes each of them as written: in capitals (a
// firmware that reads capitals only passes over a word in small letters: "g28" homes nothing),
// with its number or naming an axis, a tool word naming a head the machine has.
Known knownOf(const Word* words, int n, int heads, char& command, int& number, bool& takesItsWords)
{
    command = words[0].letter;
    number = commandNumber(words[0]);
    if ((command != 'G' && command != 'M') || number < 0)
        return Known::No;
    const int at = kKnownAt[std::size_t((command == 'M') * kCodes + number)] - 1;
    if (at < 0)
        return Known::No;
    const Letters letters = kKnownLetters[std::size_t(at)];
    quint32 given = 0;
    quint32 bare = 0;
    bool lowerCase = words[0].lowerCase;
    const Word* tool = nullptr;
    for (int k = 1; k < n; ++k) {
        const Word& w = words[k];
        const quint32 bit = 1u << (w.letter - 'A');
        given |= bit;
        bare |= w.size == 0 ? bit : 0u;
        lowerCase = lowerCase || w.lowerCase;
        tool = w.letter == 'T' ? &w : tool;
    }
    takesItsWords = !(given & ~letters.taken) && !(bare & ~letters.bare) && !lowerCase
                    && (!tool || !kKnown[at].toolT || namesAHead(*tool, heads));
    return kKnown[at].known;
}

// The engine's end code ends with the motors off: a file the engine wrote that does not end so
// was cut off before it.
constexpr char kEndCommand = 'M';
constexpr int kEndNumber = 18;
// The first comment the engine writes of a print: a file whose comments before its first
// command hold it is one the engine wrote.
const char kOwnFirstComment[] = ";perimeter_shells:";
// How many of the lines the check does not know it quotes.
constexpr int kUnknownShown = 3;
// How much of such a line it quotes.
constexpr int kQuotedBytes = 48;

// The highest value the file asks for one check, and the words that asked it.
struct Asked
{
    float value = 0.0f;
    QString words;
    bool found = false;
};

// Notes `value` where it is more than what was asked before; the words are made only then.
template <class Words>
void note(Asked& asked, double value, const Words& words)
{
    const float v = float(value);
    if (!asked.found || v > asked.value)
        asked = Asked{v, words(), true};
}

// The places a move may go beyond: along X and Y from the centre, above the machine's height,
// below the bed.
using Way = PrintFileLimits::Way;
constexpr int kWays = PrintFileLimits::WayCount;

// What of a line is quoted: its number and, cut short where long, its words as written.
struct LineCopy
{
    qint64 line = 0;
    QByteArray bytes;
    bool cut = false;
};

// Where the print head is along one axis, as far as the file tells, and how far it has gone
// since it was last at a place the file does not give.
struct Axis
{
    // The coordinates are the machine's: no G92 has shifted them since the last homing.
    bool machineFrame = true;
    bool known = false;
    double at = 0.0;
    // The head's way from where the run began, and the least and most of it.
    double moved = 0.0;
    double low = 0.0;
    double high = 0.0;

    void startRun() { moved = low = high = 0.0; }
    void go(double by)
    {
        moved += by;
        low = std::min(low, moved);
        high = std::max(high, moved);
    }
};

// The state the firmware keeps between lines that the checks need, and what was asked.
struct Reading
{
    std::vector<Asked> asked = std::vector<Asked>(kCheckCount);
    // Why some of the moves could not be placed, each kind once, in the order met.
    QStringList unplaced;
    unsigned unplacedKinds = 0;
    // The file ends inside a line or command: a copy cut short, which the printer would print
    // as far as it goes.
    bool cutShort = false;
    Axis axes[3];
    bool relative = false;
    // Arcs turn in the XY plane (G17), not in XZ or YZ (G18, G19).
    bool arcsInXY = true;
    // Millimetres in one unit of the file's coordinates: 25.4 after G20.
    double unit = 1.0;
    // The heads of the machine, which a tool word may name.
    int heads = 1;
    std::vector<Word> words = std::vector<Word>(64);
    // The number of the line read last, from the first line of the G-code.
    qint64 line = 0;
    // The line read now, for quoting it: none in an x3g file, whose commands are told by byte.
    const char* lineBegin = nullptr;
    const char* lineEnd = nullptr;
    // Where the reading is: the line's number, or the x3g command's byte.
    qint64 position = 0;
    // How far the moves reach each way, with the line that first goes that far (copied as it is
    // quoted: a quote made at every farther move would slow the reading of a file rising line
    // by line); how far the machine reaches each way, and where the first move beyond it is.
    PrintFileLimits::Reach reach;
    LineCopy farLine[kWays];
    float reachLimit[kWays] = {};
    qint64 firstBeyondAt[kWays] = {-1, -1, -1, -1};
    // Where the first thing the check could not check is: a line it does not know, a move it
    // cannot place; -1 for none.
    qint64 firstUncheckedAt = -1;
    // The first lines the check does not know, quoted with their numbers, and how many there are.
    QStringList unknown;
    qint64 unknownCount = 0;
    // Whether a command was read yet, whether the file says the engine wrote it, and whether
    // the last command read ends the engine's end code.
    bool commandSeen = false;
    bool ownFile = false;
    bool endedByEndCode = false;
};

void noteUnchecked(Reading& r)
{
    if (r.firstUncheckedAt < 0)
        r.firstUncheckedAt = r.position;
}

template <class Words>
void noteUnplaced(Unplaced kind, Reading& r, const Words& words)
{
    noteUnchecked(r);
    const unsigned bit = 1u << unsigned(kind);
    if (r.unplacedKinds & bit)
        return;
    r.unplacedKinds |= bit;
    r.unplaced << TextMgr::ts(kUnplacedTexts[int(kind)]).arg(words());
}

int axisIndex(char letter) { return letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : -1; }

// The head, along axis `a`, is somewhere the file does not give, in the machine's coordinates.
void home(Axis& axis) { axis = Axis{}; }

// The file says the head is at `at` (G92, an x3g position set): that shifts the coordinates out
// of the machine's, unless it is where the head is known to be already.
void declare(Axis& axis, bool known, double at)
{
    if (known && axis.known && axis.machineFrame && at == axis.at)
        return;
    axis.machineFrame = false;
    axis.known = known;
    axis.at = at;
}

LineCopy lineCopy(const char* p, const char* end, qint64 line);

// A move `value` far `way`: the farthest is kept with the first line that goes that far (an x3g
// command is told by its byte once the reading is done), and the first move beyond the machine.
void noteReach(Way way, double value, Reading& r)
{
    PrintFileLimits::Reach::Far& far = r.reach.ways[way];
    if (far.at < 0 || float(value) > float(far.value)) {
        far.value = value;
        far.at = r.position;
        if (r.lineBegin)
            r.farLine[way] = lineCopy(r.lineBegin, r.lineEnd, r.line);
    }
    if (float(value) > r.reachLimit[way] && r.firstBeyondAt[way] < 0)
        r.firstBeyondAt[way] = r.position;
}

// What the head reaches at `at` along axis `a`, where that is the machine's coordinate.
template <class Words>
void noteAt(int a, double at, Reading& r, const Words& words)
{
    const Way way = a < 2 ? Way(a) : at >= 0 ? PrintFileLimits::Up : PrintFileLimits::Down;
    const int slot = a < 2 ? kSlots.extent[a] : at >= 0 ? kSlots.extent[2] : kSlots.depth;
    const double value = std::fabs(at);
    note(r.asked[std::size_t(slot)], value, words);
    noteReach(way, value, r);
}

template <class Words>
void noteSpan(int a, Reading& r, const Words& words)
{
    const Axis& axis = r.axes[a];
    note(r.asked[std::size_t(kSlots.span[a])], axis.high - axis.low, words);
}

// A move along axis `a` to `value`, or by it when `relative`, in millimetres.
template <class Words>
void moveAxis(int a, double value, bool relative, Reading& r, const Words& words)
{
    Axis& axis = r.axes[a];
    // The bed's surface is a place in the machine's coordinates, which a G92 left behind.
    if (a == 2 && !axis.machineFrame)
        noteUnplaced(Unplaced::ShiftedZ, r, words);
    if (relative) {
        axis.at += value;
        axis.go(value);
    } else {
        if (axis.known)
            axis.go(value - axis.at);
        else
            axis.startRun();
        axis.at = value;
        axis.known = true;
    }
    if (axis.known && axis.machineFrame)
        noteAt(a, axis.at, r, words);
    noteSpan(a, r, words);
}

QString wordText(const Word& w)
{
    return QLatin1Char(w.letter) + QString::fromLatin1(w.text, w.size).trimmed();
}

QString commandText(char command, int number)
{
    return QLatin1Char(command) + QString::number(number);
}

// The command with one of its words, as the user is told what asked a value.
QString wordsText(char command, int number, const Word& w)
{
    return commandText(command, number) + QLatin1Char(' ') + wordText(w);
}

// The command with all its words.
QString lineText(char command, int number, const Word* words, int n)
{
    QString text = commandText(command, number);
    for (int i = 0; i < n; ++i)
        text += QLatin1Char(' ') + wordText(words[i]);
    return text;
}

// An arc's centre from its start (the origin), its end and its radius: on the side of the
// chord that its turn and the radius's sign choose; false for no arc the firmware could draw.
bool centreByRadius(double dx, double dy, double radius, bool clockwise, double& i, double& j)
{
    const double chord = std::hypot(dx, dy);
    if (chord == 0.0)
        return false;
    const double rise = 4.0 * radius * radius - chord * chord;
    double h = rise > 0.0 ? std::sqrt(rise) / chord : 0.0;
    if (clockwise)
        h = -h;
    if (radius < 0)
        h = -h;
    i = 0.5 * (dx - dy * h);
    j = 0.5 * (dy + dx * h);
    return true;
}

// True when the angle `theta` lies on the way from `from` turning by `sweep` (radians).
bool swept(double from, double sweep, double theta, bool clockwise)
{
    constexpr double kTurn = 2.0 * kPi;
    const double way = std::fmod((clockwise ? from - theta : theta - from) + 2.0 * kTurn, kTurn);
    return way <= sweep;
}

// What an arc (G2 clockwise, G3 counter-clockwise, in the XY plane) reaches between its start
// and its end: where it crosses the circle's extremes along X and Y. Its end is a move of its
// own; an arc with turns added reaches round the whole circle. An arc whose start the file
// does not tell, or that gives its centre both by I and J and by R (firmwares differ in which
// they take), cannot be placed; how far the first spans is still told where its way from its
// start is known.
void readArc(bool clockwise, const Word* words, int n, Reading& r)
{
    const auto text = [&] { return lineText('G', clockwise ? 2 : 3, words, n); };
    if (!r.axes[0].known || !r.axes[1].known)
        noteUnplaced(Unplaced::UnknownStart, r, text);
    double end[2] = {0.0, 0.0};
    double centre[2] = {0.0, 0.0};
    double radius = 0.0;
    bool byCentre = false;
    bool byRadius = false;
    // Turns added to the arc (P): firmwares count them differently, so the arc is taken for a
    // whole circle.
    bool turns = false;
    for (int k = 0; k < n; ++k) {
        const Word& w = words[k];
        const int a = w.letter == 'X' ? 0 : w.letter == 'Y' ? 1 : w.letter == 'I' ? 2 : w.letter == 'J' ? 3 : -1;
        double value = 0.0;
        if (w.letter == 'P') {
            turns = turns || !valueOf(w, value) || value != 0.0;
            continue;
        }
        if ((a < 0 && w.letter != 'R') || !valueOf(w, value))
            continue;
        value *= r.unit;
        if (a < 0) {
            radius = value;
            byRadius = true;
        } else if (a >= 2) {
            centre[a - 2] = value;
            byCentre = true;
        } else if (r.relative) {
            end[a] = value;
        } else if (r.axes[a].known) {
            end[a] = value - r.axes[a].at;
        } else {
            return;
        }
    }
    if (byCentre && byRadius) {
        noteUnplaced(Unplaced::BothCentres, r, text);
        return;
    }
    if (!byCentre && !(byRadius && centreByRadius(end[0], end[1], radius, clockwise, centre[0], centre[1])))
        return;
    const double rad = std::hypot(centre[0], centre[1]);
    if (!(rad > 0.0) || !std::isfinite(rad))
        return;
    const double from = std::atan2(-centre[1], -centre[0]);
    const double to = std::atan2(end[1] - centre[1], end[0] - centre[0]);
    constexpr double kTurn = 2.0 * kPi;
    double sweep = std::fmod((clockwise ? from - to : to - from) + 2.0 * kTurn, kTurn);
    // The same start and end: a whole circle.
    if (sweep <= 0.0 || turns)
        sweep = kTurn;
    double low[2] = {std::min(0.0, end[0]), std::min(0.0, end[1])};
    double high[2] = {std::max(0.0, end[0]), std::max(0.0, end[1])};
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double theta = quarter * kPi / 2.0;
        if (!swept(from, sweep, theta, clockwise))
            continue;
        const double p[2] = {centre[0] + rad * std::cos(theta), centre[1] + rad * std::sin(theta)};
        for (int a = 0; a < 2; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    for (int a = 0; a < 2; ++a) {
        Axis& axis = r.axes[a];
        if (axis.known && axis.machineFrame)
            for (const double reach : {axis.at + low[a], axis.at + high[a]})
                noteAt(a, reach, r, text);
        axis.low = std::min(axis.low, axis.moved + low[a]);
        axis.high = std::max(axis.high, axis.moved + high[a]);
        noteSpan(a, r, text);
    }
}

// A move, G0 to G3: where each axis it names goes. The check follows arcs in the XY plane only.
void readMove(int number, const Word* words, int n, Reading& r)
{
    if (number >= 2 && r.arcsInXY)
        readArc(number == 2, words, n, r);
    else if (number >= 2)
        noteUnplaced(Unplaced::OtherPlane, r, [&] { return lineText('G', number, words, n); });
    for (int k = 0; k < n; ++k) {
        const Word& w = words[k];
        const int a = axisIndex(w.letter);
        double value = 0.0;
        if (a >= 0 && valueOf(w, value))
            moveAxis(a, value * r.unit, r.relative, r, [&] { return wordsText('G', number, w); });
    }
}

// Units (G20 inches, G21 millimetres), absolute or relative moves (G90, G91) and the plane of
// arcs (G17 to G19). Homing
// (G28, G161, G162) and recalling the home offsets (M132) put the named axes, or all for a
// bare G28, back in the machine's coordinates at a place the file does not give; G92 shifts
// them out of it, the head staying where it is (a bare G92 sets every axis to 0).
void readPositioning(char command, int number, const Word* words, int n, Reading& r)
{
    if (command == 'G' && (number == 20 || number == 21)) {
        r.unit = number == 20 ? 25.4 : 1.0;
        return;
    }
    if (command == 'G' && (number == 90 || number == 91)) {
        r.relative = number == 91;
        return;
    }
    if (command == 'G' && number >= 17 && number <= 19) {
        r.arcsInXY = number == 17;
        return;
    }
    const bool homing = (command == 'G' && (number == 28 || number == 161 || number == 162))
                        || (command == 'M' && number == 132);
    const bool shift = command == 'G' && number == 92;
    if (!homing && !shift)
        return;
    bool named = false;
    for (int i = 0; i < n; ++i) {
        const int a = axisIndex(words[i].letter);
        if (a < 0)
            continue;
        named = true;
        Axis& axis = r.axes[a];
        double value = 0.0;
        if (homing) {
            home(axis);
        } else {
            const bool known = valueOf(words[i], value);
            declare(axis, known, value * r.unit);
        }
    }
    // Naming no axis, G28 homes them all; with no word at all, G92 sets them all to 0.
    if (!named && homing && command == 'G' && number == 28)
        for (Axis& a : r.axes)
            home(a);
    if (n == 0 && shift)
        for (Axis& a : r.axes)
            declare(a, true, 0.0);
}

// What the words of a command that is no move ask of the checks of kChecks.
void noteChecks(char command, int number, const Word* args, int count, Reading& r)
{
    for (int i = 0; i < kCheckCount; ++i) {
        const Check& check = kChecks[i];
        if (check.command != command || check.number != number)
            continue;
        for (int k = 0; k < count; ++k) {
            const Word& w = args[k];
            double value = 0.0;
            if (w.letter == check.letter && valueOf(w, value))
                note(r.asked[std::size_t(leader(i))], std::fabs(value), [&] { return wordsText(command, number, w); });
        }
    }
}

// Where the comment after ";" begins on the line from `p` to `end`: a ";" in brackets is
// quoted with them, as what may end the line for some firmwares.
const char* commentAt(const char* p, const char* end)
{
    for (; p < end && *p != ';'; ++p)
        if (*p == '(') {
            const void* close = std::memchr(p, ')', std::size_t(end - p));
            if (!close)
                return end;
            p = static_cast<const char*>(close);
        }
    return p;
}

// What of the line from `p` to `end` is quoted: its words as written without a comment after
// ";" (unless a NUL there is what the check does not read), cut short where long.
LineCopy lineCopy(const char* p, const char* end, qint64 line)
{
    while (p < end && GcodeLine::isBlank(*p))
        ++p;
    if (!std::memchr(p, '\0', std::size_t(end - p)))
        end = commentAt(p, end);
    return LineCopy{line, QByteArray(p, int(std::min<qint64>(end - p, kQuotedBytes))), end - p > kQuotedBytes};
}

// A line as the user is told it: its number and its words, bytes no text has shown as such.
QString quoted(const LineCopy& copy)
{
    QByteArray bytes = copy.bytes;
    for (char& c : bytes)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            c = '?';
    QString text = QString::fromUtf8(bytes).trimmed();
    if (copy.cut)
        text += QChar(0x2026);
    return TextMgr::ts(kLineQuoted).arg(placeText(copy.line), text);
}

QString quoted(const char* p, const char* end, qint64 line) { return quoted(lineCopy(p, end, line)); }

void noteUnknown(const char* p, const char* end, Reading& r)
{
    noteUnchecked(r);
    if (r.unknown.size() < kUnknownShown)
        r.unknown << quoted(p, end, r.line);
    ++r.unknownCount;
}

// A line without a command: before the first command, a comment may say the engine wrote the
// file.
void readCommentLine(const char* p, const char* end, Reading& r)
{
    if (r.commandSeen || r.ownFile)
        return;
    while (p < end && GcodeLine::isBlank(*p))
        ++p;
    const std::size_t size = sizeof kOwnFirstComment - 1;
    r.ownFile = std::size_t(end - p) >= size && std::memcmp(p, kOwnFirstComment, size) == 0;
}

// The checks of one line; the leading line number and any tool word are no command of it. A
// line the check does not know (above) is noted as such, and so is a tool word before a
// command: a firmware changes heads there, or takes the command for the tool's. A tool word
// alone changes heads. A line number without its number is asked: a firmware may take it for
// line 0. True when the line holds a command, or what may be one.
bool readLine(const char* p, const char* end, Reading& r)
{
    r.position = ++r.line;
    r.lineBegin = p;
    r.lineEnd = end;
    const bool plain = GcodeLine::readWords(p, end, r.words);
    const Word* words = r.words.data();
    const int n = int(r.words.size());
    int first = 0;
    // Whether what leads the command reads one way: line numbers with their numbers, in capitals.
    bool lead = true;
    const Word* tool = nullptr;
    for (; first < n && (words[first].letter == 'N' || words[first].letter == 'T'); ++first) {
        const Word& w = words[first];
        lead = lead && !w.lowerCase && (w.letter != 'N' || w.size > 0);
        tool = w.letter == 'T' ? &w : tool;
    }
    if (plain && lead && first == n && !tool) {
        if (n == 0)
            readCommentLine(p, end, r);
        return n > 0;
    }
    char command = 0;
    int number = -1;
    bool takesItsWords = false;
    const Known known =
        first < n ? knownOf(words + first, n - first, r.heads, command, number, takesItsWords) : Known::No;
    bool checked = false;
    if (first == n)
        checked = tool && plain && lead && namesAHead(*tool, r.heads);
    else if (known == Known::Message)
        // A message's words after its command are its text; a NUL may end the line for the
        // printer, which reads on after it as it will, and a firmware keeps no more of it than
        // of any line.
        checked = lead && !tool && !words[first].lowerCase && !std::memchr(p, '\0', std::size_t(end - p))
                  && GcodeLine::fits(p, end);
    else
        checked = plain && lead && !tool && known != Known::No && takesItsWords;
    r.commandSeen = true;
    r.endedByEndCode = checked && command == kEndCommand && number == kEndNumber;
    if (!checked)
        noteUnknown(p, end, r);
    // A command the check reads is read for what it asks however its line reads otherwise.
    if (known != Known::Read)
        return true;
    const Word* args = words + first + 1;
    const int count = n - first - 1;
    if (command == 'G' && number <= 3) {
        readMove(number, args, count, r);
        return true;
    }
    readPositioning(command, number, args, count, r);
    noteChecks(command, number, args, count, r);
    return true;
}

enum class Outcome { Read, Failed, Stopped };

// What a reader of blocks answers to stop the reading: the file cannot be read on.
constexpr std::size_t kStop = std::size_t(-1);

// Reads `file` from its current place to its end a block at a time, handing `take` the bytes
// at hand and where in the file they begin; `take` answers how many of them it used, the rest
// coming again before the next block, or kStop. With none left to read, `take` is told it has
// the last.
template <class Take>
Outcome readBlocks(QFile& file, const PrintFileLimits::Progress& progress, const Take& take)
{
    const qint64 total = file.size();
    std::vector<char> block(static_cast<std::size_t>(PrintFileLimits::kBlockBytes));
    std::size_t kept = 0;
    for (;;) {
        const qint64 got = file.read(block.data() + kept, qint64(block.size() - kept));
        if (got < 0)
            return Outcome::Failed;
        const std::size_t held = kept + std::size_t(got);
        const std::size_t used = take(block.data(), held, got == 0, file.pos() - qint64(held));
        if (used == kStop)
            return Outcome::Failed;
        if (got == 0)
            return Outcome::Read;
        kept = held - used;
        std::memmove(block.data(), block.data() + used, kept);
        if (progress && !progress(file.pos(), total))
            return Outcome::Stopped;
    }
}

// Every line from the current place of `file` to its end, a byte-order mark before the first
// read past; a line longer than a block is read as far as the block holds it. The last line is
// read too where no line end follows it: where it holds a command, the file may be cut off.
Outcome readLines(QFile& file, Reading& r, const PrintFileLimits::Progress& progress)
{
    bool atStart = true;
    return readBlocks(file, progress, [&r, &atStart](const char* data, std::size_t size, bool last, qint64) {
        const char* p = data;
        const char* end = data + size;
        if (atStart && (size >= 3 || last)) {
            atStart = false;
            if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
                p += 3;
        }
        while (const char* e = GcodeLine::stop(p, end)) {
            // A CR whose LF may come with the next block.
            if (!last && e + 1 == end && *e == '\r')
                break;
            readLine(p, e, r);
            p = GcodeLine::next(e, end);
        }
        if (last || (p == data && size == std::size_t(PrintFileLimits::kBlockBytes))) {
            const bool command = p < end && readLine(p, end, r);
            r.cutShort = r.cutShort || (last && command);
            p = end;
        }
        return std::size_t(p - data);
    });
}

qint32 littleI32(const unsigned char* p)
{
    return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
}

qint16 littleI16(const unsigned char* p) { return qint16(quint16(p[0]) | quint16(p[1]) << 8); }

using graph::X3gCommands;

double stepsPerMm(int a) { return a < 2 ? X3gCommands::stepsPerMmXY : X3gCommands::stepsPerMmZ; }

// The axes of the bit field `bits`, X first, that an x3g homing names.
void homeAxes(unsigned bits, Reading& r)
{
    for (int a = 0; a < 3; ++a)
        if (bits & (1u << a))
            home(r.axes[a]);
}

// The x3g commands that move and heat nothing: a delay, waiting for the heaters, the motors on
// or off, a message, the progress, a tune, the start and end of a build, acceleration on or
// off; and the tool actions that set a fan or the blower. Every other command the check does
// not read is asked about, as a line of G-code it does not know.
constexpr unsigned char kX3gHarmless[] = {133, 135, 137, 141, 149, 150, 151, 153, 154, 156};
constexpr unsigned char kX3gToolHarmless[] = {12, 13};

template <std::size_t N>
bool listed(const unsigned char (&codes)[N], unsigned char code)
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// The x3g command at `at` bytes is quoted among what the check does not know.
void noteUnknownCommand(qint64 at, Reading& r)
{
    noteUnchecked(r);
    if (r.unknown.size() < kUnknownShown)
        r.unknown << TextMgr::ts(kCommandAt).arg(placeText(at));
    ++r.unknownCount;
}

// A tool action, `at` bytes into the file: a heater's target is read, a fan passes; an action
// for a head the machine does not have, or any other, is asked about.
void readX3gToolAction(const unsigned char* c, qint64 at, Reading& r)
{
    const bool heater = c[2] == X3gCommands::setToolTemperature || c[2] == X3gCommands::setPlatformTemperature;
    if (c[1] >= r.heads || !(heater || listed(kX3gToolHarmless, c[2])))
        noteUnknownCommand(at, r);
    if (!heater)
        return;
    const int slot = findLeader(c[2] == X3gCommands::setToolTemperature ? Line::Nozzle : Line::Bed, "");
    note(r.asked[std::size_t(slot)], littleI16(c + 4), [at] { return TextMgr::ts(kCommandAt).arg(placeText(at)); });
}

// One x3g command, `at` bytes into the file: its heaters, motor currents, homing and moves, read
// with the same limits as the G-code that the converter makes them of.
void readX3gCommand(const unsigned char* c, qint64 at, Reading& r)
{
    r.position = at;
    const auto where = [at] { return TextMgr::ts(kCommandAt).arg(placeText(at)); };
    switch (c[0]) {
    case X3gCommands::toolAction:
        readX3gToolAction(c, at, r);
        return;
    case X3gCommands::setExtruder:
        if (c[1] >= r.heads)
            noteUnknownCommand(at, r);
        return;
    case X3gCommands::setPotentiometer:
        if (c[1] < 5)
            note(r.asked[std::size_t(findLeader(Line::Motor, kAxisNames[c[1]]))], c[2], where);
        return;
    case X3gCommands::findMinimums:
    case X3gCommands::findMaximums:
    case X3gCommands::recallHome:
        homeAxes(c[1], r);
        return;
    case X3gCommands::setPosition:
    case X3gCommands::setExtendedPosition:
        for (int a = 0; a < 3; ++a)
            declare(r.axes[a], true, littleI32(c + 1 + 4 * a) / stepsPerMm(a));
        return;
    case X3gCommands::queuePointAbsolute:
    case X3gCommands::queueExtendedPoint:
    case X3gCommands::queueNewPoint:
    case X3gCommands::queuePoint: {
        const bool flagged = c[0] == X3gCommands::queueNewPoint || c[0] == X3gCommands::queuePoint;
        const unsigned relative = flagged ? c[25] : 0u;
        for (int a = 0; a < 3; ++a)
            moveAxis(a, littleI32(c + 1 + 4 * a) / stepsPerMm(a), relative & (1u << a), r, where);
        return;
    }
    default:
        if (!listed(kX3gHarmless, c[0]))
            noteUnknownCommand(at, r);
        return;
    }
}

// Every command of an x3g file to its end; a command cut short by the end is no command, as
// the preview reads it. `unread` tells of a command this program does not know, or whose own
// length disagrees with the one it is known by: the firmware goes by that, so what follows is
// no longer read as the firmware reads it.
Outcome readX3g(QFile& file, Reading& r, const PrintFileLimits::Progress& progress, QString& unread)
{
    return readBlocks(file, progress, [&](const char* data, std::size_t size, bool last, qint64 at) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        std::size_t p = 0;
        while (p < size && unread.isEmpty()) {
            const long command = X3gCommands::commandBytes(bytes + p, size - p);
            if (command == X3gCommands::lengthDisagrees)
                unread = TextMgr::ts(kLengthDisagrees).arg(placeText(at + qint64(p)));
            else if (command < 0)
                unread = TextMgr::ts(kUnknownCommand).arg(placeText(at + qint64(p)));
            else if (command == 0 || std::size_t(command) > size - p)
                break;
            else {
                readX3gCommand(bytes + p, at + qint64(p), r);
                p += std::size_t(command);
            }
        }
        // A command cut short by the end of the file is none.
        r.cutShort = r.cutShort || (last && unread.isEmpty() && p < size);
        return !unread.isEmpty() ? kStop : last ? size : p;
    });
}

// The header's heater settings, noted after the commands: a command that asks as much is the
// one named.
struct HeaderTemps
{
    quint16 bed = 0, right = 0, left = 0;
};

// The longest print time, in seconds, and filament, in micrometres, a header may tell: what a
// signed 32-bit count holds, as the printer shows them.
constexpr quint32 kHeaderCountMax = 0x7FFFFFFF;

// Whether the header's parts fit the file: the pictures (where given: 0 is none) between the
// header and the G-code, in their order, the G-code after the header and in the file, times and
// lengths a count holds.
bool fitsFile(const engine::GXFileHeader& h, qint64 fileSize)
{
    const quint32 start = engine::GXFileHeader::size;
    const auto picture = [&](quint32 at, quint32 from) { return at == 0 || (at >= from && at <= h.gcodeOffset); };
    return h.gcodeOffset >= start && h.gcodeOffset <= fileSize && picture(h.thumb1Offset, start)
           && picture(h.thumb2Offset, std::max(start, h.thumb1Offset)) && h.printTime <= kHeaderCountMax
           && h.filamentRight <= kHeaderCountMax && h.filamentLeft <= kHeaderCountMax;
}

// The header of a .gx file, when it is one this program knows and fits the file.
bool readHeader(QFile& file, engine::GXFileHeader& header)
{
    return header.fromBytes(file.read(engine::GXFileHeader::size))
           && qstrncmp(header.magic, "xgcode 1.0\n", 11) == 0 && fitsFile(header, file.size());
}

void noteHeader(const HeaderTemps& temps, std::vector<Asked>& asked)
{
    const auto header = [] { return TextMgr::ts(kHeaderWords); };
    if (temps.bed > 0)
        note(asked[std::size_t(findLeader(Line::Bed, ""))], temps.bed, header);
    for (quint16 t : {temps.right, temps.left})
        if (t > 0)
            note(asked[std::size_t(findLeader(Line::Nozzle, ""))], t, header);
}

float allowed(const Check& check, const DatMachine& machine)
{
    const float limit = check.limit(machine);
    return check.line == Line::Motor ? limit * PrintFileLimits::kMotorMargin : limit;
}

// A limit the machine's record does not give is not checked; the bed's surface is always known.
bool limitGiven(const Check& check, const DatMachine& machine)
{
    return check.line == Line::Depth || check.limit(machine) > 0.0f;
}

QString limitText(const Check& check, const Asked& asked, const DatMachine& machine)
{
    const QLocale locale;
    const bool length = check.line != Line::Nozzle && check.line != Line::Bed && check.line != Line::Motor;
    const QString value = length ? PrintFileLimits::lengthText(asked.value, check.limit(machine))
                                 : locale.toString(asked.value);
    const QString limit = locale.toString(check.limit(machine));
    const QString axis = QLatin1String(check.axis);
    switch (check.line) {
    case Line::Nozzle:
        return TextMgr::ts(kNozzleText).arg(value, asked.words, limit);
    case Line::Bed:
        return TextMgr::ts(kBedText).arg(value, asked.words, limit);
    case Line::Extent:
        return TextMgr::ts(kExtentText).arg(value, axis, asked.words, limit);
    case Line::Height:
        return TextMgr::ts(kHeightText).arg(value, asked.words, limit);
    case Line::Depth:
        return TextMgr::ts(kDepthText).arg(value, asked.words);
    case Line::Span:
        return TextMgr::ts(kSpanText).arg(value, axis, asked.words, limit);
    case Line::Motor:
        return TextMgr::ts(kMotorText).arg(axis, value, asked.words, limit);
    }
    return QString();
}

// The limits that what was read goes beyond, in the table's order. How far the moves span is
// told only for an axis whose reach is not already told: it follows from it.
QStringList beyondLimits(const Reading& reading, const DatMachine& machine, bool withMotors)
{
    std::vector<bool> over(kCheckCount, false);
    for (int i = 0; i < kCheckCount; ++i) {
        const Check& c = kChecks[i];
        const Asked& asked = reading.asked[std::size_t(i)];
        over[std::size_t(i)] = leader(i) == i && asked.found && limitGiven(c, machine)
                               && (c.line != Line::Motor || withMotors) && asked.value > allowed(c, machine);
    }
    QStringList lines;
    for (int i = 0; i < kCheckCount; ++i) {
        if (!over[std::size_t(i)])
            continue;
        if (kChecks[i].line == Line::Span) {
            bool told = false;
            for (int k = 0; k < kCheckCount; ++k)
                told = told || (over[std::size_t(k)] && kChecks[k].line != Line::Span
                                && qstrcmp(kChecks[k].axis, kChecks[i].axis) == 0);
            if (told)
                continue;
        }
        lines << limitText(kChecks[i], reading.asked[std::size_t(i)], machine);
    }
    return lines;
}

// How far the machine reaches each way: a limit its record does not give is none.
std::array<float, kWays> reachLimits(const DatMachine& machine)
{
    const Line lines[kWays] = {Line::Extent, Line::Extent, Line::Height, Line::Depth};
    std::array<float, kWays> limits{};
    for (int i = 0; i < kWays; ++i) {
        const Check& check = kChecks[findLeader(lines[i], i == PrintFileLimits::Down ? "Z" : kAxisNames[i])];
        limits[std::size_t(i)] =
            limitGiven(check, machine) ? check.limit(machine) : std::numeric_limits<float>::infinity();
    }
    return limits;
}

// The reach read, each way told by the line that first goes that far, an x3g command by its byte.
PrintFileLimits::Reach reachOf(const Reading& r)
{
    PrintFileLimits::Reach reach = r.reach;
    for (int i = 0; i < kWays; ++i) {
        PrintFileLimits::Reach::Far& far = reach.ways[i];
        if (far.at >= 0)
            far.where = r.farLine[i].line > 0 ? quoted(r.farLine[i]) : TextMgr::ts(kCommandAt).arg(placeText(far.at));
    }
    return reach;
}

// Where the first move beyond the machine is, and the first thing the check could not check.
void firstPlaces(const Reading& r, PrintFileLimits::Found& found)
{
    found.outOfRangeAt = -1;
    for (const qint64 at : r.firstBeyondAt)
        if (at >= 0 && (found.outOfRangeAt < 0 || at < found.outOfRangeAt))
            found.outOfRangeAt = at;
    found.uncheckedAt = r.firstUncheckedAt;
}

enum class FileKind { Gcode, Gx, X3g, Other };

// Everything that kept the file from being checked whole, in one text: the moves that could not
// be placed, the first lines the check does not know, why the reading stopped, and an end
// inside a line or command or, of a file the engine wrote, before its end code.
QString unchecked(const Reading& reading, FileKind kind, const QString& stopped)
{
    QStringList why = reading.unplaced;
    if (reading.unknownCount > 0) {
        QStringList lines = reading.unknown;
        if (reading.unknownCount > lines.size())
            lines << TextMgr::ts(kMoreLines).arg(placeText(reading.unknownCount - lines.size()));
        why << TextMgr::ts(kUnknownLines).arg(lines.join(QStringLiteral(", ")));
    }
    if (!stopped.isEmpty())
        why << stopped;
    if (reading.cutShort)
        why << TextMgr::ts(kind == FileKind::X3g ? kEndsInACommand : kEndsInALine);
    else if (reading.ownFile && !reading.endedByEndCode && stopped.isEmpty())
        why << TextMgr::ts(kNoEndCode);
    return why.join(QStringLiteral("; "));
}

FileKind kindOf(const QString& suffix)
{
    if (suffix == QLatin1String("gcode") || suffix == QLatin1String("g"))
        return FileKind::Gcode;
    if (suffix == QLatin1String("gx"))
        return FileKind::Gx;
    return suffix == QLatin1String("x3g") ? FileKind::X3g : FileKind::Other;
}

// Reads the whole file by its kind into `reading`; `unread` tells why it could not be.
Outcome readFile(QFile& file, FileKind kind, Reading& reading, HeaderTemps& temps,
                 const PrintFileLimits::Progress& progress, QString& unread)
{
    if (kind == FileKind::X3g)
        return readX3g(file, reading, progress, unread);
    if (kind == FileKind::Gx) {
        engine::GXFileHeader header;
        if (!readHeader(file, header) || !file.seek(header.gcodeOffset)) {
            unread = TextMgr::ts(kUnknownHeader);
            return Outcome::Failed;
        }
        temps = HeaderTemps{header.platTemp, header.rightTemp, header.leftTemp};
    }
    return readLines(file, reading, progress);
}

} // namespace

qint64 PrintFileLimits::gcodeStart(const QString& path)
{
    const FileKind kind = kindOf(QFileInfo(path).suffix().toLower());
    if (kind == FileKind::Gcode)
        return 0;
    QFile file(path);
    engine::GXFileHeader header;
    if (kind != FileKind::Gx || !file.open(QIODevice::ReadOnly) || !readHeader(file, header))
        return -1;
    return header.gcodeOffset;
}

std::optional<PrintFileLimits::Found> PrintFileLimits::beyond(const QString& path, const DatMachine& machine,
                                                              bool withMotors, const Progress& progress,
                                                              PrintFileDigest* read)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const FileKind kind = kindOf(suffix);
    Found found;
    DigestedFile file(path, read != nullptr);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (kind == FileKind::Other) {
        found.unread = TextMgr::ts(kUnknownKind).arg(suffix);
        // Not read as commands, yet sent as it is now: its digest is of the whole file.
        if (read && opened) {
            const std::optional<PrintFileDigest> whole = file.finish(progress);
            if (!whole)
                return std::nullopt;
            *read = *whole;
        }
        return found;
    }
    if (!opened) {
        found.unread = TextMgr::ts(kOpenFailed).arg(file.errorString());
        return found;
    }
    Reading reading;
    reading.heads = machine.dualExtruder ? 2 : 1;
    const std::array<float, kWays> limits = reachLimits(machine);
    std::copy(limits.begin(), limits.end(), reading.reachLimit);
    HeaderTemps temps;
    const Outcome outcome = readFile(file, kind, reading, temps, progress, found.unread);
    if (outcome == Outcome::Stopped)
        return std::nullopt;
    if (outcome == Outcome::Failed && found.unread.isEmpty())
        found.unread = TextMgr::ts(kReadFailed).arg(file.errorString());
    // In the same pass as the check: a second one would let the file change in between. What
    // the check did not read (a header it does not know, what follows a command it does not
    // know) is read on here; after a read error the digest stays unknown.
    if (read) {
        const std::optional<PrintFileDigest> whole = file.finish(progress);
        if (!whole)
            return std::nullopt;
        *read = *whole;
    }
    noteHeader(temps, reading.asked);
    found.beyond = beyondLimits(reading, machine, withMotors);
    found.reach = reachOf(reading);
    found.outOfRange = outOfRange(found.reach, machine);
    firstPlaces(reading, found);
    found.unread = unchecked(reading, kind, found.unread);
    return found;
}

QStringList PrintFileLimits::outOfRange(const Reach& reach, const DatMachine& machine)
{
    const std::array<float, kWays> limits = reachLimits(machine);
    std::vector<int> order;
    for (int i = 0; i < kWays; ++i)
        if (reach.ways[i].at >= 0 && float(reach.ways[i].value) > limits[std::size_t(i)])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&reach](int a, int b) { return reach.ways[a].at < reach.ways[b].at; });
    QStringList lines;
    for (const int i : order) {
        const Reach::Far& far = reach.ways[i];
        const float limit = limits[std::size_t(i)];
        const QString value = lengthText(far.value, limit);
        if (i == Down)
            lines << TextMgr::ts(kBelowText).arg(value, far.where);
        else if (i == Up)
            lines << TextMgr::ts(kTopText).arg(value, far.where, QLocale().toString(limit));
        else
            lines << TextMgr::ts(kReachText)
                         .arg(QLatin1String(kAxisNames[i]), value, far.where, QLocale().toString(limit));
    }
    return lines;
}

QString PrintFileLimits::lengthText(double mm, double limit)
{
    // Which side of the limit a length is on: what the user reads must be on the same.
    const auto side = [limit](double v) { return (v > limit) - (v < limit); };
    const auto rounded = [mm](int decimals) {
        const double scale = std::pow(10.0, decimals);
        return std::round(mm * scale) / scale;
    };
    int decimals = 1;
    while (decimals < kFinestDecimals && side(rounded(decimals)) != side(mm))
        ++decimals;
    // No zeros after the last digit that counts; a length closer to the limit than a file's
    // micrometres (an arc's, worked out) as it is.
    const QLocale locale;
    return side(rounded(decimals)) == side(mm) ? locale.toString(rounded(decimals), 'g', 15) : locale.toString(mm);
}
