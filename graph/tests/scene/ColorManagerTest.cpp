/*
 * Pins the default colours that MaterialManagerImpl and ColorManager hand out, and the bool by
 * which the setters say whether a change shows. The default tests build their own objects. The
 * setter test instead works on the shared Singleton instances of Scene, PickContainer and
 * ColorManager and extends their state step by step, so each expectation depends on the lines
 * above it. It restores none of that state at its end.
 */
#include "ColorManager.h"
#include "GraphTestSupport.h"
#include "MaterialManagerImpl.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Singleton.h"

#include <gtest/gtest.h>

using namespace graph;

namespace
{

// Calls the getter through a member pointer and packs its four out-parameters into one Color, so a
// table row can name any getter and be compared with a single EXPECT_EQ.
Color read(void (MaterialManagerImpl::*get)(const ExtruderType&, float&, float&, float&, float&),
           MaterialManagerImpl& m, ExtruderType e)
{
    Color c;
    (m.*get)(e, c.r, c.g, c.b, c.a);
    return c;
}

} // namespace

TEST(ColorDefaults, PerHeadPairsPickSecondOnlyForLeftHead)
{
    struct Case
    {
        void (MaterialManagerImpl::*get)(const ExtruderType&, float&, float&, float&, float&);
        Color first;
        Color second;
    };
    const Case cases[] = {
        {&MaterialManagerImpl::getModelColor, {0.5f, 0.5f, 0.5f, 1}, {0.4f, 0.4f, 0.7f, 1}},
        {&MaterialManagerImpl::getPickedModelColor, {0.6f, 0.6f, 0.7f, 1}, {0.5f, 0.5f, 0.8f, 1}},
        {&MaterialManagerImpl::getModelHoverColor, {0.7f, 0.7f, 0.8f, 1}, {0.6f, 0.6f, 0.9f, 1}},
        {&MaterialManagerImpl::getPickedModelHoverColor, {0.7f, 0.7f, 0.8f, 1}, {0.6f, 0.6f, 0.9f, 1}},
        {&MaterialManagerImpl::getGcodeModelColor, {0.4f, 0.4f, 0.5f, 1}, {0.4f, 0.4f, 0.7f, 1}},
        {&MaterialManagerImpl::getGcodeSupportColor, {0.25f, 0.25f, 0.67f, 1}, {0.25f, 0.4f, 0.05f, 1}},
    };
    MaterialManagerImpl m;
    for (const Case& c : cases)
    {
        // Every value here other than ET_LEFT, the negative one included, must fall back to the
        // first colour.
        for (int e : {0, 2, 5, -1})
            EXPECT_EQ(read(c.get, m, static_cast<ExtruderType>(e)), c.first) << "head " << e;
        EXPECT_EQ(read(c.get, m, ET_LEFT), c.second);
    }
}

TEST(ColorDefaults, SingleValues)
{
    const ColorManager c;
    EXPECT_EQ(c.getModelOutlineColor(), Color(1, 1, 1, 1));
    EXPECT_EQ(c.getSteepSurfaceColor(), Color(1, 0, 0, 1));
    EXPECT_EQ(c.getTouchFloorSurfaceColor(), Color(0, 0, 1, 1));
    EXPECT_EQ(c.getSupportColor(), Color(0, 0.7f, 0, 1));
    EXPECT_EQ(c.getPickedSupportHoverColor(), Color(0, 1, 1, 1));
    EXPECT_EQ(c.getSupportPreviewErrorColor(), Color(1, 0, 0, 1));
    EXPECT_EQ(c.m_cutPlanePickedColor, Color(0.75f, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(c.getSupportBackAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(c.getRotationBallRadius(), 0.5f);
    float height = 0;
    Color line;
    c.modelCurrentHeightColor(height, line);
    EXPECT_EQ(height, FLOAT_MIN);
    EXPECT_EQ(line, Color(0.7f, 0, 0, 1));
    EXPECT_EQ(c.modelCurrentColorForSupport(), Color(1, 1, 1, 1));
}

TEST(MaterialManager, SettersTellWhetherTheChangeShows)
{
    MaterialManagerImpl m;
    Scene* scene = Singleton<Scene>::instance();
    PickContainer* picks = Singleton<PickContainer>::instance();

    EXPECT_FALSE(m.setModelColor(ET_RIGHT, 1, 0, 0, 1)) << "empty scene";
    // The setter returned false but still stored the colour: the result speaks only about
    // visibility.
    EXPECT_EQ(Singleton<ColorManager>::instance()->getModelColor(ET_RIGHT), Color(1, 0, 0, 1));

    auto model = std::make_shared<graph::test::BoxModel>();
    // back() relies on the Scene already holding a scaffold.
    scene->m_scaffolds.back().models.push_back(model);
    // Same colour as before, yet now true: the result follows the presence of a model, not a
    // difference in value.
    EXPECT_TRUE(m.setModelColor(ET_RIGHT, 1, 0, 0, 1));
    EXPECT_TRUE(m.setTouchFloorSurfaceColor(0, 0, 1, 1));
    EXPECT_FALSE(m.setModelOutlineColor(1, 1, 1, 1)) << "outlines hidden";
    scene->m_showOutline = true;
    EXPECT_TRUE(m.setModelOutlineColor(1, 1, 1, 1));
    EXPECT_FALSE(m.setSteepSurfaceColor(1, 0, 0, 1));
    EXPECT_FALSE(m.setPickedModelColor(ET_RIGHT, 1, 1, 1, 1));
    picks->addModel(model);
    EXPECT_TRUE(m.setPickedModelColor(ET_RIGHT, 1, 1, 1, 1));
    // Nothing is hovered yet. Further down the model is both picked and hovered, which is what the
    // picked hover colour needs.
    EXPECT_FALSE(m.setModelHoverColor(ET_LEFT, 1, 1, 1, 1));
    picks->setHoverObject(model);
    EXPECT_TRUE(m.setPickedModelHoverColor(ET_LEFT, 1, 1, 1, 1));
    EXPECT_FALSE(m.setGcodeModelColor(ET_LEFT, 1, 1, 1, 1));
    EXPECT_FALSE(m.setCutPlaneColor(1, 0, 0, 0.5f));
    // False again, and the next line shows that the radius was stored all the same.
    EXPECT_FALSE(m.setRotationBallRadius(2.0f));
    EXPECT_FLOAT_EQ(Singleton<ColorManager>::instance()->getRotationBallRadius(), 2.0f);

    m.setModelCurrentColor(0.1f, 0.2f, 0.3f, 1);
    Color c;
    m.getModelCurrentColor(c.r, c.g, c.b, c.a);
    EXPECT_EQ(c, Color(0.1f, 0.2f, 0.3f, 1));
    m.setSupportBackAlpha(0.6f);
    EXPECT_FLOAT_EQ(m.getSupportBackAlpha(), 0.6f);
}
