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

// What the print lays round a model, as the backend lays it: the raft's whole reach past its
// margin (its first layer widened and its lines' spacing, farther at corners), the brim where
// there is no raft, the wall round them; then the pad's rows at its margin from those, their
// clearance and a cell of the plate's grid.
TEST(PrintRoom, FollowsTheSettings)
{
    using Change = void (*)(slicer_config_t&);
    const float rows = 1.6f + 2; // the defaults' two rows of 1.6 and the free strip
    const float pad = 5 + rows;  // at the defaults' margin
    const float raft4 = (4 + 3 + 1.6f + 0.8f) * 1.15f; // margin 4, lines 0.4 at a density of 0.2
    const float wall = 2.5f + 3 * 0.4f;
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
        {"raft", [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 4; }, raft4 + pad},
        {"raft below the backend's least margin",
         [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 3, c.preExtrude.enable = false; },
         (3.5f + 3 + 1.6f + 0.8f) * 1.15f},
        {"raft with sparser base lines",
         [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 4, c.lineSupport.pathDensity = 0.1f; },
         raft4 + 2 * 1.15f + pad},
        {"brim", [](slicer_config_t& c) { c.brim.enable = true, c.brim.margin = 3, c.brim.spaceToModel = 0.5f; },
         3.5f + pad},
        {"no brim under a raft",
         [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 4, c.brim.enable = true, c.brim.margin = 10; },
         raft4 + pad},
        {"wall", [](slicer_config_t& c) { c.wall.enable = true, c.wall.distance = 2.5f, c.wall.count = 2; },
         wall + pad},
        {"wall round a raft",
         [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 4, c.wall.enable = true, c.wall.count = 2; },
         raft4 + wall + pad},
        {"raft, pad off",
         [](slicer_config_t& c) { c.raft.enable = true, c.raft.margin = 4, c.preExtrude.enable = false; }, raft4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slicer_config_t config;
        config.pathWidth = 0.4f;
        c.change(config);
        EXPECT_NEAR(printRoom(config), c.room, 1e-4f);
    }
}
