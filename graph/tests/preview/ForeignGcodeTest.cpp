// G-code written by another slicer: its own comments, no layer markers, a start code that
// homes and primes. Generated here from a small cube, so no sample file is kept.
#include "GcodeModel.h"
#include "GcodeParser.h"
#include "PreviewStacking.h"
#include "PrintFileFixtures.h"
#include "X3gParser.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

using namespace graph;

namespace
{

// Boxes from (x0, y0, z0) to (x1, y1, z1) as one ASCII STL, outward-facing.
std::string boxesStl(const std::vector<std::array<float, 6>>& boxes)
{
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::ostringstream out;
    out << "solid boxes\n";
    for (const auto& b : boxes)
    {
        const float v[8][3] = {{b[0], b[1], b[2]}, {b[3], b[1], b[2]}, {b[3], b[4], b[2]},
                               {b[0], b[4], b[2]}, {b[0], b[1], b[5]}, {b[3], b[1], b[5]},
                               {b[3], b[4], b[5]}, {b[0], b[4], b[5]}};
        for (const auto& f : faces)
        {
            out << " facet normal 0 0 0\n  outer loop\n";
            for (int i : f)
                out << "   vertex " << v[i][0] << ' ' << v[i][1] << ' ' << v[i][2] << '\n';
            out << "  endloop\n endfacet\n";
        }
    }
    out << "endsolid boxes\n";
    return out.str();
}

// A 10 mm cube.
std::string cubeStl()
{
    return boxesStl({{0, 0, 0, 10, 10, 10}});
}

// What the producer writes about its own file, read from its closing comments.
struct ProducerFigures
{
    double filamentMm = -1.0;
    double minutes = -1.0;
    std::size_t layerChanges = 0;
    // Layers that print something of the model, not supports alone.
    std::size_t modelLayers = 0;
};

ProducerFigures producerFigures(const std::string& gcodePath)
{
    std::ifstream in(gcodePath);
    const std::regex used("^; filament used \\[mm\\] = ([0-9.]+)");
    const std::regex time("^; estimated printing time \\(normal mode\\) = (.*)$");
    const std::regex part("([0-9]+)([dhms])");
    ProducerFigures f;
    std::string line;
    std::smatch m;
    bool modelSeen = false;
    while (std::getline(in, line))
    {
        if (line == ";LAYER_CHANGE")
        {
            ++f.layerChanges;
            modelSeen = false;
        }
        else if (line.rfind(";TYPE:", 0) == 0 && line.rfind(";TYPE:Support material", 0) != 0 &&
                 line != ";TYPE:Custom" && f.layerChanges > 0 && !modelSeen)
        {
            modelSeen = true;
            ++f.modelLayers;
        }
        else if (std::regex_search(line, m, used))
            f.filamentMm = std::stod(m[1]);
        else if (std::regex_search(line, m, time))
        {
            const std::string text = m[1];
            f.minutes = 0.0;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), part); it != std::sregex_iterator();
                 ++it)
            {
                const double n = std::stod((*it)[1]);
                const char unit = (*it)[2].str()[0];
                f.minutes += unit == 'd' ? n * 1440 : unit == 'h' ? n * 60 : unit == 'm' ? n : n / 60;
            }
        }
    }
    return f;
}

class ForeignGcodeTest : public graph::test::PrintFileTest
{
protected:
    // Slices the mesh (the cube when none is given) with prusa-slicer's defaults plus the given options.
    std::string slice(const std::string& name, const QStringList& options,
                      const std::string& mesh = cubeStl())
    {
        const QString slicer = QStandardPaths::findExecutable("prusa-slicer");
        EXPECT_FALSE(slicer.isEmpty()) << "prusa-slicer is installed by the test scripts";
        const std::string stl = write("mesh.stl", mesh);
        const std::string gcode = path(name);
        QProcess run;
        run.start(slicer, QStringList{"--datadir", QString::fromStdString(path("config")), "--export-gcode",
                                      "--output", QString::fromStdString(gcode)}
                              << options << QString::fromStdString(stl));
        EXPECT_TRUE(run.waitForFinished(-1));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        return gcode;
    }

    // The preview of a file without our layer markers, checked against what its producer says.
    void expectPreviewMatchesProducer(const GcodeModel& model, const ProducerFigures& producer)
    {
        // One preview layer per layer the producer changed to, none of them without a line.
        EXPECT_EQ(model.layerCount(), producer.layerChanges);
        for (std::size_t i = 0; i < model.layerCount(); ++i)
            EXPECT_FALSE(model.layer(i).isEmpty()) << i;
        EXPECT_NEAR(model.aabb().min.z, 0.0f, 1e-4);
        EXPECT_NEAR(model.aabb().max.z, 10.0f, 0.5f);
        // The cube, plus the skirt around it, near the middle of the bed.
        EXPECT_LT(model.aabb().min.x, 95.0f);
        EXPECT_GT(model.aabb().max.x, 105.0f);
        EXPECT_LT(model.aabb().max.x - model.aabb().min.x, 40.0f);
        ASSERT_GT(producer.minutes, 0.0);
        EXPECT_NEAR(model.getTimeConsume(), producer.minutes, 0.05 * producer.minutes);
        ASSERT_GT(producer.filamentMm, 0.0);
        EXPECT_NEAR(model.getExtrusionConsume(ET_RIGHT) * 1000.0, producer.filamentMm,
                    0.05 * producer.filamentMm);
        EXPECT_FLOAT_EQ(model.getExtrusionConsume(ET_LEFT), 0.0f);
    }
};

} // namespace

TEST_F(ForeignGcodeTest, AnotherSlicersGcodeLoadsLayerByLayer)
{
    struct Case
    {
        const char* name;
        QStringList options;
    };
    // Absolute extrusion without lifts; relative extrusion with a lift on every retraction.
    const Case cases[] = {
        {"plain.gcode", {}},
        {"hop.gcode", {"--use-relative-e-distances", "--retract-lift", "0.4"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string gcode = slice(c.name, c.options);
        GcodeParser parser;
        std::vector<LayerCommand> layers;
        ASSERT_EQ(parser.loadGcode(gcode, layers, nullptr, nullptr), 0);
        // No layer markers of ours: one run of moves that the preview splits by height.
        ASSERT_EQ(layers.size(), 1u);
        ASSERT_EQ(layers[0].paths.size(), 1u);
        GcodeModel model(gcode);
        testing::internal::CaptureStdout();
        ASSERT_EQ(model.setCommands(layers, true, 0, 0, 0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        expectPreviewMatchesProducer(model, producerFigures(gcode));
    }
}

// x3g as gpx converts it from such G-code: no layer messages either.
TEST_F(ForeignGcodeTest, ConvertedX3gLoadsLayerByLayer)
{
    const std::string gcode = slice("hop.gcode", {"--use-relative-e-distances", "--retract-lift", "0.4"});
    const std::string x3g = path("hop.x3g");
    QProcess gpx;
    gpx.start(QStandardPaths::findExecutable("gpx"),
              {"-m", "r2", QString::fromStdString(gcode), QString::fromStdString(x3g)});
    ASSERT_TRUE(gpx.waitForFinished(-1));
    ASSERT_EQ(gpx.exitCode(), 0) << gpx.readAllStandardError().toStdString();
    X3gParser parser;
    std::vector<LayerCommand> layers;
    ASSERT_EQ(parser.loadX3g(x3g, layers, nullptr, nullptr), 0);
    GcodeModel model(x3g);
    ASSERT_EQ(model.setCommands(layers, true, 0, 0, 0), 0);
    const ProducerFigures producer = producerFigures(gcode);
    EXPECT_EQ(model.layerCount(), producer.layerChanges);
    for (std::size_t i = 0; i < model.layerCount(); ++i)
        EXPECT_FALSE(model.layer(i).isEmpty()) << i;
    EXPECT_NEAR(model.aabb().max.z, 10.0f, 0.5f);
}

// A T whose arm needs supports, at 0.25 mm layers: the supports are printed in layers of their
// own thickness, between the model's.
TEST_F(ForeignGcodeTest, SupportsInLayersOfTheirOwnPreviewAtTheirThickness)
{
    const std::string gcode =
        slice("t.gcode", {"--support-material", "--layer-height", "0.25", "--center", "100,100"},
              boxesStl({{-5, -5, 0, 5, 5, 20}, {-20, -5, 20, 20, 5, 25}}));
    GcodeParser parser;
    std::vector<LayerCommand> layers;
    ASSERT_EQ(parser.loadGcode(gcode, layers, nullptr, nullptr), 0);
    GcodeModel model(gcode);
    testing::internal::CaptureStdout();
    ASSERT_EQ(model.setCommands(layers, true, 0, 0, 0), 0);
    // No segment without height.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const ProducerFigures producer = producerFigures(gcode);
    // Interleaved: the producer changed layers far more often than the model has layers.
    EXPECT_GT(producer.layerChanges, producer.modelLayers + 50);
    EXPECT_EQ(model.layerCount(), producer.modelLayers);
    // The supports are shown as supports, each kind on its own layer before.
    std::size_t supportSets = 0;
    for (std::size_t i = 0; i < model.layerCount(); ++i)
        for (const GcodeLayer::PathSet& set : model.layer(i).supportPaths())
            supportSets += set.paths.empty() ? 0 : 1;
    EXPECT_GT(supportSets, 50u);
    graph::test::expectStacked(model, 0.35f);
    ASSERT_GT(producer.minutes, 0.0);
    EXPECT_NEAR(model.getTimeConsume(), producer.minutes, 0.05 * producer.minutes);
    EXPECT_NEAR(model.getExtrusionConsume(ET_RIGHT) * 1000.0, producer.filamentMm,
                0.05 * producer.filamentMm);
}
