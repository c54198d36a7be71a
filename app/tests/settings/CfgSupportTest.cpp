/*
 * Checks how toSupportParam turns saved support settings into the generator's parameters. One
 * table covers the tree and line kinds and the rounding of sizes into layer counts; the other
 * tests compare untouched parameters with a default SupportParam and pass numbers too large or
 * undefined for an int. The conversion is called directly, so no settings file takes part.
 */
#include "settings/CfgSupport.h"

#include <gtest/gtest.h>

#include <limits>

TEST(CfgSupport, ConvertsToSupportSettings)
{
    struct Case
    {
        const char* name;
        // Filled by position: swapping two double members of CfgSupport would still compile, but
        // give the rows below another meaning.
        CfgSupport cfg;
        support::SupportType type;
        float stationSpace, postDiameter, baseDiameter;
        // Tree tip counts fit 1.5 times the post size with the fraction dropped, but at least 3:
        // post 3 gives 4.5, so 4, and post 1 gives 1.5, so 3. Base counts fit height over 0.2: 0.5
        // gives 2.5, so 2, while 0.6 must reach 3 although 0.6 / 0.2 in doubles lands just below
        // it.
        int tipLayers, baseLayers;
    };
    // type, overhang, tree post, tree base, tree base height, line pillar, touch plate only
    const Case cases[] = {
        {"tree, post 1", {0, 45, 1.0, 4.0, 6.0, 2.0, false}, support::Tree, 3.6f, 1.0f, 4.0f, 3, 30},
        {"tree, post 1.5", {0, 45, 1.5, 4.0, 0.4, 2.0, false}, support::Tree, 3.6f, 1.5f, 4.0f, 3, 2},
        {"tree, post 3", {0, 45, 3.0, 6.0, 0.5, 2.0, false}, support::Tree, 3.6f, 3.0f, 6.0f, 4, 2},
        {"tree, post 6", {0, 45, 6.0, 10.0, 0.6, 2.0, false}, support::Tree, 3.6f, 6.0f, 10.0f, 9, 3},
        {"tree, base 0.1", {0, 45, 2.0, 3.0, 0.1, 2.0, false}, support::Tree, 3.6f, 2.0f, 3.0f, 3, 0},
        {"tree, base 0", {0, 45, 2.0, 3.0, 0.0, 2.0, false}, support::Tree, 3.6f, 2.0f, 3.0f, 3, 0},
        {"tree, base 10", {0, 45, 2.0, 3.0, 10.0, 2.0, false}, support::Tree, 3.6f, 2.0f, 3.0f, 3, 50},
        // The line kind ignores the tree fields and keeps the generator's defaults there.
        {"line", {1, 45, 5.0, 9.0, 6.0, 1.5, false}, support::Line, 0.2f, 1.5f, 3.6f, 3, 2},
        {"type 2 is line", {2, 45, 5.0, 9.0, 6.0, 8.0, false}, support::Line, 0.2f, 8.0f, 3.6f, 3, 2},
        {"negative type is line", {-1, 45, 5.0, 9.0, 6.0, 1.0, false}, support::Line, 0.2f, 1.0f, 3.6f, 3, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const support::SupportParam p = toSupportParam(c.cfg);
        EXPECT_EQ(p.type, c.type);
        EXPECT_FLOAT_EQ(p.stationSpace, c.stationSpace);
        EXPECT_FLOAT_EQ(p.postDiameter, c.postDiameter);
        EXPECT_FLOAT_EQ(p.baseDiameter, c.baseDiameter);
        EXPECT_EQ(p.tipLayers, c.tipLayers);
        EXPECT_EQ(p.baseLayers, c.baseLayers);
    }
}

TEST(CfgSupport, SharedFieldsAndDefaults)
{
    for (const int type : {0, 1})
    {
        const support::SupportParam p = toSupportParam({type, 62.5, 3.0, 6.0, 6.0, 1.5, true});
        EXPECT_FLOAT_EQ(p.overhangAngle, 62.5f);
        EXPECT_TRUE(p.touchPlatformOnly);
        EXPECT_FALSE(toSupportParam({type, 62.5, 3.0, 6.0, 6.0, 1.5, false}).touchPlatformOnly);
        // Everything else stays at the generator's defaults.
        const support::SupportParam d;
        EXPECT_EQ(p.layerHeight, d.layerHeight);
        EXPECT_EQ(p.tipInset, d.tipInset);
        EXPECT_EQ(p.linkPillars, d.linkPillars);
        EXPECT_EQ(p.hasBallDiameter, d.hasBallDiameter);
        EXPECT_EQ(p.skipLayerOpening, d.skipLayerOpening);
        EXPECT_EQ(p.baseZOffset, d.baseZOffset);
        EXPECT_EQ(p.tipDiameter, d.tipDiameter);
        EXPECT_EQ(p.ballDiameter, d.ballDiameter);
        EXPECT_EQ(p.segments, d.segments);
        EXPECT_EQ(p.liftHeight, d.liftHeight);
    }
}

TEST(CfgSupport, ValuesAnIntCannotHold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const support::SupportParam p = toSupportParam({0, 45, nan, 3.0, 1e300, 2.0, false});
    // Casting NaN or 1e300 straight to int is undefined behaviour, so the NaN post must end at the
    // minimum and the huge height at the largest int.
    EXPECT_EQ(p.tipLayers, 3);
    EXPECT_EQ(p.baseLayers, std::numeric_limits<int>::max());
}
