/*
 * Turns a binary command stream into layers of paths of moves, one command at a time. The read
 * loop takes a code byte and passes it to parseCmd, whose handlers must consume exactly that
 * command's payload, or the next byte read as a code would be data. Point moves go to the last
 * path of the last layer, so a path has to be opened before reading starts. Display messages open
 * further layers and paths and change the height, ratio and model flag that later moves and paths
 * take over. If no layer message turned up, the paths are joined into one at the end.
 */
#include "X3gParser.h"

#include "GraphTypes.h"
#include "LittleEndian.h"
#include "NumberText.h"
#include "PublicFunc.h"
#include "X3gCommands.h"

#include <cstdio>
#include <cstring>
#include <ios>
#include <new>

namespace graph
{

namespace
{

// These are constexpr so that they can serve as case labels and as an array size.
constexpr unsigned char setExtruder = X3gCommands::setExtruder;
constexpr unsigned char toolAction = X3gCommands::toolAction;
constexpr unsigned char showMessage = X3gCommands::showMessage;
constexpr unsigned char startNotification = X3gCommands::startNotification;
constexpr unsigned char queuePoint = X3gCommands::queuePoint;
constexpr int queuePointBytes = X3gCommands::queuePointBytes;
constexpr int messageOptionBytes = X3gCommands::messageOptionBytes;

// strncmp stops at the NUL of a text shorter than the prefix, so a short text is a mismatch and is
// not read past its end.
bool startsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

} // namespace

int X3gParser::loadX3g(const std::string& path, std::vector<LayerCommand>& layers, ProgressFn progress,
                       void* user)
{
    std::fstream in;
    if (!PublicFunc::openFileStream(in, path, true, false))
    {
        std::printf("Fail To Open x3g File(%s)!\n", path.c_str());
        return -1;
    }
    // Only badbit raises. Reaching the end of the file sets eofbit and failbit, which the parse
    // methods report as a plain false.
    in.exceptions(std::ios::badbit);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<float>(in.tellg());
    in.seekg(0, std::ios::beg);

    // The first path is built from the height and ratio before any message can set them, so it
    // gets 0.2 * 1.0.
    m_positionA = m_positionB = 0.0f;
    m_layerHeight = 0.2f;
    m_ratio = 1.0f;
    m_tool = 0;
    m_layers = &layers;
    m_layerMessages = false;
    // A failing device read raises from the stream; the caller wants a result code.
    try
    {
        // parseQueuePoint appends to the last path without a check, so one must exist before the
        // first command is read.
        increaseLayerPath(true);
        const int result = readCommands(in, size, progress, user);
        // Converters write no layer messages: the preview then splits the moves by height, as
        // it does for G-code of other slicers.
        if (!m_layerMessages)
            mergeIntoOnePath();
        return result;
    }
    catch (const std::ios_base::failure&)
    {
        std::printf("Fail To Read x3g File(%s)!\n", path.c_str());
    }
    catch (const std::bad_alloc&)
    {
        std::printf("Not enough memory for x3g File(%s)!\n", path.c_str());
    }
    return -1;
}

// Returns 0 at the end of the file, even inside a payload, and -1 when parseCmd fails with the
// stream not at its end.
int X3gParser::readCommands(std::fstream& in, float size, ProgressFn progress, void* user)
{
    int reported = 0;
    // The code stays an int until it is tested: as a char, byte 255 could not be told from the end
    // of the file.
    for (int code = in.get(); code != std::char_traits<char>::eof(); code = in.get())
    {
        if (!parseCmd(in, static_cast<unsigned char>(code)))
        {
            // A payload cut short by the end of the file ends the read like the end itself.
            if (in.eof())
                break;
            return -1;
        }
        const std::streamoff at = in.tellg();
        if (progress && at > 0 && size > 0.0f)
        {
            // The callback runs only when the whole percentage grows: byte 50 of 200 reports 25,
            // and further commands stay silent until 26 is reached.
            const int percent = static_cast<int>(static_cast<float>(at) * 100.0f / size);
            if (percent > reported)
            {
                reported = percent;
                progress(percent, user);
            }
        }
    }
    return 0;
}

// False means either an unknown command or a payload cut short. The caller tells them apart by the
// stream's eof state, so a handler must not clear it.
bool X3gParser::parseCmd(std::fstream& in, unsigned char code)
{
    switch (code)
    {
    case setExtruder:
        return parseSetExtruder(in);
    case toolAction:
        return parseToolCmd(in);
    case showMessage:
        return parseShowMsg(in);
    case startNotification:
        return parseStartNotification(in);
    case queuePoint:
        return parseQueuePoint(in);
    default:
        break;
    }
    const std::uint8_t bytes = X3gCommands::payloadBytes(code);
    return bytes != unknownLength && skip(in, bytes);
}

// Running out of bytes leaves gcount below count and sets eofbit. A count of 0, for a command
// without payload, succeeds.
bool X3gParser::skip(std::fstream& in, int count)
{
    in.ignore(count);
    return in.gcount() == count;
}

// Reads the fixed 31-byte payload: five little-endian 32-bit step counts from offset 0, the
// relative flags at 24 and a 16-bit feed at 29. Steps become millimetres by division, so 80 steps
// in Z give 80 / 400 = 0.2.
bool X3gParser::parseQueuePoint(std::fstream& in)
{
    unsigned char b[queuePointBytes];
    if (!in.read(reinterpret_cast<char*>(b), queuePointBytes))
        return false;
    const float x = static_cast<float>(LittleEndian::i32(b)) / stepsPerMmXY;
    const float y = static_cast<float>(LittleEndian::i32(b + 4)) / stepsPerMmXY;
    const float z = static_cast<float>(LittleEndian::i32(b + 8)) / stepsPerMmZ;
    const std::int32_t stepsA = LittleEndian::i32(b + 12);
    const std::int32_t stepsB = LittleEndian::i32(b + 16);
    const unsigned char relative = b[24];
    const unsigned feed = static_cast<unsigned>(b[29]) | static_cast<unsigned>(b[30]) << 8;

    float extrusion = 0.0f;
    std::uint8_t extruder = 0;
    // Either of bits 3 and 4 makes both extruder counts relative. Steps are negated in both
    // branches, so a negative count raises the position: -963 relative steps add about 10.0 mm.
    if (relative & 0x18)
    {
        if (stepsA != 0)
        {
            m_positionA += static_cast<float>(stepsA) / -stepsPerMmExtruder;
            extruder = ET_RIGHT;
        }
        else if (stepsB != 0)
        {
            m_positionB += static_cast<float>(stepsB) / -stepsPerMmExtruder;
            extruder = ET_LEFT;
        }
    }
    else
    {
        // Absolute counts name the extruder by which position changed. An unchanged count goes
        // through the same division and gives the same float, so exact comparison works between
        // absolute moves.
        const float a = -(static_cast<float>(stepsA) / stepsPerMmExtruder);
        const float bPos = -(static_cast<float>(stepsB) / stepsPerMmExtruder);
        if (a != m_positionA)
        {
            m_positionA = a;
            extruder = ET_RIGHT;
        }
        else if (bPos != m_positionB)
        {
            m_positionB = bPos;
            extruder = ET_LEFT;
        }
    }
    // With no filament movement the move is credited to the tool selected last, tool 0 being the
    // right one.
    if (extruder == 0)
        extruder = m_tool == 0 ? ET_RIGHT : ET_LEFT;
    // The stored extrusion is the running position of that extruder, also when the stream gave a
    // relative amount.
    extrusion = extruder == ET_RIGHT ? m_positionA : m_positionB;

    G1Command move;
    move.position = cwmesh::Vector3(x, y, z);
    // A feed of 1600 becomes 1600 * 0.9375 = 1500.
    move.feedRate = static_cast<float>(feed) * feedScale;
    move.extrusion = extrusion;
    move.extruder = extruder;
    move.isModel = m_isModel;
    m_layers->back().paths.back().moves.push_back(move);
    return true;
}

bool X3gParser::parseSetExtruder(std::fstream& in)
{
    const int tool = in.get();
    if (tool == std::char_traits<char>::eof())
        return false;
    m_tool = tool;
    return true;
}

// The tool index in head[0] is not used. The tail skipped here includes the action's own length
// byte, and its size comes from the table by sub-command.
bool X3gParser::parseToolCmd(std::fstream& in)
{
    unsigned char head[2];
    if (!in.read(reinterpret_cast<char*>(head), 2))
        return false;
    const std::uint8_t bytes = X3gCommands::toolPayloadBytes(head[1]);
    return bytes != unknownLength && skip(in, bytes);
}

// Texts that match no marker are consumed without effect. The support markers only switch the flag
// that following moves copy, without opening a path.
bool X3gParser::parseShowMsg(std::fstream& in)
{
    char text[maxTextLength + 1];
    if (!skip(in, messageOptionBytes) || !parseString(in, text, maxTextLength))
        return false;
    if (startsWith(text, "layer:"))
    {
        // The height has to be set before increaseLayerPath, which builds the new path from it.
        // "layer:0.3" is read from offset 6.
        m_layerHeight = static_cast<float>(NumberText::toDouble(text + 6));
        m_layerMessages = true;
        increaseLayerPath(true);
    }
    else if (startsWith(text, "e_ratio:"))
    {
        // A new ratio opens a path in the same layer, since a path holds one ratio for all its
        // moves.
        m_ratio = static_cast<float>(NumberText::toDouble(text + 8));
        increaseLayerPath(false);
    }
    else if (startsWith(text, ";support-start"))
        m_isModel = false;
    else if (startsWith(text, ";support-end"))
        m_isModel = true;
    return true;
}

// The text is read only to find where the command ends, as its length is not fixed.
bool X3gParser::parseStartNotification(std::fstream& in)
{
    char text[maxTextLength + 1];
    return skip(in, messageOptionBytes) && parseString(in, text, maxTextLength);
}

// Reads up to and including the NUL, or exactly maxLength bytes if none comes. The buffer needs
// maxLength + 1 bytes, because the terminator may be written at text[maxLength].
bool X3gParser::parseString(std::fstream& in, char* text, int maxLength)
{
    int n = 0;
    while (n < maxLength)
    {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
        {
            text[n] = '\0';
            return false;
        }
        text[n++] = static_cast<char>(c);
        if (c == 0)
            return true;
    }
    // Full length without a terminator: the text is those bytes.
    text[n] = '\0';
    return true;
}

// Opens a path, in a new layer if asked, and starts it with a copy of the last move. Without that
// copy the stretch from the old path's end to the new path's first point would belong to neither
// path. On an empty list a layer without paths is added first, so the first call with newLayer
// leaves two layers.
void X3gParser::increaseLayerPath(bool newLayer)
{
    std::vector<LayerCommand>& layers = *m_layers;
    bool hasLast = false;
    // Held by value, because adding a layer can reallocate the vector and leave a reference
    // dangling.
    G1Command last;
    if (layers.empty())
        layers.emplace_back();
    else if (!layers.back().paths.empty() && !layers.back().paths.back().moves.empty())
    {
        last = layers.back().paths.back().moves.back();
        hasLast = true;
    }
    if (newLayer)
        layers.emplace_back();
    PathCommand path{m_layerHeight * m_ratio, {}, m_ratio};
    if (hasLast)
        path.moves.push_back(last);
    layers.back().paths.push_back(std::move(path));
}

// Joins all moves in stream order and leaves exactly one layer with one path, also after a read
// that failed midway.
void X3gParser::mergeIntoOnePath()
{
    std::vector<LayerCommand>& layers = *m_layers;
    std::size_t count = 0;
    // The count includes the repeated moves dropped below, so it is an upper bound and the inserts
    // never reallocate.
    for (const LayerCommand& l : layers)
        for (const PathCommand& p : l.paths)
            count += p.moves.size();
    PathCommand all{m_layerHeight * m_ratio, {}, m_ratio};
    all.moves.reserve(count);
    const auto same = [](const G1Command& a, const G1Command& b)
    {
        return a.position == b.position && a.extrusion == b.extrusion && a.extruder == b.extruder &&
               a.isModel == b.isModel && a.feedRate == b.feedRate;
    };
    for (const LayerCommand& l : layers)
        for (const PathCommand& p : l.paths)
        {
            // A new path starts with a copy of the move the one before ended with.
            auto first = p.moves.begin();
            if (first != p.moves.end() && !all.moves.empty() && same(*first, all.moves.back()))
                ++first;
            all.moves.insert(all.moves.end(), first, p.moves.end());
        }
    // The moves were copied into `all`, so the old layers can be discarded here.
    layers.assign(1, LayerCommand{});
    layers.front().paths.push_back(std::move(all));
}

} // namespace graph
