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
};

// One layer of 0.3: a model line, the tower's ring in the square (0,20)-(10,30), another model
// line; every travel drawn back 1.3 and pushed again; at the end the head is lifted 10 mm.
class PrinterFile
{
public:
    explicit PrinterFile(Fault fault) : m_fault(fault) {}

    std::string text()
    {
        put("M104 S210 T0");
        put(";layer:0.3");
        put("G1 Z0.3 F420");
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
            extrude(x, y, flow);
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
    // A line of 0.4 by 0.3 at the given multiple of its flow.
    void extrude(float x, float y, double flow)
    {
        if (m_fault == Fault::ThinAsLinesOverAGap)
            flow *= printercheck::lineSection(0.4, 0.12) / printercheck::lineSection(0.4, 0.3);
        const double perMm = printercheck::lineSection(0.4, 0.3) / (M_PI * 1.75 * 1.75 / 4.0);
        m_e += std::hypot(x - m_x, y - m_y) * perMm * flow;
        put("G1 X" + std::to_string(x) + " Y" + std::to_string(y) + " E" + std::to_string(m_e) + " F1200");
        m_x = x, m_y = y;
    }

    Fault m_fault;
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
}
