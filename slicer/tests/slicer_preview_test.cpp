// The engine's output read back by the preview's own reader and estimate: what the user sees
// after a slice must match what was asked for.
#include "GcodeConsume.h"
#include "GcodeModel.h"
#include "GcodeParser.h"
#include "PreviewStacking.h"
#include "SlicerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace slicertest;

TEST(SlicerPreview, EngineOutputLoadsInThePreviewReader)
{
    TempDir dir;
    writeBoxCwm(dir.file("right.cwm"), -30, -10, 0, 15, 15, 10);
    writeBoxCwm(dir.file("left.cwm"), 10, -10, 0, 15, 15, 10);
    const std::string out = dir.file("out.gcode");
    const EngineRun run =
        runEngine(dir, {"-G", out, "--config", CWSLICER_DEFAULT_CFG, "--maxsize", "120x100x60", "--model",
                        modelArg(dir.file("right.cwm"), 0, "model", 0), "--model",
                        modelArg(dir.file("left.cwm"), 1, "model", 0)});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    ASSERT_EQ(parser.loadGcode(out, layers, nullptr, nullptr), 0);
    // One preview layer per layer the engine announced, and about 10 mm of them.
    const std::vector<std::string> ls = lines(readFile(out));
    const auto announced = std::count_if(ls.begin(), ls.end(), [](const std::string& l) {
        return l.find(";layer:") != std::string::npos;
    });
    EXPECT_EQ(layers.size(), static_cast<std::size_t>(announced));
    EXPECT_NEAR(0.27 + (layers.size() - 1) * 0.18, 10.0, 0.18);
    EXPECT_GE(parser.extruderSwitchCount(), 1u);
    EXPECT_EQ(parser.frameMode(), graph::FrameMode(0));
    cwmesh::Vector3 range;
    EXPECT_TRUE(parser.hasPrintRange(range));

    bool used[3] = {false, false, false};
    for (const graph::LayerCommand& layer : layers)
        for (const graph::PathCommand& path : layer.paths)
            for (const graph::G1Command& move : path.moves)
            {
                ASSERT_LE(move.extruder, 2);
                used[move.extruder] = true;
                EXPECT_LE(std::fabs(move.position.x), 60.0f);
                EXPECT_LE(std::fabs(move.position.y), 50.0f);
                EXPECT_GE(move.position.z, 0.0f);
                EXPECT_LE(move.position.z, 60.0f);
            }
    EXPECT_TRUE(used[1]) << "left head";
    EXPECT_TRUE(used[2]) << "right head";

    // Before the first extrusion the head only homes, lifts 5 mm clear of the plate while it
    // heats, and comes down to the first layer: commands that are no moves (the motor
    // voltages, homing) must not show as moves in the preview.
    const auto highestBeforeFirstExtrusion = [&] {
        float highest = 0.0f;
        const graph::G1Command* previous = nullptr;
        for (const graph::PathCommand& path : layers.front().paths)
            for (const graph::G1Command& move : path.moves)
            {
                if (previous && move.extrusion > previous->extrusion + 1e-6 &&
                    (move.position.x != previous->position.x || move.position.y != previous->position.y))
                    return highest;
                highest = std::max(highest, move.position.z);
                previous = &move;
            }
        return highest;
    };
    EXPECT_LE(highestBeforeFirstExtrusion(), 5.0f);

    const graph::GcodeConsume consume(layers);
    EXPECT_GT(consume.getTimeConsume(), 0.0f);
    EXPECT_GT(consume.getExtrusionConsume(graph::ET_LEFT), 0.0f);
    EXPECT_GT(consume.getExtrusionConsume(graph::ET_RIGHT), 0.0f);
}

// A T whose arm rests on line supports, sliced at layers of 0.25 mm: the backend prints the
// supports in layers of their own thickness, between the model's.
TEST(SlicerPreview, SupportLayersBetweenTheModelsPreviewAtTheirOwnThickness)
{
    TempDir dir;
    writeBoxCwm(dir.file("stem.cwm"), -5, -5, 0, 10, 10, 20);
    writeBoxCwm(dir.file("arm.cwm"), -20, -5, 20, 40, 10, 5);
    std::vector<std::array<float, 6>> columns;
    for (const float x : {-19.0f, -16.0f, -13.0f, -10.0f, 7.0f, 10.0f, 13.0f, 16.0f})
        for (const float y : {-4.0f, -1.0f, 2.0f})
            columns.push_back({x, y, 0.0f, 2.0f, 2.0f, 20.1f});
    writeBoxesCwm(dir.file("columns.cwm"), columns);
    const std::string config =
        configWith(dir, "line.cfg", {{"", "layerHeight", "0.25"}, {"", "firstLayerHeight", "0.3"}});
    const std::string out = dir.file("out.gcode");
    const EngineRun run = runEngine(dir, {"-G", out, "--config", config, "--maxsize", "120x100x60", "--model",
                                          modelArg(dir.file("stem.cwm"), 0, "model", 0), "--model",
                                          modelArg(dir.file("arm.cwm"), 0, "model", 0), "--model",
                                          modelArg(dir.file("columns.cwm"), 0, "line-support", 0)});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    ASSERT_EQ(parser.loadGcode(out, layers, nullptr, nullptr), 0);
    graph::GcodeModel model(out);
    testing::internal::CaptureStdout();
    ASSERT_EQ(model.setCommands(layers, true, 0, 0, 0), 0);
    // No segment without height: the log line that tells of them is not written.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The file interleaves: far more layers printed than the model has.
    EXPECT_GT(layers.size(), 150u);
    // The slider counts the model's layers: the first of 0.3 mm, then 0.25 mm ones up to 25 mm;
    // a layer of supports shows with the model layer over it.
    EXPECT_EQ(model.layerCount(), 100u);
    // Supports stand on supports and the model on the model, as the nozzle laid them: no
    // layer thicker than the first nor as thin as the steps between the two kinds' heights.
    graph::test::expectStacked(model, 0.3f);
    // The estimate reads the moves alone.
    const graph::GcodeConsume consume(layers);
    EXPECT_FLOAT_EQ(model.getTimeConsume(), consume.getTimeConsume());
    EXPECT_FLOAT_EQ(model.getExtrusionConsume(graph::ET_RIGHT), consume.getExtrusionConsume(graph::ET_RIGHT));
    EXPECT_GT(model.getExtrusionConsume(graph::ET_RIGHT), 0.0f);
}
