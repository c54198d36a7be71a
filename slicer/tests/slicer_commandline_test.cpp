/*
 * Hands whole argument lists to parseCommandLine and checks the request it returns, or that it
 * throws SliceError. The parse helper puts a program name in front and builds the argc and argv
 * form. Refusals come in two groups: lists that lack an option or give an unusable size, and a
 * fuller list to which one bad piece is added at a time.
 */
#include "SliceError.h"
#include "SliceRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cwslicer;

namespace
{

SliceRequest parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "cwslicer.exe");
    std::vector<const char*> argv;
    // The pointers are borrowed from args, so they are taken only after the insert above, which
    // may move the strings, and hold only until parse returns.
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

const std::string kModel = "file:/t/a.cwm*extruder:1*type:tree-support*format:cwm*sequence:2*preExtrudeLen:50";

} // namespace

TEST(SlicerCommandLine, ReadsEveryOptionInAnyOrder)
{
    // The closing comma in the pause heights must not add a third, empty height.
    const SliceRequest r = parse({"--maxsize", "280x250x300", "--model", kModel, "--config", "/t/c.cfg", "-X",
                                  "/t/out.x3g", "--pause-heights", "10,20.5,", "--gradual-heights", "5,0.1;",
                                  "--reset-tempsR", "2,210;4,220;", "--reset-tempsL", "3,190;"});
    EXPECT_TRUE(r.x3g);
    EXPECT_EQ(r.outputPath, "/t/out.x3g");
    EXPECT_EQ(r.configPath, "/t/c.cfg");
    EXPECT_FLOAT_EQ(r.sizeX, 280);
    EXPECT_FLOAT_EQ(r.sizeZ, 300);
    ASSERT_EQ(r.models.size(), 1u);
    EXPECT_EQ(r.models[0].file, "/t/a.cwm");
    EXPECT_EQ(r.models[0].extruder, 1);
    EXPECT_EQ(r.models[0].role, ModelRole::TreeSupport);
    EXPECT_FALSE(r.models[0].slc);
    EXPECT_EQ(r.models[0].sequence, 2);
    EXPECT_FLOAT_EQ(r.models[0].preExtrudeLen, 50);
    EXPECT_EQ(r.pauseHeights, (std::vector<float>{10.0f, 20.5f}));
    ASSERT_EQ(r.gradualHeights.size(), 1u);
    EXPECT_FLOAT_EQ(r.gradualHeights[0].second, 0.1f);
    // Index 0 is the R option and 1 the L option; the unequal counts would show a swap.
    EXPECT_EQ(r.resetTemps[0].size(), 2u);
    EXPECT_EQ(r.resetTemps[1].size(), 1u);
}

TEST(SlicerCommandLine, ModelPathsMayHoldColons)
{
    const SliceRequest r = parse({"-G", "o.gcode", "--config", "c", "--maxsize", "1x1x1", "--model",
                                  "file:C:/x/a.slc*extruder:0*type:model*format:slc*sequence:0*preExtrudeLen:120"});
    // Only the first colon parts name from value, so the drive's colon stays in the path.
    EXPECT_EQ(r.models[0].file, "C:/x/a.slc");
    EXPECT_TRUE(r.models[0].slc);
    EXPECT_FALSE(r.x3g);
}

TEST(SlicerCommandLine, RefusesMalformedInput)
{
    // In turn: no size, no output, no config, a width of zero, and two sizes instead of three.
    const std::vector<std::vector<std::string>> incomplete = {
        {"-G", "o.gcode", "--config", "c"},
        {"--config", "c", "--maxsize", "1x1x1"},
        {"-G", "o.gcode", "--maxsize", "1x1x1"},
        {"-G", "o", "--config", "c", "--maxsize", "0x10x10"},
        {"-G", "o", "--config", "c", "--maxsize", "10x10"},
    };
    for (const auto& args : incomplete)
        EXPECT_THROW(parse(args), SliceError) << args[0];

    const std::vector<std::string> base = {"-G", "o.gcode", "--config", "c", "--maxsize", "10x10x10"};
    // Repeating an option is refused even with the same value, and -X counts as a second output
    // beside -G. Most model entries depart from a good one in a single point, such as extruder 2
    // or a field given twice.
    const std::vector<std::vector<std::string>> badExtras = {
        {"--frobnicate", "1"},
        {"--pause-heights"},
        {"-G", "again.gcode"},
        {"-X", "again.x3g"},
        {"--maxsize", "10x10x10"},
        {"--model", "file:a.cwm*extruder:2*type:model*format:cwm*sequence:0*preExtrudeLen:1"},
        {"--model", "file:a.cwm*extruder:0*type:raft*format:cwm*sequence:0*preExtrudeLen:1"},
        {"--model", "file:a.cwm*extruder:0*type:model*format:stl*sequence:0*preExtrudeLen:1"},
        {"--model", "file:a.cwm*extruder:0*type:model*format:cwm*sequence:x*preExtrudeLen:1"},
        {"--model", "file:a.cwm*extruder:0*type:model*format:cwm*sequence:0"},
        {"--model", "file:a.cwm*extruder:0*type:model*format:cwm*sequence:0*preExtrudeLen:1*color:red"},
        {"--model", "file:a.cwm*extruder:0*extruder:0*type:model*format:cwm*sequence:0*preExtrudeLen:1"},
        {"--model", "file:*extruder:0*type:model*format:cwm*sequence:0*preExtrudeLen:1"},
        {"--model", "garbage"},
        {"--pause-heights", "1,abc,"},
        {"--gradual-heights", "5;"},
        {"--reset-tempsR", "5,200,1;"},
    };
    for (const auto& extra : badExtras)
    {
        std::vector<std::string> args = base;
        // Added at the end, so that --pause-heights alone has no word after it to take as its
        // value.
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_THROW(parse(args), SliceError) << extra[0] << " " << (extra.size() > 1 ? extra[1] : "");
    }
}
