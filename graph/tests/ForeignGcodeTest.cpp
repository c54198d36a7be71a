// G-code written by another slicer: its own comments, no layer markers, a start code that
// homes and primes. Generated here from a small cube, so no sample file is kept.
#include "GcodeModel.h"
#include "GcodeParser.h"
#include "PrintFileFixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

using namespace graph;

namespace
{

// A 10 mm cube as ASCII STL, outward-facing.
std::string cubeStl()
{
    const float v[8][3] = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                           {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::ostringstream out;
    out << "solid cube\n";
    for (const auto& f : faces)
    {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int i : f)
            out << "   vertex " << v[i][0] << ' ' << v[i][1] << ' ' << v[i][2] << '\n';
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid cube\n";
    return out.str();
}

double filamentUsedMm(const std::string& gcodePath)
{
    std::ifstream in(gcodePath);
    const std::regex used("; filament used \\[mm\\] = ([0-9.]+)");
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, used))
            return std::stod(m[1]);
    return -1.0;
}

class ForeignGcodeTest : public graph::test::PrintFileTest
{
};

} // namespace

TEST_F(ForeignGcodeTest, AnotherSlicersGcodeLoadsLayerByLayer)
{
    const QString slicer = QStandardPaths::findExecutable("prusa-slicer");
    if (slicer.isEmpty())
        GTEST_SKIP() << "prusa-slicer is not installed";
    const std::string stl = write("cube.stl", cubeStl());
    const std::string gcode = path("cube.gcode");
    QProcess run;
    run.start(slicer, {"--datadir", QString::fromStdString(path("config")), "--export-gcode", "--output",
                       QString::fromStdString(gcode), QString::fromStdString(stl)});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    GcodeParser parser;
    std::vector<LayerCommand> layers;
    ASSERT_EQ(parser.loadGcode(gcode, layers, nullptr, nullptr), 0);
    // No layer markers of ours: one run of moves that the preview splits by height.
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].paths.size(), 1u);

    GcodeModel model(gcode);
    ASSERT_EQ(model.setCommands(layers, true, 0, 0, 0), 0);
    // 0.35 mm first layer, then 0.3 mm layers up to 10 mm.
    EXPECT_GE(model.layerCount(), 30u);
    EXPECT_LE(model.layerCount(), 36u);
    for (std::size_t i = 0; i < model.layerCount(); ++i)
        EXPECT_FALSE(model.layer(i).isEmpty()) << i;
    EXPECT_NEAR(model.aabb().min.z, 0.0f, 1e-4);
    EXPECT_NEAR(model.aabb().max.z, 10.0f, 0.5f);
    // The cube, plus the skirt around it, near the middle of the bed.
    EXPECT_LT(model.aabb().min.x, 95.0f);
    EXPECT_GT(model.aabb().max.x, 105.0f);
    EXPECT_LT(model.aabb().max.x - model.aabb().min.x, 40.0f);

    // A few minutes of printing; the filament agrees with what the slicer reports, up to the
    // final retraction.
    EXPECT_GT(model.getTimeConsume(), 1.0f);
    EXPECT_LT(model.getTimeConsume(), 30.0f);
    const double used = filamentUsedMm(gcode);
    ASSERT_GT(used, 0.0);
    EXPECT_NEAR(model.getExtrusionConsume(ET_RIGHT) * 1000.0, used, 5.0);
    EXPECT_FLOAT_EQ(model.getExtrusionConsume(ET_LEFT), 0.0f);
}
