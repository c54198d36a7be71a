// The refusal line by which the slicer engine hands a front end a refusal to tell in its own
// words, and the prime pad's room that the program leaves beside a model.
#include "config/PrintRoom.h"
#include "config/Refusal.h"

#include <gtest/gtest.h>

using namespace cwslicer;

TEST(Refusal, LinesReadBackAsWritten)
{
    const Refusal cases[] = {
        {kNoPadRoom, {}},
        {kNoPadRoom, {"/tmp/work/CWTemp0.cwm"}},
        {kNoPadRoom, {"/tmp/a b/one.cwm", "/tmp/a:b/two.slc"}},
    };
    for (const Refusal& written : cases) {
        const std::string line = refusalLine(written);
        SCOPED_TRACE(line);
        Refusal read{"stale", {"stale"}};
        ASSERT_TRUE(readRefusalLine(line, read));
        EXPECT_EQ(read.reason, written.reason);
        EXPECT_EQ(read.files, written.files);
    }
}

TEST(Refusal, OtherLinesAreNoRefusalAndLeaveItAsItWas)
{
    const char* const lines[] = {
        "",
        "no free room on the plate for the prime pad of the models in /tmp/x.cwm",
        "refusal:",
        "refusal:no-pad-room*/tmp/x.cwm",
        " refusal:no-pad-room",
        "Refusal:no-pad-room",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Refusal kept{"kept", {"kept.cwm"}};
        EXPECT_FALSE(readRefusalLine(line, kept));
        EXPECT_EQ(kept.reason, "kept");
        EXPECT_EQ(kept.files, std::vector<std::string>{"kept.cwm"});
    }
}

// What the print lays round a model, then the pad's margin, the rows beside a model at least as
// wide as the widest row, their clearance and a cell of the plate's grid.
TEST(PrintRoom, FollowsTheSettings)
{
    using Change = void (*)(slicer_config_t&);
    const float pad = 5 + 1.6f + 2; // the defaults' margin, two rows of 1.6 and the free strip
    struct Case {
        const char* name;
        Change change;
        float room;
    } const cases[] = {
        {"defaults: two rows", [](slicer_config_t&) {}, pad},
        {"one row", [](slicer_config_t& c) { c.preExtrude.length = 60; }, 5 + 2},
        {"widest 0 stands for 60",
         [](slicer_config_t& c) { c.preExtrude.maxSquaredSize = 0, c.preExtrude.length = 180, c.preExtrude.pathWidth = 2; },
         5 + 2 * 2 + 2},
        {"margin", [](slicer_config_t& c) { c.preExtrude.margin = 10; }, pad + 5},
        {"pad off", [](slicer_config_t& c) { c.preExtrude.enable = false; }, 0},
        {"raft", [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 4; }, 4 + pad},
        {"brim", [](slicer_config_t& c) { c.brim.enable = true, c.brim.margin = 3, c.brim.spaceToModel = 0.5f; },
         3.5f + pad},
        {"wall", [](slicer_config_t& c) { c.wall.enable = true, c.wall.distance = 2.5f, c.wall.count = 2; },
         2.5f + 2 * 0.4f + pad},
        {"raft, pad off",
         [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 4, c.preExtrude.enable = false; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slicer_config_t config;
        config.pathWidth = 0.4f;
        c.change(config);
        EXPECT_FLOAT_EQ(printRoom(config), c.room);
    }
}
