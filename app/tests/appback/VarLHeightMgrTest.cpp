// The variable-layer-height list: what goes in comes out in single precision, the change
// report counts stops only, the top tolerance and the colour scale's ends.
#include "back/VarLHeightMgr.h"

#include <gtest/gtest.h>

namespace {

using Stops = QVector<std::array<float, 2>>;

class VarLHeightMgrTest : public ::testing::Test
{
protected:
    // The stops are a static list shared by the whole program, so it is emptied before and after
    // each test.
    void SetUp() override { VarLHeightMgr::s_zHeights.clear(); }
    void TearDown() override { VarLHeightMgr::s_zHeights.clear(); }
};

TEST_F(VarLHeightMgrTest, StopsGoInAndComeOutInOrder)
{
    Stops out{{9.0f, 9.0f}};
    VarLHeightMgr::getZLayerHeights(out);
    EXPECT_TRUE(out.isEmpty()) << "an empty list replaces what the vector held";

    // The return value tells whether the number of stops changed: 0 to 2 is true, 2 to 2 is false
    // even with new values, and 2 to 0 is true again.
    EXPECT_TRUE(VarLHeightMgr::setZLayerHeights({{1.0f, 50.0f}, {2.0f, 30.0f}}));
    EXPECT_FALSE(VarLHeightMgr::setZLayerHeights({{1.5f, 40.0f}, {3.0f, 20.0f}})) << "same count";
    VarLHeightMgr::getZLayerHeights(out);
    EXPECT_EQ(out, (Stops{{1.5f, 40.0f}, {3.0f, 20.0f}})) << "values replaced all the same";
    EXPECT_TRUE(VarLHeightMgr::setZLayerHeights({}));
    EXPECT_TRUE(VarLHeightMgr::s_zHeights.isEmpty());
}

TEST_F(VarLHeightMgrTest, HeightsLeaveInSinglePrecision)
{
    VarLHeightMgr::s_zHeights = {{0.1, 37.5}};
    Stops out;
    VarLHeightMgr::getZLayerHeights(out);
    ASSERT_EQ(out.size(), 1);
    // Exact equality is meant: 0.1 rounded to single precision is 0.1f, whereas comparing with the
    // double 0.1 would fail. 37.5 is exact in both.
    EXPECT_EQ(out[0][0], 0.1f);
    EXPECT_EQ(out[0][1], 37.5f);
}

TEST_F(VarLHeightMgrTest, StopAtTheTopStillCounts)
{
    const struct
    {
        float z, top;
        // The tolerance lies between 0.004 and 0.006 above the top, so a stop that rounding has
        // lifted slightly over it still counts as inside.
        bool over;
    } cases[] = {{10.004f, 10.0f, false}, {10.006f, 10.0f, true}, {10.0f, 10.0f, false}, {0.0f, 10.0f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(VarLHeightMgr::isZOverRange(c.z, c.top), c.over) << c.z;
}

TEST_F(VarLHeightMgrTest, ColourScaleEnds)
{
    EXPECT_EQ(VarLHeightMgr::getLayerHeightColor(0), QColor(180, 0, 0, 255));
    // A sample between the two ends, so that a plain blend from the first colour to the last would
    // not pass.
    EXPECT_EQ(VarLHeightMgr::getLayerHeightColor(5), QColor(220, 203, 39, 255));
    EXPECT_EQ(VarLHeightMgr::getLayerHeightColor(10), QColor(14, 117, 254, 255));
}

} // namespace
