#include "engine_test_support.h"

#include "GcodeParser.h"
#include "LayerCommand.h"
#include "front/CWConverter.h"
#include "front/GHeaderFlags.h"
#include "front/GcodeTimeEstimator.h"
#include "front/SliceProfile.h"

#include <gtest/gtest.h>

#include <QDir>

#include <vector>

using namespace engine;
using engine_test::TempDirTest;
using engine_test::writeBytes;

namespace {

// 10 mm at F3000 twice, once per head, with three switches; planned from rest each time.
const QByteArray twoHeads = "G1 X0 Y0 Z0.2 F3000\nG1 X10 E1\n"
                            "M108 T1\nG1 X20 E0.5\nM108 T0\nM108 T1\nG1 X30 E1.5\n";

class EstimatorTest : public TempDirTest {
protected:
    int estimate(const QString& name, float switchTime = 20.0f)
    {
        return GcodeTimeEstimator().getPrintTimeAndMaterial(path(name), switchTime, minutes, right,
                                                            left);
    }

    float minutes = -1.0f;
    float right = -1.0f;
    float left = -1.0f;
};

} // namespace

TEST_F(EstimatorTest, GcodeGetsTheMovesEstimateAndTheSwitchTime)
{
    writeBytes(path("print.gcode"), twoHeads);
    ASSERT_EQ(estimate("print.gcode"), 0);
    // Each head: one 10 mm move at 50 mm/s from rest, 0.2488 s; three switches of 20 s.
    EXPECT_NEAR(minutes, 2 * 0.2488f / 60.0f + 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(right, 0.001f);
    EXPECT_FLOAT_EQ(left, 0.0015f);

    writeBytes(path("mirror.g"), "M109 T1\n" + twoHeads);
    ASSERT_EQ(estimate("mirror.g", 0.0f), 0);
    EXPECT_NEAR(minutes, 2 * 0.2488f / 60.0f, 1e-5);
    EXPECT_FLOAT_EQ(left, right); // both copies print with both heads' filament alike
}

TEST_F(EstimatorTest, OtherFilesAreRefusedAndLeaveTheValues)
{
    writeBytes(path("slice.svgx"), "DLP-II 1.0\n");
    EXPECT_EQ(estimate("slice.svgx"), 4);
    EXPECT_EQ(estimate("missing.gcode"), 1);
    writeBytes(path("empty.gcode"), "");
    EXPECT_EQ(estimate("empty.gcode"), 1);
    // A directory used to read as a file of enormous size and end in "out of memory" (2).
    ASSERT_TRUE(QDir().mkpath(path("folder.gcode")));
    EXPECT_EQ(estimate("folder.gcode"), 1);
    EXPECT_EQ(minutes, -1.0f);
}

// The converter's .gx file carries the estimate in its header, where the preview reads it.
TEST_F(EstimatorTest, ConvertedGxFileCarriesTheEstimate)
{
    writeBytes(path("slicer.gcode"), twoHeads);
    GcodeTimeEstimator estimator;
    SliceProfile profile;
    profile.extruderSwitchTime = 20.0f;
    ASSERT_TRUE(CWConverter(&estimator).convertGcode(path("print.gx"), path("slicer.gcode"),
                                                     GHeaderFlags(), profile, QString(),
                                                     QString()));
    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    ASSERT_EQ(parser.loadGcode(path("print.gx").toStdString(), layers, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(parser.printTime(), 1.0f); // 60.5 s: whole seconds are stored
    EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(graph::ET_RIGHT), 0.001);
    EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(graph::ET_LEFT), 0.001);

    // Estimated again from the .gx file's moves: no switch time on top.
    ASSERT_EQ(estimate("print.gx"), 0);
    EXPECT_NEAR(minutes, 2 * 0.2488f / 60.0f, 1e-5);
}
