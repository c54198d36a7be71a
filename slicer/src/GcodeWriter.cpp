#include "GcodeWriter.h"

#include "AmfWriter.h"
#include "BackendSettings.h"
#include "FailureReason.h"
#include "InputModels.h"
#include "LayerRange.h"
#include "SliceError.h"
#include "GcodeOutput.h"
#include "MappedFile.h"
#include "TowerSteps.h"
#include "config/PrintRoom.h"
#include "config/WordTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <utility>

namespace cwslicer
{

namespace
{

const std::string_view kObjectStart = "; printing object ";
const std::string_view kObjectStop = "; stop printing object ";
const std::string_view kRoleComment = ";TYPE:";
const std::string_view kTowerRole = ";TYPE:Wipe tower";
const std::string_view kLayer = kLayerMarker;
const std::string_view kTool = kToolMarker;

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The code of a line: up to its comment, without surrounding blanks.
std::string_view codeOf(std::string_view line)
{
    return trimmed(line.substr(0, line.find(';')));
}

int sequenceOfObjectLine(std::string_view line, std::string_view prefix)
{
    const std::string_view rest = line.substr(prefix.size());
    return sequenceFromObjectName(std::string(rest.substr(0, rest.find(' '))));
}

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The decimal number at [p, end) ("-12.5", ".2", "3."); returns the number of characters it
// takes, 0 when there is no finite number. Plain numbers are read here exactly as strtod reads
// them; the rare others (exponents, long digit runs) go through strtod, which this program uses
// under the C locale.
// The rare numbers that are no plain decimals: strtod decides.
[[gnu::noinline]] std::size_t readOtherNumber(const char* const begin, const char* const end, double* value)
{
    char copy[64];
    const std::size_t n = std::min(static_cast<std::size_t>(end - begin), sizeof(copy) - 1);
    std::memcpy(copy, begin, n);
    copy[n] = '\0';
    char* stop = nullptr;
    const double read = std::strtod(copy, &stop);
    if (value)
        *value = read;
    return std::isfinite(read) ? static_cast<std::size_t>(stop - copy) : 0;
}

inline std::size_t readNumber(const char* const begin, const char* const end, double* value)
{
    static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                     1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    p += p < end && (*p == '-' || *p == '+');
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = -1;
    for (; p < end; ++p)
    {
        const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - '0';
        if (digit < 10)
        {
            mantissa = mantissa * 10 + digit;
            ++digits;
        }
        else if (*p == '.' && decimals < 0)
            decimals = digits;
        else
            break;
    }
    decimals = decimals < 0 ? 0 : digits - decimals;
    if (digits == 0)
        return 0;
    if (digits > 15 || (p < end && (*p == 'e' || *p == 'E')))
        return readOtherNumber(begin, end, value);
    // Both operands are exact doubles, so the quotient is the correctly rounded value.
    if (value)
        *value = (negative ? -1.0 : 1.0) * (double(mantissa) / kPowers[decimals]);
    return static_cast<std::size_t>(p - begin);
}

// The length of the number at [p, end) when it is a plain decimal that readNumber takes as it
// is (the common case, checked without converting it); otherwise what readNumber takes.
std::size_t plainNumberLength(const char* const begin, const char* const end)
{
    const char* p = begin + (begin < end && (*begin == '-' || *begin == '+'));
    const char* const digits = p;
    while (p < end && isDigit(*p))
        ++p;
    std::ptrdiff_t count = p - digits;
    if (p < end && *p == '.')
    {
        const char* const fraction = ++p;
        while (p < end && isDigit(*p))
            ++p;
        count += p - fraction;
    }
    const bool plain = count > 0 && count <= 15 && !(p < end && (*p == 'e' || *p == 'E'));
    return plain ? static_cast<std::size_t>(p - begin) : readNumber(begin, end, nullptr);
}

// One parsed move: the axis words it has, each with its value and its text as written.
enum Axis { AX, AY, AZ, AE, AF, kAxes };
constexpr unsigned kPositionAxes = 1u << AX | 1u << AY | 1u << AZ | 1u << AE;
struct Move
{
    bool has[kAxes] = {false, false, false, false, false};
    double value[kAxes] = {0, 0, 0, 0, 0};
    std::string_view text[kAxes];
    // The axes other than E, in the order they first appear.
    Axis order[kAxes];
    int count = 0;

    bool extrudes() const { return has[AE] && value[AE] > 0 && (has[AX] || has[AY]); }
};

int axisOf(char letter)
{
    switch (letter)
    {
    case 'X': return AX;
    case 'Y': return AY;
    case 'Z': return AZ;
    case 'E': return AE;
    case 'F': return AF;
    default: return -1;
    }
}

// The words after the command of a G0/G1 line. Only the axes known here count, each with a
// number: a word with another letter, no number or a damaged byte after its number is left
// out (as far as it is damaged), as the backend's own dialect skips what it does not know.
// Only the axes in valued get their value; the others are only checked and kept as text.
void parseMove(std::string_view line, Move& move, unsigned valued)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end && !isBlank(*p) && *p != ';')
        ++p;
    while (p < end && *p != ';')
    {
        if (isBlank(*p))
        {
            ++p;
            continue;
        }
        const char* const word = p;
        const int axis = axisOf(*word);
        double value = 0.0;
        const std::size_t length = axis < 0                   ? 0
                                   : valued & (1u << axis) ? readNumber(word + 1, end, &value)
                                                           : plainNumberLength(word + 1, end);
        // Whatever follows the number up to the next blank is damage, left out.
        for (p = word + 1 + length; p < end && !isBlank(*p) && *p != ';';)
            ++p;
        if (length == 0)
            continue;
        if (!move.has[axis] && axis != AE)
            move.order[move.count++] = Axis(axis);
        move.has[axis] = true;
        move.value[axis] = value;
        move.text[axis] = std::string_view(word, 1 + length);
    }
}

bool isMoveLine(std::string_view line)
{
    return line.size() >= 2 && line[0] == 'G' && (line[1] == '0' || line[1] == '1') &&
           (line.size() == 2 || line[2] == ' ' || line[2] == '\t' || line[2] == ';');
}

// "<marker><previous> <next>"; the previous tool is -1 at the start.
std::pair<int, int> toolsOf(std::string_view line)
{
    const std::string text(line.substr(kTool.size()));
    char* end = nullptr;
    const long previous = std::strtol(text.c_str(), &end, 10);
    return {static_cast<int>(previous), static_cast<int>(std::strtol(end, nullptr, 10))};
}
int nextToolOf(std::string_view line) { return toolsOf(line).second; }

// What lies between two of the backend's lines that are not its tower's: the tower's lines
// and tool switches of the gap, and where its travels begin and end.
struct Gap
{
    static constexpr std::size_t kNone = std::string_view::npos;
    std::size_t firstTravel = kNone, lastTravel = kNone; // offsets of lines in the file
    bool sameHead = false, otherHead = false;           // tool switches in the gap
    PlateBox tower;                              // the tower's lines in it
    // A visit to the tower only for switches between the tools of one head: the travel to the
    // tower and everything up to the last travel, which leads from the tower onwards.
    bool leftOut() const
    {
        return sameHead && !otherHead && firstTravel != kNone && lastTravel != kNone && lastTravel > firstTravel &&
               !tower.empty();
    }
};

// A dwell of no time only holds the backend's planner at its tower; the printers need none.
bool isZeroDwell(std::string_view code)
{
    const std::string_view rest = trimmed(code.substr(2));
    if (rest.size() < 2 || (rest[0] != 'S' && rest[0] != 'P'))
        return false;
    double time = 1.0;
    return readNumber(rest.data() + 1, rest.data() + rest.size(), &time) > 0 && time == 0.0;
}

// The progress shown on the printer: the share of layers begun, 100 only once the last is done.
std::string progressCommand(int layer, int layers)
{
    const int percent = layers <= 0 ? 100 : static_cast<int>(std::floor(100.0 * layer / layers + 0.5));
    return "M73 P" + std::to_string(layer >= layers ? 100 : std::min(99, percent));
}

float numberAfter(std::string_view line, std::size_t prefix)
{
    double value = 0.0;
    const std::string_view text = trimmed(line.substr(prefix));
    return readNumber(text.data(), text.data() + text.size(), &value) > 0 ? static_cast<float>(value) : 0.0f;
}

// The tower's steps by the thinnest and the thickest layer asked, variable heights included.
TowerSteps towerStepsOf(const slicer_config_t& config, const SliceRequest& request)
{
    const LayerRange layers = layerRange(config, request);
    return towerSteps(layers.thinnest, layers.thickest);
}

// Whether the machine reaches the point: the plate, centred on the origin, is all it travels.
// The file's heights carry three decimals.
constexpr float kHeightTolerance = 1e-3f;

bool onPlate(const SliceRequest& request, double x, double y)
{
    return std::fabs(x) <= request.sizeX / 2 + kFrameTolerance && std::fabs(y) <= request.sizeY / 2 + kFrameTolerance;
}

} // namespace

// What a line of the backend prints, by its role, its tool and its layer: the backend prints its
// raft as support, and its brim and wall as one role.
PrintPart GcodeWriter::partOf(std::string_view role, int tool, int layer) const
{
    if (startsWith(role, kTowerRole.substr(kRoleComment.size())))
        return PrintPart::Tower;
    if (startsWith(role, "Support material"))
        return m_config.raft.enable && layer < raftLayerCount(m_config) ? PrintPart::Raft : PrintPart::Support;
    // One role for both, where the backend does not tell them apart: the wall stands on layers
    // above the first too, the brim only where there is no raft.
    if (startsWith(role, "Brim"))
        return PrintPart::Brim;
    if (startsWith(role, "Skirt"))
    {
        const bool brim = m_config.brim.enable && !m_config.raft.enable && layer == 0;
        return brim && (!m_config.wall.enable || startsWith(role, "Skirt/")) ? PrintPart::Brim : PrintPart::Wall;
    }
    return backendToolIsSupport(tool) ? PrintPart::Support : PrintPart::Model;
}

GcodeWriter::GcodeWriter(const slicer_config_t& config, const SliceRequest& request,
                         std::map<int, float> primeLengths)
    : m_config(config), m_request(request), m_primeLengths(std::move(primeLengths))
{
    m_facts.sizeZ = request.sizeZ;
    std::set<int> sequences;
    for (const ModelInput& model : request.models)
        sequences.insert(model.sequence);
    m_oneAfterAnother = sequences.size() > 1;
}

void GcodeWriter::scan(const MappedFile& backend)
{
    int tool = 0, sequence = -1, starting = -1;
    float x = 0, y = 0, z = 0;
    bool towerRole = false;
    std::string_view role;
    PlateBox* footprint = &m_footprints[sequence];
    m_plate.reset(m_request.sizeX, m_request.sizeY);
    const char* const begin = backend.text().data();
    Gap gap;
    // At a line that is not the tower's, or a new layer: the gap before it is kept or left out.
    auto closeGap = [&] {
        if (gap.leftOut())
        {
            m_leftOut.emplace_back(gap.firstTravel, gap.lastTravel);
            m_ownTower.backendLayers[m_layerCount - 1]; // the writer fills the square the visit leaves
        }
        else if (!gap.tower.empty())
        {
            PlateBox& layer = m_ownTower.backendLayers[m_layerCount - 1];
            layer.add(gap.tower.minX, gap.tower.minY, gap.tower.maxZ);
            layer.add(gap.tower.maxX, gap.tower.maxY, gap.tower.maxZ);
        }
        gap = Gap();
    };
    backend.forEachLine([&](std::string_view line) {
        if (isMoveLine(line))
        {
            Move move;
            parseMove(line, move, kPositionAxes);
            const float fromX = x, fromY = y;
            x = move.has[AX] ? float(move.value[AX]) : x;
            y = move.has[AY] ? float(move.value[AY]) : y;
            z = move.has[AZ] ? float(move.value[AZ]) : z;
            if ((move.has[AX] || move.has[AY]) && !onPlate(m_request, x, y) && !move.extrudes() && !m_travelBeyond)
                m_travelBeyond = true, m_beyondX = x, m_beyondY = y;
            if (move.extrudes() && (m_travelBeyond || !onPlate(m_request, x, y)))
            {
                const bool from = std::exchange(m_travelBeyond, false);
                beyondPlate(partOf(role, tool, layerOf(sequence)), from ? m_beyondX : x, from ? m_beyondY : y,
                            sequence);
            }
            if (move.extrudes() && towerRole)
                gap.tower.add(x, y, z);
            else if (move.extrudes())
                closeGap();
            else if (move.has[AE] && move.value[AE] < 0.0 && gap.tower.empty() && !gap.sameHead && !gap.otherHead)
                gap.firstTravel = Gap::kNone; // the way to the tower starts retracted: kept up to there
            else if ((move.has[AX] || move.has[AY]) && !move.has[AE])
            {
                const auto at = static_cast<std::size_t>(line.data() - begin);
                gap.firstTravel = std::min(gap.firstTravel, at);
                gap.lastTravel = at;
            }
            if (move.extrudes())
            {
                if (z > m_request.sizeZ + kHeightTolerance)
                    refuseAboveMachine(partOf(role, tool, layerOf(sequence)), x, y, z, sequence);
                m_firstZ = m_extent.empty() ? z : m_firstZ;
                layLine(fromX, fromY, x, y, z, sequence < 0 ? partOf(role, tool, layerOf(sequence)) : PrintPart::Model,
                        sequence);
                m_extent.add(x, y, z);
                footprint->add(x, y, z);
                if (sequence >= 0)
                {
                    PlateBox& base = m_bases[sequence];
                    if (base.empty() || z <= base.maxZ + kHeightTolerance)
                        base.add(fromX, fromY, z), base.add(x, y, z);
                }
                m_facts.headUsed[backendHead(tool)] = true;
                if (starting >= 0)
                    m_padFrom[std::exchange(starting, -1)] = {fromX, fromY};
            }
        }
        else if (line.empty() || line[0] != ';')
            return;
        else if (startsWith(line, kTool))
        {
            const auto [previous, next] = toolsOf(line);
            tool = std::max(0, next);
            if (previous >= 0 && previous != next)
                (backendHead(previous) == backendHead(next) ? gap.sameHead : gap.otherHead) = true;
        }
        else if (startsWith(line, kLayer))
        {
            closeGap();
            ++m_layerCount;
        }
        else if (startsWith(line, kRoleComment))
        {
            towerRole = startsWith(line, kTowerRole);
            role = trimmed(line.substr(kRoleComment.size()));
        }
        else if (startsWith(line, kObjectStart))
        {
            sequence = sequenceOfObjectLine(line, kObjectStart);
            footprint = &m_footprints[sequence];
            if (std::find(m_sequenceOrder.begin(), m_sequenceOrder.end(), sequence) == m_sequenceOrder.end())
            {
                m_firstLayers[sequence] = std::max(0, m_layerCount - 1);
                beginSequence(sequence);
                starting = sequence;
            }
        }
        else if (startsWith(line, kObjectStop))
        {
            ++m_objectStops[sequenceOfObjectLine(line, kObjectStop)];
            // What follows up to the next model (the wall, the skirt, the tower) is no model's.
            sequence = -1;
            footprint = &m_footprints[sequence];
        }
    });
    closeGap();
    if (m_travelBeyond)
        beyondPlate(partOf(role, tool, layerOf(sequence)), m_beyondX, m_beyondY, sequence);
    refuseBrimBeyondPlate();
    refuseNoWayOver();
    refuseMeeting();
}

// One model after another: the head passes over everything printed on its way to the next
// model; where the machine has no room for that over a model, it would sweep through it.
void GcodeWriter::refuseNoWayOver() const
{
    const float lift = clearingLift(m_config);
    std::set<int> tall;
    float top = 0.0f;
    for (std::size_t i = 0; i + 1 < m_sequenceOrder.size(); ++i)
    {
        const auto found = m_footprints.find(m_sequenceOrder[i]);
        if (found == m_footprints.end() || found->second.empty() ||
            found->second.maxZ + lift <= m_request.sizeZ + kHeightTolerance)
            continue;
        tall.insert(m_sequenceOrder[i]);
        top = std::max(top, found->second.maxZ);
    }
    if (!tall.empty())
        throw SliceError(noWayOverText(modelFilesOf(tall), top, lift, m_request.sizeZ));
}

// Every line as wide as the backend lays it: a pad keeps its clearance from the line's edge. A
// line of a sequence after another that goes through what an earlier one left standing, or
// lies on it, would print the models into each other. The wall stands round all the models,
// outside any of them; the brims of one sequence after another are laid at the start, round
// each model: seen against the models once all are found.
void GcodeWriter::layLine(float ax, float ay, float bx, float by, float z, PrintPart part, int sequence)
{
    const bool wall = m_config.wall.enable && sequence < 0 && part == PrintPart::Wall;
    const unsigned char marks = wall ? PlateGrid::kLine | PlateGrid::kWall : PlateGrid::kLine | PlateGrid::kClosing;
    const float half = m_config.pathWidth / 2;
    if (sequence < 0 || !m_oneAfterAnother)
    {
        if (part == PrintPart::Brim)
            m_brimLines.push_back({ax, ay, bx, by, z});
        m_plate.mark(ax, ay, bx, by, z, marks, half);
        return;
    }
    const auto order = std::find(m_sequenceOrder.begin(), m_sequenceOrder.end(), sequence);
    const auto own = static_cast<std::int16_t>(std::min<std::ptrdiff_t>(order - m_sequenceOrder.begin(), 32000));
    const float over = z - m_config.layerHeight - 1e-3f;
    m_plate.markSeen(ax, ay, bx, by, z, marks, half, own, [&](std::size_t, float height, std::int16_t held) {
        if (held != PlateGrid::kNoSequence && held < own && height >= over)
            meet(m_sequenceOrder[std::size_t(held)], sequence);
    });
}

void GcodeWriter::meet(int earlier, int later)
{
    m_meeting.insert(earlier);
    m_meeting.insert(later);
}

// The sequence a brim laid outside any model goes round: the one it lies nearest to.
int GcodeWriter::nearestSequence(float x, float y) const
{
    int nearest = -1;
    double best = 1e30;
    for (int sequence : m_sequenceOrder)
    {
        const auto found = m_footprints.find(sequence);
        if (found == m_footprints.end() || found->second.empty())
            continue;
        const PlateBox& box = found->second;
        const double d = std::hypot(std::max({0.0f, box.minX - x, x - box.maxX}),
                                    std::max({0.0f, box.minY - y, y - box.maxY}));
        if (d < best)
            best = d, nearest = sequence;
    }
    return nearest;
}

// The model a brim's loop goes round: of those whose first layer lies inside the loop, the one
// it holds closest; the nearest model where it holds none (a brim that is no loop). A brim laid
// under another model's support base is still the brim of the model it goes round.
int GcodeWriter::roundOf(const PlateBox& loop, float x, float y) const
{
    const float tolerance = m_config.pathWidth;
    int round = -1;
    float closest = 1e30f;
    for (int sequence : m_sequenceOrder)
    {
        const auto found = m_bases.find(sequence);
        if (found == m_bases.end() || found->second.empty())
            continue;
        const PlateBox& base = found->second;
        const float margin = std::max({base.minX - loop.minX, loop.maxX - base.maxX, base.minY - loop.minY,
                                       loop.maxY - base.maxY});
        const bool inside = std::min({base.minX - loop.minX, loop.maxX - base.maxX, base.minY - loop.minY,
                                      loop.maxY - base.maxY}) >= -tolerance;
        if (inside && margin < closest)
            closest = margin, round = sequence;
    }
    return round >= 0 ? round : nearestSequence(x, y);
}

// Of each brim line laid outside any model, the model it goes round: its loop's (a run of lines
// each starting where the one before ends).
std::vector<int> GcodeWriter::brimOwners() const
{
    std::vector<int> owners(m_brimLines.size(), -1);
    for (std::size_t begin = 0, end = 0; begin < m_brimLines.size(); begin = end)
    {
        PlateBox loop;
        for (end = begin; end < m_brimLines.size(); ++end)
        {
            const auto& [ax, ay, bx, by, z] = m_brimLines[end];
            if (end > begin && (std::fabs(ax - m_brimLines[end - 1][2]) > 1e-3f ||
                                std::fabs(ay - m_brimLines[end - 1][3]) > 1e-3f))
                break;
            loop.add(ax, ay, z);
            loop.add(bx, by, z);
        }
        const auto& first = m_brimLines[begin];
        std::fill(owners.begin() + std::ptrdiff_t(begin), owners.begin() + std::ptrdiff_t(end),
                  roundOf(loop, (first[0] + first[2]) / 2, (first[1] + first[3]) / 2));
    }
    return owners;
}

// A brim laid at the start, round the models of several sequences, under or beside another
// sequence's lines: the later model would be printed through it, or the earlier one printed on it.
void GcodeWriter::refuseMeeting()
{
    if (m_sequenceOrder.size() > 1)
    {
        const std::vector<int> owners = brimOwners();
        for (std::size_t i = 0; i < m_brimLines.size(); ++i)
        {
            const auto& [ax, ay, bx, by, z] = m_brimLines[i];
            const int round = owners[i];
            m_plate.markSeen(ax, ay, bx, by, z, PlateGrid::kLine, m_config.pathWidth / 2, PlateGrid::kNoSequence,
                             [&](std::size_t, float, std::int16_t held) {
                                 if (held != PlateGrid::kNoSequence && m_sequenceOrder[std::size_t(held)] != round &&
                                     round >= 0)
                                     meet(m_sequenceOrder[std::size_t(held)], round);
                             });
        }
    }
    if (!m_meeting.empty())
        throw SliceError(modelsMeetText(modelFilesOf(m_meeting)));
}

// A part beyond the plate is refused at once, but for a brim laid outside any model of one
// sequence after another: the models it goes round are known once all are found.
void GcodeWriter::beyondPlate(PrintPart part, float x, float y, int sequence)
{
    if (part == PrintPart::Brim && sequence < 0 && m_oneAfterAnother)
        m_brimBeyond.push_back({x, y, m_brimLines.size()});
    else
        refuseBeyondPlate(part, x, y, sequence);
}

void GcodeWriter::refuseBrimBeyondPlate() const
{
    if (m_brimBeyond.empty())
        return;
    // The line that reaches beyond, or where it is a travel, the one laid next.
    const std::vector<int> owners = brimOwners();
    std::set<int> beyond;
    for (const auto& [x, y, line] : m_brimBeyond)
        beyond.insert(owners.empty() ? nearestSequence(x, y) : owners[std::min(line, owners.size() - 1)]);
    const float x = std::get<0>(m_brimBeyond.front()), y = std::get<1>(m_brimBeyond.front());
    refuseBeyondPlate(PrintPart::Brim, x, y, -1, modelFilesOf(beyond));
}

// A later sequence starts: what stands printed by then is kept for the ways over it, the tower
// as high as the layers printed so far.
void GcodeWriter::beginSequence(int sequence)
{
    if (!m_sequenceOrder.empty())
    {
        std::vector<float> standing = m_plate.heights();
        const auto& tower = m_config.primeTower;
        if (tower.enable && !m_extent.empty())
            m_plate.raise(standing, towerSquare(), m_extent.maxZ);
        m_standing[sequence] = std::move(standing);
    }
    m_sequenceOrder.push_back(sequence);
}

PlateBox GcodeWriter::towerSquare() const
{
    const auto& placed = m_config.primeTower;
    PlateBox tower;
    tower.add(placed.posX - placed.outerSize / 2, placed.posY - placed.outerSize / 2, 0);
    tower.add(placed.posX + placed.outerSize / 2, placed.posY + placed.outerSize / 2, 0);
    return tower;
}

void GcodeWriter::planOwnTower()
{
    const auto& tower = m_config.primeTower;
    if (!tower.enable || m_extent.empty())
        return;
    m_ownTower.x = tower.posX;
    m_ownTower.y = tower.posY;
    m_ownTower.size = tower.outerSize;
    m_ownTower.pathWidth = m_config.pathWidth;
    m_ownTower.speed = static_cast<float>(tower.speed);
    const float wall = std::max(0.0f, (tower.outerSize - tower.innerSize) / 2);
    m_ownTower.loops = std::clamp(static_cast<int>(std::lround(wall / m_config.pathWidth)), 1,
                                  std::max(1, static_cast<int>(tower.outerSize / 2 / m_config.pathWidth)));
    const float half = tower.outerSize / 2;
    m_extent.add(tower.posX - half, tower.posY - half, 0);
    m_extent.add(tower.posX + half, tower.posY + half, 0);
}

// The pad is taken from the plate, and stands printed for the sequences after its own.
void GcodeWriter::takePad(const PlateBox& area, int sequence)
{
    m_plate.mark(area, m_firstZ);
    m_extent.add(area.minX, area.minY, 0);
    m_extent.add(area.maxX, area.maxY, 0);
    const auto own = std::find(m_sequenceOrder.begin(), m_sequenceOrder.end(), sequence);
    for (auto later = own == m_sequenceOrder.end() ? own : own + 1; later != m_sequenceOrder.end(); ++later)
    {
        const auto standing = m_standing.find(*later);
        if (standing != m_standing.end())
            m_plate.raise(standing->second, area, m_firstZ);
    }
}

void GcodeWriter::planPrimePads()
{
    if (!m_config.preExtrude.enable)
        return;
    // The tower's square is kept clear like a model's footprint, whoever prints the tower.
    if (m_config.primeTower.enable)
        m_plate.mark(towerSquare());
    m_plate.findOpen();
    PadPlacement placement(m_config, m_request, m_plate, m_firstZ);
    std::vector<std::string> withoutRoom;
    bool refused = false;
    for (int sequence : m_sequenceOrder)
    {
        const auto length = m_primeLengths.find(sequence);
        const PlateBox& own = m_footprints[sequence];
        if (length == m_primeLengths.end() || length->second <= 0.0f || own.empty())
            continue;
        PrimePad pad;
        pad.length = length->second;
        const auto standing = m_standing.find(sequence);
        const auto from = m_padFrom.find(sequence);
        placement.wayFrom(standing != m_standing.end() ? &standing->second : nullptr,
                          from != m_padFrom.end() ? &from->second : nullptr);
        // Primed standing still, the filament would pile up where the print starts.
        if (placement.placeNear(pad, own))
        {
            takePad(placement.area(pad), sequence);
            m_pads[sequence] = pad;
        }
        else
        {
            const std::vector<std::string> files = modelFilesOf(sequence);
            withoutRoom.insert(withoutRoom.end(), files.begin(), files.end());
            refused = true;
        }
    }
    // Every model without room at once: the user mends them all in one go.
    if (refused)
        throw SliceError(noPadRoomText(withoutRoom), {kNoPadRoom, withoutRoom});
}

// Names the models the part belongs to or is laid round: those given, else those of the sequence,
// or all where the backend laid it outside any of them; the tower only where the print has one.
void GcodeWriter::refuseBeyondPlate(PrintPart part, float x, float y, int sequence,
                                    std::vector<std::string> files) const
{
    if (files.empty())
        files = filesAt(part, x, y, sequence);
    const std::string text = beyondPlateText(part, x, y, m_request.sizeX, m_request.sizeY, files,
                                             m_config.primeTower.enable);
    if (const char* reason = beyondPlateRefusal(part))
        throw SliceError(text, {reason, files});
    throw SliceError(text);
}

// The backend lays its last layer at the layer nearest the model's top, and a raft lifts the
// models: where that takes a line above the machine's height, the print is refused, not cut.
void GcodeWriter::refuseAboveMachine(PrintPart part, float x, float y, float z, int sequence) const
{
    throw SliceError(
        aboveMachineText(part, z, m_request.sizeZ, filesAbove(part, x, y, z, sequence), m_config.raft.enable));
}

// The layer of the backend's file counted from the sequence's first: one after another, every
// model starts on the plate, its raft first.
int GcodeWriter::layerOf(int sequence) const
{
    const auto first = m_firstLayers.find(sequence);
    return m_layerCount - 1 - (first != m_firstLayers.end() ? first->second : 0);
}

// The models, not supports, of the sequence; of all where none is given.
std::vector<const ModelPlace*> GcodeWriter::placesOf(int sequence) const
{
    std::vector<const ModelPlace*> places;
    for (const ModelPlace& place : m_places)
        if (place.role == ModelRole::Model && (sequence < 0 || place.sequence == sequence) && !place.box.empty())
            places.push_back(&place);
    if (places.empty() && sequence >= 0)
        return placesOf(-1);
    return places;
}

namespace
{
double distanceTo(const PlateBox& box, float x, float y)
{
    return std::hypot(std::max({0.0f, box.minX - x, x - box.maxX}), std::max({0.0f, box.minY - y, y - box.maxY}));
}
} // namespace

// The models a part at (x, y) belongs to or goes round: a model's own lines or supports, the
// model standing there; a raft, brim or wall, the models nearest to where it reaches (within a
// line of the nearest). Where the models' places are unknown, those of the sequence.
std::vector<std::string> GcodeWriter::filesAt(PrintPart part, float x, float y, int sequence) const
{
    const std::vector<const ModelPlace*> places = placesOf(sequence);
    if (places.empty())
        return modelFilesOrAll(sequence);
    double nearest = 1e30;
    for (const ModelPlace* place : places)
        nearest = std::min(nearest, distanceTo(place->box, x, y));
    const bool own = part == PrintPart::Model || part == PrintPart::Support;
    // Supports and the backend's outline reach a little beyond the model's box.
    const double within = own ? std::max(nearest, 2.0) : nearest + m_config.pathWidth;
    std::vector<std::string> files;
    for (const ModelPlace* place : places)
        if (distanceTo(place->box, x, y) <= within + 1e-6 &&
            std::find(files.begin(), files.end(), place->file) == files.end())
            files.push_back(place->file);
    return files;
}

// The models a part printed at z above the machine concerns: those that stand so high that,
// lifted as the line's model is (by a raft), they go above the machine too. The line's model is
// the highest of those it belongs to; a wall stands as high as the highest model.
std::vector<std::string> GcodeWriter::filesAbove(PrintPart part, float x, float y, float z, int sequence) const
{
    const std::vector<const ModelPlace*> places = placesOf(sequence);
    if (places.empty())
        return modelFilesOrAll(sequence);
    const std::vector<std::string> at = part == PrintPart::Wall ? std::vector<std::string>() : filesAt(part, x, y, sequence);
    float top = 0.0f;
    for (const ModelPlace* place : places)
        if (at.empty() || std::find(at.begin(), at.end(), place->file) != at.end())
            top = std::max(top, place->box.maxZ);
    const float lift = z - top;
    std::vector<std::string> files;
    for (const ModelPlace* place : places)
        if (place->box.maxZ + lift > m_request.sizeZ + kHeightTolerance &&
            std::find(files.begin(), files.end(), place->file) == files.end())
            files.push_back(place->file);
    return files.empty() ? modelFilesOrAll(sequence) : files;
}

// The files of the models printed in the sequences, their supports left out.
std::vector<std::string> GcodeWriter::modelFilesOf(const std::set<int>& sequences) const
{
    std::vector<std::string> files;
    for (const ModelInput& model : m_request.models)
        if (sequences.count(model.sequence) && model.role == ModelRole::Model &&
            std::find(files.begin(), files.end(), model.file) == files.end())
            files.push_back(model.file);
    return files;
}

std::vector<std::string> GcodeWriter::modelFilesOf(int sequence) const
{
    return modelFilesOf(std::set<int>{sequence});
}

// Those of the sequence, or all where nothing of the sequence is a model (a part laid outside
// any of them).
std::vector<std::string> GcodeWriter::modelFilesOrAll(int sequence) const
{
    std::vector<std::string> files = modelFilesOf(sequence);
    if (!files.empty())
        return files;
    std::set<int> all;
    for (const ModelInput& model : m_request.models)
        all.insert(model.sequence);
    return modelFilesOf(all);
}

namespace
{

// A count kept as decimal text and stepped in place: a line number costs a few instructions
// instead of a conversion per line.
class DecimalCounter
{
public:
    DecimalCounter() { m_digits[m_start] = '0'; }
    std::string_view text() const { return {m_digits + m_start, sizeof(m_digits) - m_start}; }
    // Steps to the next value; back to 0 on reaching wrap, when wrap is positive.
    void next(long wrap)
    {
        if (wrap > 0 && ++m_value >= wrap)
        {
            m_value = 0;
            m_start = sizeof(m_digits) - 1;
            m_digits[m_start] = '0';
            return;
        }
        std::size_t i = sizeof(m_digits) - 1;
        while (i >= m_start && m_digits[i] == '9')
            m_digits[i--] = '0';
        if (i < m_start)
            m_digits[m_start = i] = '1';
        else
            ++m_digits[i];
    }

private:
    char m_digits[24] = {};
    std::size_t m_start = sizeof(m_digits) - 1;
    long m_value = 0;
};

// Pass two: everything that changes while the backend's lines are written out.
class Translation
{
public:
    Translation(GcodeOutput& out, const slicer_config_t& config, const SliceRequest& request,
                const GcodeWriter::OwnTower& tower, const PlateGrid& plate)
        : m_out(out), m_config(config), m_request(request), m_tower(tower), m_plate(plate), m_fan(fanStart(config)),
          m_steps(towerStepsOf(config, request))
    {
        for (float h : request.pauseHeights)
            m_events.push_back({h, "M25", false});
        for (int head = 0; head < 2; ++head)
            for (const auto& [h, temp] : request.resetTemps[head])
                m_events.push_back({h, "M104 S" + formatNumber(std::round(temp)) + " T" + std::to_string(head), false});
        if (config.resetPlatTemp.enable)
            m_events.push_back({config.resetPlatTemp.z, "M140 S" + std::to_string(config.resetPlatTemp.temp) + " T0",
                                false});
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const Event& a, const Event& b) { return a.height < b.height; });
    }

    void comment(std::string_view text)
    {
        m_out.put(text);
        m_out.put('\n');
    }
    void code(std::string_view text)
    {
        beginCode();
        comment(text);
    }

    void layer(float z)
    {
        const float height = z > m_layerZ + 1e-4f ? z - m_layerZ : z;
        m_layerZ = z;
        m_bands = towerBands(++m_layerIndex);
        raiseTower(z);
        // z differences carry float noise; the preview wants the height as configured.
        comment(";layer:" + formatNumber(std::round(height * 1e4f) / 1e4f));
        for (Event& event : m_events)
        {
            if (event.done || z < event.height - 1e-4f)
                continue;
            event.done = true;
            code(event.command);
        }
    }

    // The tower stands beside the models, the raft and the supports, ring on ring from the bed
    // up: a layer raises it where it lies a real step over the rings below (a thinner step goes
    // into the next rings), and the rings are fed for the step they stand on, which is split
    // where it is thicker than a bead the nozzle lays. A later sequence starting low again
    // finds the tower built.
    void raiseTower(float z)
    {
        const bool here = m_tower.loops > 0 && (m_tower.backendLayers.empty() || m_tower.backendLayers.count(m_layerIndex));
        const float below = std::max(0.0f, m_towerTop);
        m_towerRings = here && z > below + 1e-4f ? m_steps.rings(z - below) : 0;
        const auto backend = m_tower.backendLayers.find(m_layerIndex);
        m_backendBox = backend != m_tower.backendLayers.end() ? backend->second : PlateBox();
        m_towerDue = m_towerRings > 0 && (!m_bands.empty() || (m_towerRings > 1 && !m_backendBox.empty()));
        if (m_towerRings == 0)
            return;
        m_ringStep = (z - below) / float(m_towerRings);
        m_towerTop = z;
    }

    void tool(int next)
    {
        m_toolSupport = backendToolIsSupport(next);
        const int head = backendHead(next);
        if (head != m_head)
        {
            park();
            code("M108 T" + std::to_string(head));
        }
        m_tool = std::clamp(next, 0, kBackendExtruders - 1);
        if (head != m_head)
        {
            m_head = head;
            unpark();
        }
        // The backend keeps the retraction of each of its tools apart, while its tools of one
        // head share the nozzle: what the new tool pushes again is its own, so the nozzle's
        // difference to it is made up where it does.
        m_handover[m_head] = drawnBack() - m_believed[m_tool];
        markSupport();
    }

    void role(std::string_view name)
    {
        m_roleSupport = startsWith(name, "Support material");
        m_roleTower = startsWith(name, kTowerRole.substr(kRoleComment.size()));
        markSupport();
    }

    void finish()
    {
        m_roleSupport = m_toolSupport = false;
        markSupport();
    }

    // The axes whose values a move needs here.
    static constexpr unsigned kValued = 1u << AZ | 1u << AE;

    // A move of the backend, with relative E made absolute for the current head. The pending
    // pad is primed before the first extrusion, the tower's included, or before the backend
    // pushes its filament again for it: the filament is not pushed standing on the model's
    // start only to be drawn back for the way to the pad. Returns whether it was primed.
    bool move(const Move& backendMove, const PrimePad* pendingPad)
    {
        const Move& b = backendMove;
        const bool tower = m_towerDue && (b.has[AX] || b.has[AY]);
        const bool restarts = b.has[AE] && b.value[AE] > 0 && !b.has[AX] && !b.has[AY];
        const bool primes = pendingPad && (b.extrudes() || tower || restarts);
        // From the pad straight to the tower: the filament is handed back once, after both.
        const double backendDrawn = drawnBack();
        if (primes)
            prime(*pendingPad, !tower);
        if (tower)
            printTower(backendMove, backendDrawn);
        const Move& move = ownZ(backendMove, m_adjusted);
        followRetraction(move);
        const double filament =
            (m_roleTower && move.extrudes() ? towerFilament(move) : move.value[AE]) + handOver(move);
        // A retraction the nozzle has already made leaves nothing to write.
        if (!move.has[AX] && !move.has[AY] && !move.has[AZ] && move.has[AE] && std::fabs(filament) < 1e-6)
        {
            if (move.has[AF])
                m_feedText = move.text[AF], m_feedOwed = true;
            return primes;
        }
        beginCode();
        m_out.put("G1");
        putWords(move);
        if (move.has[AE])
        {
            putE(filament);
            followNozzle(filament, move.extrudes());
        }
        putOwedFeed(move);
        m_out.put('\n');
        m_xText = move.has[AX] ? move.text[AX] : m_xText;
        m_yText = move.has[AY] ? move.text[AY] : m_yText;
        m_z = move.has[AZ] ? float(move.value[AZ]) : m_z;
        if (move.has[AE] && move.value[AE] > 0)
            m_topZ = std::max(m_topZ, m_z);
        return primes;
    }

    // The height the head takes for a move of the backend: never above the machine, nor, between
    // one model and the next, below what clears everything printed. The head comes down to the
    // height the backend has set only where the next model's filament is pushed again, drawn
    // back.
    const Move& ownZ(const Move& move, Move& adjusted)
    {
        if (m_between && move.has[AE] && move.value[AE] > 0)
        {
            m_between = false;
            moveZ(m_z, std::min(m_heldZ, m_request.sizeZ));
        }
        if (!move.has[AZ])
            return move;
        const float asked = float(move.value[AZ]);
        if (m_between)
            m_heldZ = asked;
        const float z = std::min(m_between ? std::max(asked, m_floor) : asked, m_request.sizeZ);
        if (z == asked)
            return move;
        adjusted = move;
        m_zWord = "Z" + formatNumber(z);
        adjusted.text[AZ] = m_zWord;
        adjusted.value[AZ] = z;
        return adjusted;
    }

    // A move of a visit to the tower this writer leaves out: the backend's tools follow it, the
    // nozzle stays.
    void leaveOut(const Move& move)
    {
        if (!m_leavingOut)
            m_leftOutZ = m_z;
        m_leavingOut = true;
        if (move.has[AF])
            m_feedText = move.text[AF], m_feedOwed = true;
        followRetraction(move);
        if (move.has[AZ])
            m_leftOutZ = float(move.value[AZ]);
    }
    // Back from a visit left out: the head at the height the backend has it, and the nozzle's
    // retraction made up to the current tool's.
    void endLeftOut()
    {
        if (!std::exchange(m_leavingOut, false))
            return;
        moveZ(m_z, std::min(m_leftOutZ, m_request.sizeZ));
        m_handover[std::max(0, m_head)] = drawnBack() - m_believed[m_tool];
    }

    // The backend's tower lines carry neither the extrusion ratio of its other lines nor, on the
    // first layer, their flow: here they get the backend's flow for their width, as thick as
    // the tower's step. On a layer too little over the tower to raise it, a head change still
    // goes to the tower: the head primes there and passes over the rings laying nothing.
    double towerFilament(const Move& move) const
    {
        if (m_towerRings == 0)
            return 0.0;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!valueOf(m_xText, x0) || !valueOf(m_yText, y0))
            return move.value[AE] * m_config.extrusionRatio;
        x1 = move.has[AX] && valueOf(move.text[AX], x1) ? x1 : x0;
        y1 = move.has[AY] && valueOf(move.text[AY], y1) ? y1 : y0;
        return std::hypot(x1 - x0, y1 - y0) * lineSection(kBackendTowerLineWidth, m_ringStep) / filamentArea() *
               m_config.extrusionRatio;
    }
    // The number of an axis word as written ("X12.5").
    static bool valueOf(std::string_view word, double& value)
    {
        return word.size() > 1 && readNumber(word.data() + 1, word.data() + word.size(), &value) > 0;
    }

    // What stands printed before the sequence that starts: the ways of this writer go above it.
    void beginSequence(const std::vector<float>& standing) { m_standing = &standing; }

    // Clears everything printed so far before the travel to the next sequence, the filament
    // drawn back first: pushed, it would leave a string or a blob on the finished model. The
    // backend's own retraction that follows draws back only what the nozzle lacks of it, and
    // its restart, or its next line, pushes the filament again.
    // From here to the next model's first line the head stays at that height or above: the
    // backend's own moves down (its travel lift coming back, its next layer) wait until the
    // head stands over where the next model starts.
    void liftClear()
    {
        const float z = clearingHeight(m_config, m_topZ, m_request.sizeZ);
        m_between = true;
        m_floor = z;
        m_heldZ = m_z;
        if (z <= m_z)
            return;
        const double now = drawnBack();
        feedFilament(-(std::max(now, retractLength()) - now), retractFeed(true));
        m_handover[std::max(0, m_head)] = drawnBack() - m_believed[m_tool];
        moveZ(m_z, z);
    }

    // At the start of a layer: the fan rule alone runs the fan, on from its layer to the end of
    // the print. The backend's commands follow the layer time and are left out.
    void switchFan()
    {
        const bool due = m_fan.height > 0.0f ? m_layerZ >= m_fan.height - 1e-4f : m_layerIndex >= m_fan.layer;
        if (m_fanOn || m_fan.never || !due)
            return;
        code("M126");
        m_fanOn = true;
    }

private:

    // Defence against a plan gone wrong: what this writer adds never leaves the machine's travel.
    void checkOnPlate(float x, float y, PrintPart part) const
    {
        if (!onPlate(m_request, x, y))
            throw SliceError(beyondPlateText(part, x, y, m_request.sizeX, m_request.sizeY));
    }

    struct Event
    {
        float height;
        std::string command;
        bool done;
    };

    // The axis words other than E, one blank apart. The backend writes them so, one after the
    // other: then they go out as the one piece of text they are.
    void putWords(const Move& move)
    {
        if (move.count == 0)
            return;
        std::string_view joined = move.text[move.order[0]];
        for (int i = 1; i < move.count && !joined.empty(); ++i)
        {
            const std::string_view next = move.text[move.order[i]];
            const char* const end = joined.data() + joined.size();
            joined = next.data() == end + 1 && *end == ' ' ? std::string_view(joined.data(), joined.size() + 1 + next.size())
                                                           : std::string_view();
        }
        if (!joined.empty())
        {
            m_out.put(' ');
            m_out.put(joined);
            return;
        }
        for (int i = 0; i < move.count; ++i)
        {
            m_out.put(' ');
            m_out.put(move.text[move.order[i]]);
        }
    }

    // The line number, when the printer wants them, in front of every code line.
    void beginCode()
    {
        if (!m_config.lineNumber)
            return;
        m_out.put('N');
        m_out.put(m_lineNumber.text());
        m_out.put(' ');
        m_lineNumber.next(m_config.lineNumberMod);
    }

    // " E<absolute>" after adding filament to the current head's total.
    void putE(double filament)
    {
        double& total = m_e[std::max(0, m_head)];
        total += filament;
        m_out.put(" E");
        m_out.putFixed5(total);
    }

    void markSupport()
    {
        const bool support = m_toolSupport || m_roleSupport;
        if (support != m_support)
            comment(support ? ";support-start:" : ";support-end:");
        m_support = support;
    }

    // The feed the backend set last goes with its next move after one of this writer's own: a
    // move of the backend without a feed runs at the feed the backend left in force.
    void putOwedFeed(const Move& move)
    {
        if (move.has[AF])
        {
            m_feedText = move.text[AF];
            m_feedOwed = false;
            return;
        }
        if (!m_feedOwed || m_feedText.empty())
            return;
        m_out.put(' ');
        m_out.put(m_feedText);
        m_feedOwed = false;
    }

    void extrudeTo(float x, float y, double filament, float feed, PrintPart part)
    {
        m_ownX = x, m_ownY = y;
        m_feedOwed = true;
        checkOnPlate(x, y, part);
        beginCode();
        m_out.put("G1 X" + formatNumber(x) + " Y" + formatNumber(y));
        putE(filament);
        followNozzle(filament, true);
        comment(" F" + formatNumber(feed));
    }

    // How far the backend believes its current tool drawn back: its retractions and wipes add
    // to it, its restarts take from it, a printing move means it has none.
    void followRetraction(const Move& move)
    {
        if (!move.has[AE])
            return;
        const double e = move.value[AE];
        double& retracted = m_believed[m_tool];
        retracted = move.extrudes() ? 0.0 : std::max(0.0, retracted - e);
    }
    // How far the current head's nozzle is drawn back, after filament written for it.
    void followNozzle(double filament, bool extrudes)
    {
        double& drawn = drawnBack();
        drawn = extrudes ? 0.0 : std::max(0.0, drawn - filament);
    }
    // What a switch between the tools of one head left to make up: a retraction of the new tool
    // draws back only what the nozzle lacks of it, its first restart pushes again what the
    // nozzle has drawn back; where the backend prints without one, the nozzle is pushed again
    // where the line starts.
    double handOver(const Move& move)
    {
        double& left = m_handover[std::max(0, m_head)];
        if (left == 0.0 || !move.has[AE])
            return 0.0;
        if (move.extrudes())
        {
            if (left > 0.0)
                feedFilament(left, retractFeed(false));
            left = 0.0;
            return 0.0;
        }
        if (move.value[AE] > 0.0)
            return std::exchange(left, 0.0);
        const double drawnAlready = std::clamp(left, 0.0, -move.value[AE]);
        left -= drawnAlready;
        return drawnAlready;
    }
    double& drawnBack() { return m_drawn[std::max(0, m_head)]; }

    // At a head change the parked head is drawn back as far as the backend draws it back at
    // its own changes; where the backend has not (over its tower it restarts the head before
    // the change), this does, and restarts the head when it is chosen again.
    void park()
    {
        if (m_head < 0)
            return;
        const auto& r = m_config.retract;
        const double length = r.changeExtruderEnable ? (m_head == 1 ? r.lengthE1 : r.lengthE0) : 0.0;
        const double extra = std::max(0.0, length - drawnBack());
        m_parked[m_head] = extra;
        feedFilament(-extra, retractFeed(true));
    }
    void unpark()
    {
        const double extra = std::exchange(m_parked[m_head], 0.0);
        if (extra > 0.0)
            feedFilament(extra + (m_head == 1 ? m_config.retract.overExtrudeE1 : m_config.retract.overExtrudeE0),
                         retractFeed(false));
    }

    double retractLength() const { return m_head == 1 ? m_config.retract.lengthT1 : m_config.retract.lengthT0; }
    float retractFeed(bool back) const
    {
        const int speed = m_head == 1 ? (back ? m_config.retract.retractSpeedT1 : m_config.retract.extrudeSpeedT1)
                                      : (back ? m_config.retract.retractSpeedT0 : m_config.retract.extrudeSpeedT0);
        return static_cast<float>(speed) * 60.0f;
    }

    // Moves the filament by delta, standing still.
    void feedFilament(double delta, float feed)
    {
        if (std::fabs(delta) < 1e-6)
            return;
        m_feedOwed = true;
        beginCode();
        m_out.put("G1");
        putE(delta);
        followNozzle(delta, false);
        comment(" F" + formatNumber(feed));
    }

    // Raises or lowers the head to z where it is not there yet.
    void moveZ(float& at, float z)
    {
        if (std::fabs(at - z) > 1e-4f)
            code("G1 Z" + formatNumber(z) + " F" + formatNumber(m_config.travelZSpeed * 60.0f));
        m_feedOwed = m_feedOwed || std::fabs(at - z) > 1e-4f;
        at = z;
    }

    // This layer's rings of the tower, printed by the current head where the backend built no
    // tower. The way onto the tower and off it goes as the backend's travels go: drawn back,
    // lifted where the lift setting says so, and never below the layer over the square; back
    // where the backend left the head, the head comes down and the filament is as the backend
    // left it. Before a travel of the backend the head goes straight to where it leads. Where
    // the step is split, the lower rings go first, each height up from the one below.
    // The filament is handed back as the backend left it: drawn back as far as backendDrawn.
    void printTower(const Move& next, double backendDrawn)
    {
        m_towerDue = false;
        const bool support = m_support;
        if (support)
            comment(";support-end:");
        const double now = drawnBack(), retract = retractLength(), drawn = std::max(retract, now);
        const std::string travel = " F" + formatNumber(m_config.travelSpeed * 60.0f);
        const float travelZ = liftedOver(m_z);
        const double perMm = lineSection(m_tower.pathWidth, m_ringStep) / filamentArea() * m_config.extrusionRatio;
        // From where the backend left the head, or from the pad this writer just laid.
        float z = m_away ? m_awayZ : m_z, fromX = m_awayX, fromY = m_awayY;
        const bool known = std::exchange(m_away, false) || backendPosition(fromX, fromY);
        feedFilament(-(drawn - now), retractFeed(true));
        moveZ(z, travelZ);
        bool first = true, pushed = false;
        // Every hop from path to path and every step up goes drawn back, as the backend's own
        // travels do: pushed, the nozzle would leave a string across the rings.
        auto drawBackHere = [&] {
            if (std::exchange(pushed, false))
                feedFilament(-retract, retractFeed(true));
        };
        // To the start of a path over the tower, above what stands on the way; the first one
        // comes down onto it and primes.
        auto startAt = [&](float x, float y, float ringZ) {
            checkOnPlate(x, y, PrintPart::Tower);
            drawBackHere();
            if (first && known)
                moveZ(z, std::max(z, wayHeight(z, fromX, fromY, x, y)));
            m_feedOwed = true;
            code("G1 X" + formatNumber(x) + " Y" + formatNumber(y) + travel);
            if (first)
                moveZ(z, ringZ);
            feedFilament(std::exchange(first, false) ? drawn : retract, retractFeed(false));
            pushed = true;
        };
        for (int level = m_towerRings - 1; level >= 0; --level)
        {
            const float ringZ = m_layerZ - m_ringStep * float(level);
            const float feed = (ringZ <= m_config.firstLayerHeight + 1e-4f
                                    ? std::min(m_tower.speed, static_cast<float>(m_config.speed.firstLayerMax))
                                    : m_tower.speed) * 60.0f;
            if (!first)
            {
                drawBackHere();
                moveZ(z, ringZ);
            }
            for (const PlateBox& band : m_bands)
            for (int ring = 0; ring < m_tower.loops; ++ring)
            {
                const float inset = m_tower.pathWidth * (0.5f + ring);
                const float x0 = band.minX + inset, y0 = band.minY + inset, x1 = band.maxX - inset, y1 = band.maxY - inset;
                if (x1 < x0 || y1 < y0)
                    break;
                // From ring to ring the head stays over the tower, low, its hop drawn back.
                startAt(x0, y0, ringZ);
                extrudeTo(x1, y0, (x1 - x0) * perMm, feed, PrintPart::Tower);
                extrudeTo(x1, y1, (y1 - y0) * perMm, feed, PrintPart::Tower);
                extrudeTo(x0, y1, (x1 - x0) * perMm, feed, PrintPart::Tower);
                extrudeTo(x0, y0, (y1 - y0) * perMm, feed, PrintPart::Tower);
            }
            // Under the backend's lines of a split step, a layer of lines where they will lie.
            if (level > 0)
                fillBox(m_backendBox, perMm, feed, [&](float x, float y) { startAt(x, y, ringZ); });
        }
        drawBackHere();
        const bool travels = !next.has[AE];
        const std::string_view toX = travels && next.has[AX] ? next.text[AX] : m_xText;
        const std::string_view toY = travels && next.has[AY] ? next.text[AY] : m_yText;
        double x = m_ownX, y = m_ownY;
        const bool onwards = (toX.empty() || valueOf(toX, x)) && (toY.empty() || valueOf(toY, y));
        moveZ(z, std::max(travelZ, onwards ? wayHeight(z, m_ownX, m_ownY, float(x), float(y)) : travelZ));
        travelTo(toX, toY, travel);
        moveZ(z, m_z);
        feedFilament(retract - backendDrawn, retractFeed(false));
        if (support)
            comment(";support-start:");
    }

    // Lines along X side by side, a path width apart, over the box.
    template <typename Start>
    void fillBox(const PlateBox& box, double perMm, float feed, Start start)
    {
        if (box.empty())
            return;
        const float half = m_tower.pathWidth / 2;
        const float x0 = box.minX + half, x1 = box.maxX - half;
        if (x1 < x0)
            return;
        bool forth = true;
        for (float y = box.minY + half; y <= box.maxY - half + 1e-4f; y += m_tower.pathWidth, forth = !forth)
        {
            start(forth ? x0 : x1, y);
            extrudeTo(forth ? x1 : x0, y, (x1 - x0) * perMm, feed, PrintPart::Tower);
        }
    }

    // What this writer prints of the tower on a layer: the square, or where the backend builds
    // the tower, the parts of the square in front of its lines and behind them, each with a
    // gap of one line; nothing on layers that have none of the backend's lines.
    std::vector<PlateBox> towerBands(int layer) const
    {
        if (m_tower.loops <= 0)
            return {};
        PlateBox square;
        const float half = m_tower.size / 2;
        square.add(m_tower.x - half, m_tower.y - half, 0);
        square.add(m_tower.x + half, m_tower.y + half, 0);
        if (m_tower.backendLayers.empty())
            return {square};
        const auto backend = m_tower.backendLayers.find(layer);
        if (backend == m_tower.backendLayers.end())
            return {};
        if (backend->second.empty())
            return {square};
        const float gap = float(kBackendTowerLineWidth) / 2 + m_tower.pathWidth;
        PlateBox front = square, back = square;
        front.maxY = backend->second.minY - gap;
        back.minY = backend->second.maxY + gap;
        std::vector<PlateBox> bands;
        for (const PlateBox& band : {front, back})
            if (band.maxY - band.minY >= 2 * m_tower.pathWidth)
                bands.push_back(band);
        return bands;
    }

    double filamentArea() const { return M_PI * m_config.filamentDiameter * m_config.filamentDiameter / 4.0; }

    // The pad of the sequence about to start, on the layer's height, its rows' section as thick
    // as the layer. The way to the pad and back goes as the backend's travels go: drawn back and
    // lifted where the lift setting says so; back where the backend left the head, the filament
    // is as it left it, and its next move runs at the feed it set.
    void prime(const PrimePad& pad, bool handBack)
    {
        // As much filament as the backend lays in a line of the same section.
        const double perMm = PadPlacement::section(m_config.preExtrude.pathWidth, m_layerZ) / filamentArea() *
                             m_config.extrusionRatio;
        const float feed = m_config.preExtrude.speed * 60.0f;
        const std::string travel = " F" + formatNumber(m_config.travelSpeed * 60.0f);
        const double before = drawnBack(), drawn = std::max(before, retractLength());
        const float travelZ = liftedOver(m_z);
        float z = m_z, fromX = 0.0f, fromY = 0.0f;
        const bool known = backendPosition(fromX, fromY);
        feedFilament(-(drawn - before), retractFeed(true));
        moveZ(z, known ? wayHeight(z, fromX, fromY, pad.x0, pad.y0) : travelZ);
        checkOnPlate(pad.x0, pad.y0, PrintPart::Pad);
        code("G1 X" + formatNumber(pad.x0) + " Y" + formatNumber(pad.y0) + travel);
        m_feedOwed = true;
        moveZ(z, m_layerZ);
        feedFilament(drawn, retractFeed(false));
        float left = pad.length, x = pad.x0, y = pad.y0;
        // Rows along X step in Y, rows along Y step in X.
        float& along = pad.alongY ? y : x;
        float& across = pad.alongY ? x : y;
        for (int row = 0; row < pad.rows && left > 0.0f; ++row)
        {
            if (row > 0)
            {
                across += pad.rowStep;
                extrudeTo(x, y, std::fabs(pad.rowStep) * perMm, feed, PrintPart::Pad);
            }
            const float run = std::min(left, pad.rowLength);
            along = row % 2 == 0 ? along + run : along - run;
            extrudeTo(x, y, run * perMm, feed, PrintPart::Pad);
            left -= run;
        }
        feedFilament(-drawn, retractFeed(true));
        if (!handBack)
        {
            // Straight on to the tower, which finds its own way from here.
            moveZ(z, travelZ);
            m_away = true, m_awayX = x, m_awayY = y, m_awayZ = z;
            return;
        }
        moveZ(z, known ? wayHeight(z, x, y, fromX, fromY) : travelZ);
        travelBack(travel);
        moveZ(z, m_z);
        feedFilament(drawn - before, retractFeed(false));
    }

    // Where the backend left the head, where it has placed it.
    bool backendPosition(float& x, float& y) const
    {
        double vx = 0.0, vy = 0.0;
        if (!valueOf(m_xText, vx) || !valueOf(m_yText, vy))
            return false;
        x = float(vx), y = float(vy);
        return true;
    }

    // The height at which the head goes from a to b: the travels' own, over the layer by the
    // lift asked; where something printed before the sequence stands higher on the way, above
    // it by the lift that clears a finished model, as the backend travels from one model to the
    // next. What the sequence itself has printed is no higher than its layer.
    float wayHeight(float z, float ax, float ay, float bx, float by) const
    {
        const float way = liftedOver(z);
        const float standing = m_standing ? m_plate.highestOn(*m_standing, ax, ay, bx, by) : 0.0f;
        if (standing <= way + 1e-4f)
            return way;
        return std::max(way, clearingHeight(m_config, standing, m_request.sizeZ));
    }

    // The travels' own height from z: over the layer by the lift asked, within the machine.
    float liftedOver(float z) const
    {
        return std::max(z, std::min(m_layerZ + travelLiftHeight(m_config), m_request.sizeZ));
    }

    // To where the backend left the head, before its next move.
    void travelBack(const std::string& travel) { travelTo(m_xText, m_yText, travel); }

    // Before the backend has placed the head, there is nowhere to go back to.
    void travelTo(std::string_view xText, std::string_view yText, const std::string& travel)
    {
        if (xText.empty() && yText.empty())
            return;
        beginCode();
        m_out.put("G1");
        for (const std::string_view axis : {xText, yText})
        {
            if (axis.empty())
                continue;
            m_out.put(' ');
            m_out.put(axis);
        }
        comment(travel);
        m_feedOwed = true;
    }

    GcodeOutput& m_out;
    const slicer_config_t& m_config;
    const SliceRequest& m_request;
    std::vector<Event> m_events;
    DecimalCounter m_lineNumber;
    const GcodeWriter::OwnTower& m_tower;
    const PlateGrid& m_plate;
    // How high what was printed before the current sequence stands; none for the first.
    const std::vector<float>* m_standing = nullptr;
    // Where this writer left the head on its way from a pad straight to the tower.
    bool m_away = false;
    float m_awayX = 0.0f, m_awayY = 0.0f, m_awayZ = 0.0f;
    float m_ownX = 0.0f, m_ownY = 0.0f; // the end of this writer's last line
    const FanStart m_fan;
    bool m_fanOn = false;
    float m_layerZ = 0.0f;
    const TowerSteps m_steps;
    int m_towerRings = 0;      // the heights of rings this layer raises the tower by
    float m_ringStep = 0.0f;   // each of them over the one below
    PlateBox m_backendBox; // the backend's tower lines on the layer
    bool m_towerDue = false;
    int m_layerIndex = -1;
    std::vector<PlateBox> m_bands; // of the tower, this layer
    float m_towerTop = -1.0f; // of the tower's last rings
    // How far the backend believes each of its tools drawn back; how far each head's nozzle is;
    // what a switch between the tools of one head left to make up.
    double m_believed[kBackendExtruders] = {};
    double m_drawn[2] = {0.0, 0.0};
    double m_handover[2] = {0.0, 0.0};
    bool m_leavingOut = false;
    float m_leftOutZ = 0.0f;
    int m_tool = 0, m_head = -1;
    bool m_toolSupport = false, m_roleSupport = false, m_support = false, m_roleTower = false;
    double m_e[2] = {0.0, 0.0};
    double m_parked[2] = {0.0, 0.0}; // drawn back by this writer at a head change
    // The position as the backend wrote it; the text is all that is needed of x and y.
    std::string_view m_xText, m_yText;
    float m_z = 0, m_topZ = 0;
    // Between one model and the next: the height that clears everything printed, and the one the
    // backend has set meanwhile.
    bool m_between = false;
    float m_floor = 0, m_heldZ = 0;
    std::string m_zWord; // a Z word this writer put in place of the backend's
    Move m_adjusted;      // the move that carries it
    // The feed the backend set last, and whether one of this writer's own moves set another since.
    std::string_view m_feedText;
    bool m_feedOwed = false;
};

} // namespace

void GcodeWriter::write(const MappedFile& backend, GcodeOutput& out, const std::function<void(double)>& progress)
{
    fill_word_tables();
    Translation t(out, m_config, m_request, m_ownTower, m_plate);
    const slicer_config_t& c = m_config;
    t.comment(";perimeter_shells:" + std::to_string(c.shell.count));
    t.comment(";top_solid_layers:" + std::to_string(c.infill.topSolidCnt));
    t.comment(";bottom_solid_layers:" + std::to_string(c.infill.bottomSolidCnt));
    t.comment(";base_print_speed:" + std::to_string(c.baseSpeed));
    t.comment(";travel_speed:" + std::to_string(c.travelSpeed));
    t.comment(";right_extruder_temperature:" + std::to_string(c.rightTemp));
    t.comment(";left_extruder_temperature:" + std::to_string(c.leftTemp));
    t.comment(";platform_temperature:" + std::to_string(c.platTemp));
    t.comment(";layer_height:" + formatNumber(c.layerHeight));
    t.comment(";fill_density:" + formatNumber(c.infill.density * 100.0f));
    const auto shape = g_infillShapes.left.find(c.infill.shape);
    t.comment(";fill_pattern:" + (shape != g_infillShapes.left.end() ? shape->second : std::string()));
    if (!m_extent.empty())
        t.code("M118 X" + formatNumber(std::max(std::fabs(m_extent.minX), std::fabs(m_extent.maxX))) + " Y" +
               formatNumber(std::max(std::fabs(m_extent.minY), std::fabs(m_extent.maxY))) + " Z" +
               formatNumber(m_extent.maxZ));
    for (const std::string& line : startCode(c, m_facts))
        t.code(line);

    std::map<int, int> stops;
    std::set<int> started;
    int layer = 0;
    const PrimePad* pendingPad = nullptr;
    // The first sequence primes before anything of the print, its tower included, even where
    // the backend travels before it names the object.
    if (!m_sequenceOrder.empty())
    {
        started.insert(m_sequenceOrder.front());
        const auto pad = m_pads.find(m_sequenceOrder.front());
        pendingPad = pad != m_pads.end() ? &pad->second : nullptr;
    }
    const char* const begin = backend.text().data();
    const double size = double(std::max<std::size_t>(1, backend.text().size()));
    std::size_t done = 0;
    auto leftOut = m_leftOut.cbegin();
    backend.forEachLine([&](std::string_view raw) {
        if (progress && ++done % 16384 == 0)
            progress(double(raw.data() - begin) / size);
        const auto at = static_cast<std::size_t>(raw.data() - begin);
        while (leftOut != m_leftOut.cend() && at >= leftOut->second)
            ++leftOut;
        const bool leavingOut = leftOut != m_leftOut.cend() && at >= leftOut->first;
        if (!leavingOut)
            t.endLeftOut();
        const std::string_view line = trimmed(raw);
        if (line.empty())
            return;
        if (line[0] == ';')
        {
            if (startsWith(line, kLayer))
            {
                t.layer(numberAfter(line, kLayer.size()));
                t.code(progressCommand(layer++, m_layerCount));
                t.switchFan();
            }
            else if (startsWith(line, kTool))
                t.tool(nextToolOf(line));
            else if (startsWith(line, kRoleComment))
                t.role(line.substr(kRoleComment.size()));
            else if (startsWith(line, kObjectStart))
            {
                const int sequence = sequenceOfObjectLine(line, kObjectStart);
                const auto pad = m_pads.find(sequence);
                const bool starts = started.insert(sequence).second;
                if (starts && pad != m_pads.end())
                    pendingPad = &pad->second;
                const auto standing = m_standing.find(sequence);
                if (starts && standing != m_standing.end())
                    t.beginSequence(standing->second);
            }
            else if (startsWith(line, kObjectStop))
            {
                const int sequence = sequenceOfObjectLine(line, kObjectStop);
                const bool last = !m_sequenceOrder.empty() && m_sequenceOrder.back() == sequence;
                if (++stops[sequence] == m_objectStops[sequence] && !last)
                    t.liftClear();
            }
            return;
        }
        if (isMoveLine(line))
        {
            Move move;
            parseMove(line, move, Translation::kValued);
            if (leavingOut)
                t.leaveOut(move);
            else if (t.move(move, pendingPad))
                pendingPad = nullptr;
            return;
        }
        if (leavingOut)
            return;
        const std::string_view code = codeOf(line);
        const std::string_view word = code.substr(0, code.find_first_of(" \t"));
        if (word == "G4" && !isZeroDwell(code))
            t.code(code);
        // Everything else (the fan, heating, tool selection, units, E resets, progress) is this
        // writer's own.
    });
    t.code(progressCommand(m_layerCount, m_layerCount));
    t.finish();
    m_facts.topZ = m_extent.maxZ;
    for (const std::string& line : endCode(c, m_facts))
        t.code(line);
}

void GcodeWriter::translate(const std::string& backendPath, const std::string& outputPath,
                            const std::function<void(double)>& progress)
{
    const MappedFile backend(backendPath, "the backend's G-code");
    scan(backend);
    planOwnTower();
    planPrimePads();
    GcodeOutput out(outputPath);
    write(backend, out, progress);
    out.close();
}

} // namespace cwslicer
