#include "BackendSettings.h"
#include "GcodeWriter.h"
#include "SliceError.h"
#include "TowerSteps.h"
#include "SlicerTestSupport.h"
#include "config/ConfigParser.h"
#include "support/PrinterFileCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace cwslicer;
using slicertest::lines;

namespace
{

// Backend output in the shape the engine asks for: markers at layers and tool changes,
// object labels, relative E.
const char* const kBackendGcode = R"(; generated
M104 S200 T0
;CW_TOOL -1 0
M108 T0
; printing object seq0 id:0 copy 0
;CW_LAYER 0.3
G1 Z.3 F420
G1 X1 Y1 F7200
;TYPE:Perimeter
G1 X5 Y1 E0.5 F1200
;TYPE:Support material
G1 X5 Y5 E0.25
;TYPE:Perimeter
G1 X1 Y5 E0.25 ; comment dropped
;CW_TOOL 0 2
G1 X2 Y2 E0.5
;CW_TOOL 2 1
M108 T1
G1 X3 Y3 E1.0
; stop printing object seq0 id:0 copy 0
;CW_LAYER 0.5
; printing object seq0 id:0 copy 0
G1 Z.5
G1 X4 Y4 E1.0
; stop printing object seq0 id:0 copy 0
G1 E-1 F1800
; printing object seq1 id:1 copy 0
;CW_LAYER 0.3
G1 Z.3
G1 X26 Y1 F7200
G1 E1 F1800
G1 X30 Y1 E1.0
; stop printing object seq1 id:1 copy 0
)";

struct Written
{
    std::vector<std::string> lines;
    std::string text;
};

Written translate(const SliceRequest& request, slicer_config_t config)
{
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode")) << kBackendGcode;
    GcodeWriter(config, request, {}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    Written w;
    w.text = slicertest::readFile(dir.file("out.gcode"));
    w.lines = lines(w.text);
    return w;
}

slicer_config_t plainConfig()
{
    slicer_config_t config;
    ConfigParser().set_default(config);
    config.preExtrude.enable = false;
    config.voltage.enable = false;
    return config;
}

SliceRequest request()
{
    SliceRequest r;
    r.sizeX = r.sizeY = 100;
    r.sizeZ = 50;
    return r;
}

// The writer's printer file of a piece of backend G-code.
std::string translateText(const std::string& backend, const slicer_config_t& config, const SliceRequest& r,
                          std::map<int, float> primeLengths = {})
{
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode")) << backend;
    GcodeWriter(config, r, std::move(primeLengths)).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    return slicertest::readFile(dir.file("out.gcode"));
}

std::size_t indexOf(const std::vector<std::string>& ls, const std::string& line, std::size_t from = 0)
{
    for (std::size_t i = from; i < ls.size(); ++i)
        if (ls[i] == line)
            return i;
    return ls.size();
}

} // namespace

TEST(SlicerGcode, WritesTheDialect)
{
    const Written w = translate(request(), plainConfig());
    const auto& ls = w.lines;
    // Header values first, then the print range of all extrusions.
    EXPECT_EQ(ls[0], ";perimeter_shells:2");
    EXPECT_EQ(indexOf(ls, ";fill_pattern:hexagon"), 10u);
    EXPECT_NE(indexOf(ls, "M118 X30 Y5 Z0.5"), ls.size());
    // Relative E becomes absolute per head: head 0 sums 0.5+0.25+0.25+0.5 (tool 2 is head 0).
    EXPECT_NE(indexOf(ls, "G1 X2 Y2 E1.50000"), ls.size());
    // After the writer's own moves at the head change, the backend's next move runs at the feed
    // the backend set.
    EXPECT_NE(indexOf(ls, "G1 X3 Y3 E1.00000 F1200"), ls.size());
    EXPECT_NE(indexOf(ls, "G1 X4 Y4 E2.00000"), ls.size());
    // Head changes only where the head changes; the backend's own selections are dropped.
    EXPECT_EQ(std::count(ls.begin(), ls.end(), "M108 T0"), 1);
    EXPECT_EQ(std::count(ls.begin(), ls.end(), "M108 T1"), 1);
    // Layer heights, not layer z; a new sequence starts again from the plate.
    std::vector<std::string> layers;
    for (const auto& l : ls)
        if (l.rfind(";layer:", 0) == 0)
            layers.push_back(l);
    EXPECT_EQ(layers, (std::vector<std::string>{";layer:0.3", ";layer:0.2", ";layer:0.3"}));
    // Support paths: the support role, and everything of tool 2.
    const std::size_t start = indexOf(ls, ";support-start:");
    const std::size_t end = indexOf(ls, ";support-end:");
    ASSERT_LT(start, end);
    EXPECT_EQ(ls[start + 1], "G1 X5 Y5 E0.75000");
    const std::size_t start2 = indexOf(ls, ";support-start:", end);
    EXPECT_EQ(ls[start2 + 1], "G1 X2 Y2 E1.50000");
    // The backend changed heads without drawing the parked one back: the writer does.
    EXPECT_EQ(ls[start2 + 2], "G1 E0.20000 F1800");
    EXPECT_EQ(ls[start2 + 3], "M108 T1");
    EXPECT_EQ(ls[start2 + 4], ";support-end:");
    // No heating command of the backend survives, and M109 is never used for heating.
    EXPECT_EQ(w.text.find("M109"), std::string::npos);
    EXPECT_EQ(w.text.find("comment dropped"), std::string::npos);
    for (const auto& l : ls)
        EXPECT_LT(l.size(), 1024u);
}

TEST(SlicerGcode, LiftsClearOfTheFinishedSequence)
{
    const Written w = translate(request(), plainConfig());
    const std::size_t lift = indexOf(w.lines, "G1 Z1.5 F420");
    ASSERT_LT(lift, w.lines.size());
    // Drawn back before it rises from the model; the backend's own retraction after it then
    // draws back nothing more, and its restart pushes the filament again.
    EXPECT_EQ(w.lines[lift - 1], "G1 E0.70000 F1800");
    EXPECT_EQ(w.lines[lift + 1], ";layer:0.3");
    EXPECT_LT(indexOf(w.lines, "G1 F1800 E2.00000"), indexOf(w.lines, "G1 X30 Y1 E3.00000"));
    EXPECT_LT(lift, indexOf(w.lines, "G1 X30 Y1 E3.00000"));
    EXPECT_GT(lift, indexOf(w.lines, "G1 X4 Y4 E2.00000"));
}

TEST(SlicerGcode, PausesAndTemperaturesLandOnTheirLayers)
{
    SliceRequest r = request();
    r.pauseHeights = {0.4f};
    r.resetTemps[1] = {{0.5f, 230.0f}};
    r.resetTemps[0] = {{0.3f, 210.0f}};
    const Written w = translate(r, plainConfig());
    const std::size_t second = indexOf(w.lines, ";layer:0.2");
    EXPECT_EQ(indexOf(w.lines, "M25"), second + 1);
    EXPECT_EQ(indexOf(w.lines, "M104 S230 T1"), second + 2);
    EXPECT_EQ(indexOf(w.lines, "M104 S210 T0"), indexOf(w.lines, ";layer:0.3") + 1);
    // Each happens once, although the second sequence passes the heights again.
    EXPECT_EQ(std::count(w.lines.begin(), w.lines.end(), "M25"), 1);
}

TEST(SlicerGcode, NumbersLinesAndPrimesEachSequence)
{
    slicer_config_t config = plainConfig();
    config.lineNumber = true;
    config.preExtrude.enable = true;
    config.preExtrude.margin = 5;
    SliceRequest r = request();
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode")) << kBackendGcode;
    GcodeWriter(config, r, {{0, 30.0f}, {1, 30.0f}}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    const auto ls = lines(slicertest::readFile(dir.file("out.gcode")));
    long expected = 0;
    int pads = 0;
    for (const auto& l : ls)
    {
        if (l[0] == ';')
            continue;
        ASSERT_EQ(l.rfind("N" + std::to_string(expected++) + " ", 0), 0u) << l;
        // Pads lie in front of their sequence, at its margin.
        pads += l.find(" Y-4 E") != std::string::npos;
    }
    EXPECT_EQ(pads, 2);
    EXPECT_GT(expected, 10); // numbers of two digits

    // With a modulus the numbers start again from 0.
    config.lineNumberMod = 7;
    GcodeWriter(config, r, {{0, 30.0f}, {1, 30.0f}}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    expected = 0;
    for (const auto& l : lines(slicertest::readFile(dir.file("out.gcode"))))
        if (l[0] != ';')
            ASSERT_EQ(l.rfind("N" + std::to_string(expected++ % 7) + " ", 0), 0u) << l;
}

// A damaged backend file must neither crash the engine nor pass damage on to the printer:
// only the known axis words with a number count, and only as far as the number goes.
TEST(SlicerGcode, DamagedMoveWordsAreLeftOut)
{
    using namespace std::string_literals;
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"G1 \0X5 Y1 E0.5\n"s, "G1 Y1 E0.50000"},
        {"G1 X5\xff Y2 E0.5\n", "G1 X5 Y2 E1.00000"},
        {"G1 X6 \xe9\xe9 Y\x80 E0.5\n", "G1 X6 E1.50000"},
        {"G1 X Y3 E0.5\n", "G1 Y3 E2.00000"},
        {"G1 Q7 X7 Y4 E. F\n", "G1 X7 Y4"},
        {"G1 X1e1 Y-.5 E+0.5 F1.5e3\n", "G1 X1e1 Y-.5 F1.5e3 E2.50000"},
        {"G1 Xnan Yinf E-\n", "G1"},
        {"G1 X8\0Y9 E0.5\n"s, "G1 X8 E3.00000"},
    };
    std::string backend = ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n;CW_LAYER 0.3\n";
    for (const auto& c : cases)
        backend += c.in;
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode"), std::ios::binary) << backend;
    GcodeWriter(plainConfig(), request(), {}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    const std::string text = slicertest::readFile(dir.file("out.gcode"));
    const auto ls = lines(text);
    std::size_t at = indexOf(ls, ";layer:0.3");
    ASSERT_LT(at, ls.size());
    ASSERT_EQ(ls.at(++at), "M73 P0");
    ASSERT_EQ(ls.at(++at), "M126"); // the fan rule's: on from the first layer where there is no raft
    for (const auto& c : cases)
        EXPECT_EQ(ls.at(++at), c.out);
    for (const char c : text)
        ASSERT_TRUE(c == '\n' || (c >= ' ' && c < 127)) << int(static_cast<unsigned char>(c));
    // The print range comes from the numbers that were read.
    EXPECT_NE(indexOf(ls, "M118 X10 Y3 Z0"), ls.size()) << text; // X7 Y4 does not extrude
}

TEST(SlicerGcode, OutputThatCannotBeWrittenFails)
{
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode")) << kBackendGcode;
    std::ofstream(dir.file("file")) << "a regular file";
    for (const std::string out : {dir.file("file/out.gcode"), std::string("/dev/full")})
        EXPECT_THROW(GcodeWriter(plainConfig(), request(), {}).translate(dir.file("in.gcode"), out, nullptr),
                     SliceError)
            << out;
    EXPECT_THROW(GcodeWriter(plainConfig(), request(), {}).translate(dir.file("none.gcode"), dir.file("o"), nullptr),
                 SliceError);
}

// Where the tower is shown but the backend built none, the writer prints its rings on every
// layer once. Onto the tower and off it the head travels as the backend's travels do, drawn
// back; before a travel of the backend it goes straight to where the travel leads, before a
// printing move back to where the backend left it, and the filament is restored there.
TEST(SlicerGcode, AddsTheTowerTheBackendDidNotBuild)
{
    slicer_config_t config = plainConfig();
    config.primeTower.enable = true;
    config.primeTower.posX = 40;
    config.primeTower.posY = 40;
    config.primeTower.outerSize = 4;
    config.primeTower.innerSize = 3.2f; // one ring of 0.4
    const Written w = translate(request(), config);
    const auto& ls = w.lines;
    EXPECT_NE(indexOf(ls, "M118 X42 Y42 Z0.5"), ls.size());
    const std::string ringStart = "G1 X38.2 Y38.2 F7200";
    EXPECT_EQ(std::count(ls.begin(), ls.end(), ringStart), 2); // the second sequence adds no layer above
    auto eOf = [](const std::string& line) { return std::strtod(line.c_str() + line.find(" E") + 2, nullptr); };
    const struct
    {
        std::size_t layer;
        const char* back;
        const char* next;
    } layers[] = {{0, "G1 X1 Y1 F7200", "G1 X1 Y1 F7200"}, {1, "G1 X3 Y3 F7200", "G1 X4 Y4 E"}};
    for (const auto& [from, back, next] : layers)
    {
        std::size_t at = indexOf(ls, ringStart);
        for (std::size_t skip = 0; skip < from; ++skip)
            at = indexOf(ls, ringStart, at + 1);
        ASSERT_LT(at, ls.size());
        ASSERT_GT(at, 1u);
        SCOPED_TRACE(back);
        const double before = eOf(ls[at + 1]);
        ASSERT_EQ(ls[at - 1].rfind("G1 E", 0), 0u) << ls[at - 1];
        EXPECT_NEAR(eOf(ls[at - 1]), before - 1.3, 1e-4); // drawn back before the way onto the tower
        const std::string lastRing = ls[at + 5];
        ASSERT_EQ(lastRing.rfind("G1 X38.2 Y38.2 E", 0), 0u) << lastRing;
        ASSERT_EQ(ls[at + 6].rfind("G1 E", 0), 0u) << ls[at + 6];
        EXPECT_NEAR(eOf(ls[at + 6]), eOf(lastRing) - 1.3, 1e-4); // and before the way off it
        EXPECT_EQ(ls[at + 7], back);
        ASSERT_EQ(ls[at + 8].rfind("G1 E", 0), 0u) << ls[at + 8];
        EXPECT_NEAR(eOf(ls[at + 8]), eOf(lastRing), 1e-4); // restored where the backend goes on
        EXPECT_EQ(ls[at + 9].rfind(next, 0), 0u) << ls[at + 9];
    }
    const std::size_t second = indexOf(ls, ringStart, indexOf(ls, ringStart) + 1);
    EXPECT_NEAR(eOf(ls[second + 9]), eOf(ls[second + 5]) + 1.0, 1e-4);
}

// The writer's tower of several rings, on a layer thick enough to raise it in more than one
// step: every hop from ring to ring and every step up goes drawn back, as every other move of
// the head that lays nothing does after the first line, up to the end code.
TEST(SlicerGcode, TowerHopsAndStepsGoDrawnBack)
{
    slicer_config_t config = plainConfig();
    config.primeTower.enable = true;
    config.primeTower.posX = 40;
    config.primeTower.posY = 40;
    config.primeTower.outerSize = 6;
    config.primeTower.innerSize = 3.6f; // three rings
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode")) << ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n;CW_LAYER 0.3\n"
                                           "G1 Z.3\nG1 E-1\nG1 X1 Y1\nG1 E1\nG1 X5 Y1 E0.5\n;CW_LAYER 0.9\nG1 E-1\n"
                                           "G1 X1 Y5 Z.9\nG1 E1\nG1 X5 Y5 E0.5\n";
    GcodeWriter(config, request(), {}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    double e = 0.0, high = 0.0;
    bool printed = false;
    int hops = 0, steps = 0;
    std::string last;
    for (const std::string& l : lines(slicertest::readFile(dir.file("out.gcode"))))
    {
        if (l.rfind("G1 X5 Y5 E", 0) == 0)
            break; // the print's end, the end code's own
        if (l.rfind("G1 ", 0) != 0)
            continue;
        const bool moves = l.find(" X") != std::string::npos || l.find(" Y") != std::string::npos;
        const bool lifts = l.find(" Z") != std::string::npos;
        const std::size_t at = l.find(" E");
        const double next = at == std::string::npos ? e : std::strtod(l.c_str() + at + 2, nullptr);
        if (moves && next > e + 1e-9)
        {
            printed = true;
            high = std::max(high, next);
        }
        else if (printed && (moves || lifts))
        {
            EXPECT_LT(e, high - 1e-6) << l << " after " << last;
            const bool overTower = l.find(" X3") != std::string::npos || l.find(" X4") != std::string::npos;
            hops += moves && overTower;
            steps += lifts && !moves;
        }
        e = next;
        last = l;
    }
    EXPECT_GT(hops, 4);
    EXPECT_GT(steps, 1);
}

// With travels lifted, the way onto the tower and off it is lifted too; where the backend's
// head stands below the layer (a vase rises through its layer), the head comes off the rings
// no lower than them and goes down only where the backend goes on.
TEST(SlicerGcode, TowerTravelsLiftAndNeverDragThroughTheRings)
{
    slicer_config_t config = plainConfig();
    config.primeTower.enable = true;
    config.primeTower.posX = 40;
    config.primeTower.posY = 40;
    config.primeTower.outerSize = 4;
    config.primeTower.innerSize = 3.2f;
    config.travel.travelLift = 0; // always
    config.travel.liftHeight = 1;
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode")) << ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n;CW_LAYER 0.3\n"
                                           "G1 Z.3\nG1 X1 Y1 E0.5\n;CW_LAYER 0.5\nG1 X2 Y1 Z.45 E0.5\n";
    GcodeWriter(config, request(), {}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    const auto ls = lines(slicertest::readFile(dir.file("out.gcode")));
    const std::size_t second = indexOf(ls, ";layer:0.2");
    const std::size_t ring = indexOf(ls, "G1 X38.2 Y38.2 F7200", second);
    ASSERT_LT(ring, ls.size());
    EXPECT_EQ(ls[ring - 1], "G1 Z1.5 F420");  // lifted above the layer before the way onto the tower
    EXPECT_EQ(ls[ring + 1], "G1 Z0.5 F420");  // down onto the layer over the tower
    EXPECT_EQ(ls[ring + 8], "G1 Z1.5 F420");  // lifted before the way off it
    EXPECT_EQ(ls[ring + 9], "G1 X1 Y1 F7200");
    EXPECT_EQ(ls[ring + 10], "G1 Z0.3 F420"); // down where the backend goes on
    EXPECT_EQ(ls[ring + 12].rfind("G1 X2 Y1 Z.45 E", 0), 0u) << ls[ring + 12];

    // Without lift the head leaves the rings at their height, not the backend's below them.
    config.travel.travelLift = 1;
    GcodeWriter(config, request(), {}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    const auto flat = lines(slicertest::readFile(dir.file("out.gcode")));
    const std::size_t flatRing = indexOf(flat, "G1 X38.2 Y38.2 F7200", indexOf(flat, ";layer:0.2"));
    ASSERT_LT(flatRing, flat.size());
    EXPECT_EQ(flat[flatRing - 1], "G1 Z0.5 F420");
    EXPECT_EQ(flat[flatRing + 7], "G1 X1 Y1 F7200");
    EXPECT_EQ(flat[flatRing + 8], "G1 Z0.3 F420");
}

// Settings made for one head leave the other's temperature at 0; a head that prints is heated
// all the same, to the other's temperature, and never to 0.
TEST(SlicerGcode, EveryPrintingHeadIsHeated)
{
    slicer_config_t config = plainConfig();
    config.rightTemp = 215;
    config.leftTemp = 0;
    const Written w = translate(request(), config);
    EXPECT_LT(indexOf(w.lines, "M104 S215 T1"), indexOf(w.lines, "M108 T1"));
    EXPECT_EQ(indexOf(w.lines, "M104 S0 T1"), indexOf(w.lines, "M104 S0 T0") + 1); // cooled at the end only
    EXPECT_GT(indexOf(w.lines, "M104 S0 T1"), indexOf(w.lines, "G1 X30 Y1 E3.00000"));
}

// Where the backend builds the tower, its depth on a layer follows the layer's head changes:
// the writer fills the square in front of the backend's lines and behind them, a line apart,
// and gives the backend's tower lines the backend's flow for their width.
TEST(SlicerGcode, FillsTheSquareTheBackendsTowerLeavesShort)
{
    slicer_config_t config = plainConfig();
    config.primeTower.enable = true;
    config.primeTower.posX = 40;
    config.primeTower.posY = 40;
    config.primeTower.outerSize = 10;
    config.primeTower.innerSize = 9.2f; // one ring
    slicertest::TempDir dir;
    std::ofstream(dir.file("in.gcode")) << ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n;CW_LAYER 0.3\n"
                                           "G1 Z.3\nG1 X1 Y1\n;TYPE:Perimeter\nG1 X5 Y1 E0.5\n;TYPE:Wipe tower\n"
                                           "G1 X35 Y40\nG1 X45 Y40 E0.5\nG1 Y41 E0.05\nG1 X35 Y41 E0.5\n"
                                           ";TYPE:Perimeter\nG1 X1 Y5\nG1 X5 Y5 E0.5\n";
    GcodeWriter(config, request(), {}).translate(dir.file("in.gcode"), dir.file("out.gcode"), nullptr);
    const auto ls = lines(slicertest::readFile(dir.file("out.gcode")));
    const std::size_t front = indexOf(ls, "G1 X35.2 Y35.2 F7200"), back = indexOf(ls, "G1 X35.2 Y41.85 F7200");
    ASSERT_LT(front, ls.size());
    ASSERT_LT(back, ls.size());
    EXPECT_EQ(ls[front + 3].rfind("G1 X44.8 Y39.15 E", 0), 0u) << ls[front + 3];
    // The hop from the front band to the back one goes drawn back, and the filament is pushed
    // again where the back band starts.
    EXPECT_EQ(ls[back - 1].rfind("G1 E", 0), 0u) << ls[back - 1];
    EXPECT_EQ(ls[back + 1].rfind("G1 E", 0), 0u) << ls[back + 1];
    EXPECT_EQ(ls[back + 3].rfind("G1 X44.8 Y44.8 E", 0), 0u) << ls[back + 3];
    auto eOf = [](const std::string& line) { return std::strtod(line.c_str() + line.find(" E") + 2, nullptr); };
    int towerLines = 0;
    double e = 0.0;
    for (const std::string& l : ls)
    {
        if (l.rfind("G1 X45 Y40 E", 0) == 0 && ++towerLines)
            EXPECT_NEAR((eOf(l) - e) / 10.0,
                        lineSection(0.5, 0.3) / (M_PI * config.filamentDiameter * config.filamentDiameter / 4) *
                            config.extrusionRatio,
                        1e-5);
        e = l.rfind("G1", 0) == 0 && l.find(" E") != std::string::npos ? eOf(l) : e;
    }
    EXPECT_EQ(towerLines, 1);
}

// The backend keeps a retraction for each of its tools; the model's tool and the support's of
// one head share a nozzle. Whatever each tool believes, every line starts from a nozzle pushed
// again exactly as far as it was drawn back.
TEST(SlicerGcode, ToolsOfOneHeadShareTheNozzlesRetraction)
{
    const std::string start = ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n;CW_LAYER 0.3\nG1 Z.3 F420\n"
                              "G1 X1 Y1 F7200\n;TYPE:Perimeter\nG1 X20 Y1 E1.0 F1200\nG1 E-1.3 F1800\n";
    const struct
    {
        const char* name;
        std::string toSupport; // from the switch to the first support line
    } cases[] = {
        // As the backend writes its first switch: the support tool, never used, draws back too.
        {"drawn back again by the new tool", ";CW_TOOL 0 2\nG1 E-1.3\nG1 X10 Y10 F7200\nG1 E1.3 F1800\n"},
        {"no restart of the new tool", ";CW_TOOL 0 2\nG1 X10 Y10 F7200\n"},
        // The support tool was left drawn back further at an earlier switch.
        {"the new tool believes more drawn back",
         ";CW_TOOL 0 2\nG1 X11 Y10 E0.1\nG1 E-2.6\n;CW_TOOL 2 0\nG1 X20 Y1 F7200\nG1 E1.3\nG1 X20 Y2 E0.1\n"
         "G1 E-1.3\n;CW_TOOL 0 2\nG1 X10 Y10 F7200\nG1 E2.6\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string backend = start + c.toSupport +
                                    "G1 X12 Y10 E0.1 F1200\nG1 E-1.3 F1800\n;CW_TOOL 2 0\nG1 X1 Y2 F7200\nG1 E1.3 F1800\n"
                                    "G1 X20 Y2 E1.0 F1200\n";
        const std::string text = translateText(backend, plainConfig(), request());
        printercheck::Expectations want;
        want.towerExpected = false;
        const printercheck::Report report = printercheck::check(text, want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText() << text;
        ASSERT_EQ(report.balance.count("support switch"), 1u) << text;
        const printercheck::Balance& b = report.balance.at("support switch");
        EXPECT_GE(b.count, 2);
        EXPECT_NEAR(b.drawn, b.pushed, 1e-6);
        EXPECT_GT(b.drawn, 0.0);
    }
}

// The backend's tower takes every switch of its tools, also between the model's and the
// support's of one head, where nothing is purged: that visit is left out, and the square it
// would have had is the tower's rings'. A head change still goes to the backend's tower.
TEST(SlicerGcode, ASwitchThatKeepsTheHeadVisitsNoTower)
{
    slicer_config_t config = plainConfig();
    config.primeTower.enable = true;
    config.primeTower.posX = 40;
    config.primeTower.posY = 40;
    config.primeTower.outerSize = 10;
    config.primeTower.innerSize = 9.2f; // one ring
    // The model's lines, 4 mm each, carry the backend's flow.
    const std::string e = std::to_string(4 * lineSection(config.pathWidth, 0.3) * config.extrusionRatio /
                                         (M_PI * config.filamentDiameter * config.filamentDiameter / 4));
    const std::string toTower = "G1 E-1.3 F1800\nG1 X35 Y40 F7200\nG1 E1.3 F1800\n;TYPE:Wipe tower\n";
    const std::string backend = ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n;CW_LAYER 0.3\nG1 Z.3 F420\n"
                                "G1 X1 Y1 F7200\n;TYPE:Perimeter\nG1 X5 Y1 E" + e + " F1200\n" +
                                toTower + "G1 X35 Y40.5\n;CW_TOOL 0 2\nG1 X45 Y40.5 E0.5\n"
                                "G1 E-1.3 F1800\nG1 X1 Y5 F7200\nG1 E1.3 F1800\n;TYPE:Perimeter\nG1 X5 Y5 E" + e + "\n" +
                                toTower + ";CW_TOOL 2 1\nG1 X45 Y41 E0.5\n"
                                "G1 E-1.3 F1800\nG1 X30 Y5 F7200\nG1 E1.3 F1800\n;TYPE:Perimeter\nG1 X34 Y5 E" + e + "\n";
    const std::string text = translateText(backend, config, request());
    const auto ls = lines(text);
    EXPECT_EQ(indexOf(ls, "G1 X35 Y40.5"), ls.size()) << text;
    EXPECT_EQ(std::count_if(ls.begin(), ls.end(), [](const std::string& l) { return l.rfind("G1 X45 Y40.5", 0) == 0; }),
              0);
    EXPECT_EQ(std::count_if(ls.begin(), ls.end(), [](const std::string& l) { return l.rfind("G1 X45 Y41 E", 0) == 0; }),
              1);
    printercheck::Expectations want;
    want.tower = {35, 35, 45, 45};
    const printercheck::Report report = printercheck::check(text, want);
    // Once for the rings, once for the head change.
    EXPECT_EQ(report.headChanges, 1);
    EXPECT_EQ(report.towerVisits, 2) << text;
    EXPECT_TRUE(report.faults.empty()) << report.faultText() << text;
    for (const auto& [kind, b] : report.balance)
        EXPECT_NEAR(b.drawn, b.pushed, 1e-6) << kind;
}

// The rings a step of the tower takes, at the edges of the bounds: the thickest layer asked or
// three quarters of the nozzle, whichever is more, and a quarter of the thinnest layer.
TEST(SlicerGcode, TowerStepsSplitThickStepsAndCarryThinOnes)
{
    const struct
    {
        float thinnest, thickest, step;
        int rings;
    } cases[] = {
        {0.3f, 0.3f, 0.074f, 0}, {0.3f, 0.3f, 0.075f, 1}, {0.3f, 0.3f, 0.3f, 1},  {0.3f, 0.3f, 0.302f, 2},
        {0.3f, 0.3f, 0.6f, 2},   {0.3f, 0.3f, 0.61f, 3},  {0.1f, 0.2f, 0.024f, 0}, {0.1f, 0.2f, 0.3f, 1},
        {0.1f, 0.2f, 0.31f, 2},  {0.1f, 0.4f, 0.4f, 1},   {0.1f, 0.4f, 0.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(towerSteps(c.thinnest, c.thickest).rings(c.step), c.rings)
            << c.thinnest << " " << c.thickest << " " << c.step;
}

// The tower stands ring on ring from the bed up, whatever layers the backend lays: a layer of
// supports only, less than a quarter layer over the last, raises no ring (its step goes into
// the next), and a step thicker than the nozzle holds, such as the one over a raft's gap of
// air, is split into rings of equal steps. Each ring is fed for the step it stands on. Where
// the backend builds the tower, a head change on a layer too thin for a ring still goes to
// its tower and primes there, laying nothing.
TEST(SlicerGcode, TowerRingsStandOnTheirStep)
{
    slicer_config_t config = plainConfig();
    config.layerHeight = config.firstLayerHeight = 0.3f;
    config.primeTower.enable = true;
    config.primeTower.posX = 40;
    config.primeTower.posY = 40;
    config.primeTower.outerSize = 10;
    config.primeTower.innerSize = 9.2f; // one ring
    auto layer = [](const char* z, const char* role, const char* y) {
        return std::string(";CW_LAYER ") + z + "\nG1 Z" + z + "\nG1 X1 Y" + y + "\n;TYPE:" + role + "\nG1 X5 Y" + y +
               " E0.5\n";
    };
    const std::string start = ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n";
    const std::string layers = layer("0.3", "Perimeter", "1") + layer("0.36", "Support material", "2") +
                               layer("0.6", "Perimeter", "3") + layer("1.15", "Perimeter", "4");
    // The backend's tower at a head change on every layer.
    std::string backendTower = ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n";
    int head = 0;
    for (const char* z : {"0.3", "0.36", "0.6"})
    {
        const std::string change = ";CW_TOOL " + std::to_string(head) + " " + std::to_string(1 - head) + "\n";
        head = 1 - head;
        backendTower += std::string(";CW_LAYER ") + z + "\nG1 Z" + z + "\nG1 X1 Y1\n;TYPE:Perimeter\nG1 X5 Y1 E0.5\n" +
                        "G1 E-1.3\nG1 X35 Y40 F7200\nG1 E1.3\n;TYPE:Wipe tower\n" + change +
                        "G1 X45 Y40 E0.5\nG1 E-1.3\nG1 X1 Y5\nG1 E1.3\n;TYPE:Perimeter\nG1 X5 Y5 E0.5\n";
    }
    const double perMm3 = config.extrusionRatio / (M_PI * config.filamentDiameter * config.filamentDiameter / 4);
    const struct
    {
        const char* name;
        std::string backend;
        std::vector<float> steps; // of the rings, from the bed up
        int headChanges, visits;
    } cases[] = {
        {"the writer's tower", start + layers, {0.3f, 0.3f, 0.275f, 0.275f}, 0, 3},
        // On the thin layer only the head change's visit, without the writer's rings.
        {"the backend's tower", backendTower, {0.3f, 0.3f}, 3, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = translateText(c.backend, config, request());
        printercheck::Expectations want;
        want.tower = {35, 35, 45, 45};
        want.towerLineWidth = float(kBackendTowerLineWidth);
        want.filamentPerMm3 = perMm3;
        want.maxLayerStep = want.minLayerStep = 0.3f;
        const printercheck::Report report = printercheck::check(text, want);
        ASSERT_EQ(report.rings.size(), c.steps.size()) << report.ringSummary() << "\n" << text;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            EXPECT_NEAR(report.rings[i].step, c.steps[i], 1e-4) << i;
            EXPECT_NEAR(report.rings[i].flow, 1.0, 0.005) << i;
        }
        EXPECT_EQ(report.headChanges, c.headChanges);
        EXPECT_EQ(report.towerVisits, c.visits) << text;
        for (const std::string& fault : report.faults)
            EXPECT_EQ(fault.find("tower"), std::string::npos) << fault;
        for (const auto& [kind, b] : report.balance)
            EXPECT_NEAR(b.drawn, b.pushed, 1e-6) << kind;
    }
}

// The pad keeps clear of everything the backend lays on the plate, a brim without a sequence
// of its own included, and primes while moving: beside its sequence where there is room, else
// beside any of its sides or along any edge of the plate; where there is none at all the run fails with the reason.
TEST(SlicerGcode, PadPrimesOnAFreeLine)
{
    slicer_config_t config = plainConfig();
    config.preExtrude.enable = true;
    config.preExtrude.margin = 5;
    const auto loop = [](float x0, float y0, float x1, float y1) {
        char text[200];
        std::snprintf(text, sizeof(text), "G1 X%g Y%g F7200\nG1 X%g Y%g E1\nG1 X%g Y%g E1\nG1 X%g Y%g E1\nG1 X%g Y%g E1\n",
                      x0, y0, x1, y0, x1, y1, x0, y1, x0, y0);
        return std::string(text);
    };
    const auto print = [&](float x0, float y0, float x1, float y1, float brim) {
        std::string lines = ";CW_TOOL -1 0\n;CW_LAYER 0.3\nG1 Z.3 F420\n;TYPE:Skirt/Brim\n";
        for (float ring = brim; ring > 0.0f; ring -= 0.5f)
            lines += loop(x0 - ring, y0 - ring, x1 + ring, y1 + ring);
        return lines + "; printing object seq0 id:0 copy 0\n" +
               loop(x0, y0, x1, y1) + "; stop printing object seq0 id:0 copy 0\n";
    };
    const struct
    {
        const char* name;
        std::string backend;
        float y0, y1; // where the pad's rows lie
    } cases[] = {
        {"beside the sequence, beyond its brim", print(-10, -10, 10, 10, 8), -40, -19},
        // No room in front or behind: beside a long side, clear of the model's lines.
        {"beside a long side", print(-10, -48, 10, 48, 0), -48.0f, 48.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = translateText(c.backend, config, request(), {{0, 30.0f}});
        printercheck::Expectations want;
        want.towerExpected = false;
        want.padBead = config.preExtrude.pathWidth;
        want.filamentArea = M_PI * config.filamentDiameter * config.filamentDiameter / 4.0;
        want.padRatio = config.extrusionRatio;
        const printercheck::Report report = printercheck::check(text, want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText() << text;
        EXPECT_GE(report.padLength, 30.0);
        EXPECT_GE(report.padY0, c.y0) << report.padSummary();
        EXPECT_LE(report.padY1, c.y1) << report.padSummary();
        EXPECT_TRUE(report.padX1 < -10.8f || report.padX0 > 10.8f || report.padY1 < -10.8f || report.padY0 > 10.8f)
            << report.padSummary();
    }
    EXPECT_THROW(translateText(print(-48, -48, 48, 48, 0), config, request(), {{0, 30.0f}}), SliceError);
}

// A raft, brim or wall reaching past the plate is refused with a reason a front end tells in its
// own words and the files of the models it is laid round: the sequence's own, or every model's
// where the backend laid it before any model began. The prime tower is named only where the print
// has one.
TEST(SlicerGcode, WhatIsLaidRoundModelsBeyondThePlateNamesThem)
{
    SliceRequest twoModels = request();
    twoModels.models = {{"first.cwm", 0, ModelRole::Model, false, 0, 0.0f},
                        {"second.cwm", 0, ModelRole::Model, false, 1, 0.0f},
                        {"support.cwm", 0, ModelRole::LineSupport, false, 1, 0.0f}};
    const std::string start = ";CW_TOOL -1 0\n;CW_LAYER 0.3\nG1 Z.3 F420\nG1 X1 Y1 F7200\n";
    const std::string second = "; printing object seq1 id:1 copy 0\n";
    slicer_config_t raft = plainConfig();
    raft.raft.enable = true;
    slicer_config_t brim = plainConfig();
    brim.brim.enable = true;
    slicer_config_t raftAndTower = raft;
    raftAndTower.primeTower.enable = true;
    raftAndTower.primeTower.posX = raftAndTower.primeTower.posY = 30;
    const struct
    {
        const char* name;
        slicer_config_t config;
        std::string backend;
        const char* reason;
        std::vector<std::string> files;
        bool tower;
    } cases[] = {
        {"raft of the second model", raft, start + second + ";TYPE:Support material\nG1 X50.5 Y1 E0.2\n",
         kRaftBeyondPlate, {"second.cwm"}, false},
        {"raft before any model", raft, start + ";TYPE:Support material\nG1 X1 Y-51 E0.2\n", kRaftBeyondPlate,
         {"first.cwm", "second.cwm"}, false},
        {"raft, with the tower", raftAndTower, start + second + ";TYPE:Support material\nG1 X50.5 Y1 E0.2\n",
         kRaftBeyondPlate, {"second.cwm"}, true},
        {"brim", brim, start + second + ";TYPE:Skirt\nG1 X50.5 Y1 E0.2\n", kBrimBeyondPlate, {"second.cwm"}, false},
        {"wall", plainConfig(), start + second + ";TYPE:Skirt\nG1 X50.5 Y1 E0.2\n", kWallBeyondPlate,
         {"second.cwm"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            translateText(c.backend, c.config, twoModels);
            ADD_FAILURE() << "written";
        }
        catch (const SliceError& e)
        {
            const std::string text = e.what();
            EXPECT_EQ(e.refusal().reason, c.reason);
            EXPECT_EQ(e.refusal().files, c.files);
            for (const std::string& file : c.files)
                EXPECT_NE(text.find(file), std::string::npos) << text;
            EXPECT_EQ(text.find("support.cwm"), std::string::npos) << text;
            EXPECT_EQ(text.find("prime tower") != std::string::npos, c.tower) << text;
        }
    }
}

// Whoever calls the writer with a tower the engine would have refused, the writer's own rings
// never leave the plate: it fails naming the tower, and the backend's lines beside it naming
// their part, rather than writing a move beyond the machine's travel.
TEST(SlicerGcode, NothingIsWrittenBeyondThePlate)
{
    const std::string backend = ";CW_TOOL -1 0\n; printing object seq0 id:0 copy 0\n;CW_LAYER 0.3\nG1 Z.3 F420\n"
                                "G1 X1 Y1 F7200\n;TYPE:Perimeter\nG1 X5 Y1 E0.2 F1200\n";
    slicer_config_t tower = plainConfig();
    tower.primeTower.enable = true;
    tower.primeTower.posX = 48; // the plate of 100 ends at 50
    tower.primeTower.posY = 0;
    tower.primeTower.outerSize = 10;
    tower.primeTower.innerSize = 6;
    slicer_config_t inside = tower;
    inside.primeTower.posX = 44;
    const struct
    {
        const char* name;
        slicer_config_t config;
        std::string backend;
        const char* refusal; // nullptr: written
    } cases[] = {
        {"the tower's rings over the edge", tower, backend, "the prime tower would be printed beyond the plate"},
        {"the tower's rings at the edge", inside, backend, nullptr},
        {"a model's line over the edge", plainConfig(), backend + "G1 X50.5 Y1 E0.2\n", "a model would be printed"},
        {"a model's line to the edge", plainConfig(), backend + "G1 X50 Y1 E0.2\n", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.refusal)
        {
            EXPECT_NO_THROW(translateText(c.backend, c.config, request()));
            continue;
        }
        try
        {
            translateText(c.backend, c.config, request());
            ADD_FAILURE() << "written";
        }
        catch (const SliceError& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
        }
    }
}
