/*
 * Checks the sliced contour model from grouping contours into polygons through display lists,
 * picking and copying to drawn pixels. The helpers build on each other: closed contours go into
 * layers, layers into slice data, that into render data, and that into a model. Render data
 * compiles its display lists while it is constructed, so an OpenGL context must be current even in
 * tests that never draw. Two things outlive a single test, the static error probe and the colour
 * singleton, and both are put back by the code that changes them.
 */
#include "ColorManager.h"
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "RenderSlcData.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "Support.h"
#include "TopViewGl.h"

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

using namespace graph;
using graph::test::expectNear;

namespace
{

using Contour = std::vector<cwmesh::Vector2>;
using Layer = std::vector<Contour>;
using graph::test::Rgba;

// A closed square (the first point repeated at the end), counter-clockwise unless asked.
Contour square(float cx, float cy, float half, bool clockwise = false)
{
    // The corners run counter-clockwise from the lower left; this direction marks an outer ring,
    // the opposite one a hole.
    Contour c{{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
    // Turned before the closing point is added, so the contour closes on its new first corner:
    // square(0, 0, 5, true) runs (-5, 5), (5, 5), (5, -5), (-5, -5), (-5, 5).
    if (clockwise)
        std::reverse(c.begin(), c.end());
    c.push_back(c.front());
    return c;
}

// Gives n + 1 points, counter-clockwise from (r, 0). n must be at least 1, since front() of an
// empty contour is undefined.
Contour circle(float r, int n = 32)
{
    Contour c;
    for (int i = 0; i < n; ++i)
    {
        const float a = 2.0f * 3.14159265f * float(i) / float(n);
        c.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    // Copying the first point closes the ring exactly, where computing it at a full turn could be
    // off by rounding.
    c.push_back(c.front());
    return c;
}

std::shared_ptr<cwmesh::slc_data_t> stack(std::vector<Layer> layers, float thickness = 1.0f, float minZ = 0.0f)
{
    auto d = std::make_shared<cwmesh::slc_data_t>();
    d->minZ = minZ;
    d->layerThickness = thickness;
    // The copy test expects this as the name of the duplicated model.
    d->name = "contours";
    d->layers = std::move(layers);
    return d;
}

// Needs a current OpenGL context: the lists exist as soon as the constructor returns, with no call
// to render().
std::shared_ptr<RenderSlcData> renderData(std::vector<Layer> layers, float thickness = 1.0f)
{
    return std::make_shared<RenderSlcData>(stack(std::move(layers), thickness));
}

std::shared_ptr<SlcModel> model(std::vector<Layer> layers, float thickness = 1.0f)
{
    auto m = std::make_shared<SlcModel>();
    m->setData(renderData(std::move(layers), thickness));
    return m;
}

// Makes RenderSlcData see the given OpenGL error code while in scope. The probe is static and so
// applies to all render data, and the destructor removes it even when an assertion or exception
// leaves the scope early. It resets to none rather than to a former probe, so guards must not be
// nested.
struct ProbeGuard
{
    explicit ProbeGuard(unsigned int code) { RenderSlcData::setErrorProbe([code] { return code; }); }
    ~ProbeGuard() { RenderSlcData::setErrorProbe(nullptr); }
};

} // namespace

TEST(SlcRenderData, PolygonSetsTable)
{
    struct Case
    {
        const char* name;
        Layer layer;
        std::vector<std::vector<int>> polygons; // contour indices per polygon
    };
    // The numbers are positions in the layer's contour list, outer ring first and its holes after
    // it. An island inside a hole starts a polygon of its own. Contours of 0 or 1 point are
    // dropped without renumbering the rest, hence {2}; one of two points is kept, and as it lies
    // inside the square it follows the ring as {1, 0}.
    const Case cases[] = {
        {"one square", {square(0, 0, 5)}, {{0}}},
        {"square with a hole", {square(0, 0, 10), square(0, 0, 5, true)}, {{0, 1}}},
        {"hole listed first", {square(0, 0, 5, true), square(0, 0, 10)}, {{1, 0}}}, // the outer ring leads
        {"two squares", {square(-20, 0, 5), square(20, 0, 5)}, {{0}, {1}}},
        {"hole with an island", {square(0, 0, 20), square(0, 0, 10, true), square(0, 0, 4)}, {{0, 1}, {2}}},
        {"empty layer", {}, {}},
        {"contours of 0 and 1 point", {Contour{}, Contour{{1, 1}}, square(0, 0, 5)}, {{2}}},
        {"two points", {Contour{{0, 0}, {1, 1}}, square(0, 0, 5)}, {{1, 0}}},
    };
    for (const Case& c : cases)
    {
        auto data = renderData({c.layer});
        const auto& set = data->layerPolygons().at(0);
        // ASSERT rather than EXPECT, because the loops below index by the expected sizes and would
        // run past a shorter result.
        ASSERT_EQ(set.polygons.size(), c.polygons.size()) << c.name;
        for (std::size_t p = 0; p < c.polygons.size(); ++p)
        {
            const auto& entries = set.polygons[p].entries;
            ASSERT_EQ(entries.size(), c.polygons[p].size()) << c.name;
            for (std::size_t e = 0; e < entries.size(); ++e)
                EXPECT_EQ(entries[e].index, c.polygons[p][e]) << c.name;
        }
        EXPECT_EQ(set.box.isEmpty(), c.polygons.empty()) << c.name;
    }
    auto island = renderData({{square(0, 0, 20), square(0, 0, 10, true), square(0, 0, 4)}});
    const auto& set = island->layerPolygons()[0];
    EXPECT_EQ(set.polygons[0].box.maxX, 20.0f);
    EXPECT_EQ(set.polygons[1].box.maxX, 4.0f) << "the island's polygon has the island's box";
    EXPECT_EQ(set.box.minX, -20.0f);
}

TEST(SlcRenderData, ListsSplitBetweenLayersAndBoxCountsEmptyLayers)
{
    // 12 values per layer: 2,500 layers put 30,000 values into the lists.
    std::vector<Layer> layers(2500, Layer{square(0, 0, 5)});
    // 2,500 layers of 0.1 make the height of 250; the tolerance allows for 0.1 not being exact in
    // binary.
    auto data = renderData(layers, 0.1f);
    EXPECT_EQ(data->displayLists().size(), 2u);
    EXPECT_NEAR(data->aabb().max.z, 250.0f, 1e-2f);

    // Three layers of thickness 2 reach z = 6 although the middle one has no contours; it also
    // keeps its place in layerPolygons(), so indices stay equal to layer numbers.
    auto gaps = renderData({{square(0, 0, 5)}, {}, {square(0, 0, 3)}}, 2.0f);
    EXPECT_EQ(gaps->aabb().max.z, 6.0f) << "an empty layer still takes its thickness";
    expectNear(gaps->aabb().min, {-5, -5, 0});
    EXPECT_TRUE(gaps->layerPolygons()[1].polygons.empty());
    EXPECT_EQ(gaps->displayLists().size(), 1u);
    gaps->destoryDisplayList();
    EXPECT_TRUE(gaps->displayLists().empty());
    gaps->render();
    EXPECT_EQ(gaps->displayLists().size(), 1u) << "the next render builds them again";
}

TEST(SlcRenderData, BadContoursDrawWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Layer> layers{
        {Contour{}, Contour{{1, 1}}, Contour{{0, 0}, {2, 0}}},
        {Contour{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}}, // crosses itself
        {Contour{{0, 0}, {nan, 1}, {inf, 2}, {0, 0}}},
    };
    auto data = renderData(layers);
    data->render();
    // glGetError reports errors recorded earlier too, so this covers building the lists as well as
    // drawing them.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(data->displayLists().size(), 1u);
}

TEST(SlcRenderData, OutOfMemoryMarksUnrenderableAndThrows)
{
    // Built before the probe is set, so that construction succeeds and the exception can come only
    // from the explicit call below.
    auto data = renderData({{square(0, 0, 5)}});
    {
        ProbeGuard guard(GL_OUT_OF_MEMORY);
        testing::internal::CaptureStdout();
        EXPECT_THROW(data->generateDisplayList(), std::bad_alloc);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[src/RenderSlcData, "), std::string::npos) << out;
        // 1285 is the decimal value of GL_OUT_OF_MEMORY (0x0505).
        EXPECT_NE(out.find("OpenGL Error, ErrorCode = 1285"), std::string::npos) << out;
    }
    EXPECT_TRUE(data->isUnrenderable());
    EXPECT_TRUE(data->displayLists().empty());
    SlcModel m;
    // The model takes the unrenderable state over from data that failed before it was attached.
    m.setData(data);
    EXPECT_TRUE(m.isUnrenderable());
}

TEST(SlcRenderData, BuiltOnTheTaskThreadsContextAndAnnouncesItsEnd)
{
    std::shared_ptr<RenderSlcData> data;
    gltest::runInSharedContext([&] { data = renderData({{square(0, 0, 5)}, {square(0, 0, 5)}}); });
    ASSERT_EQ(data->displayLists().size(), 1u);
    // List names are shared between contexts of one share group, so a list compiled on the task's
    // context must be known to this one.
    EXPECT_TRUE(glIsList(data->displayLists()[0]));
    testing::internal::CaptureStdout();
    // This is the last reference, so the destructor runs here, between the start and end of the
    // capture.
    data.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Destory RenderSlcData\n");
}

// --- contour model

TEST(SlcModelPick, VerticalAndHorizontalRaysOntoACylinderStack)
{
    auto m = model(std::vector<Layer>(10, Layer{circle(5)}));
    PickInfo info;
    ASSERT_TRUE(m->pointPick(info, {{1, 1, 50}, {0, 0, -1}}));
    // The stack reaches z = 10, but the hit lies on the lower plane of the top layer, z = 9, which
    // is 50 - 9 = 41 from the origin.
    expectNear(info.point, {1, 1, 9});
    expectNear(info.normal, {0, 0, 1});
    EXPECT_NEAR(info.distance, 41.0f, 1e-3f);
    // The ray climbs 0.0005 per unit of x, so over the circle, x from -5 to 5, it stays between z
    // = 4.5225 and 4.5275 and crosses no layer plane.
    EXPECT_FALSE(m->pointPick(info, {{-50, 0, 4.5f}, {1, 0, 0.0005f}})) << "a horizontal ray";
    EXPECT_FALSE(m->pointPick(info, {{9, 9, 50}, {0, 0, -1}})) << "outside the contours";
}

TEST(SlcModelPick, ClipHeightRefusesTheNearestHit)
{
    auto m = model(std::vector<Layer>(10, Layer{circle(5)}));
    PickInfo info;
    // The upward ray meets the layer at z = 0 first. At a clip height of 0.5 that hit is refused
    // and the pick fails, without going on to the layer at z = 1; a height of 0.001 is too small
    // to refuse it.
    m->setClipPlane(0.5f);
    EXPECT_FALSE(m->pointPick(info, {{0, 0, -50}, {0, 0, 1}})) << "the nearest layer lies below the clip height";
    m->setClipPlane(0.001f);
    EXPECT_TRUE(m->pointPick(info, {{0, 0, -50}, {0, 0, 1}}));
    expectNear(info.normal, {0, 0, -1});
}

TEST(SlcModelPick, NormalRefinementAndMirroredPlacement)
{
    auto tall = model(std::vector<Layer>(20, Layer{circle(5)}));
    PickInfo info;
    // Starting at 10.5 puts the origin within the stack, so the layer hit has neighbours on both
    // sides and counts as neither a top nor a bottom face.
    ASSERT_TRUE(tall->pointPick(info, {{0, 0, 10.5f}, {0, 0, -1}}));
    expectNear(info.normal, {1, 1, 0}); // inside five layers below and above

    auto mirrored = model(std::vector<Layer>(10, Layer{circle(5)}));
    mirrored->mirror(AT_Z, {0, 0, 0});
    ASSERT_LT(mirrored->fullTransformedMatrix(false)[2][2], 0.0f);
    ASSERT_TRUE(mirrored->pointPick(info, {{0, 0, -50}, {0, 0, 1}}));
    // Mirroring moves the stack to z from -10 to 0, so the layer at 9 now lies at -9 and is the
    // first one a ray from below meets. Its normal must turn with it and face the ray.
    expectNear(info.point, {0, 0, -9});
    expectNear(info.normal, {0, 0, -1});
    expectNear(mirrored->modelCenter(), {0, 0, 5}); // the placement is not applied
    EXPECT_EQ(mirrored->aabb().min.z, -10.0f);
    EXPECT_EQ(mirrored->aabb().max.z, 0.0f);
}

TEST(SlcModelPick, HolesByWinding)
{
    auto m = model({{square(0, 0, 10), square(0, 0, 4, true)}, {square(0, 0, 10)}});
    struct Case
    {
        cwmesh::Vector2 p;
        int layer;
        bool inside;
    };
    // Layer numbers outside the stack, -1 and 2 here, answer false, whereas layerZValue ends the
    // process for the same 2.
    for (const Case& c : {Case{{0, 0}, 0, false}, Case{{7, 7}, 0, true}, Case{{0, 0}, 1, true}, Case{{11, 0}, 1, false},
                          Case{{0, 0}, -1, false}, Case{{0, 0}, 2, false}})
        EXPECT_EQ(m->isPointInPolygons(c.p, c.layer), c.inside) << c.p.x << " " << c.layer;
    EXPECT_DEATH(m->layerZValue(2), "src/SlcModel");
}

TEST(SlcModelPick, RectanglesAndWindowBox)
{
    // A top view: window x = 5 * (world x) + 50, the same for y.
    const int viewport[4] = {0, 0, 100, 100};
    const double projection[16] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -0.01, 0, 0, 0, 0, 1};
    auto m = model({{square(0, 0, 8), square(0, 0, 3, true)}});
    // Window 74 to 76 is world 4.8 to 5.2, between the hole's edge at 3 and the outer edge at 8.
    // No contour line crosses the rectangle, so the hit depends on the inside test; 49 to 51 is
    // -0.2 to 0.2, within the hole.
    EXPECT_TRUE(m->rectanglePick({74, 74}, {76, 76}, {}, projection, viewport)) << "wholly inside the contour";
    EXPECT_FALSE(m->rectanglePick({49, 49}, {51, 51}, {}, projection, viewport)) << "inside the hole";
    EXPECT_TRUE(m->rectanglePick({0, 0}, {100, 100}, {}, projection, viewport)) << "around the whole model";
    EXPECT_FALSE(m->rectanglePick({95, 95}, {99, 99}, {}, projection, viewport));
    auto holeFirst = model({{square(0, 0, 3, true), square(0, 0, 8)}});
    EXPECT_TRUE(holeFirst->rectanglePick({74, 74}, {76, 76}, {}, projection, viewport))
        << "a file listing the hole before its outer contour";
    EXPECT_FALSE(holeFirst->rectanglePick({49, 49}, {51, 51}, {}, projection, viewport));
    const cwmesh::AABB box = m->projectionAABB({}, projection, viewport, false);
    // The outer square's -8 and 8 map to 5 * -8 + 50 = 10 and 5 * 8 + 50 = 90.
    EXPECT_NEAR(box.min.x, 10.0f, 1e-3f);
    EXPECT_NEAR(box.max.y, 90.0f, 1e-3f);
}

TEST(SlcModelCopy, DuplicateSharesRenderDataAndCopiesSupports)
{
    auto m = model({{square(0, 0, 5)}});
    // Two equal cubes in the same place: the ray below meets both at one distance, and the first
    // is expected to win.
    for (int i = 0; i < 2; ++i)
    {
        auto s = std::make_shared<Support>();
        s->addRenderMesh(cwmesh::Simple3DObject::makeCube(1.0f), {});
        s->setParentModel(m, true);
        m->addSupport(s);
    }
    m->translate({3, 0, 0}, false);
    const auto copy = std::dynamic_pointer_cast<SlcModel>(m->duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->data(), m->data());
    ASSERT_EQ(copy->supports().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(copy->supports()[i], m->supports()[i]);
        EXPECT_EQ(copy->supports()[i]->getParentModel(), copy);
    }
    // The square's left edge at -5, moved by 3: the copy keeps the placement although the render
    // data is shared.
    EXPECT_EQ(copy->aabb().min.x, -2.0f);
    EXPECT_EQ(copy->name(), "contours");
    PickInfo info;
    EXPECT_TRUE(copy->pointPickSupport(info, {{0, 0, 10}, {0, 0, -1}}));
    EXPECT_EQ(info.support, copy->supports()[0]);
}

// --- drawing

namespace
{

// The view from above onto [-8, 8]^2 over a red background.
class SlcDrawTest : public graph::test::TopViewGlTest
{
protected:
    // The view comes first because the clear calls need its context. The colours are read before
    // they are overwritten, as the singleton keeps them beyond this test.
    void SetUp() override
    {
        setUpView(8.0f);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ColorManager* colors = Singleton<ColorManager>::instance();
        saved = {colors->getModelColor(ET_RIGHT), colors->getPickedModelColor(ET_RIGHT)};
        colors->setModelColor(ET_RIGHT, {0, 1, 0, 1});
        colors->setPickedModelColor(ET_RIGHT, {0, 0, 1, 1});
    }

    void TearDown() override
    {
        ColorManager* colors = Singleton<ColorManager>::instance();
        colors->setModelColor(ET_RIGHT, saved[0]);
        colors->setPickedModelColor(ET_RIGHT, saved[1]);
        TopViewGlTest::TearDown();
    }

    // The model gets a pointer to this scene; as a fixture member it outlives models local to a
    // test body.
    Scene scene;
    std::array<Color, 2> saved;
};

} // namespace

TEST_F(SlcDrawTest, SlabWithHoleInModelPickedAndTranslucentColours)
{
    std::shared_ptr<SlcModel> m;
    // The lists are compiled on the task thread's context and drawn on the view's.
    gltest::runInSharedContext([&] { m = model({{square(0, 0, 6), square(0, 0, 2, true)}}, 2.0f); });
    m->setScene(&scene);
    m->setExtruder(ET_RIGHT);
    m->render(MRM_NORMAL, {}, CT_NONE, FLOAT_MIN, 1.0f);
    save("slc_slab.png");
    // The three pixels lie on the ring between hole and outer edge, in the hole, and outside the
    // contour.
    EXPECT_EQ(pixel(48, 32), (Rgba{0, 255, 0, 255})) << "the top face in the model colour";
    EXPECT_EQ(pixel(32, 32), (Rgba{255, 0, 0, 255})) << "the hole stays open";
    EXPECT_EQ(pixel(2, 2), (Rgba{255, 0, 0, 255}));

    // The picked colour needs both the status and a highlight type that covers models; with
    // HT_NONE below, the model is still picked but drawn plain.
    m->setStatus(RS_PICKED);
    scene.setHighlightType(HT_MODEL_AND_SUPPORT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m->render(MRM_NORMAL, {}, CT_NONE, FLOAT_MIN, 1.0f);
    EXPECT_EQ(pixel(48, 32), (Rgba{0, 0, 255, 255})) << "picked";
    scene.setHighlightType(HT_NONE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m->render(MRM_NORMAL, {}, CT_NONE, FLOAT_MIN, 1.0f);
    EXPECT_EQ(pixel(48, 32), (Rgba{0, 255, 0, 255})) << "plain colour without highlighting";

    // Depth is cleared with the colour, or the earlier drawing of the same faces could hide the
    // new one and its colour would blend in place of the red.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m->render(MRM_TRANSLUCENT, {}, CT_KEEP_ABOVE, FLOAT_MIN, 0.5f);
    // At alpha 0.5 red and green should both be present; the wide bounds leave room for shading
    // and for faces blended over each other.
    const Rgba half = pixel(48, 32);
    EXPECT_GT(half[0], 30) << "the background shows through";
    EXPECT_LT(half[0], 230);
    EXPECT_GT(half[1], 30);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m->renderForImage();
    EXPECT_EQ(pixel(48, 32)[1], 255) << "thumbnails draw the stack too";
}
