#include "GcodeParser.h"

#include "GcodeLine.h"
#include "LittleEndian.h"
#include "MeshIO.h"
#include "NumberText.h"
#include "PublicFunc.h"
#include "base/MeshUtils.h"

#include <algorithm>
#include <array>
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

    explicit LineReader(std::FILE* file) : m_file(file), m_buffer(blockSize + 1) {}

    // On LINE, `line` is the line without its end (CR, LF or CR LF, as the printer ends a
    // line), terminated by a zero byte in place.
    Result next(char*& line)
    {
        for (;;)
        {
            char* begin = m_buffer.data() + m_begin;
            const std::size_t pending = m_end - m_begin;
            char* const end = begin + pending;
            char* stop = const_cast<char*>(GcodeLine::stop(begin, end));
            // A CR at the end of what is at hand may have its LF in the next block.
            if (stop && (stop + 1 < end || *stop == '\n' || m_eof))
                return take(begin, stop, static_cast<std::size_t>(GcodeLine::next(stop, end) - begin), line);
            if (m_eof)
                return pending == 0 ? END : take(begin, begin + pending, pending, line);
            if (pending > static_cast<std::size_t>(GcodeParser::maxLineLength) || m_skipping)
            {
                // Too long already: drop what there is and skip up to the next line end.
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
    static constexpr std::size_t blockSize = 1 << 20;

    Result take(char* begin, char* stop, std::size_t used, char*& line)
    {
        m_begin += used;
        m_consumed += used;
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

template <std::size_t N> bool startsWith(const char* s, const char (&prefix)[N])
{
    return startsWith(s, prefix, N - 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// No control character but blanks: what a text editor or a slicer writes.
bool isText(const char* p)
{
    for (; *p; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
            return false;
    }
    return true;
}

const char* skipDigits(const char* p)
{
    while (isDigit(*p))
        ++p;
    return p;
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
    // Bytes read so far, of the G-code part's total.
    std::uint64_t consumed = 0;
    std::uint64_t total = 0;

    void addPath() { layer.push_back(PathCommand{layerHeight * ratio, {}, ratio}); }

    // A file without layer comments is one path of millions of moves: grown by doubling, it
    // would be copied a dozen times. Room for a move per line of the shortest usual length in
    // the rest of the file is made once instead; room never filled is never touched.
    void growAhead(std::vector<G1Command>& moves) const
    {
        constexpr std::size_t smallPath = 1 << 12;
        constexpr std::uint64_t shortMoveLine = 12; // "G1 X1 Y2 E3\n"
        if (moves.size() < moves.capacity() || moves.size() < smallPath)
            return;
        const auto ahead = static_cast<std::size_t>((total - consumed) / shortMoveLine);
        cwmesh::reserveLarge(moves, moves.size() + std::max(ahead, moves.size() / 4) + smallPath);
    }
};

GcodeParser::GcodeParser() = default;

void GcodeParser::reset()
{
    *this = GcodeParser();
}

struct GcodeParser::OpenFile
{
    std::unique_ptr<std::FILE, FileCloser> file;
    // Where the G-code begins (after the header of a .gx file) and the file's size.
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

int GcodeParser::open(const std::string& path, OpenFile& in)
{
    // A FIFO would block the open and a directory or device reads as endless or enormous data.
    in.file.reset(cwmesh::MeshUtils::isRegularFile(path) ? std::fopen(path.c_str(), "rb") : nullptr);
    if (!in.file)
    {
        std::printf("Fail To Open Gcode File(%s)!\n", path.c_str());
        return -1;
    }
    std::FILE* file = in.file.get();
    // Blocks are read straight into the line reader's buffer. The buffering mode may only be
    // chosen before the first operation on the stream.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    in.size = static_cast<std::uint64_t>(end);
    if (PublicFunc::toLower(PublicFunc::getFileExt(path)) == "gx")
    {
        unsigned char header[gxHeaderSize];
        std::uint32_t offset = 0;
        if (std::fread(header, 1, gxHeaderSize, file) != gxHeaderSize || !parseHeader(header, offset) ||
            offset > in.size || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
            return -1;
        in.start = offset;
    }
    return skipByteOrderMark(file, in.start) ? 0 : -1;
}

// Editors that save as UTF-8 may put a byte-order mark first: it belongs to no line.
bool GcodeParser::skipByteOrderMark(std::FILE* file, std::uint64_t& start)
{
    static const unsigned char mark[3] = {0xEF, 0xBB, 0xBF};
    unsigned char first[3] = {};
    if (std::fread(first, 1, sizeof first, file) == sizeof first && std::memcmp(first, mark, sizeof mark) == 0)
    {
        start += sizeof mark;
        return true;
    }
    return !std::ferror(file) && std::fseek(file, static_cast<long>(start), SEEK_SET) == 0;
}

int GcodeParser::loadGcode(const std::string& path, std::vector<LayerCommand>& layers, ProgressFn progress,
                           void* user)
{
    reset();
    layers.clear();
    const auto fail = [&path]()
    {
        std::printf("Fail To Load Gcode File(%s)!\n", path.c_str());
        return -1;
    };
    OpenFile in;
    if (open(path, in) != 0)
        return in.file ? fail() : -1;

    // A layer of G-code rarely takes less than a few kilobytes: enough room for most prints
    // without a pass to count the lines.
    const std::uint64_t total = in.size - in.start;
    layers.reserve(static_cast<std::size_t>(total / 32768 + 1));
    LineReader reader(in.file.get());
    ReadState state;
    state.total = total;
    int reported = 0;
    std::uint64_t nextReport = 0;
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
            state.consumed = reader.consumed();
            handleLine(line, state, layers);
        }
        // Percentages are worked out only once the next one may have been reached.
        if (progress && reader.consumed() >= nextReport)
        {
            const int percent = static_cast<int>(reader.consumed() * 100 / total);
            if (percent > reported && percent < 100)
            {
                reported = percent;
                progress(percent, user);
            }
            nextReport = (static_cast<std::uint64_t>(reported) + 1) * total / 100;
        }
    }
    in.file.reset();
    if (!m_motionSeen)
    {
        layers.clear();
        std::printf("No Move In Gcode File(%s)!\n", path.c_str());
        return noMotion;
    }
    layers.push_back(LayerCommand{std::move(state.layer)});
    if (progress)
        progress(100, user);
    return 0;
}

bool GcodeParser::holdsMotion(const std::string& path)
{
    GcodeParser parser;
    OpenFile in;
    if (parser.open(path, in) != 0)
        return false;
    LineReader reader(in.file.get());
    for (;;)
    {
        char* line = nullptr;
        const LineReader::Result r = reader.next(line);
        if (r == LineReader::END || r == LineReader::READ_ERROR)
            return false;
        if (r == LineReader::LINE && isMotionLine(spellPlainly(PublicFunc::leftTrim(line))))
            return true;
    }
}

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
            if (state.noLayerYet || state.layer.empty())
                state.addPath();
            else
            {
                const PathCommand& last = state.layer.back();
                if (!last.moves.empty())
                    state.join = last.moves.back();
                layers.push_back(LayerCommand{std::move(state.layer)});
                state.layer.clear();
            }
            state.noLayerYet = false;
        }
        else if (startsWith(line, ";support-start:"))
            m_isModel = false;
        else if (startsWith(line, ";support-end:"))
            m_isModel = true;
        else if (startsWith(line, ";TYPE:"))
        {
            // Other slicers name the kind of each run of paths; their supports and support
            // interfaces show as supports.
            m_isModel = !startsWith(line + 6, "Support material");
        }
        else if (startsWith(line, ";extrude_ratio:"))
        {
            state.ratio = static_cast<float>(NumberText::toDouble(line + 15));
            state.addPath();
            state.join = currentMove();
            state.layer.back().moves.push_back(state.join);
        }
        else
            parseComment(line);
        return;
    }

    line = spellPlainly(line);
    if (!m_motionSeen)
        m_motionSeen = isMotionLine(line);
    if (state.layer.empty())
        state.addPath();
    const float before = static_cast<float>(m_e[m_extruder]);
    std::vector<G1Command>& moves = state.layer.back().moves;
    state.growAhead(moves);
    parseLine(line, moves);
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
    const char letter = p[0];
    if ((letter != 'G' && letter != 'M') || !isDigit(p[1]))
        return;
    int code = 0;
    const char* rest = p + 1;
    for (; isDigit(*rest) && code < 100000; ++rest)
        code = code * 10 + (*rest - '0');
    // A sub-code (G29.1) names another command than its number does.
    if (*rest == '.')
        return;
    // Straight moves, most of a file, find their words up to the comment; the other commands
    // look for letters anywhere in what is left of the line.
    char* words = line + (rest - line);
    if (letter != 'G' || code > 1)
        if (char* comment = std::strchr(words, ';'))
            *comment = '\0';
    if (letter == 'G')
        parseG(code, rest, moves);
    else
        parseM(code, rest);
}

void GcodeParser::parseG(int code, const char* text, std::vector<G1Command>& moves)
{
    // Only these move the head; every other G word (firmware retraction, units, modes,
    // dwell, stepper settings) carries axis words that are no position.
    switch (code)
    {
    case 0:
    case 1:
        parseG1(text, moves);
        break;
    case 2:
    case 3:
        parseArc(text, code == 2, moves);
        break;
    case 28:
        parseG28(text, moves);
        break;
    case 90:
        m_relativeXYZ = false;
        break;
    case 91:
        m_relativeXYZ = true;
        break;
    case 92:
        parseG92(text);
        break;
    default:
        break;
    }
}

void GcodeParser::parseM(int code, const char* text)
{
    switch (code)
    {
    case 82:
        m_relativeE = false;
        break;
    case 83:
        m_relativeE = true;
        break;
    case 108:
        parseM108(text);
        break;
    case 109:
        parseM109(text);
        break;
    case 118:
        parseM118(text);
        break;
    default:
        break;
    }
}

bool GcodeParser::isMotionLine(const char* line)
{
    // The same commands parseG takes for moves. A line of random bytes may well begin with
    // "G1" and even go on as a comment ("G1;..."), but hardly ever in words of a capital
    // letter and a number with a coordinate among them, and then in text to its end.
    const char* p = trimLineNumber(line);
    if (p[0] != 'G' || !isDigit(p[1]))
        return false;
    int code = 0;
    for (++p; isDigit(*p) && code < 100000; ++p)
        code = code * 10 + (*p - '0');
    if (code != 0 && code != 1 && code != 2 && code != 3 && code != 28)
        return false;
    // Homing needs no word; any other move goes somewhere or lays filament.
    bool coordinate = code == 28;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    for (;;)
    {
        while (blank(*p))
            ++p;
        if (*p == '*')
        {
            // A checksum ends the command.
            p = skipDigits(p + 1);
            while (blank(*p))
                ++p;
        }
        if (*p == '\0' || *p == ';')
            return coordinate && isText(p);
        if (*p < 'A' || *p > 'Z')
            return false;
        const char letter = *p++;
        // The number is optional: "G28 X" homes X.
        if (*p == '-' || *p == '+')
            ++p;
        const char* number = p;
        p = skipDigits(p);
        if (*p == '.')
            p = skipDigits(p + 1);
        coordinate = coordinate || (p != number && std::strchr("XYZE", letter));
    }
}

// Slicers write nearly every line plainly already: a look without writing spares the rewrite.
bool GcodeParser::isPlain(const char* line)
{
    for (const char* p = line; *p && !GcodeLine::endsCommand(*p); ++p)
    {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || c == '(')
            return false;
        if (c >= 'A' && c <= 'Z' && (p[1] == ' ' || p[1] == '\t'))
            return false;
    }
    return true;
}

// Firmwares take a command in small letters, a comment in brackets anywhere on the line and a
// blank between a letter and its number; the parsing here knows capitals, no bracket and each
// number right after its letter. The command part of the line (up to ';' or a checksum after
// '*', which is cut off) is rewritten so in place, and the line is returned without its
// leading blanks. A bracket that no ')' closes is a comment to the line's end, as GcodeLine
// reads it; one that holds bytes no text has stays: no firmware takes the line, so it is no
// move.
char* GcodeParser::spellPlainly(char* line)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (isPlain(line))
    {
        if (char* checksum = std::strchr(line, '*'); checksum && !std::memchr(line, ';', static_cast<std::size_t>(checksum - line)))
            *checksum = '\0';
        return PublicFunc::leftTrim(line);
    }
    const auto startsNumber = [](char c) { return isDigit(c) || c == '-' || c == '+' || c == '.'; };
    char* out = line;
    char* in = line;
    while (*in && *in != ';')
    {
        if (*in == '*')
        {
            *in = '\0';
            break;
        }
        if (*in == '(')
        {
            char* close = std::strchr(in, ')');
            // A comment no bracket closes runs to the line's end.
            if (!close)
            {
                *in = '\0';
                break;
            }
            *close = '\0';
            const bool text = isText(in);
            *close = ')';
            if (!text)
                break;
            in = close + 1;
            *out++ = ' ';
            continue;
        }
        char c = *in++;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        *out++ = c;
        if (c < 'A' || c > 'Z')
            continue;
        char* number = in;
        while (blank(*number))
            ++number;
        if (number != in && startsNumber(*number))
            in = number;
    }
    if (out != in)
        std::memmove(out, in, std::strlen(in) + 1);
    return PublicFunc::leftTrim(line);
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

GcodeParser::Words GcodeParser::findWords(const char* text)
{
    // The letters' places by character, so one walk over the line finds each first occurrence.
    static const auto letterIndex = []
    {
        std::array<signed char, 256> table;
        table.fill(-1);
        for (int l = 0; l < Words::COUNT; ++l)
            table[static_cast<unsigned char>(Words::letters[l])] = static_cast<signed char>(l);
        return table;
    }();
    Words w;
    for (const char* c = text; *c && *c != ';'; ++c)
    {
        const int k = letterIndex[static_cast<unsigned char>(*c)];
        if (k >= 0 && !w.at[k])
            w.at[k] = c + 1;
    }
    return w;
}

double GcodeParser::Words::number(Letter l) const
{
    return GcodeLine::number(at[l]);
}

void GcodeParser::takeAxes(const Words& w)
{
    float* current[3] = {&m_x, &m_y, &m_z};
    bool* seen[3] = {&m_hasX, &m_hasY, &m_hasZ};
    for (int axis = 0; axis < 3; ++axis)
        if (w.at[Words::X + axis])
        {
            const auto value = static_cast<float>(w.number(static_cast<Words::Letter>(Words::X + axis)));
            // A relative step from a position never set leaves the position unknown.
            if (!m_relativeXYZ)
                *current[axis] = value;
            else if (*seen[axis])
                *current[axis] += value;
            *seen[axis] = *seen[axis] || !m_relativeXYZ;
        }
    if (w.at[Words::F])
        m_f = static_cast<float>(w.number(Words::F));
    if (w.at[Words::E])
    {
        const double e = w.number(Words::E);
        m_e[m_extruder] = m_relativeE ? m_e[m_extruder] + e : e;
    }
}

bool GcodeParser::canRecord() const
{
    return m_hasX && m_hasY && m_hasZ;
}

void GcodeParser::parseG1(const char* text, std::vector<G1Command>& moves)
{
    takeAxes(findWords(text));
    if (canRecord())
        moves.push_back(currentMove());
}

void GcodeParser::parseArc(const char* text, bool clockwise, std::vector<G1Command>& moves)
{
    const Words w = findWords(text);
    const float startX = m_x;
    const float startY = m_y;
    const float startZ = m_z;
    const double startE = m_e[m_extruder];
    takeAxes(w);
    if (!canRecord())
        return;
    ArcCentre centre;
    if (w.at[Words::I] || w.at[Words::J])
        centre = ArcCentre{true, startX + (w.at[Words::I] ? static_cast<float>(w.number(Words::I)) : 0.0f),
                           startY + (w.at[Words::J] ? static_cast<float>(w.number(Words::J)) : 0.0f)};
    else if (w.at[Words::R])
        centre =
            arcCentreFromRadius(startX, startY, m_x, m_y, static_cast<float>(w.number(Words::R)), clockwise);
    if (!centre.found)
    {
        moves.push_back(currentMove());
        return;
    }
    const float endX = m_x;
    const float endY = m_y;
    const float endZ = m_z;
    const double endE = m_e[m_extruder];
    const double radius = std::hypot(startX - centre.x, startY - centre.y);
    const double from = std::atan2(startY - centre.y, startX - centre.x);
    const double to = std::atan2(endY - centre.y, endX - centre.x);
    // The sweep runs in the arc's direction; an arc that ends where it starts is a full circle.
    double sweep = clockwise ? from - to : to - from;
    if (sweep <= 1e-9)
        sweep += 2.0 * M_PI;
    const double chords = std::ceil(std::max(radius * sweep / maxChordLength, sweep / maxChordAngle));
    const int n = static_cast<int>(std::min(chords, static_cast<double>(maxArcChords)));
    for (int i = 1; i < n; ++i)
    {
        const double t = static_cast<double>(i) / n;
        const double angle = from + (clockwise ? -sweep : sweep) * t;
        m_x = static_cast<float>(centre.x + radius * std::cos(angle));
        m_y = static_cast<float>(centre.y + radius * std::sin(angle));
        m_z = static_cast<float>(startZ + (endZ - startZ) * t);
        m_e[m_extruder] = startE + (endE - startE) * t;
        moves.push_back(currentMove());
    }
    m_x = endX;
    m_y = endY;
    m_z = endZ;
    m_e[m_extruder] = endE;
    moves.push_back(currentMove());
}

GcodeParser::ArcCentre GcodeParser::arcCentreFromRadius(float x0, float y0, float x1, float y1, float r,
                                                        bool clockwise)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double chord = std::hypot(dx, dy);
    if (chord <= 0.0 || !std::isfinite(r) || std::fabs(r) < chord / 2.0 - 1e-4)
        return {};
    const double h = std::sqrt(std::max(0.0, static_cast<double>(r) * r - chord * chord / 4.0));
    // The centre of an arc under half a turn lies to the right of the chord for a clockwise
    // arc; a negative radius asks for the longer arc, whose centre lies on the other side.
    const double side = (clockwise == (r > 0.0f)) ? 1.0 : -1.0;
    return ArcCentre{true, static_cast<float>((x0 + x1) / 2.0 + side * h * dy / chord),
                     static_cast<float>((y0 + y1) / 2.0 - side * h * dx / chord)};
}

void GcodeParser::parseG28(const char* text, std::vector<G1Command>& moves)
{
    // Homing sets the named axes (all when none is named) to 0 and clears their offsets. It is
    // recorded like a travel, so the next move starts from home and nothing is drawn to it.
    const Words w = findWords(text);
    const bool all = !w.at[Words::X] && !w.at[Words::Y] && !w.at[Words::Z];
    float* current[3] = {&m_x, &m_y, &m_z};
    float* offset[3] = {&m_offsetX, &m_offsetY, &m_offsetZ};
    bool* seen[3] = {&m_hasX, &m_hasY, &m_hasZ};
    for (int axis = 0; axis < 3; ++axis)
        if (all || w.at[Words::X + axis])
        {
            *current[axis] = 0.0f;
            *offset[axis] = 0.0f;
            *seen[axis] = true;
        }
    if (canRecord())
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

// M109 with a target (S or R) waits for a nozzle to heat, its T naming the nozzle; only
// without one does its T set the frame mode.
void GcodeParser::parseM109(const char* text)
{
    if (std::strpbrk(text, "SsRr"))
        return;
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

bool GcodeParser::parseValue(const char* text, char letter, double& value)
{
    const char* at = std::strchr(text, letter);
    if (!at)
        return false;
    value = GcodeLine::number(at + 1);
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
    move.extruder = m_extruder == 0 ? ET_RIGHT : ET_LEFT;
    move.isModel = m_isModel;
    return move;
}

double GcodeParser::getExtrusionConsume(const ExtruderType& e) const
{
    return e == ET_RIGHT ? m_filamentRight : m_filamentLeft;
}

bool GcodeParser::hasPrintRange(cwmesh::Vector3& range) const
{
    range = cwmesh::Vector3(m_rangeX, m_rangeY, m_rangeZ);
    return differs(m_rangeX, 0.0f) || differs(m_rangeY, 0.0f) || differs(m_rangeZ, 0.0f);
}

} // namespace graph
