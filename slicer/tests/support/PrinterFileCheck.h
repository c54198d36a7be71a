#pragma once

// Reads a printer file of the engine's dialect (line numbers, ";layer:<height>", "M108 T<head>",
// "M104 S<temperature> T<head>", absolute E per head, "G92 E") and checks what every print must
// hold: every line after the first of a head starts from a nozzle primed exactly as far as it
// was drawn back (whatever came between: a travel, a switch to or from supports, a head change,
// a tower visit), nothing is primed standing still, the pad primes before the first line, and
// every head is heated before it prints. Where the prime tower is expected it checks too: the
// tower fills its square on every layer it prints, its lines carry the backend's flow (a layer
// with nothing to compare them with is a fault) and, where the filament per mm³ is given, what
// their section as thick as their step over the rings below takes, the rings stand on each
// other from the bed up within the steps asked, beside a raft too (no ring over the thickest
// layer or three quarters of the nozzle, none under a quarter of the thinnest layer; over a raft
// the flow is compared on the models' first layer, whose lines reach down to the raft's gap of
// air, past layers of supports alone), travels onto and off it are drawn back (and
// lifted where lift is on), nothing goes below the rings' height over the square after them, no
// other line runs through the square, the pad lies outside it, and the tower is visited no more
// often on a layer than once for each head change and once for the layer itself. Where the
// plate is given, no move goes beyond it; where the fan rule is given, the fan is on from the
// rule's layer to the end and off before it (a fan not switched off before the first line may
// still run from before the print); where the pad is expected, travels onto it and off it are
// drawn back (and lifted where lift is on); each pad's rectangle and the feed in force for the
// first line after it are reported, and filament pushed standing still and drawn back at once
// with no move between is counted. Where an area is given, the support lines over it
// are counted, with the highest of them. Where the thickest layer asked is given, no layer, one of
// supports only included, steps farther above the last, nor does a support layer over the area
// above the last there (over a raft too: only on the step onto it, by its gap of air more). The
// layer over a raft is found by its height, not by its index. No travel runs lower than the lines
// printed so far under its way (the models, rafts, brims, walls, supports, tower and pads). Lifts
// higher than a layer made with the filament pushed are counted.
// Standard library only, so that the engine's tests and the application's can share it.

#include "../../src/TowerSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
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
    // Whether the segment from a to b passes over the square.
    bool crossedBy(float ax, float ay, float bx, float by) const { return clip(ax, ay, bx, by) >= 0.0; }
    // How long a piece of the segment from a to b lies over the square.
    double lengthInside(float ax, float ay, float bx, float by) const
    {
        return std::max(0.0, clip(ax, ay, bx, by)) * std::hypot(double(bx) - ax, double(by) - ay);
    }

private:
    // The share of the segment over the square (clipped against each side); below 0 where it
    // misses the square.
    double clip(float ax, float ay, float bx, float by) const
    {
        double t0 = 0.0, t1 = 1.0;
        const double dx = double(bx) - ax, dy = double(by) - ay;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {double(ax) - x0, double(x1) - ax, double(ay) - y0, double(y1) - ay};
        for (int i = 0; i < 4; ++i)
        {
            if (std::fabs(p[i]) < 1e-12)
            {
                if (q[i] < 0)
                    return -1.0;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        return t0 <= t1 ? t1 - t0 : -1.0;
    }
};

// The section of a line with rounded sides, as the backend sizes its lines.
inline double lineSection(double width, double height)
{
    return height * (width - height) + M_PI * height * height / 4.0;
}

// When the fan must run: from a layer of the file (from 1), or from the first layer printed at
// or above a height; or never.
struct FanRule
{
    bool checked = false;
    bool never = false;
    int layer = 1;
    float height = 0.0f; // above 0: the rule goes by height
};

struct Expectations
{
    Square tower;
    float plateX = 0.0f, plateY = 0.0f; // the plate, centred on the origin; 0: not checked
    FanRule fan{};
    float pathWidth = 0.4f;      // the backend's lines
    float towerLineWidth = 0.4f; // the backend's own tower's lines, where it builds one
    float liftHeight = 0.0f;     // travels onto and off the tower lift this much; 0: no lift asked
    double padPerMm = 0.0;       // filament per mm of the prime pad; 0: no pad or prime expected
    // Where both are given, the pad's filament per mm is instead its bead's section (of this
    // width, as thick as the height it lies at) over the filament's section, times the
    // extrusion ratio with which the backend lays its own lines.
    float padBead = 0.0f;
    double filamentArea = 0.0;
    double padRatio = 1.0;
    bool padExpected() const { return padPerMm > 0 || (padBead > 0 && filamentArea > 0); }
    double padPerMmAt(float z) const
    {
        return padBead > 0 && filamentArea > 0 ? lineSection(padBead, z) / filamentArea * padRatio : padPerMm;
    }
    double minRetraction = 0.5;  // filament drawn back that counts as retracted, mm
    bool parkRetracted = true;   // a head is drawn back when another takes over
    double flowTolerance = 0.05;
    double minSpan = 0.9;
    bool towerExpected = true;   // false: the file has no tower and the square is not checked
    double restartExtra = 0.0;   // pushed beyond what was drawn back, as the settings ask, mm
    double balanceTolerance = 0.005;
    double maxForeignArea = 1.0; // of other lines inside the square on one layer, mm²
    // Filament per mm³ of line (the extrusion ratio over the filament's section): where no line
    // of the backend on a layer is near the tower's flow, the tower's lines are measured against
    // their section; on every other layer they must carry their section's filament too. 0:
    // neither, and a layer with no backend line near is a fault.
    double filamentPerMm3 = 0.0;
    // The raft's layers and the gap of air between it and the layer over it: the models' first
    // lines over it are as thick as they reach above the gap; the tower beside the raft has none.
    int raftLayers = 0;
    float raftGap = 0.0f;
    // Where the support lines are counted (under an overhang), by their middles; an empty square
    // counts none.
    Square supportArea{};
    float maxLayerStep = 0.0f; // the thickest layer the job asks for, mm; 0: not checked
    // The tower's rings stand ring on ring from the bed up, beside the raft too: each at most
    // the thickest layer asked (or three quarters of the nozzle, where that is more) over the
    // ring below, and no less than a quarter of the thinnest layer asked; where the filament per
    // mm³ is given, each carries what its section as thick as its step takes.
    float minLayerStep = 0.0f; // the thinnest layer the job asks for, mm; 0: not checked
    float nozzle = cwslicer::kNozzleDiameter;
};

// One height of the tower's rings (several rings side by side).
struct Ring
{
    float z = 0, step = 0; // over the rings below
    double flow = 0;       // filament per mm over what its section as thick as the step takes; 0: not measured
};

// What was drawn back and pushed again between two lines of a head, by what came between them.
struct Balance
{
    int count = 0;
    double drawn = 0, pushed = 0;    // totals
    double worstShort = 0, worstOver = 0; // pushed less, more than drawn back (beyond the extra)
};

struct Report
{
    int towerLayers = 0;
    double minSpanX = 1e9, minSpanY = 1e9;
    double minFlowRatio = 1e9, maxFlowRatio = 0; // tower per mm over the backend's, by the expected
    int towerTravels = 0, retractedTowerTravels = 0, liftedTowerTravels = 0;
    int comparedLayers = 0;                 // tower layers whose flow was compared
    int headChanges = 0, towerVisits = 0;   // visits: travels onto the square
    double foreignArea = 0, maxForeignArea = 0; // of other lines inside the square: total, most on a layer
    double padLength = 0;                   // laid while moving
    int padTravels = 0, retractedPadTravels = 0, liftedPadTravels = 0; // onto and off the pad
    int movesBeyondPlate = 0;
    int lowTravels = 0; // travels below the lines printed under their way
    std::string firstLowTravel;
    int fanOnLayer = 0;     // where the fan is first switched on, from 1; 0: never
    bool fanOffAtStart = false; // switched off before the first line
    int fanSwitchedOff = 0; // times the fan goes off while the print goes on
    float padX0 = 1e9f, padY0 = 1e9f, padX1 = -1e9f, padY1 = -1e9f;
    std::vector<Square> pads;         // each pad's rows, by their centre lines
    std::vector<double> feedsAfterPad; // mm/min of the first line after each pad; 0: none set
    // Lifts higher than the nozzle's width (no layer steps so far) made standing, after the
    // head printed, with its filament not drawn back: a string or a blob where it rises.
    int pushedLifts = 0;
    std::string firstPushedLift; // the line, the first time
    int pushedAndDrawnBack = 0;       // pushes standing still drawn back right after
    std::string firstPushedAndDrawnBack; // the two lines, the first time
    double overRaftFlow = 0; // tower per mm over the backend's on the models' first layer over the raft; 0: not compared
    int supportLines = 0;    // support lines laid over the support area
    float supportTopZ = -1;  // the highest of them
    float thickestLayer = 0; // the largest step between layers, less the gap of air over a raft
    float thickestSupportStep = 0; // over the support area, above any raft, but for the step onto it
    float raftStep = 0; // from the raft's top to the models' first line over it, the gap of air included
    std::vector<Ring> rings; // the tower's, from the bed up
    int modelLayers = 0;     // layers with lines that are neither supports, nor raft, nor tower
    float raftTop = 0;       // the top of the raft's last layer; 0: no raft
    std::map<std::string, Balance> balance; // by what came between the lines
    std::vector<std::string> faults;

    std::string balanceSummary() const
    {
        std::string text;
        for (const auto& [kind, b] : balance)
        {
            char part[160];
            std::snprintf(part, sizeof(part), "%s%s %d: drawn back %.3f / pushed again %.3f mm", text.empty() ? "" : ", ",
                          kind.c_str(), b.count, b.count ? b.drawn / b.count : 0.0, b.count ? b.pushed / b.count : 0.0);
            text += part;
        }
        return text.empty() ? "no lines after a break" : text;
    }
    std::string padSummary() const
    {
        if (padLength <= 0)
            return "no pad";
        char text[128];
        std::snprintf(text, sizeof(text), "pad %.1f mm in x %.1f..%.1f y %.1f..%.1f", padLength, double(padX0),
                      double(padX1), double(padY0), double(padY1));
        return text;
    }

    std::string plateSummary() const
    {
        char fan[64] = "fan never on";
        if (fanOnLayer > 0)
            std::snprintf(fan, sizeof(fan), "fan on from layer %d", fanOnLayer);
        char text[320];
        std::snprintf(text, sizeof(text),
                      "%d moves beyond the plate, fan %s at the start, %s and off %d times before the end, "
                      "%d/%d travels onto or off the pad retracted, %d lifted, %d travels below what is printed",
                      movesBeyondPlate, fanOffAtStart ? "off" : "not off", fan, fanSwitchedOff, retractedPadTravels,
                      padTravels, liftedPadTravels, lowTravels);
        return text;
    }

    std::string summary() const
    {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "tower on %d layers, span X %.3f Y %.3f, ring flow %.3f-%.3f, retracted %d/%d travels "
                      "onto or off the tower, lifted %d, flow compared on %d, %d visits for %d head changes, "
                      "%.2f mm² of other lines in the square, ring flow over the raft %.3f",
                      towerLayers, minSpanX, minSpanY, minFlowRatio, maxFlowRatio, retractedTowerTravels,
                      towerTravels, liftedTowerTravels, comparedLayers, towerVisits, headChanges, foreignArea,
                      overRaftFlow);
        return text;
    }
    // The thinnest and the thickest step between the tower's rings, and their flows.
    std::string ringSummary() const
    {
        float least = 1e9f, most = 0;
        double low = 1e9, high = 0;
        for (const Ring& r : rings)
        {
            least = std::min(least, r.step), most = std::max(most, r.step);
            if (r.flow > 0)
                low = std::min(low, r.flow), high = std::max(high, r.flow);
        }
        char text[200];
        std::snprintf(text, sizeof(text),
                      "%zu ring heights for %d model layers, %d visits, steps %.4f-%.4f mm, flow %.3f-%.3f of the step",
                      rings.size(), modelLayers, towerVisits, double(rings.empty() ? 0 : least), double(most),
                      low > high ? 0.0 : low, high);
        return text;
    }
    // The rings from the last below the height to the count after it: "z/step/flow".
    std::string ringsFrom(float z, std::size_t count) const
    {
        std::size_t first = 0;
        while (first + 1 < rings.size() && rings[first + 1].z < z)
            ++first;
        std::string text;
        for (std::size_t i = first; i < rings.size() && i <= first + count; ++i)
        {
            char part[64];
            std::snprintf(part, sizeof(part), "%sz %.3f step %.3f flow %.3f", text.empty() ? "" : ", ",
                          double(rings[i].z), double(rings[i].step), rings[i].flow);
            text += part;
        }
        return text;
    }
    std::string supportSummary() const
    {
        char text[192];
        std::snprintf(text, sizeof(text),
                      "%d support lines over the area, the highest at z %.2f, layers up to %.3f mm, supports' up to "
                      "%.3f, the step onto the raft %.3f",
                      supportLines, double(supportTopZ), double(thickestLayer), double(thickestSupportStep),
                      double(raftStep));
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
    // Within [low, high], the nearest to the target of the flows laid at least a tenth as long as
    // the most common there.
    double nearest(double target, double low, double high) const
    {
        const double common = mode(low, high);
        const double least = common > 0 ? m_bins.at(int(std::lround(std::log(common) / std::log(1.005)))) / 10 : 0.0;
        double best = 0.0;
        for (const auto& [bin, length] : m_bins)
        {
            const double perMm = std::pow(1.005, bin);
            if (length >= least && perMm >= low && perMm <= high &&
                (best <= 0 || std::fabs(perMm - target) < std::fabs(best - target)))
                best = perMm;
        }
        return common > 0 ? best : 0.0;
    }

private:
    std::map<int, double> m_bins;
};

// How high the lines printed so far stand over the plate, in cells of half a millimetre: the
// head travelling lower than them over a cell would run into them.
class HeightMap
{
public:
    HeightMap(float sizeX, float sizeY)
        : m_x0(-sizeX / 2), m_y0(-sizeY / 2), m_columns(int(std::ceil(sizeX / kCell))),
          m_rows(int(std::ceil(sizeY / kCell))), m_top(std::size_t(m_columns) * std::size_t(m_rows), 0.0f)
    {
    }
    void raise(float ax, float ay, float bx, float by, float z)
    {
        walk(ax, ay, bx, by, [&](float& top) { top = std::max(top, z); });
    }
    // The highest of the cells the way from a to b passes over.
    float highest(float ax, float ay, float bx, float by)
    {
        float most = 0.0f;
        walk(ax, ay, bx, by, [&](float& top) { most = std::max(most, top); });
        return most;
    }

private:
    static constexpr float kCell = 0.5f;
    template <typename Visit>
    void walk(float ax, float ay, float bx, float by, Visit visit)
    {
        const double length = std::max(std::fabs(bx - ax), std::fabs(by - ay)) / kCell;
        const int steps = int(std::min(1e6, 4.0 * length)) + 1;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = double(i) / steps;
            const int column = int(std::floor((ax + t * (bx - ax) - m_x0) / kCell));
            const int row = int(std::floor((ay + t * (by - ay) - m_y0) / kCell));
            if (column >= 0 && row >= 0 && column < m_columns && row < m_rows)
                visit(m_top[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)]);
        }
    }
    float m_x0, m_y0;
    int m_columns, m_rows;
    std::vector<float> m_top;
};

struct Layer
{
    int index = 0;
    float height = 0;
    float thickness = 0; // of its lines: the height less a gap of air under them
    float ringStep = 0;  // of the tower's last rings on it over the rings below; 0: none
    bool overRaft = false; // the first over the raft's gap of air, where the models start
    float ringZ = -1;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    FlowHistogram tower, others, supports;
    float modelZ = -1; // of the models' lines
    float z = -1;      // of the layer's last line: what its faults name, not where the head went after it
    int headChanges = 0, towerVisits = 0;
    double foreignArea = 0;
};

struct Travel
{
    bool active = false;
    float startX = 0, startY = 0, fromZ = 0;
    double length = 0;
    double unretracted = 0, unlifted = 0; // how far the head went without either, off the tower's square
    // The legs between the places where the filament moves standing still: the first one that
    // goes anywhere leaves the last line, the last one arrives at the next.
    struct Leg
    {
        double length = 0, unretracted = 0, unlifted = 0;
    };
    Leg leg, first, last;
    bool left = false;
    void closeLeg()
    {
        if (leg.length > 1e-6)
        {
            first = std::exchange(left, true) ? first : leg;
            last = leg;
        }
        leg = Leg();
    }
};

// Between two lines of a head: where its filament stood after the first, the least it stood at
// since, and what came between.
struct Gap
{
    bool open = false;
    double base = 0, low = 0;
    bool headChange = false, support = false, tower = false;
};

// Lines laid one after the other without a travel: where one of them runs outside the square,
// what of them lies over it belongs to no tower.
struct Chain
{
    bool outside = false;
    double inside = 0; // mm over the square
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
        endChain();
        closeLayer();
        endTravel();
        checkFanRule();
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
    void fault(const std::string& what) { fault(what, m_z); }
    // Found once the layer is read: named at the layer's own height, not where the next layer's
    // start or the end's lift left the head.
    void layerFault(const std::string& what) { fault(what, m_layer.z >= 0 ? m_layer.z : m_z); }
    void fault(const std::string& what, float z)
    {
        char where[64];
        std::snprintf(where, sizeof(where), "layer %d (z %.2f): ", m_layer.index, double(z));
        m_report.faults.push_back(where + what);
    }
    static std::string mm(double value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3f mm", value);
        return text;
    }

    void read(const std::string& line)
    {
        double value = 0;
        if (line.rfind(";layer:", 0) == 0)
            newLayer(std::strtof(line.c_str() + 7, nullptr));
        else if (line == ";support-start:" || line == ";support-end:")
        {
            m_support = line == ";support-start:";
            m_gap[m_head].support = true;
        }
        else if (line.rfind("M108 T", 0) == 0)
            changeHead(std::atoi(line.c_str() + 6) == 1);
        else if (line.rfind("M104 ", 0) == 0 && word(line, 'S', value))
        {
            double head = m_head;
            word(line, 'T', head);
            m_temp[head == 1] = value;
        }
        else if (line.rfind("G92 ", 0) == 0 && word(line, 'E', value))
            resetE(value);
        else if (line == "M126" || line.rfind("M126 ", 0) == 0 || line.rfind("M106", 0) == 0)
            switchFan(!(line.rfind("M106", 0) == 0 && word(line, 'S', value) && value <= 0));
        else if (line == "M127" || line.rfind("M127 ", 0) == 0 || line.rfind("M107", 0) == 0)
            switchFan(false);
        else if (line.rfind("G1 ", 0) == 0 || line == "G1")
            move(line);
    }

    void resetE(double value)
    {
        Gap& gap = m_gap[m_head];
        gap.base += value - m_e[m_head];
        gap.low += value - m_e[m_head];
        m_e[m_head] = m_high[m_head] = value;
    }

    void changeHead(int head)
    {
        endTravel();
        endChain();
        if (head != m_head && m_printed[m_head] && m_want.parkRetracted && drawnBack() < m_want.minRetraction)
            fault("head " + std::to_string(m_head) + " is parked without drawing back its filament");
        if (head != m_head && (m_printed[0] || m_printed[1]))
        {
            ++m_report.headChanges;
            ++m_layer.headChanges;
            m_gap[m_head].headChange = true;
        }
        m_head = head;
    }

    void newLayer(float height)
    {
        endChain();
        closeLayer();
        m_layer = Layer();
        m_layer.index = ++m_layers;
        m_layer.height = height;
        const float bottom = m_layerTop;
        m_layerTop += height;
        // The backend may lay layers of supports only within the gap of air over the raft: the
        // models' first layer is the first above the gap, as thick as it reaches above it.
        const cwslicer::RaftGap::Layer above = m_raftGap.next(bottom, m_layerTop);
        if (m_layer.index == m_want.raftLayers)
            m_report.raftTop = m_layerTop;
        m_layer.overRaft = above.overRaft;
        m_layer.thickness = above.thickness;
    }

    void closeLayer()
    {
        closeRing();
        Layer& l = m_layer;
        m_report.modelLayers += l.modelZ >= 0;
        const float lastModelZ = m_modelZ;
        m_modelZ = l.modelZ >= 0 ? l.modelZ : m_modelZ;
        const float lastSupportTop = m_supportTop;
        m_supportTop = l.supports.mode() > 0 ? m_layerTop : m_supportTop;
        checkLayerStep(l);
        if (!m_want.towerExpected)
            return;
        m_report.foreignArea += l.foreignArea;
        m_report.maxForeignArea = std::max(m_report.maxForeignArea, l.foreignArea);
        if (l.foreignArea > m_want.maxForeignArea)
            layerFault(std::to_string(l.foreignArea) + " mm² of lines that are not the tower's lie in its square");
        // Once for the layer's own rings, once more for each head change: a visit more is a
        // detour for a switch that changes no head.
        if (l.towerVisits > l.headChanges + 1)
            layerFault(std::to_string(l.towerVisits) + " tower visits for " + std::to_string(l.headChanges) +
                  " head changes");
        if (l.ringZ < 0)
            return;
        ++m_report.towerLayers;
        const double side = m_want.tower.side();
        const double spanX = (l.maxX - l.minX) / side, spanY = (l.maxY - l.minY) / side;
        m_report.minSpanX = std::min(m_report.minSpanX, spanX);
        m_report.minSpanY = std::min(m_report.minSpanY, spanY);
        if (spanX < m_want.minSpan || spanY < m_want.minSpan)
            layerFault("the tower spans " + std::to_string(spanX) + " x " + std::to_string(spanY) + " of its square");
        compareFlow(l, lastModelZ, lastSupportTop);
    }

    // The file's heights are rounded to 0.1 µm; float noise stays far below this.
    void checkLayerStep(const Layer& l)
    {
        // The backend prints its raft's layers at a height of its own.
        if (l.index <= m_want.raftLayers)
            return;
        m_report.thickestLayer = std::max(m_report.thickestLayer, l.thickness);
        if (m_want.maxLayerStep > 0 && l.thickness > m_want.maxLayerStep + 1e-3f)
            layerFault("the layer is " + mm(l.thickness) + " thick, more than the " + mm(m_want.maxLayerStep) +
                       " asked");
    }

    // Supports may lie on layers of their own, between the models': over the area, where they
    // stand unbroken, each of their layers lies at most the thickest layer over the one below.
    // Over a raft too: supports stand on it with no gap of air, so only on the step onto the raft,
    // which the backend lays for the models, may they be as thick as the layer and the gap.
    void checkSupportStep(float z)
    {
        if (z <= m_supportZ + 1e-4f)
            return;
        const float step = z - m_supportZ;
        m_supportZ = z;
        // The backend prints its raft's layers at a height of its own.
        if (m_layer.index <= m_want.raftLayers)
            return;
        const float bound = m_want.maxLayerStep + (m_layer.overRaft ? m_want.raftGap : 0.0f);
        if (!m_layer.overRaft)
            m_report.thickestSupportStep = std::max(m_report.thickestSupportStep, step);
        m_report.thickestLayer = std::max(m_report.thickestLayer, m_layer.overRaft ? m_layer.thickness : step);
        if (m_want.maxLayerStep > 0 && step > bound + 1e-3f)
            fault("a support layer " + mm(step) + " thick, more than the " + mm(bound) + " asked");
    }

    // The backend's lines of the path width: of all its lines on the layer but supports (bridges, sparse
    // infill over several layers, a vase's rising start and thin walls carry other flows)
    // those nearest to what the tower's lines should carry; where none of them is near, the
    // supports'. Supports may lie on layers of their own between the models': the tower is as
    // thick as the file's layer, the models' and the supports' lines as the distance to their
    // own last layer.
    void compareFlow(const Layer& l, float lastModelZ, float lastSupportTop)
    {
        // The models' first lines over a raft reach down to its gap of air, whatever layers of
        // supports alone lie between: there the tower's flow is compared over the raft.
        const bool overRaft = m_want.raftLayers > 0 && l.index > m_want.raftLayers && l.modelZ >= 0;
        const bool modelsOverRaft = overRaft && lastModelZ <= 0;
        const float modelHeight = lastModelZ > 0 && l.modelZ > lastModelZ + 1e-3f ? l.modelZ - lastModelZ
                                  : overRaft                                       ? m_raftGap.over(m_layerTop)
                                                                                   : l.thickness;
        const float supportHeight =
            !l.overRaft && lastSupportTop > 0 && m_layerTop > lastSupportTop + 1e-3f ? m_layerTop - lastSupportTop
                                                                                   : l.thickness;
        // The tower's lines are the backend's own or the rings of the path width (alone, or
        // filling the square where the backend's tower leaves it short): either kind counts.
        const double ours = l.tower.mode();
        // The rings as thick as their step over the rings below, the backend's lines as their layer.
        const float rings = l.ringStep > 0 ? l.ringStep : l.thickness;
        double ratio = 0.0;
        for (const auto& [backendLines, height] : {std::pair<const FlowHistogram*, float>{&l.others, modelHeight},
                                                   std::pair<const FlowHistogram*, float>{&l.supports, supportHeight}})
            for (const float width : {m_want.towerLineWidth, m_want.pathWidth})
            {
                const double expected = lineSection(width, rings) / lineSection(m_want.pathWidth, height);
                const double low = ours / expected / 1.25, high = ours / expected * 1.25;
                // Bridges over supports carry the nozzle's round section, more than the layer's
                // lines: where they are the most common, the layer's own lines count too.
                for (const double backend : {backendLines->mode(low, high), backendLines->nearest(ours / expected, low, high)})
                {
                    const double candidate = backend > 0 ? ours / backend / expected : 0.0;
                    if (std::fabs(candidate - 1.0) < std::fabs(ratio - 1.0))
                        ratio = candidate;
                }
            }
        if (ratio > 0 && modelsOverRaft)
            m_report.overRaftFlow = ratio;
        const double section = sectionRatio(rings, ours);
        if (ratio <= 0 && std::fabs(section - 1.0) < 0.25)
            ratio = section;
        // Nothing near to compare with is no pass: the tower's flow is off by a quarter or more,
        // or the layer has no line of the backend at all.
        if (ratio <= 0)
        {
            const double nearest = l.others.mode() > 0 ? l.others.mode() : l.supports.mode();
            layerFault(nearest > 0 ? "the tower's lines carry " + std::to_string(ours / nearest) +
                                    " times the filament per mm of the backend's most common lines"
                              : std::string("no line of the backend over half a millimetre to compare the tower's "
                                            "flow with"));
            return;
        }
        ++m_report.comparedLayers;
        m_report.minFlowRatio = std::min(m_report.minFlowRatio, ratio);
        m_report.maxFlowRatio = std::max(m_report.maxFlowRatio, ratio);
        if (std::fabs(ratio - 1.0) > m_want.flowTolerance)
            layerFault("the tower's lines carry " + std::to_string(ratio) + " times the backend's flow");
        // Near the backend's lines, the tower's must carry their own section too, as thick as the
        // layer's lines: a gap of air under them is no filament.
        else if (section > 0 && std::fabs(section - 1.0) > m_want.flowTolerance)
            layerFault("the tower's lines carry " + std::to_string(section) +
                       " times the filament of their section, as thick as their step");
    }

    // The tower's filament per mm over what its lines of either width take as thick as the
    // layer, the nearer to 1; 0 where the filament per mm³ is not given.
    double sectionRatio(float thickness, double ours) const
    {
        double ratio = 0.0;
        for (const float width : {m_want.towerLineWidth, m_want.pathWidth})
        {
            const double candidate = m_want.filamentPerMm3 > 0
                                         ? ours / (lineSection(width, thickness) * m_want.filamentPerMm3)
                                         : 0.0;
            if (std::fabs(candidate - 1.0) < std::fabs(ratio - 1.0))
                ratio = candidate;
        }
        return ratio;
    }

    void move(const std::string& line)
    {
        double v = 0;
        const float x = word(line, 'X', v) ? float(v) : m_x;
        const float y = word(line, 'Y', v) ? float(v) : m_y;
        const float z = word(line, 'Z', v) ? float(v) : m_z;
        const double e = word(line, 'E', v) ? v : m_e[m_head];
        const double de = e - m_e[m_head];
        if (word(line, 'X', v) || word(line, 'Y', v))
            checkOnPlate(x, y);
        const double length = std::hypot(x - m_x, y - m_y);
        const bool moves = length > 1e-6;
        if (word(line, 'F', v))
            m_feed = v;
        if (!moves && z > m_z + m_want.nozzle && m_printed[m_head] && drawnBack() < m_want.minRetraction &&
            m_report.pushedLifts++ == 0)
            m_report.firstPushedLift = line;
        const bool standing = !moves && std::fabs(z - m_z) < 1e-6;
        if (standing && de < -1e-6 && m_lastStandingPush && m_report.pushedAndDrawnBack++ == 0)
            m_report.firstPushedAndDrawnBack = m_lastLine + " / " + line;
        m_lastLine = line;
        // A line that only sets the feed leaves the filament where it was.
        if (!standing || std::fabs(de) > 1e-9)
            m_lastStandingPush = standing && de > 1e-6;
        if (moves && de > 1e-6)
        {
            extrusion(x, y, z, de, length);
            m_heights.raise(m_x, m_y, x, y, z);
        }
        else
        {
            if (!moves && de > 1e-6 && e > m_high[m_head] + m_want.restartExtra + m_want.balanceTolerance)
                fault("head " + std::to_string(m_head) + " primes " + mm(e - m_high[m_head]) + " standing still");
            m_e[m_head] = e;
            if (!moves && std::fabs(de) > 1e-9)
                m_travel.closeLeg();
            Gap& gap = m_gap[m_head];
            gap.low = std::min(gap.low, e);
            if (moves)
            {
                endChain();
                travel(x, y, z, length);
                checkAbovePrinted(x, y, z);
            }
            checkOverTower(x, y, z);
        }
        m_x = x, m_y = y, m_z = z;
    }

    double drawnBack() const { return m_high[m_head] - m_e[m_head]; }

    // The line about to be laid starts from a nozzle pushed again as far as it was drawn back
    // since the head's last line, and no further than the settings' extra.
    void closeGap()
    {
        Gap& gap = m_gap[m_head];
        if (!gap.open)
            return;
        const double drawn = gap.base - gap.low, pushed = m_e[m_head] - gap.low, over = pushed - drawn;
        const char* kind = gap.headChange ? "head change" : gap.tower ? "tower visit" : gap.support ? "support switch" : "travel";
        Balance& b = m_report.balance[kind];
        ++b.count;
        b.drawn += drawn;
        b.pushed += pushed;
        if (over < -m_want.balanceTolerance)
        {
            b.worstShort = std::max(b.worstShort, -over);
            fault("after a " + std::string(kind) + " head " + std::to_string(m_head) + " starts a line " + mm(-over) +
                  " short: drawn back " + mm(drawn) + ", pushed again " + mm(pushed));
        }
        else if (over > m_want.restartExtra + m_want.balanceTolerance)
        {
            b.worstOver = std::max(b.worstOver, over - m_want.restartExtra);
            fault("after a " + std::string(kind) + " head " + std::to_string(m_head) + " pushes " + mm(over) +
                  " more than it drew back (" + mm(drawn) + ")");
        }
        gap = Gap();
    }

    void extrusion(float x, float y, float z, double de, double length)
    {
        const double perMm = de / length;
        // On the first layer's height: the first sequence's pad, or a later one's.
        const bool low = m_firstLineZ < 0 || z <= m_firstLineZ + 1e-3f;
        m_firstLineZ = m_firstLineZ < 0 ? z : m_firstLineZ;
        const bool pad = m_want.padExpected() && std::fabs(perMm / m_want.padPerMmAt(z) - 1.0) < 0.03 && low;
        endTravel(pad);
        if (pad && !m_lastPad)
            m_report.pads.push_back({std::min(m_x, x), std::min(m_y, y), std::max(m_x, x), std::max(m_y, y)});
        if (!pad && m_lastPad)
            m_report.feedsAfterPad.push_back(m_feed);
        m_lastPad = pad;
        closeGap();
        checkFan(z);
        const bool inTower = m_want.tower.holds(m_x, m_y) && m_want.tower.holds(x, y);
        if (pad && inTower && m_want.towerExpected)
            fault("the prime pad is laid inside the tower's square");
        if (!pad && m_want.padExpected() && !m_primed && !m_firstChecked)
            fault("the first line is laid before the nozzle is primed");
        m_firstChecked = m_firstChecked || !pad;
        m_primed = m_primed || pad;
        if (pad)
        {
            m_report.padLength += length;
            m_report.padX0 = std::min({m_report.padX0, m_x, x});
            m_report.padX1 = std::max({m_report.padX1, m_x, x});
            m_report.padY0 = std::min({m_report.padY0, m_y, y});
            m_report.padY1 = std::max({m_report.padY1, m_y, y});
            Square& own = m_report.pads.back();
            own = {std::min({own.x0, m_x, x}), std::min({own.y0, m_y, y}), std::max({own.x1, m_x, x}),
                   std::max({own.y1, m_y, y})};
        }
        if (m_temp[m_head] <= 0 && !m_coldReported[m_head])
        {
            m_coldReported[m_head] = true;
            fault("head " + std::to_string(m_head) + " prints before it is heated");
        }
        if (m_want.towerExpected && !pad)
            chain(x, y);
        if (inTower && !pad && m_want.towerExpected)
        {
            Layer& l = m_layer;
            l.ringZ = z;
            l.minX = std::min({l.minX, m_x, x});
            l.maxX = std::max({l.maxX, m_x, x});
            l.minY = std::min({l.minY, m_y, y});
            l.maxY = std::max({l.maxY, m_y, y});
            l.tower.add(perMm, length);
            ringLine(z, perMm, length);
        }
        else if (!pad)
        {
            // Support lines run on past the overhang's edge: a line counts where its middle lies.
            if (m_support && m_want.supportArea.side() > 0 && m_want.supportArea.holds((m_x + x) / 2, (m_y + y) / 2, 0))
            {
                ++m_report.supportLines;
                m_report.supportTopZ = std::max(m_report.supportTopZ, z);
                checkSupportStep(z);
            }
            (m_support ? m_layer.supports : m_layer.others).add(perMm, length);
            m_layer.modelZ = m_support ? m_layer.modelZ : z;
            if (!m_support && m_want.raftLayers > 0 && m_layer.index > m_want.raftLayers && m_report.raftStep <= 0)
                m_report.raftStep = z - m_report.raftTop;
            checkOverTower(x, y, z);
        }
        m_layer.z = z;
        m_printed[m_head] = true;
        m_e[m_head] += de;
        m_high[m_head] = std::max(m_high[m_head], m_e[m_head]);
        Gap& gap = m_gap[m_head];
        gap.open = true;
        gap.base = gap.low = m_e[m_head];
    }

    // The line from where the head is to (x, y), in the chain it continues.
    void chain(float x, float y)
    {
        const float near = 0.5f; // the tower's own lines may reach this far over its square's edge
        m_chain.outside = m_chain.outside || !m_want.tower.holds(m_x, m_y, near) || !m_want.tower.holds(x, y, near);
        m_chain.inside += m_want.tower.lengthInside(m_x, m_y, x, y);
    }
    void endChain()
    {
        if (m_chain.outside)
            m_layer.foreignArea += m_chain.inside * m_want.pathWidth;
        m_chain = Chain();
    }

    // A line of the tower's at z: of the rings begun at that height, or the first of new ones.
    void ringLine(float z, double perMm, double length)
    {
        if (!m_ringOpen || z > m_ringZ + 1e-4f)
        {
            closeRing();
            m_ringOpen = true;
            m_ringZ = z;
            m_ringFlow = FlowHistogram();
            m_layer.ringStep = z - m_ringTop;
        }
        if (z > m_ringZ - 1e-4f)
            m_ringFlow.add(perMm, length);
    }

    // The rings of one height, once laid: how far they stand over the rings below, and what
    // they carry for that.
    void closeRing()
    {
        if (!std::exchange(m_ringOpen, false))
            return;
        Ring ring;
        ring.z = m_ringZ;
        ring.step = m_ringZ - m_ringTop;
        m_ringTop = m_ringZ;
        const double ours = m_ringFlow.mode();
        for (const float width : {m_want.towerLineWidth, m_want.pathWidth})
        {
            const double candidate =
                m_want.filamentPerMm3 > 0 && ours > 0 ? ours / (lineSection(width, ring.step) * m_want.filamentPerMm3)
                                                      : 0.0;
            if (std::fabs(candidate - 1.0) < std::fabs(ring.flow - 1.0))
                ring.flow = candidate;
        }
        m_report.rings.push_back(ring);
        const float most = std::max(m_want.maxLayerStep, 0.75f * m_want.nozzle);
        if (m_want.maxLayerStep > 0 && ring.step > most + 1e-3f)
            fault("the tower's rings stand " + mm(ring.step) + " over the rings below, more than " + mm(most), ring.z);
        if (m_want.minLayerStep > 0 && ring.step < m_want.minLayerStep / 4 - 1e-4f)
            fault("the tower's rings stand " + mm(ring.step) + " over the rings below, less than a quarter of the " +
                      mm(m_want.minLayerStep) + " layer",
                  ring.z);
        if (ring.flow > 0 && std::fabs(ring.flow - 1.0) > m_want.flowTolerance)
            fault("the tower's rings carry " + std::to_string(ring.flow) + " times the filament of their " +
                      mm(ring.step) + " step",
                  ring.z);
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
        const double unretracted = drawnBack() >= m_want.minRetraction ? 0.0 : length;
        const double unlifted = z >= t.fromZ + 0.5f * m_want.liftHeight ? 0.0 : length;
        t.leg.length += length;
        t.leg.unretracted += unretracted;
        t.leg.unlifted += unlifted;
        // Over the square the tower is the backend's or the rings' own business.
        if (m_want.tower.holds(m_x, m_y, 0.5f) && m_want.tower.holds(x, y, 0.5f))
            return;
        t.unretracted += drawnBack() >= m_want.minRetraction ? 0.0 : length;
        t.unlifted += z >= t.fromZ + 0.5f * m_want.liftHeight ? 0.0 : length;
    }

    void endTravel(bool toPad = false)
    {
        Travel& t = m_travel;
        m_lastExtrusionZ = m_z;
        if (!t.active)
            return;
        t.active = false;
        t.closeLeg();
        if (m_want.padExpected() && toPad != m_lastPad && t.length > kShortTravel)
            padTravel(t, toPad);
        const bool from = m_want.tower.holds(t.startX, t.startY, 0.5f), to = m_want.tower.holds(m_x, m_y, 0.5f);
        if (!m_want.towerExpected || from == to || t.length <= kShortTravel)
            return;
        m_gap[m_head].tower = true;
        if (to)
        {
            ++m_report.towerVisits;
            ++m_layer.towerVisits;
        }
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

    // The writer's way onto the pad and off it, as the backend's own travels go: the leg that
    // arrives at the pad (the way before it is the backend's) and the leg that leaves it.
    void padTravel(const Travel& t, bool toPad)
    {
        const Travel::Leg& leg = toPad ? t.last : t.first;
        const bool retracted = leg.unretracted <= kShortTravel, lifted = leg.unlifted <= kShortTravel;
        ++m_report.padTravels;
        m_report.retractedPadTravels += retracted;
        m_report.liftedPadTravels += lifted && m_want.liftHeight > 0;
        const std::string way = toPad ? "onto" : "off";
        if (!retracted)
            fault("a travel of " + std::to_string(t.length) + " mm " + way + " the prime pad is not retracted");
        if (m_want.liftHeight > 0 && !lifted)
            fault("a travel of " + std::to_string(t.length) + " mm " + way + " the prime pad is not lifted");
    }

    // A travel runs no lower than what stands printed under its way; one lowering on its way
    // counts at the lower of its heights.
    void checkAbovePrinted(float x, float y, float z)
    {
        const float low = std::min(m_z, z);
        const float top = m_heights.highest(m_x, m_y, x, y);
        if (top <= low + 1e-3f)
            return;
        char what[200];
        std::snprintf(what, sizeof(what), "a travel from X %.3f Y %.3f to X %.3f Y %.3f at z %.3f crosses lines printed up to z %.3f",
                      double(m_x), double(m_y), double(x), double(y), double(low), double(top));
        if (m_report.lowTravels++ == 0)
            m_report.firstLowTravel = what;
        if (m_report.lowTravels <= kMostNamed)
            fault(what);
    }

    void checkOnPlate(float x, float y)
    {
        const float tolerance = 0.05f;
        if (m_want.plateX <= 0 || (std::fabs(x) <= m_want.plateX / 2 + tolerance &&
                                   std::fabs(y) <= m_want.plateY / 2 + tolerance))
            return;
        if (m_report.movesBeyondPlate++ < kMostNamed)
            fault("a move to X " + std::to_string(x) + " Y " + std::to_string(y) + " lies beyond the plate");
    }

    void switchFan(bool on)
    {
        m_fanKnown = true;
        m_report.fanOffAtStart = m_report.fanOffAtStart || (!on && m_firstLineZ < 0);
        if (on && !m_fanOn && m_report.fanOnLayer == 0)
            m_report.fanOnLayer = std::max(1, m_layer.index);
        m_fanOffPending = m_fanOffPending || (m_fanOn && !on);
        m_fanOn = on;
    }

    // On every line: the fan as its rule says, and once on, on until the last line is laid.
    void checkFan(float z)
    {
        if (std::exchange(m_fanOffPending, false))
        {
            ++m_report.fanSwitchedOff;
            fault("the fan is switched off while the print goes on");
        }
        const FanRule& rule = m_want.fan;
        if (!rule.checked)
            return;
        // Once due, due to the end: a later sequence starts low again with the fan on.
        m_fanDue = !rule.never &&
                   (m_fanDue || (rule.height > 0 ? z >= rule.height - 1e-3f : m_layer.index >= rule.layer));
        // A fan the file has not switched yet runs as the last print or the control panel left it.
        if (!m_fanDue && !m_fanKnown && m_firstLayerFanUnknown == 0)
            m_firstLayerFanUnknown = std::max(1, m_layer.index);
        if (m_fanDue && !m_fanOn && m_firstLayerWithoutFan == 0)
            m_firstLayerWithoutFan = std::max(1, m_layer.index);
        if (!m_fanDue && m_fanOn && !rule.never && m_firstLayerWithFanEarly == 0)
            m_firstLayerWithFanEarly = std::max(1, m_layer.index);
    }
    void checkFanRule()
    {
        const FanRule& rule = m_want.fan;
        if (!rule.checked)
            return;
        // Named at their own layers, not at the end.
        std::vector<std::string>& faults = m_report.faults;
        if (rule.never && m_report.fanOnLayer > 0)
            faults.push_back("the fan is switched on at layer " + std::to_string(m_report.fanOnLayer) +
                             ", its rule keeps it off");
        if (m_firstLayerWithoutFan > 0)
            faults.push_back("layer " + std::to_string(m_firstLayerWithoutFan) +
                             " prints without the fan its rule turns on");
        if (m_firstLayerFanUnknown > 0)
            faults.push_back("layer " + std::to_string(m_firstLayerFanUnknown) +
                             " prints with the fan as it was before the print: nothing switched it off");
        if (m_firstLayerWithFanEarly > 0)
            faults.push_back("the fan runs at layer " + std::to_string(m_firstLayerWithFanEarly) +
                             ", before its rule turns it on");
    }

    static constexpr double kShortTravel = 2.0; // mm
    static constexpr int kMostNamed = 5;
    const Expectations m_want;
    Report m_report;
    // Where the plate's size is not given, one larger than any machine's.
    HeightMap m_heights{m_want.plateX > 0 ? m_want.plateX : 600.0f, m_want.plateY > 0 ? m_want.plateY : 600.0f};
    Layer m_layer;
    Travel m_travel;
    Chain m_chain;
    Gap m_gap[2];
    int m_layers = 0, m_head = 0;
    float m_x = 0, m_y = 0, m_z = 0, m_lastExtrusionZ = 0, m_modelZ = 0;
    float m_supportZ = 0; // of the last support layer over the support area
    float m_layerTop = 0; // the sum of the layers' heights so far
    cwslicer::RaftGap m_raftGap{m_want.raftLayers, m_want.raftGap};
    float m_supportTop = 0; // of the last layer with support lines
    bool m_ringOpen = false; // the tower's rings of one height, till the next height or layer
    float m_ringZ = 0, m_ringTop = 0; // their height; the top of the rings below them
    FlowHistogram m_ringFlow;
    double m_e[2] = {0, 0}, m_high[2] = {0, 0}, m_temp[2] = {0, 0};
    bool m_fanOn = false, m_fanOffPending = false, m_fanDue = false, m_lastPad = false;
    float m_firstLineZ = -1;
    int m_firstLayerWithoutFan = 0, m_firstLayerWithFanEarly = 0, m_firstLayerFanUnknown = 0;
    bool m_fanKnown = false;
    double m_feed = 0;               // in force, mm/min
    std::string m_lastLine;          // the last move
    bool m_lastStandingPush = false; // the last move pushed filament standing still
    bool m_primed = false, m_firstChecked = false, m_coldReported[2] = {false, false}, m_printed[2] = {false, false}, m_support = false;
};

} // namespace detail

inline Report check(const std::string& printerFile, const Expectations& expectations)
{
    return detail::Checker(expectations).run(printerFile);
}

} // namespace printercheck
