/*
 * Reads a G-code file, plain or behind a .gx header, into layers of paths of moves. loadGcode
 * resets the parser, finds where the text starts and pulls lines from LineReader one at a time;
 * handleLine separates comment lines from commands, and parseLine passes each known command to its
 * own method. Position, feed rate, extrusion and offsets live in the parser's fields and carry
 * over from line to line, so lines must be handled in file order. ReadState holds the layer still
 * being built, which moves to the output at the next layer comment or at the end of the file.
 */
#include "GcodeParser.h"

#include "LittleEndian.h"
#include "NumberText.h"
#include "PublicFunc.h"
#include "base/MeshUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace graph
{

namespace
{

// Splits a file into lines in large blocks: no per-line allocation and a single pass, which
// is most of what it takes to read a preview at disk speed. Lines longer than
// GcodeParser::maxLineLength are reported as skipped, whole.
class LineReader
{
public:
    enum Result
    {
        LINE,
        SKIPPED,
        END,
        READ_ERROR,
    };

    // The extra byte leaves room for the terminating zero when the last line has no line feed and
    // ends exactly at the end of a full block.
    explicit LineReader(std::FILE* file) : m_file(file), m_buffer(blockSize + 1) {}

    // On LINE, `line` is the line without its line feed, terminated by a zero byte in place.
    Result next(char*& line)
    {
        // Each pass either returns a result or makes room and reads more. `line` points into the
        // buffer, so it holds only until the next call, which may shift or overwrite the bytes.
        for (;;)
        {
            char* begin = m_buffer.data() + m_begin;
            const std::size_t pending = m_end - m_begin;
            char* feed = static_cast<char*>(std::memchr(begin, '\n', pending));
            if (feed)
                return take(begin, feed, feed + 1 - begin, line);
            if (m_eof)
                return pending == 0 ? END : take(begin, begin + pending, pending, line);
            if (pending > static_cast<std::size_t>(GcodeParser::maxLineLength) || m_skipping)
            {
                // Too long already: drop what there is and skip up to the next line feed.
                m_consumed += pending;
                m_begin = m_end = 0;
                m_skipping = true;
            }
            else
            {
                std::memmove(m_buffer.data(), begin, pending);
                m_begin = 0;
                m_end = pending;
            }
            if (!fill())
                return READ_ERROR;
        }
    }

    std::uint64_t consumed() const { return m_consumed; }

private:
    // Must stay larger than maxLineLength: otherwise an unfinished line could fill the buffer,
    // fread would be asked for nothing, and its zero would be taken for the end of the file.
    static constexpr std::size_t blockSize = 1 << 20;

    Result take(char* begin, char* stop, std::size_t used, char*& line)
    {
        m_begin += used;
        m_consumed += used;
        // m_skipping marks the tail of a line whose beginning was already dropped; it is skipped
        // even when the tail itself is short. Clearing the flag lets the next line through.
        const bool skipped = m_skipping || stop - begin > GcodeParser::maxLineLength;
        m_skipping = false;
        if (skipped)
            return SKIPPED;
        *stop = '\0';
        line = begin;
        return LINE;
    }

    bool fill()
    {
        const std::size_t n = std::fread(m_buffer.data() + m_end, 1, blockSize - m_end, m_file);
        if (n == 0)
        {
            if (std::ferror(m_file))
                return false;
            m_eof = true;
        }
        m_end += n;
        return true;
    }

    std::FILE* m_file;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_consumed = 0;
    bool m_eof = false;
    bool m_skipping = false;
};

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool startsWith(const char* s, const char* prefix, std::size_t length)
{
    return std::strncmp(s, prefix, length) == 0;
}

// N counts the literal's terminating zero. Comparing it too would match only lines equal to the
// prefix, hence N - 1.
template <std::size_t N> bool startsWith(const char* s, const char (&prefix)[N])
{
    return startsWith(s, prefix, N - 1);
}

bool differs(float a, float b)
{
    return std::fabs(a - b) > 0.001f;
}

// The header comments and the field each one fills. Floats are scaled (the density is given
// in per cent); the pattern keeps the rest of its line.
struct CommentKey
{
    const char* key;
    // At most one of `integer` and `number` is set. parseComment takes a key with neither as the
    // fill pattern, so a new key needs one of them.
    std::int32_t GcodeCommentValue::*integer;
    float GcodeCommentValue::*number;
    float scale;
};

const CommentKey commentKeys[] = {
    {";perimeter_shells:", &GcodeCommentValue::perimeterShells, nullptr, 0.0f},
    {";top_solid_layers:", &GcodeCommentValue::topSolidLayers, nullptr, 0.0f},
    {";bottom_solid_layers:", &GcodeCommentValue::bottomSolidLayers, nullptr, 0.0f},
    {";base_print_speed:", &GcodeCommentValue::basePrintSpeed, nullptr, 0.0f},
    {";travel_speed:", &GcodeCommentValue::travelSpeed, nullptr, 0.0f},
    {";right_extruder_temperature:", &GcodeCommentValue::rightExtruderTemperature, nullptr, 0.0f},
    {";left_extruder_temperature:", &GcodeCommentValue::leftExtruderTemperature, nullptr, 0.0f},
    {";platform_temperature:", &GcodeCommentValue::platformTemperature, nullptr, 0.0f},
    {";layer_height:", nullptr, &GcodeCommentValue::layerHeight, 1.0f},
    {";fill_density:", nullptr, &GcodeCommentValue::fillDensity, 0.01f},
    {";fill_pattern:", nullptr, nullptr, 0.0f},
};

} // namespace

struct GcodeParser::ReadState
{
    std::vector<PathCommand> layer;
    float layerHeight = 0.2f;
    float ratio = 1.0f;
    bool noLayerYet = true;
    // Where the previous layer ended: the first extruding move of a layer starts there.
    G1Command join;

    // The height is fixed when the path is created, so layerHeight and ratio must be set first:
    // 0.2 with a ratio of 1.5 gives a path of 0.3.
    void addPath() { layer.push_back(PathCommand{layerHeight * ratio, {}}); }
};

GcodeParser::GcodeParser() = default;

// Replaces the whole object by a new one, so positions, offsets and counters of an earlier file do
// not carry into the next load. A new field needs an initialiser to take part.
void GcodeParser::reset()
{
    *this = GcodeParser();
}

int GcodeParser::loadGcode(const std::string& path, std::vector<LayerCommand>& layers, ProgressFn progress,
                           void* user)
{
    reset();
    layers.clear();
    // A FIFO would block the open and a directory or device reads as endless or enormous data.
    std::unique_ptr<std::FILE, FileCloser> file(
        cwmesh::MeshUtils::isRegularFile(path) ? std::fopen(path.c_str(), "rb") : nullptr);
    if (!file)
    {
        std::printf("Fail To Open Gcode File(%s)!\n", path.c_str());
        return -1;
    }
    // Blocks are read straight into the line reader's buffer. The buffering mode may only be
    // chosen before the first operation on the stream.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    const auto fail = [&path]()
    {
        std::printf("Fail To Load Gcode File(%s)!\n", path.c_str());
        return -1;
    };

    std::uint64_t start = 0;
    const long end = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1;
    // An empty file is refused here, and a .gx offset has to lie inside the file below, so `total`
    // is at least 1 when the percentage divides by it.
    if (end <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return fail();
    const auto size = static_cast<std::uint64_t>(end);
    if (PublicFunc::toLower(PublicFunc::getFileExt(path)) == "gx")
    {
        unsigned char header[gxHeaderSize];
        std::uint32_t offset = 0;
        if (std::fread(header, 1, gxHeaderSize, file.get()) != gxHeaderSize || !parseHeader(header, offset) ||
            offset >= size || std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)
            return fail();
        start = offset;
    }

    // A layer of G-code rarely takes less than a few kilobytes: enough room for most prints
    // without a pass to count the lines.
    layers.reserve(static_cast<std::size_t>((size - start) / 32768 + 1));
    const std::uint64_t total = size - start;
    LineReader reader(file.get());
    ReadState state;
    std::uint64_t lineCount = 0;
    int reported = 0;
    for (;;)
    {
        char* line = nullptr;
        const LineReader::Result r = reader.next(line);
        if (r == LineReader::END)
            break;
        if (r == LineReader::READ_ERROR)
            return fail();
        if (r == LineReader::LINE)
        {
            ++lineCount;
            handleLine(line, state, layers);
        }
        if (progress)
        {
            // Reports a whole percentage at most once and in rising order; 100 is held back until
            // the last layer is stored. 512 of 2048 bytes give 25.
            const int percent = static_cast<int>(reader.consumed() * 100 / total);
            if (percent > reported && percent < 100)
            {
                reported = percent;
                progress(percent, user);
            }
        }
    }
    file.reset();
    if (lineCount == 0)
    {
        layers.clear();
        return fail();
    }
    // No layer comment follows the last layer, so it is stored here.
    layers.push_back(LayerCommand{std::move(state.layer)});
    if (progress)
        progress(100, user);
    return 0;
}

// Scales the little-endian header fields: 5400 in the print time field becomes 90, and 2500 in a
// filament field becomes 2.5. The offset is passed on as it is; the caller checks it against the
// file size.
bool GcodeParser::parseHeader(const unsigned char* header, std::uint32_t& gcodeOffset)
{
    m_printTime = static_cast<float>(LittleEndian::u32(header + gxPrintTimeAt) / 60.0);
    m_filamentRight = LittleEndian::u32(header + gxFilamentRightAt) * 0.001;
    m_filamentLeft = LittleEndian::u32(header + gxFilamentLeftAt) * 0.001;
    gcodeOffset = LittleEndian::u32(header + gxGcodeOffsetAt);
    return true;
}

void GcodeParser::handleLine(char* raw, ReadState& state, std::vector<LayerCommand>& layers)
{
    char* line = PublicFunc::leftTrim(raw);
    if (line[0] == ';')
    {
        if (startsWith(line, ";layer:"))
        {
            state.layerHeight = static_cast<float>(NumberText::toDouble(line + 7));
            // Commands before the first layer comment stay in the same layer as those after it; a
            // new path starts because the height may have changed. When a layer was just stored
            // and nothing has followed, this adds a path instead of storing an empty layer.
            if (state.noLayerYet || state.layer.empty())
                state.addPath();
            else
            {
                const PathCommand& last = state.layer.back();
                if (!last.moves.empty())
                    state.join = last.moves.back();
                layers.push_back(LayerCommand{std::move(state.layer)});
                // A moved-from vector has no guaranteed content; clearing it makes the empty()
                // tests reliable. The next command adds the first path.
                state.layer.clear();
            }
            state.noLayerYet = false;
        }
        else if (startsWith(line, ";support-start:"))
            m_isModel = false;
        else if (startsWith(line, ";support-end:"))
            m_isModel = true;
        else if (startsWith(line, ";extrude_ratio:"))
        {
            state.ratio = static_cast<float>(NumberText::toDouble(line + 15));
            state.addPath();
            // The new path begins at the current position, so that its first move has a point to
            // start from. The ratio holds until the next such comment, also across layers.
            state.join = currentMove();
            state.layer.back().moves.push_back(state.join);
        }
        else
            parseComment(line);
        return;
    }

    if (state.layer.empty())
        state.addPath();
    // Without the cut, letters in a trailing comment would be read as values: "G1 X5 ;Fan" would
    // give an F.
    if (char* comment = std::strchr(line, ';'))
        *comment = '\0';
    const float before = static_cast<float>(m_e[m_extruder]);
    std::vector<G1Command>& moves = state.layer.back().moves;
    parseLine(line, moves);
    // The first layer has nothing to join to. In later ones, a path whose only move extruded gets
    // the previous end point put before it, unless the coordinates agree.
    if (!layers.empty() && moves.size() == 1 && differs(static_cast<float>(m_e[m_extruder]), before))
    {
        const cwmesh::Vector3& j = state.join.position;
        if (differs(j.x, m_x) || differs(j.y, m_y) || differs(j.z, m_z))
            moves.insert(moves.begin(), state.join);
    }
}

void GcodeParser::parseLine(char* line, std::vector<G1Command>& moves)
{
    const char* p = trimLineNumber(line);
    if (p[0] == 'G')
    {
        if (p[1] >= '0' && p[1] <= '2')
            parseG1(p + 2, moves);
        else if (p[1] == '9' && p[2] == '2')
            parseG92(p + 3);
    }
    else if (startsWith(p, "M108"))
        parseM108(p + 4);
    else if (startsWith(p, "M118"))
        parseM118(p + 4);
    else if (startsWith(p, "M109"))
        parseM109(p + 4);
}

const char* GcodeParser::trimLineNumber(const char* line)
{
    if (line[0] != 'N')
        return line;
    // The number ends at its first non-digit, so "N12G1 X5" reads like "N12 G1 X5".
    const char* p = line + 1;
    while (*p >= '0' && *p <= '9')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

void GcodeParser::parseComment(const char* line)
{
    for (const CommentKey& k : commentKeys)
    {
        const std::size_t length = std::strlen(k.key);
        if (!startsWith(line, k.key, length))
            continue;
        const char* value = line + length;
        if (k.integer)
            m_comment.*k.integer = NumberText::toInt(value);
        else if (k.number)
            m_comment.*k.number = static_cast<float>(NumberText::toDouble(value)) * k.scale;
        else
        {
            // A CR of a CRLF file ends the line; it is not part of the pattern's name.
            std::size_t n = std::strlen(value);
            if (n > 0 && value[n - 1] == '\r')
                --n;
            m_comment.fillPattern.assign(value, n);
        }
        return;
    }
}

// A letter left out keeps its last value. At the start of a file, "G1 Z0.2 F600" only stores Z and
// F, because no move is recorded until X, Y, Z and F have each been given once; "G1 X10 Y5 E1"
// then completes the set and records a move at (10, 5, 0.2).
void GcodeParser::parseG1(const char* text, std::vector<G1Command>& moves)
{
    // First occurrence of each letter, found in one walk over the line.
    enum
    {
        X,
        Y,
        Z,
        F,
        E,
        LETTERS
    };
    const char* at[LETTERS] = {};
    int found = 0;
    for (const char* c = text; *c && found < LETTERS; ++c)
    {
        int k;
        switch (*c)
        {
        case 'X':
            k = X;
            break;
        case 'Y':
            k = Y;
            break;
        case 'Z':
            k = Z;
            break;
        case 'F':
            k = F;
            break;
        case 'E':
            k = E;
            break;
        default:
            continue;
        }
        if (!at[k])
        {
            at[k] = c;
            ++found;
        }
    }
    const auto number = [&at](int k) { return static_cast<float>(NumberText::toDouble(at[k] + 1)); };
    if (at[X])
    {
        m_x = number(X);
        m_hasX = true;
    }
    if (at[Y])
    {
        m_y = number(Y);
        m_hasY = true;
    }
    if (at[Z])
    {
        m_z = number(Z);
        m_hasZ = true;
    }
    if (at[F])
    {
        m_f = number(F);
        m_hasF = true;
    }
    if (!(m_hasX && m_hasY && m_hasZ && m_hasF))
        return;
    if (at[E])
        m_e[m_extruder] = NumberText::toDouble(at[E] + 1);
    moves.push_back(currentMove());
}

void GcodeParser::parseG92(const char* text)
{
    // The offsets keep recorded positions continuous; the current values become the ones the
    // line sets, so that a move right after it that leaves an axis out stays where it was.
    float v = 0.0f;
    float* current[3] = {&m_x, &m_y, &m_z};
    float* offset[3] = {&m_offsetX, &m_offsetY, &m_offsetZ};
    const char letters[3] = {'X', 'Y', 'Z'};
    // With X at 100 and no offset yet, "G92 X0" makes the offset 100 and X 0; a following "G1 X5"
    // is recorded at 105.
    for (int i = 0; i < 3; ++i)
        if (parseValue(text, letters[i], v))
        {
            *offset[i] += *current[i] - v;
            *current[i] = v;
        }
    double e = 0.0;
    if (parseValue(text, 'E', e))
    {
        m_offsetE[m_extruder] += m_e[m_extruder] - e;
        m_e[m_extruder] = e;
    }
}

// "T1" selects head 1; another character after the T, or no T at all, selects head 0. The counter
// goes up only when a T line changes the head.
void GcodeParser::parseM108(const char* text)
{
    const char* t = std::strchr(text, 'T');
    if (!t || t[1] == '\0')
    {
        m_extruder = 0;
        return;
    }
    const std::int32_t index = t[1] == '1' ? 1 : 0;
    if (index != m_extruder)
    {
        m_extruder = index;
        ++m_extruderSwitchCount;
    }
}

void GcodeParser::parseM109(const char* text)
{
    const char* t = std::strchr(text, 'T');
    if (t && t[1] != '\0')
        m_frameMode = t[1] == '1' ? FM_MIRROR : FM_DUPLICATE;
}

void GcodeParser::parseM118(const char* text)
{
    parseValue(text, 'X', m_rangeX);
    parseValue(text, 'Y', m_rangeY);
    parseValue(text, 'Z', m_rangeZ);
}

// `value` is written only when the letter is found, so callers can pass fields that should keep
// their old value. The search takes the first occurrence and is case-sensitive.
bool GcodeParser::parseValue(const char* text, char letter, double& value)
{
    const char* at = std::strchr(text, letter);
    if (!at)
        return false;
    value = NumberText::toDouble(at + 1);
    return true;
}

bool GcodeParser::parseValue(const char* text, char letter, float& value)
{
    double v = 0.0;
    if (!parseValue(text, letter, v))
        return false;
    value = static_cast<float>(v);
    return true;
}

bool GcodeParser::parseValue(const char* text, char letter, int& value)
{
    const char* at = std::strchr(text, letter);
    if (!at)
        return false;
    value = NumberText::toInt(at + 1);
    return true;
}

G1Command GcodeParser::currentMove() const
{
    G1Command move;
    move.position = cwmesh::Vector3(m_x + m_offsetX, m_y + m_offsetY, m_z + m_offsetZ);
    move.feedRate = m_f;
    move.extrusion = m_e[m_extruder] + m_offsetE[m_extruder];
    // Index 0 is the right head and 1 the left, which is not the order of the ExtruderType values,
    // so the index cannot simply be cast.
    move.extruder = m_extruder == 0 ? ET_RIGHT : ET_LEFT;
    move.isModel = m_isModel;
    return move;
}

double GcodeParser::getExtrusionConsume(const ExtruderType& e) const
{
    return e == ET_RIGHT ? m_filamentRight : m_filamentLeft;
}

// `range` is filled in either case; the result is true as soon as one axis is more than 0.001 away
// from zero.
bool GcodeParser::hasPrintRange(cwmesh::Vector3& range) const
{
    range = cwmesh::Vector3(m_rangeX, m_rangeY, m_rangeZ);
    return differs(m_rangeX, 0.0f) || differs(m_rangeY, 0.0f) || differs(m_rangeZ, 0.0f);
}

} // namespace graph
