// G-code written by another slicer: its own comments, no layer markers, a start code that
// homes and primes. Generated here from a small cube, so no sample file is kept.
#include "GcodeModel.h"
#include "GcodeParser.h"
#include "PrintFileFixtures.h"
#include "X3gParser.h"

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

// What the producer writes about its own file, read from its closing comments.
struct ProducerFigures
{
    double filamentMm = -1.0;
    double minutes = -1.0;
    std::size_t layerChanges = 0;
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
    while (std::getline(in, line))
    {
        if (line == ";LAYER_CHANGE")
            ++f.layerChanges;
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
    // Slices the cube with prusa-slicer's defaults plus the given options.
    std::string slice(const std::string& name, const QStringList& options)
    {
        const QString slicer = QStandardPaths::findExecutable("prusa-slicer");
        EXPECT_FALSE(slicer.isEmpty()) << "prusa-slicer is installed by the test scripts";
        const std::string stl = write("cube.stl", cubeStl());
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
