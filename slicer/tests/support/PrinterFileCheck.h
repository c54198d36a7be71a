#pragma once

// Reads a printer file of the engine's dialect (line numbers, ";layer:<height>", "M108 T<head>",
// "M104 S<temperature> T<head>", absolute E per head, "G92 E") and checks what a print with the
// prime tower must hold: the tower fills its square on every layer it prints, its lines carry
// the backend's flow, travels onto and off it are drawn back (and lifted where lift is on),
// nothing goes below the rings' height over the square after them, the pad lies outside the
// square and primes before the first line, and every head is heated before it prints.
// Standard library only, so that the engine's tests and the application's can share it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace printercheck
{

struct Square
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float side() const { return x1 - x0; }
    bool holds(float x, float y, float tolerance = 0.05f) const
    {
        return x >= x0 - tolerance && x <= x1 + tolerance && y >= y0 - tolerance && y <= y1 + tolerance;
    }
    // Whether the segment from a to b passes over the square (clipped against each side).
    bool crossedBy(float ax, float ay, float bx, float by) const
    {
        double t0 = 0.0, t1 = 1.0;
        const double dx = bx - ax, dy = by - ay;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
        for (int i = 0; i < 4; ++i)
        {
            if (std::fabs(p[i]) < 1e-12)
            {
                if (q[i] < 0)
                    return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        return t0 <= t1;
    }
};

// The section of a line with rounded sides, as the backend sizes its lines.
inline double lineSection(double width, double height)
{
    return height * (width - height) + M_PI * height * height / 4.0;
}

struct Expectations
{
    Square tower;
    float pathWidth = 0.4f;      // the backend's lines
    float towerLineWidth = 0.4f; // the backend's own tower's lines, where it builds one
    float liftHeight = 0.0f;     // travels onto and off the tower lift this much; 0: no lift asked
    double padPerMm = 0.0;       // filament per mm of the prime pad; 0: no pad or prime expected
    double minRetraction = 0.5;  // filament drawn back that counts as retracted, mm
    bool parkRetracted = true;   // a head is drawn back when another takes over
    double flowTolerance = 0.05;
    double minSpan = 0.9;
};

struct Report
{
    int towerLayers = 0;
    double minSpanX = 1e9, minSpanY = 1e9;
    double minFlowRatio = 1e9, maxFlowRatio = 0; // tower per mm over the backend's, by the expected
    int towerTravels = 0, retractedTowerTravels = 0, liftedTowerTravels = 0;
    std::vector<std::string> faults;

    std::string summary() const
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "tower on %d layers, span X %.3f Y %.3f, ring flow %.3f-%.3f, retracted %d/%d travels "
                      "onto or off the tower, lifted %d",
                      towerLayers, minSpanX, minSpanY, minFlowRatio, maxFlowRatio, retractedTowerTravels,
                      towerTravels, liftedTowerTravels);
        return text;
    }
    std::string faultText(std::size_t most = 12) const
    {
        std::string text;
        for (std::size_t i = 0; i < faults.size() && i < most; ++i)
            text += faults[i] + "\n";
        if (faults.size() > most)
            text += "... " + std::to_string(faults.size() - most) + " more\n";
        return text;
    }
};

namespace detail
{

// Length-weighted most common filament per mm, in steps of half a percent.
class FlowHistogram
{
public:
    void add(double perMm, double length)
    {
        if (perMm > 0 && length > 0.5)
            m_bins[int(std::lround(std::log(perMm) / std::log(1.005)))] += length;
    }
    // Within [low, high] only, where given.
    double mode(double low = 0.0, double high = 1e9) const
    {
        double best = 0.0;
        int at = 0;
        for (const auto& [bin, length] : m_bins)
        {
            const double perMm = std::pow(1.005, bin);
            if (length > best && perMm >= low && perMm <= high)
                best = length, at = bin;
        }
        return best > 0 ? std::pow(1.005, at) : 0.0;
    }

private:
    std::map<int, double> m_bins;
};

struct Layer
{
    int index = 0;
    float height = 0;
    float ringZ = -1;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    FlowHistogram tower, others;
    float modelZ = -1; // of the models' lines
};

struct Travel
{
    bool active = false;
    float startX = 0, startY = 0, fromZ = 0;
    double length = 0;
    double unretracted = 0, unlifted = 0; // how far the head went without either
};

class Checker
{
public:
    explicit Checker(const Expectations& want) : m_want(want) {}

    Report run(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            read(stripNumber(line));
        closeLayer();
        endTravel();
        return m_report;
    }

private:
    static std::string stripNumber(const std::string& line)
    {
        if (line.size() > 1 && line[0] == 'N')
            return line.substr(std::min(line.size(), line.find(' ') + 1));
        return line;
    }
    static bool word(const std::string& line, char letter, double& value)
    {
        const std::size_t at = line.find(std::string(" ") + letter);
        if (at == std::string::npos)
            return false;
        char* end = nullptr;
        value = std::strtod(line.c_str() + at + 2, &end);
        return end != line.c_str() + at + 2;
    }
    void fault(const std::string& what)
    {
        char where[64];
        std::snprintf(where, sizeof(where), "layer %d (z %.2f): ", m_layer.index, double(m_z));
        m_report.faults.push_back(where + what);
    }

    void read(const std::string& line)
    {
        double value = 0;
        if (line.rfind(";layer:", 0) == 0)
            newLayer(std::strtof(line.c_str() + 7, nullptr));
        else if (line == ";support-start:" || line == ";support-end:")
            m_support = line == ";support-start:";
        else if (line.rfind("M108 T", 0) == 0)
            changeHead(std::atoi(line.c_str() + 6) == 1);
        else if (line.rfind("M104 ", 0) == 0 && word(line, 'S', value))
        {
            double head = m_head;
            word(line, 'T', head);
            m_temp[head == 1] = value;
        }
        else if (line.rfind("G92 ", 0) == 0 && word(line, 'E', value))
            m_e[m_head] = m_high[m_head] = value;
        else if (line.rfind("G1 ", 0) == 0 || line == "G1")
            move(line);
    }

    void changeHead(int head)
    {
        endTravel();
        if (head != m_head && m_printed[m_head] && m_want.parkRetracted && drawnBack() < m_want.minRetraction)
            fault("head " + std::to_string(m_head) + " is parked without drawing back its filament");
        m_head = head;
    }

    void newLayer(float height)
    {
        closeLayer();
        m_layer = Layer();
        m_layer.index = ++m_layers;
        m_layer.height = height;
    }

    void closeLayer()
    {
        Layer& l = m_layer;
        const float lastModelZ = m_modelZ;
        m_modelZ = l.modelZ >= 0 ? l.modelZ : m_modelZ;
        if (l.ringZ < 0)
            return;
        ++m_report.towerLayers;
        const double side = m_want.tower.side();
        const double spanX = (l.maxX - l.minX) / side, spanY = (l.maxY - l.minY) / side;
        m_report.minSpanX = std::min(m_report.minSpanX, spanX);
        m_report.minSpanY = std::min(m_report.minSpanY, spanY);
        if (spanX < m_want.minSpan || spanY < m_want.minSpan)
            fault("the tower spans " + std::to_string(spanX) + " x " + std::to_string(spanY) + " of its square");
        // The backend's lines of the path width: of all its lines on the layer but supports (bridges, sparse
        // infill over several layers, a vase's rising start and thin walls carry other flows)
        // those nearest to what the tower's lines should carry.
        // Supports may lie on layers of their own between the models': the tower is as thick
        // as the file's layer, the models' lines as the distance to their last layer.
        const float modelHeight = lastModelZ > 0 && l.modelZ > lastModelZ + 1e-3f ? l.modelZ - lastModelZ : l.height;
        // The tower's lines are the backend's own or the rings of the path width (alone, or
        // filling the square where the backend's tower leaves it short): either kind counts.
        const double ours = l.tower.mode();
        double ratio = 0.0;
        for (const float width : {m_want.towerLineWidth, m_want.pathWidth})
        {
            const double expected = lineSection(width, l.height) / lineSection(m_want.pathWidth, modelHeight);
            const double backend = l.others.mode(ours / expected / 1.25, ours / expected * 1.25);
            const double candidate = backend > 0 ? ours / backend / expected : 0.0;
            if (std::fabs(candidate - 1.0) < std::fabs(ratio - 1.0))
                ratio = candidate;
        }
        if (ratio <= 0)
            return;
        m_report.minFlowRatio = std::min(m_report.minFlowRatio, ratio);
        m_report.maxFlowRatio = std::max(m_report.maxFlowRatio, ratio);
        if (std::fabs(ratio - 1.0) > m_want.flowTolerance)
            fault("the tower's lines carry " + std::to_string(ratio) + " times the backend's flow");
    }

    void move(const std::string& line)
    {
        double v = 0;
        const float x = word(line, 'X', v) ? float(v) : m_x;
        const float y = word(line, 'Y', v) ? float(v) : m_y;
        const float z = word(line, 'Z', v) ? float(v) : m_z;
        const double e = word(line, 'E', v) ? v : m_e[m_head];
        const double de = e - m_e[m_head];
        const double length = std::hypot(x - m_x, y - m_y);
        const bool moves = length > 1e-6;
        if (moves && de > 1e-6)
            extrusion(x, y, z, de, length);
        else
        {
            if (!moves && de > 0 && e > m_high[m_head] + 0.5)
                m_primed = true; // primed standing still
            m_e[m_head] = e;
            if (moves)
                travel(x, y, z, length);
            checkOverTower(x, y, z);
        }
        m_x = x, m_y = y, m_z = z;
    }

    double drawnBack() const { return m_high[m_head] - m_e[m_head]; }

    void extrusion(float x, float y, float z, double de, double length)
    {
        endTravel();
        const double perMm = de / length;
        const bool pad = m_want.padPerMm > 0 && std::fabs(perMm / m_want.padPerMm - 1.0) < 0.03 && m_layer.index <= 1;
        const bool inTower = m_want.tower.holds(m_x, m_y) && m_want.tower.holds(x, y);
        if (pad && inTower)
            fault("the prime pad is laid inside the tower's square");
        if (!pad && m_want.padPerMm > 0 && !m_primed && !m_firstChecked)
            fault("the first line is laid before the nozzle is primed");
        m_firstChecked = m_firstChecked || !pad;
        m_primed = m_primed || pad;
        if (m_temp[m_head] <= 0 && !m_coldReported[m_head])
        {
            m_coldReported[m_head] = true;
            fault("head " + std::to_string(m_head) + " prints before it is heated");
        }
        if (inTower && !pad)
        {
            Layer& l = m_layer;
            l.ringZ = z;
            l.minX = std::min({l.minX, m_x, x});
            l.maxX = std::max({l.maxX, m_x, x});
            l.minY = std::min({l.minY, m_y, y});
            l.maxY = std::max({l.maxY, m_y, y});
            l.tower.add(perMm, length);
        }
        else if (!pad)
        {
            if (!m_support)
                m_layer.others.add(perMm, length);
            m_layer.modelZ = m_support ? m_layer.modelZ : z;
            checkOverTower(x, y, z);
        }
        m_printed[m_head] = true;
        m_e[m_head] += de;
        m_high[m_head] = std::max(m_high[m_head], m_e[m_head]);
    }

    // Nothing lower than the rings over the square once they are laid.
    void checkOverTower(float x, float y, float z)
    {
        if (m_layer.ringZ < 0 || z >= m_layer.ringZ - 1e-3f)
            return;
        if (m_want.tower.crossedBy(m_x, m_y, x, y))
            fault("the head moves at z " + std::to_string(z) + " over the tower, below its rings at " +
                  std::to_string(m_layer.ringZ));
    }

    void travel(float x, float y, float z, double length)
    {
        Travel& t = m_travel;
        if (!t.active)
        {
            t = Travel();
            t.active = true;
            t.startX = m_x, t.startY = m_y, t.fromZ = m_lastExtrusionZ;
        }
        t.length += length;
        // Over the square the tower is the backend's or the rings' own business.
        if (m_want.tower.holds(m_x, m_y, 0.5f) && m_want.tower.holds(x, y, 0.5f))
            return;
        t.unretracted += drawnBack() >= m_want.minRetraction ? 0.0 : length;
        t.unlifted += z >= t.fromZ + 0.5f * m_want.liftHeight ? 0.0 : length;
    }

    void endTravel()
    {
        Travel& t = m_travel;
        m_lastExtrusionZ = m_z;
        if (!t.active)
            return;
        t.active = false;
        const bool from = m_want.tower.holds(t.startX, t.startY, 0.5f), to = m_want.tower.holds(m_x, m_y, 0.5f);
        if (from == to || t.length <= kShortTravel)
            return;
        // As the backend's own: a short hop before or after the way may go as it is.
        const bool retracted = t.unretracted <= kShortTravel, lifted = t.unlifted <= kShortTravel;
        ++m_report.towerTravels;
        m_report.retractedTowerTravels += retracted;
        m_report.liftedTowerTravels += lifted && m_want.liftHeight > 0;
        const std::string way = from ? "off" : "onto";
        if (!retracted)
            fault("a travel of " + std::to_string(t.length) + " mm " + way + " the tower is not retracted");
        if (m_want.liftHeight > 0 && !lifted)
            fault("a travel of " + std::to_string(t.length) + " mm " + way + " the tower is not lifted");
    }

    static constexpr double kShortTravel = 2.0; // mm
    const Expectations m_want;
    Report m_report;
    Layer m_layer;
    Travel m_travel;
    int m_layers = 0, m_head = 0;
    float m_x = 0, m_y = 0, m_z = 0, m_lastExtrusionZ = 0, m_modelZ = 0;
    double m_e[2] = {0, 0}, m_high[2] = {0, 0}, m_temp[2] = {0, 0};
    bool m_primed = false, m_firstChecked = false, m_coldReported[2] = {false, false}, m_printed[2] = {false, false}, m_support = false;
};

} // namespace detail

inline Report check(const std::string& printerFile, const Expectations& expectations)
{
    return detail::Checker(expectations).run(printerFile);
}

} // namespace printercheck
