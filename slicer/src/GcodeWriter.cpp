#include "GcodeWriter.h"

#include "AmfWriter.h"
#include "BackendSettings.h"
#include "SliceError.h"
#include "config/WordTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace cwslicer
{

namespace
{

const char* const kObjectStart = "; printing object ";
const char* const kObjectStop = "; stop printing object ";
const char* const kRoleComment = ";TYPE:";

bool startsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

int sequenceOfObjectLine(const std::string& line, const char* prefix)
{
    const std::string rest = line.substr(std::strlen(prefix));
    return sequenceFromObjectName(rest.substr(0, rest.find(' ')));
}

// One parsed move: each axis word's text as written, and whether it was there.
struct Move
{
    bool has[5] = {false, false, false, false, false}; // X Y Z E F
    double value[5] = {0, 0, 0, 0, 0};
    std::vector<std::string> words; // in file order, E left out
};
enum Axis { AX, AY, AZ, AE, AF };

bool parseMove(const std::string& code, Move& move)
{
    std::size_t pos = code.find(' ');
    while (pos != std::string::npos && pos < code.size())
    {
        const std::size_t begin = code.find_first_not_of(' ', pos);
        if (begin == std::string::npos)
            break;
        const std::size_t end = code.find(' ', begin);
        const std::string word = code.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        pos = end;
        static const char letters[] = "XYZEF";
        const char* found = std::strchr(letters, word[0]);
        if (!found || word.size() < 2)
            return false;
        const int axis = static_cast<int>(found - letters);
        move.has[axis] = true;
        move.value[axis] = std::strtod(word.c_str() + 1, nullptr);
        if (axis != AE)
            move.words.push_back(word);
    }
    return true;
}

// "<marker><previous> <next>"; the previous tool is -1 at the start.
int nextToolOf(const std::string& line)
{
    char* end = nullptr;
    std::strtol(line.c_str() + std::strlen(kToolMarker), &end, 10);
    return static_cast<int>(std::strtol(end, nullptr, 10));
}

std::string wordOf(const std::string& code) { return code.substr(0, code.find(' ')); }

std::string eText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.5f", value);
    return text;
}

class LineReader
{
public:
    explicit LineReader(const std::string& path) : m_in(path, std::ios::binary)
    {
        if (!m_in)
            throw SliceError("cannot read the backend's G-code " + path);
    }
    bool next(std::string& line) { return static_cast<bool>(std::getline(m_in, line)); }

private:
    std::ifstream m_in;
};

} // namespace

void GcodeWriter::Box::add(float x, float y, float z)
{
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

bool GcodeWriter::Box::overlaps(const Box& other, float gap) const
{
    return !(maxX + gap < other.minX || other.maxX + gap < minX || maxY + gap < other.minY ||
             other.maxY + gap < minY);
}

GcodeWriter::GcodeWriter(const slicer_config_t& config, const SliceRequest& request,
                         std::map<int, float> primeLengths)
    : m_config(config), m_request(request), m_primeLengths(std::move(primeLengths))
{
    m_facts.sizeZ = request.sizeZ;
}

void GcodeWriter::scan(const std::string& backendPath)
{
    LineReader in(backendPath);
    std::string line;
    int tool = 0, sequence = -1;
    float x = 0, y = 0, z = 0;
    while (in.next(line))
    {
        ++m_lineCount;
        if (startsWith(line, kToolMarker))
            tool = std::max(0, nextToolOf(line));
        else if (startsWith(line, kObjectStart))
        {
            sequence = sequenceOfObjectLine(line, kObjectStart);
            if (std::find(m_sequenceOrder.begin(), m_sequenceOrder.end(), sequence) == m_sequenceOrder.end())
                m_sequenceOrder.push_back(sequence);
        }
        else if (startsWith(line, kObjectStop))
            ++m_objectStops[sequenceOfObjectLine(line, kObjectStop)];
        else if (startsWith(line, "G1 ") || startsWith(line, "G0 "))
        {
            Move move;
            parseMove(trimmed(line.substr(0, line.find(';'))), move);
            x = move.has[AX] ? float(move.value[AX]) : x;
            y = move.has[AY] ? float(move.value[AY]) : y;
            z = move.has[AZ] ? float(move.value[AZ]) : z;
            if (move.has[AE] && move.value[AE] > 0 && (move.has[AX] || move.has[AY]))
            {
                m_extent.add(x, y, z);
                m_footprints[sequence].add(x, y, z);
                m_facts.headUsed[backendHead(tool)] = true;
            }
        }
    }
}

void GcodeWriter::planPrimePads()
{
    if (!m_config.preExtrude.enable)
        return;
    const float hx = m_request.sizeX / 2, hy = m_request.sizeY / 2;
    const float step = m_config.preExtrude.pathWidth;
    for (int sequence : m_sequenceOrder)
    {
        const auto length = m_primeLengths.find(sequence);
        const Box& own = m_footprints[sequence];
        if (length == m_primeLengths.end() || length->second <= 0.0f || own.empty())
            continue;
        PrimePad pad;
        pad.length = length->second;
        const float widest = m_config.preExtrude.maxSquaredSize > 0 ? m_config.preExtrude.maxSquaredSize : 60.0f;
        pad.rowLength = std::clamp(own.maxX - own.minX, std::min(10.0f, widest), widest);
        pad.rows = static_cast<int>(std::ceil(pad.length / pad.rowLength));
        const float depth = (pad.rows - 1) * step;
        const float margin = m_config.preExtrude.margin;
        const float x0 = std::clamp(own.minX, -hx + 1.0f, hx - 1.0f - pad.rowLength);
        // In front of the sequence first, then behind it.
        const float starts[2] = {own.minY - margin, own.maxY + margin};
        const float steps[2] = {-step, step};
        for (int side = 0; side < 2 && pad.inPlace; ++side)
        {
            Box area;
            area.add(x0, starts[side], 0);
            area.add(x0 + pad.rowLength, starts[side] + steps[side] * (pad.rows - 1), 0);
            bool free = x0 >= -hx && area.maxX <= hx && area.minY >= -hy + 1.0f && area.maxY <= hy - 1.0f &&
                        depth >= 0.0f;
            for (const auto& [other, box] : m_footprints)
                free = free && (other == sequence || box.empty() || !area.overlaps(box, 1.0f));
            if (!free)
                continue;
            pad.inPlace = false;
            pad.x0 = x0;
            pad.y0 = starts[side];
            pad.rowStep = steps[side];
            m_extent.add(area.minX, area.minY, 0);
            m_extent.add(area.maxX, area.maxY, 0);
        }
        m_pads[sequence] = pad;
    }
}

namespace
{

// Pass two: everything that changes while the backend's lines are written out.
class Translation
{
public:
    Translation(std::FILE* out, const slicer_config_t& config, const SliceRequest& request)
        : m_out(out), m_config(config), m_request(request)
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

    void comment(const std::string& text) { emit(text); }
    void code(const std::string& text)
    {
        if (!m_config.lineNumber)
            return emit(text);
        const long number = m_config.lineNumberMod > 0 ? m_lineNumber % m_config.lineNumberMod : m_lineNumber;
        ++m_lineNumber;
        emit("N" + std::to_string(number) + " " + text);
    }

    void layer(float z)
    {
        const float height = z > m_layerZ + 1e-4f ? z - m_layerZ : z;
        m_layerZ = z;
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

    void tool(int next)
    {
        m_toolSupport = backendToolIsSupport(next);
        const int head = backendHead(next);
        if (head != m_head)
            code("M108 T" + std::to_string(head));
        m_head = head;
        markSupport();
    }

    void role(const std::string& name)
    {
        m_roleSupport = startsWith(name, "Support material");
        markSupport();
    }

    void finish()
    {
        m_roleSupport = m_toolSupport = false;
        markSupport();
    }

    // A move of the backend, with relative E made absolute for the current head.
    void move(const Move& move, const GcodeWriter::PrimePad* pendingPad)
    {
        if (move.has[AE] && move.value[AE] > 0 && (move.has[AX] || move.has[AY]) && pendingPad)
            prime(*pendingPad);
        std::string text = "G1";
        for (const std::string& word : move.words)
            text += " " + word;
        if (move.has[AE])
        {
            m_e[std::max(0, m_head)] += move.value[AE];
            text += " E" + eText(m_e[std::max(0, m_head)]);
        }
        m_x = move.has[AX] ? float(move.value[AX]) : m_x;
        m_y = move.has[AY] ? float(move.value[AY]) : m_y;
        m_z = move.has[AZ] ? float(move.value[AZ]) : m_z;
        if (move.has[AE] && move.value[AE] > 0)
            m_topZ = std::max(m_topZ, m_z);
        code(text);
    }

    // Clears everything printed so far before the travel to the next sequence.
    void liftClear()
    {
        const float z = std::min(m_topZ + std::max(1.0f, m_config.travel.liftHeight), m_request.sizeZ);
        if (z > m_z)
            code("G1 Z" + formatNumber(z) + " F" + formatNumber(m_config.travelZSpeed * 60.0f));
        m_z = std::max(m_z, z);
    }

private:
    struct Event
    {
        float height;
        std::string command;
        bool done;
    };

    void emit(const std::string& text)
    {
        std::fputs(text.c_str(), m_out);
        std::fputc('\n', m_out);
    }

    void markSupport()
    {
        const bool support = m_toolSupport || m_roleSupport;
        if (support != m_support)
            comment(support ? ";support-start:" : ";support-end:");
        m_support = support;
    }

    void extrudeTo(float x, float y, double filament, float feed)
    {
        m_e[std::max(0, m_head)] += filament;
        code("G1 X" + formatNumber(x) + " Y" + formatNumber(y) + " E" + eText(m_e[std::max(0, m_head)]) + " F" +
             formatNumber(feed));
    }

    void prime(const GcodeWriter::PrimePad& pad)
    {
        const double area = M_PI * m_config.filamentDiameter * m_config.filamentDiameter / 4.0;
        const double perMm = m_config.preExtrude.pathWidth * m_config.preExtrude.layerHeight / area;
        const float feed = m_config.preExtrude.speed * 60.0f;
        const std::string travel = " F" + formatNumber(m_config.travelSpeed * 60.0f);
        if (pad.inPlace)
        {
            m_e[std::max(0, m_head)] += pad.length * perMm;
            code("G1 E" + eText(m_e[std::max(0, m_head)]) + " F" + formatNumber(feed));
            return;
        }
        code("G1 X" + formatNumber(pad.x0) + " Y" + formatNumber(pad.y0) + travel);
        float left = pad.length, x = pad.x0, y = pad.y0;
        for (int row = 0; row < pad.rows && left > 0.0f; ++row)
        {
            if (row > 0)
            {
                y += pad.rowStep;
                extrudeTo(x, y, std::fabs(pad.rowStep) * perMm, feed);
            }
            const float run = std::min(left, pad.rowLength);
            x = row % 2 == 0 ? x + run : x - run;
            extrudeTo(x, y, run * perMm, feed);
            left -= run;
        }
        code("G1 X" + formatNumber(m_x) + " Y" + formatNumber(m_y) + travel);
    }

    std::FILE* m_out;
    const slicer_config_t& m_config;
    const SliceRequest& m_request;
    std::vector<Event> m_events;
    long m_lineNumber = 0;
    float m_layerZ = 0.0f;
    int m_head = -1;
    bool m_toolSupport = false, m_roleSupport = false, m_support = false;
    double m_e[2] = {0.0, 0.0};
    float m_x = 0, m_y = 0, m_z = 0, m_topZ = 0;
};

} // namespace

void GcodeWriter::write(const std::string& backendPath, std::FILE* out, const std::function<void(double)>& progress)
{
    fill_word_tables();
    Translation t(out, m_config, m_request);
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

    LineReader in(backendPath);
    std::string raw;
    std::map<int, int> stops;
    std::set<int> started;
    const PrimePad* pendingPad = nullptr;
    std::size_t done = 0;
    while (in.next(raw))
    {
        if (progress && ++done % 4096 == 0)
            progress(double(done) / double(std::max<std::size_t>(1, m_lineCount)));
        const std::string line = trimmed(raw);
        if (line.empty())
            continue;
        if (line[0] == ';')
        {
            if (startsWith(line, kLayerMarker))
                t.layer(std::strtof(line.c_str() + std::strlen(kLayerMarker), nullptr));
            else if (startsWith(line, kToolMarker))
                t.tool(nextToolOf(line));
            else if (startsWith(line, kRoleComment))
                t.role(line.substr(std::strlen(kRoleComment)));
            else if (startsWith(line, kObjectStart))
            {
                const int sequence = sequenceOfObjectLine(line, kObjectStart);
                const auto pad = m_pads.find(sequence);
                if (started.insert(sequence).second && pad != m_pads.end())
                    pendingPad = &pad->second;
            }
            else if (startsWith(line, kObjectStop))
            {
                const int sequence = sequenceOfObjectLine(line, kObjectStop);
                const bool last = !m_sequenceOrder.empty() && m_sequenceOrder.back() == sequence;
                if (++stops[sequence] == m_objectStops[sequence] && !last)
                    t.liftClear();
            }
            continue;
        }
        const std::string code = trimmed(line.substr(0, line.find(';')));
        const std::string word = wordOf(code);
        if (word == "G1" || word == "G0")
        {
            Move move;
            if (!parseMove(code, move))
                throw SliceError("unexpected backend move: " + code.substr(0, 80));
            const bool extrudes = move.has[AE] && move.value[AE] > 0 && (move.has[AX] || move.has[AY]);
            t.move(move, extrudes ? pendingPad : nullptr);
            if (extrudes)
                pendingPad = nullptr;
        }
        else if (word == "M106" || word == "M107" || word == "M126" || word == "M127" || word == "M73" ||
                 word == "G4")
            t.code(code);
        // Everything else (heating, tool selection, units, E resets) is this writer's own.
    }
    t.finish();
    m_facts.topZ = m_extent.maxZ;
    for (const std::string& line : endCode(c, m_facts))
        t.code(line);
}

void GcodeWriter::translate(const std::string& backendPath, const std::string& outputPath,
                            const std::function<void(double)>& progress)
{
    scan(backendPath);
    planPrimePads();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(outputPath.c_str(), "wb"), std::fclose);
    if (!out)
        throw SliceError("cannot write the output file " + outputPath);
    std::setvbuf(out.get(), nullptr, _IOFBF, 1 << 20);
    write(backendPath, out.get(), progress);
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
        throw SliceError("cannot write the output file " + outputPath);
    if (std::fclose(out.release()) != 0)
        throw SliceError("cannot write the output file " + outputPath);
}

} // namespace cwslicer
