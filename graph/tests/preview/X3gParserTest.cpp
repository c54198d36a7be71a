/*
 * Feeds hand-made x3g byte streams to X3gParser and checks the layers, paths and moves it returns.
 * Streams are chained together command by command, written to a file and loaded; the parser turns
 * steps into millimetres and negative A or B steps into positive extrusion. Other cases cover
 * commands to be skipped, unknown ones and files that end in the middle of a command. The last
 * test passes the parsed moves on to GcodeModel, which has to find the layers by height.
 */
#include "GcodeModel.h"
#include "PrintFileFixtures.h"
#include "X3gParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace graph;

namespace
{

// Writes x3g commands the way a slicer does, little-endian.
class X3gStream
{
public:
    // One command takes 32 bytes: the code 155, five 32-bit positions, the step rate, the mask of
    // relative axes, the distance and a 16-bit feed. In the mask, 0x08 makes A relative and 0x10
    // makes B relative. The default feed of 64 comes back as a feedRate of 60.
    X3gStream& point(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a, std::int32_t b,
                     std::uint8_t relative = 0, std::uint16_t feed = 64)
    {
        m_bytes += static_cast<char>(155);
        for (std::int32_t v : {x, y, z, a, b})
            putI32(v);
        putI32(1000); // step rate
        m_bytes += static_cast<char>(relative);
        putI32(0); // distance
        m_bytes += static_cast<char>(feed & 0xFF);
        m_bytes += static_cast<char>(feed >> 8);
        return *this;
    }
    X3gStream& tool(std::uint8_t t) { return raw({134, t}); }
    // Four bytes stand between the code 149 and the text. Leaving out the closing zero lets a test
    // see where the parser ends a text without one.
    X3gStream& message(const std::string& text, bool terminated = true)
    {
        raw({149, 0, 0, 0, 0});
        m_bytes += text;
        if (terminated)
            m_bytes += '\0';
        return *this;
    }
    X3gStream& raw(std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            m_bytes += static_cast<char>(b);
        return *this;
    }
    const std::string& bytes() const { return m_bytes; }

private:
    void putI32(std::int32_t v)
    {
        // Lowest byte first; the cast makes the shift well defined for negative values. -963 is
        // 0xFFFFFC3D and is written as 3D FC FF FF.
        for (int i = 0; i < 4; ++i)
            m_bytes += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    }

    std::string m_bytes;
};

class X3gParserTest : public graph::test::PrintFileTest
{
protected:
    int load(const X3gStream& s) { return load(s.bytes()); }
    // One parser serves all loads of a test, so loadX3g has to start each file with its axes at
    // zero and its first tool; the cases in ExtrusionPicksItsHead depend on it.
    int load(const std::string& bytes)
    {
        layers.clear();
        return parser.loadX3g(write("print.x3g", bytes), layers, nullptr, nullptr);
    }

    X3gParser parser;
    std::vector<LayerCommand> layers;
};

} // namespace

TEST_F(X3gParserTest, MovesWithoutLayerMessagesFormOnePath)
{
    // Commands 0 and 12 give no move, but their two and three payload bytes have to be skipped
    // exactly, or the points after them would be read out of step.
    ASSERT_EQ(load(X3gStream()
                       .raw({0, 1, 2})
                       .raw({12, 1, 2, 3})
                       .point(941, 1882, 80, 0, 0)
                       .point(0, 0, 80, -963, 0)),
              0);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].paths.size(), 1u);
    EXPECT_FLOAT_EQ(layers[0].paths[0].height, 0.2f);
    const std::vector<G1Command>& moves = layers[0].paths[0].moves;
    ASSERT_EQ(moves.size(), 2u);
    // X and Y have 94.1397 steps to the millimetre, the extruder axes 96.2752; 80 steps of Z make
    // 0.2 mm.
    EXPECT_FLOAT_EQ(moves[0].position.x, 941 / 94.1397f);
    EXPECT_FLOAT_EQ(moves[0].position.y, 1882 / 94.1397f);
    EXPECT_FLOAT_EQ(moves[0].position.z, 0.2f);
    EXPECT_FLOAT_EQ(moves[0].feedRate, 60.0f);
    EXPECT_EQ(moves[0].extruder, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(moves[1].extrusion), 963 / 96.2752f);
}

TEST_F(X3gParserTest, ExtrusionPicksItsHead)
{
    struct Case
    {
        const char* what;
        X3gStream stream;
        int extruder;
        float extrusion;
    };
    const float mm = 1 / 96.2752f;
    // The axis that changes picks the head: A gives extruder 2, B gives extruder 1. In the second
    // case A stays at -963 while B goes to -500, so extruder 1 has 500 steps. If neither changes,
    // the current tool decides, 0 for extruder 2 and 1 for extruder 1. Relative steps add up:
    // twice -100 gives 200.
    const Case cases[] = {
        {"absolute A", X3gStream().point(0, 0, 0, -963, 0), 2, 963 * mm},
        {"absolute A unchanged, B changed", X3gStream().point(0, 0, 0, -963, 0).point(0, 0, 0, -963, -500), 1,
         500 * mm},
        {"absolute, nothing changed, tool 1", X3gStream().tool(1).point(0, 0, 0, 0, 0), 1, 0.0f},
        {"relative A", X3gStream().point(0, 0, 0, -100, 0, 0x08).point(0, 0, 0, -100, 0, 0x08), 2, 200 * mm},
        {"relative B", X3gStream().point(0, 0, 0, 0, -100, 0x10), 1, 100 * mm},
        {"relative, no steps, tool 1",
         X3gStream().point(0, 0, 0, 0, -100, 0x10).tool(1).point(0, 0, 0, 0, 0, 0x18), 1, 100 * mm},
        {"relative, no steps, tool 0",
         X3gStream().point(0, 0, 0, -100, 0, 0x18).tool(0).point(0, 0, 0, 0, 0, 0x18), 2, 100 * mm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.stream), 0);
        const G1Command& last = layers.back().paths.back().moves.back();
        EXPECT_EQ(last.extruder, c.extruder);
        EXPECT_NEAR(last.extrusion, c.extrusion, 1e-5);
    }
}

TEST_F(X3gParserTest, MessagesStartLayersAndPathsAndMarkSupport)
{
    // Command 153 carries four bytes and then a name up to a zero byte. Were the name not skipped,
    // its first letter would be taken for a command.
    ASSERT_EQ(load(X3gStream()
                       .point(0, 0, 80, 0, 0)
                       .message("layer:0.3")
                       .point(100, 0, 120, -10, 0)
                       .message("e_ratio:0.5")
                       .message(";support-start")
                       .point(200, 0, 120, -20, 0)
                       .message(";support-end")
                       .raw({153, 1, 2, 3, 4})
                       .raw({'n', 'a', 'm', 'e', 0})
                       .point(300, 0, 120, -30, 0)),
              0);
    ASSERT_EQ(layers.size(), 3u);
    ASSERT_EQ(layers[2].paths.size(), 2u);
    // The layer message sets the height to 0.3, and the ratio message scales it for the path it
    // starts: 0.3 * 0.5 = 0.15.
    EXPECT_FLOAT_EQ(layers[2].paths[0].height, 0.3f);
    EXPECT_FLOAT_EQ(layers[2].paths[1].height, 0.15f);
    // Each new path continues from the last move.
    ASSERT_EQ(layers[2].paths[0].moves.size(), 2u);
    EXPECT_FLOAT_EQ(layers[2].paths[0].moves[0].position.z, 0.2f);
    // The first move is the one carried over from the path before; then come the support move and
    // the model move after support-end.
    const std::vector<G1Command>& ratio = layers[2].paths[1].moves;
    ASSERT_EQ(ratio.size(), 3u);
    EXPECT_FALSE(ratio[1].isModel);
    EXPECT_TRUE(ratio[2].isModel);
}

TEST_F(X3gParserTest, ToolActionsSkipTheirSubCommandsPayload)
{
    // The byte after the subcommand is 1 both times, yet three and five bytes follow the
    // subcommand, so the amount to skip has to depend on the subcommand. For 99 no size is known,
    // and the read fails.
    ASSERT_EQ(
        load(X3gStream().raw({136, 0, 3, 1, 2, 3}).raw({136, 1, 6, 1, 2, 3, 4, 5}).point(0, 0, 0, 0, 0)), 0);
    EXPECT_EQ(layers.back().paths.back().moves.size(), 1u);
    EXPECT_EQ(load(X3gStream().raw({136, 0, 99, 1}).point(0, 0, 0, 0, 0)), -1);
}

TEST_F(X3gParserTest, LongestTextNeedsNoTerminator)
{
    // A text ends after 64 characters even without a zero, so the next byte is read as the point's
    // command code.
    ASSERT_EQ(load(X3gStream().message(std::string(64, 'a'), false).point(0, 0, 0, 0, 0)), 0);
    EXPECT_EQ(layers.back().paths.back().moves.size(), 1u);
}

TEST_F(X3gParserTest, UnknownCommandsStopTheReadAndKeepWhatWasRead)
{
    ASSERT_EQ(load(X3gStream().point(0, 0, 0, 0, 0).raw({138, 0, 0}).point(1, 1, 1, 0, 0)), -1);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].paths[0].moves.size(), 1u);
    EXPECT_EQ(parser.loadX3g(path("missing.x3g"), layers, nullptr, nullptr), -1);
}

TEST_F(X3gParserTest, CommandsCutShortByTheEndOfTheFileEndTheRead)
{
    const std::string whole = X3gStream().point(0, 0, 0, 0, 0).point(5, 5, 5, 0, 0).bytes();
    // The whole stream is 2 * 32 = 64 bytes, so the cuts leave 1 and 31 bytes of the second move.
    // Either way that move is dropped, the first is kept and the result is still 0.
    for (std::size_t cut : {std::size_t{33}, whole.size() - 1})
    {
        SCOPED_TRACE(cut);
        ASSERT_EQ(load(whole.substr(0, cut)), 0);
        EXPECT_EQ(layers.back().paths.back().moves.size(), 1u);
    }
    EXPECT_EQ(load(X3gStream().point(0, 0, 0, 0, 0).message("layer:", false).bytes()), 0);
    EXPECT_EQ(load(X3gStream().raw({142, 1, 2}).bytes()), 0);
    std::vector<int> reported;
    auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    ASSERT_EQ(parser.loadX3g(write("p.x3g", whole), layers, record, &reported), 0);
    // The first move ends at byte 32 of 64, the second at 64.
    EXPECT_EQ(reported, (std::vector<int>{50, 100}));
}

// What converters from G-code write: moves and ratio messages, no layer messages.
TEST_F(X3gParserTest, WithoutLayerMessagesThePreviewSplitsByHeight)
{
    X3gStream stream;
    std::int32_t a = 0;
    for (int layer = 1; layer <= 4; ++layer)
    {
        const std::int32_t z = 80 * layer;                      // 0.2 mm steps
        // The hop is 160 steps, 0.4 mm, above the layer. A does not change in these two moves, so
        // they extrude nothing, and the hop must not be taken for a layer.
        stream.point(0, 0, z + 160, a, 0).point(0, 0, z, a, 0); // lowered from a hop
        if (layer == 3)
            stream.message("e_ratio:0.9");
        stream.point(941, 0, z, a - 50, 0).point(941, 941, z, a - 100, 0);
        // A is absolute, so the next layer has to start from where this one's two extrusions of 50
        // steps ended.
        a -= 100;
    }
    ASSERT_EQ(load(stream), 0);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].paths.size(), 1u);
    // The ratio message's copy of the move before is not kept twice.
    EXPECT_EQ(layers[0].paths[0].moves.size(), 16u);
    GcodeModel model("print.x3g");
    model.setCommands(layers, true, 0, 0, 0);
    ASSERT_EQ(model.layerCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(model.layer(i).isEmpty()) << i;
        // The box reaches the printed height only: 0.2 mm for the first layer, not the 0.6 mm of
        // its hop.
        EXPECT_NEAR(model.layer(i).getAABB().max.z, 0.2f * (i + 1), 1e-5) << i;
    }
}
