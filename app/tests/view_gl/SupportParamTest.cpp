/*
 * Feeds rows of stored support options through the scene's getSupportParam() and checks the
 * resulting fields. Each row overwrites the options shared through ConfigMgr, so they are put back
 * after the last one.
 */
#include "ViewFixture.h"

// The support settings every support gesture uses, from the stored options.
TEST(GraphicsScene, SupportSettingsFromTheStoredOptions)
{
    GraphicsScene& scene = *theView().graphicsScene();
    CfgSupport& stored = Singleton<ConfigMgr>::instance()->m_support;
    // A plain TEST has no ViewTest teardown to restore the options, hence this copy. The EXPECT
    // checks let a failing row run on to the restore.
    const CfgSupport kept = stored;
    struct Row
    {
        const char* name;
        CfgSupport cfg; // type, overhang, tree post, tree base, tree base height, line pillar, plate only
        support::SupportType type;
        float stationSpace, postDiameter, baseDiameter;
        int tipLayers, baseLayers;
    };
    // Tree rows take post and base from the tree fields: at 0.2 per layer a base height of 1.0 is
    // 5 layers, and 0.5, or 2.5 layers, is expected as 2. Line rows ignore them: the post is the
    // line pillar, the base stays 3.6 wide and 2 layers high.
    const Row rows[] = {
        {"tree", {0, 50.0, 1.0, 4.0, 0.5, 2.5, true}, support::Tree, 3.6f, 1.0f, 4.0f, 3, 2},
        {"tree, thick posts", {0, 50.0, 4.0, 6.0, 1.0, 2.5, true}, support::Tree, 3.6f, 4.0f, 6.0f, 6, 5},
        {"line", {1, 50.0, 4.0, 6.0, 1.0, 2.5, true}, support::Line, 0.2f, 2.5f, 3.6f, 3, 2},
        {"any other type is line", {7, 50.0, 4.0, 6.0, 1.0, 1.5, false}, support::Line, 0.2f, 1.5f, 3.6f, 3, 2},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        stored = r.cfg;
        const support::SupportParam p = scene.getSupportParam();
        EXPECT_EQ(p.type, r.type);
        EXPECT_FLOAT_EQ(p.overhangAngle, 50.0f);
        EXPECT_EQ(p.touchPlatformOnly, r.cfg.touchPlatOnly);
        EXPECT_FLOAT_EQ(p.stationSpace, r.stationSpace);
        EXPECT_FLOAT_EQ(p.postDiameter, r.postDiameter);
        EXPECT_FLOAT_EQ(p.baseDiameter, r.baseDiameter);
        EXPECT_EQ(p.tipLayers, r.tipLayers);
        EXPECT_EQ(p.baseLayers, r.baseLayers);
        // The same for every kind.
        EXPECT_FLOAT_EQ(p.layerHeight, 0.2f);
        EXPECT_TRUE(p.tipInset);
        EXPECT_FALSE(p.hasBallDiameter);
        EXPECT_FALSE(p.skipLayerOpening);
        EXPECT_FLOAT_EQ(p.baseZOffset, 0.1f);
        EXPECT_FLOAT_EQ(p.tipDiameter, 0.6f);
        EXPECT_FLOAT_EQ(p.ballDiameter, 0.8f);
        EXPECT_EQ(p.segments, 16);
    }
    stored = kept;
}
