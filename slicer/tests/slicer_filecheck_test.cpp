// The printer-file check that the engine's and the slicing matrix's tests rely on finds each
// fault it is there for, in a small file of the printer's dialect, and none in the sound file.
#include "support/PrinterFileCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

enum class Fault
{
    None,
    StartsShort,
    PushesMore,
    PrimesStandingStill,
    LineThroughTheSquare,
    VisitWithoutHeadChange,
    TripleTowerFlow,
    NothingToCompareWith,
    ThinAsLinesOverAGap, // every line, the tower's too, carries what a layer under half as thick takes
    RingsThickOverAGap,  // so do the model's lines, while the tower's carry the whole step
    SupportsInTheGap,    // a layer of supports alone over the raft, the model's lines 0.04 higher
};

// One layer of 0.3: a model line, the tower's ring in the square (0,20)-(10,30), another model
// line; every travel drawn back 1.3 and pushed again; at the end the head is lifted 10 mm.
class PrinterFile
{
public:
    // Over a raft: a layer of 0.2 of support lines and the tower's ring comes first.
    explicit PrinterFile(Fault fault, bool overRaft = false) : m_fault(fault), m_overRaft(overRaft) {}

    std::string text()
    {
        put("M104 S210 T0");
        if (m_overRaft)
        {
            put(";layer:0.2");
            put("G1 Z0.2 F420");
            m_thickness = 0.2f;
            visitTower();
            put(";support-start:");
            extrude(50, -10, 1.0);
            put(";support-end:");
            m_thickness = 0.3f;
        }
        if (m_fault == Fault::SupportsInTheGap)
        {
            // Supports stand on the raft, 0.2 over it: above the gap of 0.18.
            put(";layer:0.2");
            put("G1 Z0.4 F420");
            m_thickness = 0.2f;
            visitTower();
            put(";support-start:");
            extrude(50, -10, 1.0);
            put(";support-end:");
            // The model's lines reach down to the gap, 0.24; the ring stands 0.22 over the last.
            m_thickness = 0.24f;
            m_ringThickness = 0.22f;
        }
        put(m_fault == Fault::SupportsInTheGap ? ";layer:0.22" : ";layer:0.3");
        put(m_fault == Fault::SupportsInTheGap ? "G1 Z0.62 F420" : m_overRaft ? "G1 Z0.5 F420" : "G1 Z0.3 F420");
        if (m_fault == Fault::PrimesStandingStill)
            feed(16.0);
        if (m_fault != Fault::NothingToCompareWith)
        {
            travel(30, 0);
            extrude(50, 0, 1.0);
        }
        visitTower();
        if (m_fault == Fault::VisitWithoutHeadChange)
        {
            extrude(50, 5, 1.0);
            visitTower();
        }
        feed(-1.3);
        if (m_fault == Fault::StartsShort)
            feed(-1.3);
        travel(30, 10);
        feed(m_fault == Fault::PushesMore ? 2.6 : 1.3);
        if (m_fault != Fault::NothingToCompareWith)
            extrude(50, 10, 1.0);
        if (m_fault == Fault::LineThroughTheSquare)
        {
            extrude(50, 25, 1.0);
            extrude(-10, 25, 1.0);
        }
        put("G1 Z10.3 F420");
        return m_text;
    }

private:
    void visitTower()
    {
        feed(-1.3);
        travel(0.2f, 20.2f);
        feed(1.3);
        const double flow = m_fault == Fault::TripleTowerFlow ? 3.0 : 1.0;
        for (const auto& [x, y] : {std::pair{9.8f, 20.2f}, {9.8f, 29.8f}, {0.2f, 29.8f}, {0.2f, 20.2f}})
            extrude(x, y, flow, true);
        feed(-1.3);
        travel(30, 5);
        feed(1.3);
    }
    void put(const std::string& line) { m_text += line + "\n"; }
    void travel(float x, float y)
    {
        put("G1 X" + std::to_string(x) + " Y" + std::to_string(y) + " F7200");
        m_x = x, m_y = y;
    }
    void feed(double filament)
    {
        m_e += filament;
        put("G1 E" + std::to_string(m_e) + " F1800");
    }
    // A line of 0.4 by the layer's thickness at the given multiple of its flow.
    void extrude(float x, float y, double flow, bool ring = false)
    {
        const bool raft = m_thickness < 0.3f;
        if (!raft && (m_fault == Fault::ThinAsLinesOverAGap || (m_fault == Fault::RingsThickOverAGap && !ring)))
            flow *= printercheck::lineSection(0.4, 0.12) / printercheck::lineSection(0.4, 0.3);
        const float thickness = ring && m_ringThickness > 0 ? m_ringThickness : m_thickness;
        const double perMm = printercheck::lineSection(0.4, thickness) / (M_PI * 1.75 * 1.75 / 4.0);
        m_e += std::hypot(x - m_x, y - m_y) * perMm * flow;
        put("G1 X" + std::to_string(x) + " Y" + std::to_string(y) + " E" + std::to_string(m_e) + " F1200");
        m_x = x, m_y = y;
    }

    Fault m_fault;
    bool m_overRaft = false;
    float m_thickness = 0.3f;
    float m_ringThickness = 0.0f; // 0: as the layer's lines
    std::string m_text;
    float m_x = 0, m_y = 0;
    double m_e = 0;
};

} // namespace

TEST(PrinterFileCheck, FindsEachFaultItIsThereFor)
{
    const struct
    {
        const char* name;
        Fault fault;
        const char* finding; // a part of the fault's text; none for the sound file
    } cases[] = {
        {"sound", Fault::None, nullptr},
        {"drawn back twice, pushed again once", Fault::StartsShort, "short"},
        {"pushed again more than drawn back", Fault::PushesMore, "more than it drew back"},
        {"primed standing still", Fault::PrimesStandingStill, "standing still"},
        {"a model line through the square", Fault::LineThroughTheSquare, "not the tower's lie in its square"},
        {"a tower visit without a head change", Fault::VisitWithoutHeadChange, "2 tower visits for 0 head changes"},
        {"three times the tower's flow", Fault::TripleTowerFlow, "times the filament per mm"},
        // Named at the layer's height, not at the end's lift.
        {"no line to compare the tower's flow with", Fault::NothingToCompareWith, "(z 0.30): no line of the backend"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = PrinterFile(c.fault).text();
        printercheck::Expectations want;
        want.tower = {0, 20, 10, 30};
        const printercheck::Report report = printercheck::check(text, want);
        if (!c.finding)
        {
            EXPECT_TRUE(report.faults.empty()) << report.faultText() << text;
            EXPECT_EQ(report.comparedLayers, 1);
            EXPECT_EQ(report.towerVisits, 1);
            EXPECT_NEAR(report.balance.at("tower visit").drawn, 2 * 1.3, 1e-5);
            continue;
        }
        bool found = false;
        for (const std::string& fault : report.faults)
            found = found || fault.find(c.finding) != std::string::npos;
        EXPECT_TRUE(found) << report.faultText() << text;
    }
    // Measured against the lines' section where the backend has no line near, the tower's flow
    // passes as it is and still fails three times over.
    printercheck::Expectations measured;
    measured.tower = {0, 20, 10, 30};
    measured.filamentPerMm3 = 1.0 / (M_PI * 1.75 * 1.75 / 4.0);
    const printercheck::Report alone = printercheck::check(PrinterFile(Fault::NothingToCompareWith).text(), measured);
    EXPECT_TRUE(alone.faults.empty()) << alone.faultText();
    EXPECT_EQ(alone.comparedLayers, 1);
    EXPECT_FALSE(printercheck::check(PrinterFile(Fault::TripleTowerFlow).text(), measured).faults.empty());
    // Rings as thin as the backend's lines over a raft's gap match those lines, not the layer.
    const printercheck::Report thin = printercheck::check(PrinterFile(Fault::ThinAsLinesOverAGap).text(), measured);
    EXPECT_NE(thin.faultText().find("times the filament of their section"), std::string::npos) << thin.faultText();
    // The line through the square is measured: 10 mm of it at 0.4.
    const printercheck::Report through =
        printercheck::check(PrinterFile(Fault::LineThroughTheSquare).text(), {{0, 20, 10, 30}});
    EXPECT_NEAR(through.foreignArea, 4.0, 1e-3);
    // Over a raft's gap of 0.18 the model's lines are 0.12 thick, while the tower stands beside
    // the raft, a whole layer over its ring on the raft: rings fed for that step pass, against
    // the model's lines and against their section; rings as thin as the model's lines are found.
    printercheck::Expectations overRaft = measured;
    overRaft.raftLayers = 1;
    overRaft.raftGap = 0.18f;
    overRaft.maxLayerStep = overRaft.minLayerStep = 0.3f;
    const printercheck::Report sound = printercheck::check(PrinterFile(Fault::RingsThickOverAGap, true).text(), overRaft);
    EXPECT_TRUE(sound.faults.empty()) << sound.faultText();
    EXPECT_NEAR(sound.overRaftFlow, 1.0, 0.01);
    ASSERT_EQ(sound.rings.size(), 2u);
    EXPECT_NEAR(sound.rings[1].step, 0.3, 1e-4);
    const printercheck::Report thinOver =
        printercheck::check(PrinterFile(Fault::ThinAsLinesOverAGap, true).text(), overRaft);
    EXPECT_NE(thinOver.faultText().find("times the filament of their 0.300 mm step"), std::string::npos)
        << thinOver.faultText();
    // Where the layer over the gap holds supports alone, the tower's flow over the raft is
    // compared on the model's first layer, whose lines reach down to the gap.
    const printercheck::Report inTheGap =
        printercheck::check(PrinterFile(Fault::SupportsInTheGap, true).text(), overRaft);
    EXPECT_TRUE(inTheGap.faults.empty()) << inTheGap.faultText();
    EXPECT_NEAR(inTheGap.overRaftFlow, 1.0, 0.01);
    ASSERT_EQ(inTheGap.rings.size(), 3u);
    EXPECT_NEAR(inTheGap.rings[2].step, 0.22, 1e-4);
}

namespace
{

// Three layers of 0.3 on a plate of 100 x 100: a prime pad on the first, reached and left drawn
// back, then a model line on each layer; the fan on at the start of `fanLayer` (from 1; 0 never)
// and off at the end.
struct PlateFile
{
    int fanLayer = 2;
    int fanOffLayer = 0;     // switched off again at the start of this layer
    bool offAtStart = true;  // switched off before the first layer
    float farX = 40;         // where the model's lines end
    bool padUnretractedOnto = false, padUnretractedOff = false;

    std::string text()
    {
        put("M104 S210 T0");
        if (offAtStart)
            put("M127");
        for (int layer = 1; layer <= 3; ++layer)
        {
            put(";layer:0.3");
            put("G1 Z" + std::to_string(0.3 * layer) + " F420");
            if (layer == fanLayer)
                put("M126");
            if (layer == fanOffLayer)
                put("M127");
            if (layer == 1)
                pad();
            travel(0, 0, true);
            line(farX, 0, kLinePerMm);
        }
        put("M127");
        put("G1 Z10 F420");
        return m_text;
    }

    static constexpr double kPadPerMm = 0.05, kLinePerMm = 0.033;

private:
    void pad()
    {
        travel(-40, -40, !padUnretractedOnto);
        line(-20, -40, kPadPerMm);
        line(-20, -39.5f, kPadPerMm);
        line(-40, -39.5f, kPadPerMm);
        travel(0, 0, !padUnretractedOff);
    }
    void travel(float x, float y, bool drawnBack)
    {
        if (drawnBack)
            feed(-1.3);
        put("G1 X" + std::to_string(x) + " Y" + std::to_string(y) + " F7200");
        if (drawnBack)
            feed(1.3);
        m_x = x, m_y = y;
    }
    void feed(double filament)
    {
        m_e += filament;
        put("G1 E" + std::to_string(m_e) + " F1800");
    }
    void line(float x, float y, double perMm)
    {
        m_e += std::hypot(x - m_x, y - m_y) * perMm;
        put("G1 X" + std::to_string(x) + " Y" + std::to_string(y) + " E" + std::to_string(m_e) + " F1200");
        m_x = x, m_y = y;
    }
    void put(const std::string& line) { m_text += line + "\n"; }

    std::string m_text;
    float m_x = 0, m_y = 0;
    double m_e = 0;
};

printercheck::Expectations plateExpectations(printercheck::FanRule rule)
{
    printercheck::Expectations want;
    want.towerExpected = false;
    want.padPerMm = PlateFile::kPadPerMm;
    want.plateX = want.plateY = 100;
    want.fan = rule;
    want.fan.checked = true;
    return want;
}

printercheck::FanRule fromLayer(int layer)
{
    printercheck::FanRule rule;
    rule.layer = layer;
    return rule;
}

} // namespace

// Moves beyond the plate, a fan that does not follow its rule, and travels onto or off the pad
// with the filament pushed are each found; the sound file passes under every kind of rule.
TEST(PrinterFileCheck, FindsMovesBeyondThePlateTheFanAgainstItsRuleAndPadTravelsPushed)
{
    printercheck::FanRule never, byHeight;
    never.never = true;
    byHeight.height = 0.5f; // reached by the second layer, at 0.6
    const auto file = [](auto change) {
        PlateFile f;
        change(f);
        return f.text();
    };
    const struct
    {
        const char* name;
        std::string text;
        printercheck::FanRule rule;
        const char* finding; // none for a sound file
    } cases[] = {
        {"sound, the fan from the second layer", PlateFile().text(), fromLayer(2), nullptr},
        {"sound, the fan from a height", PlateFile().text(), byHeight, nullptr},
        {"sound, the fan from the first layer", file([](PlateFile& f) { f.fanLayer = 1; }), fromLayer(1), nullptr},
        {"sound, the fan never on", file([](PlateFile& f) { f.fanLayer = 0; }), never, nullptr},
        {"sound, the fan on from the first layer, not switched off before",
         file([](PlateFile& f) { f.fanLayer = 1, f.offAtStart = false; }), fromLayer(1), nullptr},
        {"the fan left as it was before the print", file([](PlateFile& f) { f.offAtStart = false; }), fromLayer(2),
         "layer 1 prints with the fan as it was before the print"},
        {"the fan left as it was, never to be on", file([](PlateFile& f) { f.fanLayer = 0, f.offAtStart = false; }),
         never, "nothing switched it off"},
        {"the fan left as it was, on from a height", file([](PlateFile& f) { f.offAtStart = false; }), byHeight,
         "nothing switched it off"},
        {"a line beyond the plate", file([](PlateFile& f) { f.farX = 50.5f; }), fromLayer(2), "beyond the plate"},
        {"the fan on a layer late", PlateFile().text(), fromLayer(1), "layer 1 prints without the fan"},
        {"the fan on a layer early", PlateFile().text(), fromLayer(3), "before its rule turns it on"},
        {"the fan on where it is never to be", PlateFile().text(), never, "its rule keeps it off"},
        {"the fan off in between", file([](PlateFile& f) { f.fanOffLayer = 3; }), fromLayer(2),
         "switched off while the print goes on"},
        {"onto the pad pushed", file([](PlateFile& f) { f.padUnretractedOnto = true; }), fromLayer(2),
         "onto the prime pad is not retracted"},
        {"off the pad pushed", file([](PlateFile& f) { f.padUnretractedOff = true; }), fromLayer(2),
         "off the prime pad is not retracted"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const printercheck::Report report = printercheck::check(c.text, plateExpectations(c.rule));
        if (!c.finding)
        {
            EXPECT_TRUE(report.faults.empty()) << report.faultText() << c.text;
            EXPECT_EQ(report.movesBeyondPlate, 0);
            EXPECT_EQ(report.padTravels, 2);
            EXPECT_EQ(report.retractedPadTravels, 2);
            continue;
        }
        EXPECT_NE(report.faultText().find(c.finding), std::string::npos) << report.faultText() << c.text;
    }
    // Counted, not only named: the three lines that end beyond it; the fan once off.
    PlateFile beyond;
    beyond.farX = 60;
    EXPECT_EQ(printercheck::check(beyond.text(), plateExpectations(fromLayer(2))).movesBeyondPlate, 3);
    PlateFile offOnce;
    offOnce.fanOffLayer = 3;
    EXPECT_EQ(printercheck::check(offOnce.text(), plateExpectations(fromLayer(2))).fanSwitchedOff, 1);
}

// Support lines are counted over the area by their middles, as they run on past an overhang's
// edge; the models' lines and support lines beside the area are not.
TEST(PrinterFileCheck, CountsTheSupportLinesOverAnArea)
{
    const std::string text = "M104 S210 T0\n;layer:0.3\nG1 Z0.3 F420\nG1 X0 Y0 F7200\n"
                             ";support-start:\n"
                             "G1 X5 Y5 E0.1 F1200\n"   // inside, middle (2.5, 2.5)
                             "G1 X15 Y5 E0.2 F1200\n"  // middle (10, 5) over the edge at 10
                             "G1 X25 Y5 E0.3 F1200\n"  // middle (20, 5) beside it
                             ";support-end:\n"
                             ";layer:0.3\nG1 Z0.6 F420\nG1 X1 Y1 F7200\n"
                             "G1 X4 Y4 E0.4 F1200\n"   // the model's, over the area
                             ";support-start:\n"
                             "G1 X1 Y8 E0.5 F1200\n"   // inside, on the layer above
                             ";support-end:\n";
    printercheck::Expectations want;
    want.towerExpected = false;
    want.supportArea = {0, 0, 10, 10};
    const printercheck::Report report = printercheck::check(text, want);
    EXPECT_EQ(report.supportLines, 3);
    EXPECT_FLOAT_EQ(report.supportTopZ, 0.6f);
    want.supportArea = {};
    EXPECT_EQ(printercheck::check(text, want).supportLines, 0) << "no area, none counted";
}

// Over a raft of one layer and a gap of 0.2: the step onto the raft may hold the gap, a layer of
// supports above it no more than the thickest layer asked.
TEST(PrinterFileCheck, MeasuresSupportLayersOverARaftFromTheirOwnLast)
{
    auto file = [](const char* thickStep) {
        return std::string("M104 S210 T0\n;layer:0.4\nG1 Z0.4 F420\nG1 X0 Y0 F7200\n;support-start:\n"
                           "G1 X5 Y5 E0.1 F1200\n;support-end:\n"      // the raft, thicker than asked
                           ";layer:0.5\nG1 Z0.9 F420\nG1 X9 Y9 F7200\n" // onto the raft, gap included
                           "G1 X9 Y1 E0.2 F1200\n;support-start:\nG1 X1 Y1 E0.3 F1200\n;support-end:\n"
                           ";layer:0.3\nG1 Z1.2 F420\n;support-start:\nG1 X1 Y9 E0.4 F1200\n;support-end:\n"
                           ";layer:") +
               thickStep + "\nG1 Z" + std::to_string(1.2 + std::atof(thickStep)) +
               " F420\n;support-start:\nG1 X9 Y9 E0.5 F1200\n;support-end:\n";
    };
    printercheck::Expectations want;
    want.towerExpected = false;
    want.supportArea = {0, 0, 10, 10};
    want.raftLayers = 1;
    want.raftGap = 0.2f;
    want.maxLayerStep = 0.3f;
    const printercheck::Report sound = printercheck::check(file("0.3"), want);
    EXPECT_TRUE(sound.faults.empty()) << sound.faultText();
    EXPECT_NEAR(sound.thickestSupportStep, 0.3f, 1e-4);
    EXPECT_NEAR(sound.raftStep, 0.5f, 1e-4);
    const printercheck::Report thick = printercheck::check(file("0.45"), want);
    EXPECT_NE(thick.faultText().find("a support layer 0.450 mm thick, more than the 0.300 mm asked"), std::string::npos)
        << thick.faultText();
    EXPECT_NEAR(thick.thickestSupportStep, 0.45f, 1e-4);
}
