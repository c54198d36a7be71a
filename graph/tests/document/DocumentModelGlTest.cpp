/*
 * Draws mesh models, supports, the prime tower and scaffold parts in a view from above and reads
 * single pixels back to see which colour won. Picking, copying and mesh building are checked
 * through returned values instead. DocumentDrawTest puts distinct colours into the shared
 * ColorManager before each test and writes the saved ones back afterwards, so a pixel tells which
 * case drew it. The plain TEST cases do without those colours, but the ones that build display
 * lists still need a current GL context.
 */
#include "ColorManager.h"
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "PrimeTower.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "Support.h"
#include "TopViewGl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <utility>

using namespace graph;
using graph::test::expectNear;

namespace
{

using graph::test::Rgba;
// The Color constants go into the ColorManager and the Rgba ones are what a pixel reads back as,
// so a channel of 1 is expected as 255. Yellow has no partner here because the wireframe test sets
// it with glColor4f.
const Color modelGreen{0, 1, 0, 1};
const Color pickedBlue{0, 0, 1, 1};
const Color errorRed{1, 0, 0, 1};
const Color outlineWhite{1, 1, 1, 1};
const Color placeErrorMagenta{1, 0, 1, 1};
const Rgba background{0, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};
const Rgba red{255, 0, 0, 255};
const Rgba white{255, 255, 255, 255};
const Rgba magenta{255, 0, 255, 255};
const Rgba yellow{255, 255, 0, 255};

cwmesh::Matrix4 at(const cwmesh::Vector3& v)
{
    cwmesh::Matrix4 m;
    m.setTrans(v);
    return m;
}

// The view from above onto [-4, 4]^2 (8 pixels per millimetre, the origin at pixel 32),
// with display colours that tell the cases apart.
class DocumentDrawTest : public graph::test::TopViewGlTest
{
protected:
    void SetUp() override
    {
        // The view comes first because the GL calls below need its context.
        setUpView(4.0f);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ColorManager* colors = Singleton<ColorManager>::instance();
        // TearDown reads these by index, so a new colour must take the same place in both
        // functions.
        saved = {colors->getModelColor(ET_RIGHT), colors->getPickedModelColor(ET_RIGHT), colors->getModelErrorColor(),
                 colors->getModelOutlineColor(), colors->getSupportPreviewErrorColor(), colors->getSupportColor()};
        colors->setModelColor(ET_NONE, modelGreen);
        colors->setModelColor(ET_RIGHT, modelGreen);
        colors->setPickedModelColor(ET_NONE, pickedBlue);
        colors->setModelErrorColor(errorRed);
        colors->setModelOutlineColor(outlineWhite);
        colors->setSupportPreviewErrorColor(placeErrorMagenta);
        // Red rather than green, so that a support drawn in its own colour cannot pass for one
        // drawn in its model's colour.
        colors->setSupportColor(errorRed);
    }

    void TearDown() override
    {
        // The colours live in a process-wide object, so without this they would leak into later
        // tests.
        ColorManager* colors = Singleton<ColorManager>::instance();
        colors->setModelColor(ET_RIGHT, saved[0]);
        colors->setPickedModelColor(ET_RIGHT, saved[1]);
        colors->setModelErrorColor(saved[2]);
        colors->setModelOutlineColor(saved[3]);
        colors->setSupportPreviewErrorColor(saved[4]);
        colors->setSupportColor(saved[5]);
        TopViewGlTest::TearDown();
    }

    // The cube of edge 2 from z = 0 to 2 around the origin: pixels 24 to 39 from above.
    std::shared_ptr<MeshModel> cube(float edge = 2.0f)
    {
        auto m = std::make_shared<MeshModel>(cwmesh::Simple3DObject::makeCube(edge));
        // A model that belongs to no scene draws nothing, so a test that leaves this out would see
        // only background.
        m->setScene(&scene);
        return m;
    }

    // Models are given its address. As a fixture member it outlives the models that a test body
    // creates.
    Scene scene;
    std::array<Color, 6> saved;
};

// Counts the fragments a draw lets through.
class SamplesPassed
{
public:
    // The query functions are looked up at run time through the context, so the context must exist
    // before one of these is built.
    SamplesPassed()
    {
        m_begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(gltest::context()->getProcAddress("glBeginQuery"));
        m_end = reinterpret_cast<PFNGLENDQUERYPROC>(gltest::context()->getProcAddress("glEndQuery"));
        m_result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(
            gltest::context()->getProcAddress("glGetQueryObjectuiv"));
        auto gen = reinterpret_cast<PFNGLGENQUERIESPROC>(gltest::context()->getProcAddress("glGenQueries"));
        gen(1, &m_query);
    }

    // The clear matters: depth left from an earlier draw could reject the fragments of the next
    // one and make it count too few. Reading GL_QUERY_RESULT waits until the drawing is finished.
    // The draw must not start a GL_SAMPLES_PASSED query of its own, since two cannot be active at
    // once.
    template <typename F>
    unsigned int count(F draw)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_begin(GL_SAMPLES_PASSED, m_query);
        draw();
        m_end(GL_SAMPLES_PASSED);
        unsigned int samples = 0;
        m_result(m_query, GL_QUERY_RESULT, &samples);
        return samples;
    }

private:
    PFNGLBEGINQUERYPROC m_begin;
    PFNGLENDQUERYPROC m_end;
    PFNGLGETQUERYOBJECTUIVPROC m_result;
    GLuint m_query = 0;
};

} // namespace

TEST_F(DocumentDrawTest, MeshModelClipTable)
{
    // Seen from the side-ish, so that faces below and above any height show.
    glRotatef(-60, 1, 0, 0);
    auto model = cube();
    SamplesPassed query;
    struct Case
    {
        ClipType clip;
        float height;
        bool drawn;
    };
    // The cube reaches from z 0 to 2. Keeping what is above 1.998 leaves 0.002 of it, which is
    // drawn, while 1.9995 leaves only 0.0005, which counts as nothing. The bottom works the same
    // way at 0.0005. At 3 and -1 the whole cube is on the side that is cut away.
    const Case cases[] = {
        {CT_NONE, 0.0f, true},
        {CT_KEEP_ABOVE, 1.9995f, false}, // max z 2 within 0.001 above the height
        {CT_KEEP_ABOVE, 1.998f, true},
        {CT_KEEP_ABOVE, 3.0f, false},
        {CT_KEEP_BELOW, 0.0005f, false}, // min z 0 within 0.001 below the height
        {CT_KEEP_BELOW, 0.5f, true},
        {CT_KEEP_BELOW, -1.0f, false},
    };
    for (const Case& c : cases)
    {
        const unsigned int samples = query.count([&] { model->render(MRM_NORMAL, {}, c.clip, c.height, 1.0f); });
        EXPECT_EQ(samples > 0, c.drawn) << "clip " << c.clip << " at " << c.height << ": " << samples;
    }
    MeshModel outside(cwmesh::Simple3DObject::makeCube(2.0f));
    EXPECT_EQ(query.count([&] { outside.render(MRM_NORMAL, {}, CT_NONE, 0, 1); }), 0u) << "not in a scene";
}

TEST_F(DocumentDrawTest, FilledModelWithOutlineOnlyOutside)
{
    auto model = cube();
    model->setDisplayMode(DPM_OUTLINED);
    model->render(MRM_NORMAL, {}, CT_NONE, 0, 1);
    save("mesh_model_outline.png");
    // The cube fills pixels 24 to 39, so 23 and 40 are the first ones outside it. The outline
    // takes 23, 22 and 21, which makes 20 background again.
    EXPECT_EQ(pixel(32, 32), green);
    EXPECT_EQ(pixel(25, 32), green) << "inside the shape stays filled";
    EXPECT_EQ(pixel(23, 32), white) << "the outline lies outside the filled shape";
    EXPECT_EQ(pixel(32, 40), white);
    EXPECT_EQ(pixel(20, 32), background) << "the outline is 3 pixels wide, not more";
}

TEST_F(DocumentDrawTest, FaultyMeshOutlinedInErrorColour)
{
    auto model = cube();
    model->setErrorFlag(EF_FAULTY);
    // The edge runs at z 2.05, just above the cube's top at 2, so the filled face cannot hide it.
    model->setErrorEdges({{-1, -1, 2.05f}, {1, 1, 2.05f}});
    model->render(MRM_NORMAL, {}, CT_NONE, 0, 1);
    save("mesh_model_error.png");
    EXPECT_EQ(pixel(23, 32), red);
    EXPECT_EQ(pixel(28, 28), red) << "the error edge runs along the diagonal";
    // Pixel (28, 35) lies inside the face but off that diagonal, so the fill must show there in
    // the normal colour.
    EXPECT_EQ(pixel(28, 35), green);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A plane at -5 cuts nothing off the cube, so the outline disappears because of the clip type
    // and not because of the geometry.
    model->render(MRM_NORMAL, {}, CT_KEEP_ABOVE, -5, 1);
    EXPECT_EQ(pixel(23, 32), background) << "a clipped model draws without the error outline";
}

TEST_F(DocumentDrawTest, WireframeDrawsOnlyLinesInCurrentColour)
{
    auto model = cube();
    model->setDisplayMode(DPM_WIREFRAME);
    // The wireframe sets no colour of its own, so the caller has to choose one before rendering.
    glColor4f(1, 1, 0, 1);
    model->render(MRM_NORMAL, {}, CT_NONE, 0, 1);
    save("mesh_model_wireframe.png");
    EXPECT_EQ(pixel(24, 32), yellow) << "an edge";
    // This pixel is inside the face but off both of its diagonals, where the line between two
    // triangles could show.
    EXPECT_EQ(pixel(28, 36), background) << "no filled face";
}

TEST_F(DocumentDrawTest, HighlightTypesChoosePickedColour)
{
    auto model = cube();
    // The model stays picked for the whole loop, so only the scene's highlight type decides the
    // colour.
    model->setStatus(RS_PICKED);
    const std::pair<HighlightType, Rgba> cases[] = {{HT_NONE, green},
                                                     {HT_MODEL_AND_SUPPORT, blue},
                                                     {HT_MODEL, blue},
                                                     {static_cast<HighlightType>(3), green}};
    for (const auto& [type, want] : cases)
    {
        scene.setHighlightType(type);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model->render(MRM_NORMAL, {}, CT_NONE, 0, 1);
        EXPECT_EQ(pixel(32, 32), want) << "highlight type " << type;
    }
}

TEST_F(DocumentDrawTest, ThumbnailDrawsModelAndSupports)
{
    auto model = cube(1.0f);
    auto support = std::make_shared<Support>();
    // The support covers x 2 to 3, which is pixels 48 to 55, and the model covers pixels 28 to 35.
    // Pixel 52 is therefore on the support and 44 in the gap between them.
    support->addRenderMesh(cwmesh::Simple3DObject::makeCube(1.0f), at({2.5f, 0, 0}));
    support->setParentModel(model, false);
    model->addSupport(support);
    model->renderForImage();
    model->renderSupportForImage();
    save("mesh_model_thumbnail.png");
    EXPECT_EQ(pixel(32, 32), green);
    EXPECT_EQ(pixel(52, 32), green) << "a support takes its model's colour outside support editing";
    EXPECT_EQ(pixel(44, 32), background);
}

TEST_F(DocumentDrawTest, SupportsStillDrawChildrenWithoutOwnParts)
{
    auto model = cube(1.0f);
    auto root = std::make_shared<Support>();
    auto child = std::make_shared<Support>();
    // Only the child has a mesh, so both drawing and allAABB must go on through a root that has no
    // parts. The child covers x -3 to -2: pixel 12 is its middle and -3 the lower end of the box,
    // where the model alone would give -0.5.
    child->addRenderMesh(cwmesh::Simple3DObject::makeCube(1.0f), at({-2.5f, 0, 0}));
    root->addChild(child);
    root->setParentModel(model, true);
    model->addSupport(root);
    model->renderSupport(MRM_NORMAL, {}, CT_NONE, 0, 1);
    EXPECT_EQ(pixel(12, 32), green);
    EXPECT_EQ(model->allAABB().min.x, -3.0f);
}

TEST(MeshModelPick, ClipHeightTable)
{
    MeshModel model(cwmesh::Simple3DObject::makeCube(2.0f));
    const cwmesh::Ray down({0.3f, 0.2f, 10}, {0, 0, -1});
    struct Case
    {
        float clipHeight;
        bool picked;
    };
    // A hit below the clip height is refused, with a little slack: the top at z 2 still counts for
    // a height of 2.005 but no longer for 2.02.
    for (const Case& c : {Case{FLOAT_MIN, true}, Case{2.005f, true}, Case{2.02f, false}})
    {
        model.setClipPlane(c.clipHeight);
        PickInfo info;
        EXPECT_EQ(model.pointPick(info, down), c.picked) << c.clipHeight;
        if (c.picked)
        {
            expectNear(info.point, {0.3f, 0.2f, 2.0f});
            expectNear(info.normal, {0, 0, 1});
            EXPECT_NEAR(info.distance, 8.0f, 1e-4f);
        }
    }
    model.setClipPlane(3.0f);
    PickInfo info;
    EXPECT_FALSE(model.pointPick(info, down)) << "the top is refused and the bottom face is seen from its back";
    EXPECT_FALSE(model.pointPick(info, {{0.3f, 0.2f, 1.0f}, {0, 0, 1}})) << "a ray onto the back of a face";
}

TEST(MeshModelPick, PlacedModelAndEmptyMesh)
{
    MeshModel model(cwmesh::Simple3DObject::makeCube(2.0f));
    model.translate({5, 0, 0}, false);
    // Only z is scaled, about the origin, so the shift of 5 in x stays and the top rises from 2 to
    // 4. The placed box is then 4 to 6 in x and 0 to 4 in z.
    model.scale({1, 1, 2}, SP_POINT, {0, 0, 0});
    PickInfo info;
    ASSERT_TRUE(model.pointPick(info, {{5.5f, 0, 10}, {0, 0, -1}}));
    expectNear(info.point, {5.5f, 0, 4});
    expectNear(info.normal, {0, 0, 1});
    for (const cwmesh::Vector3& corner : info.triangle.v)
        EXPECT_NEAR(corner.z, 4.0f, 1e-4f) << "the triangle is placed with the model";
    expectNear(model.aabb().min, {4, -1, 0});
    expectNear(model.aabb().max, {6, 1, 4});
    // The centre is given in the mesh's own coordinates, without the placement: halfway between z
    // 0 and 2.
    expectNear(model.modelCenter(), {0, 0, 1});

    MeshModel empty(std::make_shared<cwmesh::Mesh>());
    // A mesh without vertices keeps a box whose min is FLOAT_MAX, so such a box must not be used
    // as a place.
    EXPECT_EQ(empty.aabb().min.x, FLOAT_MAX);
    EXPECT_FALSE(empty.pointPick(info, {{0, 0, 10}, {0, 0, -1}}));
}

TEST(MeshModelPick, SupportsEarlierWinsTieAndChildNamed)
{
    MeshModel model(cwmesh::Simple3DObject::makeCube(1.0f));
    auto unit = cwmesh::Simple3DObject::makeCube(1.0f);
    auto first = std::make_shared<Support>();
    auto second = std::make_shared<Support>();
    first->addRenderMesh(unit, at({3, 0, 0}));
    // Both supports stand in the same place, so their hits are equally far away. The one added
    // first stays the result, which means a later hit has to be nearer to replace it.
    second->addRenderMesh(unit, at({3, 0, 0}));
    model.addSupport(first);
    model.addSupport(second);
    PickInfo info;
    ASSERT_TRUE(model.pointPickSupport(info, {{3, 0.1f, 10}, {0, 0, -1}}));
    EXPECT_EQ(info.support, first);
    EXPECT_NEAR(info.distance, 9.0f, 1e-4f) << "measured from the ray origin";
    EXPECT_FALSE(model.pointPickSupport(info, {{-3, 0, 10}, {0, 0, -1}}));
    // A miss resets the distance, so the 9 from the hit before does not linger in the reused info.
    EXPECT_EQ(info.distance, FLOAT_MAX);

    const int viewport[4] = {0, 0, 100, 100};
    // The scale of 0.1 on a viewport of 100 pixels gives 5 pixels per millimetre around pixel 50.
    // The supports at x 3 are centred on 65 and span 62.5 to 67.5.
    const double projection[16] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -0.01, 0, 0, 0, 0, 1};
    std::vector<PickInfo> out;
    // The rectangle from 63 to 67 holds none of the supports' corners, so overlap has to be enough
    // for a pick. Unlike the point pick, it reports both supports, in the order they were added.
    EXPECT_TRUE(model.rectanglePickSupport(out, {63, 45}, {67, 55}, {}, projection, viewport));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].support, first);
    EXPECT_EQ(out[1].support, second);
    // This rectangle lies wholly inside the model's face, which spans 47.5 to 52.5. The next one
    // misses it in both directions.
    EXPECT_TRUE(model.rectanglePick({48, 48}, {52, 52}, {}, projection, viewport));
    EXPECT_FALSE(model.rectanglePick({60, 60}, {70, 70}, {}, projection, viewport));
}

TEST(MeshModelCopy, DuplicateSharesMeshAndCopiesSupports)
{
    auto model = std::make_shared<MeshModel>(cwmesh::Simple3DObject::makeCube(1.0f));
    for (int i = 0; i < 2; ++i)
    {
        auto s = std::make_shared<Support>();
        s->addRenderMesh(cwmesh::Simple3DObject::makeCube(1.0f), at({float(i), 0, 0}));
        s->setParentModel(model, true);
        model->addSupport(s);
    }
    model->setErrorFlag(EF_SOUND);
    model->showSteep(true);
    // The inner block ends the copy's life before the output is read. The one ~Model line shows
    // that the copy was destroyed there, which could not happen if its supports' link to their
    // parent kept it alive.
    testing::internal::CaptureStdout();
    {
        const auto copy = std::dynamic_pointer_cast<MeshModel>(model->duplicate());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->mesh(), model->mesh());
        EXPECT_EQ(copy->errorFlag(), EF_SOUND);
        EXPECT_TRUE(copy->isSteepShown());
        ASSERT_EQ(copy->supports().size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            // The mesh is shared, but each support is a new object whose parent is the copy, so
            // work on the copy's supports does not reach the original's.
            EXPECT_NE(copy->supports()[i], model->supports()[i]);
            EXPECT_EQ(copy->supports()[i]->getParentModel(), copy);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "~Model\n");
}

TEST(MeshModelMesh, UpdateMeshRebuildsListsAndBox)
{
    auto mesh = cwmesh::Simple3DObject::makeCube(1.0f);
    MeshModel model(mesh);
    ASSERT_FALSE(mesh->displayLists.empty());
    EXPECT_EQ(model.aabb().max.z, 1.0f);
    *mesh = *cwmesh::Simple3DObject::makeCube(4.0f);
    // With the box emptied, the height of 4 expected below can only come from updateMesh.
    mesh->aabb = {};
    model.updateMesh();
    EXPECT_EQ(model.aabb().max.z, 4.0f);
    EXPECT_FALSE(mesh->displayLists.empty());
    EXPECT_EQ(model.name(), "");
}

TEST(MeshModelMesh, BuiltOnTheTaskThreadsContext)
{
    auto mesh = cwmesh::Simple3DObject::makeCube(1.0f);
    std::shared_ptr<MeshModel> model;
    // Display lists belong to the share group and not to one context, so lists made on the other
    // thread must be valid names here.
    gltest::runInSharedContext([&] { model = std::make_shared<MeshModel>(mesh); });
    ASSERT_FALSE(mesh->displayLists.empty());
    for (std::uint32_t id : mesh->displayLists)
        EXPECT_TRUE(glIsList(id));
}

// --- prime tower

TEST_F(DocumentDrawTest, PrimeTowerRequestsAndVisibility)
{
    PrimeTower tower(&scene);
    EXPECT_EQ(tower.size(), 1.0f);
    EXPECT_EQ(tower.thickness(), 0.1f);
    EXPECT_EQ(tower.height(), 1.0f);
    tower.setHeight(0);
    EXPECT_FALSE(tower.isVisible());
    tower.setHeight(0.002f);
    EXPECT_TRUE(tower.isVisible());
    tower.updateMesh();
    // Setting UT_NONE by hand makes the next request visible. After updateMesh the first real
    // change asks for a redraw, and the thickness change that follows stays silent because the
    // mesh has not been rebuilt since. An error change asks again all the same.
    scene.m_updateType = UT_NONE;
    tower.setSize(1.0f);
    EXPECT_EQ(scene.updateType(), UT_NONE) << "the same size again";
    tower.setSize(4.0f);
    EXPECT_EQ(scene.updateType(), UT_PRIME_TOWER);
    scene.m_updateType = UT_NONE;
    tower.setThickness(1.0f);
    EXPECT_EQ(scene.updateType(), UT_NONE) << "one request per burst";
    tower.setError(true);
    EXPECT_EQ(scene.updateType(), UT_PRIME_TOWER);
    auto copy = tower.duplicate();
    EXPECT_EQ(copy->size(), 4.0f);
    EXPECT_TRUE(copy->isError());
}

TEST_F(DocumentDrawTest, PrimeTowerOpaqueTranslucentAndError)
{
    PrimeTower tower(&scene);
    tower.setSize(4.0f);
    tower.setThickness(1.0f);
    tower.setHeight(3.0f);
    // A red background shows through the hollow and the translucent wall, where black could not be
    // told from a dark side. The tower is 4 wide with walls of 1, so its right wall covers pixels
    // 40 to 47 and the hollow 24 to 39.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    tower.render(1.0f, ET_RIGHT);
    save("prime_tower.png");
    EXPECT_EQ(pixel(44, 32), green) << "the wall";
    EXPECT_EQ(pixel(32, 32), red) << "the hollow inside";
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    tower.render(0.5f, ET_RIGHT);
    const Rgba half = pixel(44, 32);
    // The red background shows through both the lit top and the dark bottom of the wall.
    EXPECT_GT(half[0], 32);
    EXPECT_LT(half[0], 200);
    EXPECT_GT(half[1], 32);
    EXPECT_LT(half[1], 200);

    tower.setError(true);
    // The error colour must win in each of these render modes, whatever colour the mode would
    // otherwise give.
    for (RenderMode mode : {RM_MODEL_EDIT, RM_PREVIEW, RM_SUPPORT_EDIT, RM_SCAFFOLD_EDIT, RM_PRIME_TOWER_EDIT})
    {
        scene.setRenderMode(mode, true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        tower.render(1.0f, ET_RIGHT);
        EXPECT_EQ(pixel(44, 32), magenta) << "render mode " << mode;
    }
    glClearColor(0, 0, 0, 1);
}

TEST_F(DocumentDrawTest, PrimeTowerDegenerateSizesDrawWithoutHarm)
{
    // The cases are no size at all, no wall, and a wall too thick for its tower: 4 - 2 * 3 leaves
    // an inner width of -2. Each must draw without a GL error and leave a finite box.
    for (const auto& [size, wall] : {std::pair{0.0f, 0.1f}, {4.0f, 0.0f}, {4.0f, 3.0f}})
    {
        PrimeTower tower(&scene);
        tower.setSize(size);
        tower.setThickness(wall);
        tower.setHeight(2.0f);
        tower.render(1.0f, ET_RIGHT);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const cwmesh::AABB& box = tower.mesh()->aabb;
        for (float v : {box.min.x, box.min.y, box.max.x, box.max.y, box.max.z})
            EXPECT_TRUE(std::isfinite(v)) << size << " " << wall;
    }
}

TEST_F(DocumentDrawTest, PrimeTowerPickGivesPlateCoordinates)
{
    PrimeTower tower(&scene);
    tower.setSize(4.0f);
    tower.setThickness(1.0f);
    tower.setHeight(3.0f);
    tower.setPosition({10, 5});
    // Nothing is drawn in this test, so the mesh is brought up to the new sizes by hand before
    // picking.
    tower.updateMesh();
    PickInfo info;
    // The tower stands at x 10 with its right wall from 11 to 12, so a ray at 11.5 meets the wall.
    // The point comes back with the tower's position included.
    ASSERT_TRUE(tower.pointPick(info, {{11.5f, 5, 10}, {0, 0, -1}}));
    expectNear(info.point, {11.5f, 5, 3});
    EXPECT_NEAR(info.normal.z, 1.0f, 1e-4f);
    EXPECT_EQ(info.model, nullptr);
    EXPECT_FALSE(tower.pointPick(info, {{10, 5, 10}, {0, 0, -1}})) << "through the hollow";
    EXPECT_EQ(info.distance, FLOAT_MAX);
    // A tower of height 0 is invisible and cannot be picked either, even though updateMesh has not
    // run again.
    tower.setHeight(0);
    EXPECT_FALSE(tower.pointPick(info, {{11.5f, 5, 10}, {0, 0, -1}}));
}

// --- scaffold columns

namespace
{

// Leaves out the first and last vertices, which are the centres of the two end caps. Writing i + 1
// < size instead of subtracting 1 from the size keeps an empty mesh from wrapping around. Heights
// are compared exactly, so vertices of one ring must share the very same z.
std::set<float> ringHeights(const cwmesh::Mesh& mesh)
{
    std::set<float> z;
    for (std::size_t i = 1; i + 1 < mesh.vertices.size(); ++i)
        z.insert(mesh.vertices[i].z);
    return z;
}

// Every directed edge of a closed, consistently wound mesh has its reverse.
bool closed(const cwmesh::Mesh& mesh)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
        for (int k = 0; k < 3; ++k)
            ++edges[{mesh.indices[3 * t + k], mesh.indices[3 * t + (k + 1) % 3]}];
    for (const auto& [edge, count] : edges)
    {
        const auto twin = edges.find({edge.second, edge.first});
        // A missing twin means a hole, and a count above 1 means two triangles run along the edge
        // in the same direction, so one of them is wound the wrong way or doubled. A mesh without
        // triangles counts as closed.
        if (count != 1 || twin == edges.end() || twin->second != 1)
            return false;
    }
    return true;
}

} // namespace

TEST(ScaffoldColumn, DefaultsGivePadAndPost)
{
    ScaffoldSupport column;
    column.setSupportParam(ScaffoldSupportParam());
    ASSERT_EQ(column.parts().size(), 2u);
    const auto& pad = column.parts()[0];
    const auto& post = column.parts()[1];
    // The pad is 0.5 thick and sits on the post, so the post ends at 9.5 and the column at 10.
    EXPECT_EQ(pad.matrix.getTrans().z, 9.5f);
    EXPECT_NEAR(pad.mesh.mesh()->aabb.max.x, 2.5f, 1e-4f);
    EXPECT_NEAR(pad.mesh.mesh()->aabb.max.z, 0.5f, 1e-4f);
    EXPECT_EQ(post.mesh.mesh()->vertices.size(), 66u);
    // Two rings of 32 make 64 triangles for the side and 32 for each cap; the vertices are 2 * 32
    // plus the two cap centres.
    EXPECT_EQ(post.mesh.mesh()->triangleCount(), 128u);
    EXPECT_EQ(ringHeights(*post.mesh.mesh()), (std::set<float>{0.0f, 9.5f}));
    EXPECT_NEAR(post.mesh.mesh()->aabb.max.x, 1.0f, 1e-4f);
    column.setPosition({20, 30, 0});
    column.setBaseHeight(5);
    // The box leaves the placement out.
    expectNear(column.aabb().min, {-2.5f, -2.5f, 0});
    expectNear(column.aabb().max, {2.5f, 2.5f, 10});
    const auto list = column.meshInfoList();
    ASSERT_EQ(list.size(), 2u);
    // The placed parts include the base height, 9.5 + 5 = 14.5, while position() still gives what
    // was set.
    expectNear(list[0].second.getTrans(), {20, 30, 14.5f});
    expectNear(column.position(), {20, 30, 0});
}

TEST(ScaffoldColumn, PartsTable)
{
    struct Case
    {
        const char* name;
        ScaffoldSupportParam param;
        std::size_t parts;
        std::size_t postTriangles;
        std::set<float> rings;
    };
    // Each band between two rings adds 64 triangles, and the caps add 64 together. With head 1 and
    // foot 2 the post of 9.5 has rings at 0, 2, 8.5 and 9.5, so 3 * 64 + 64 = 256.
    const Case cases[] = {
        {"no pad", {10, 5, 0, 2, 2, 0, 2, 0}, 1, 128, {0, 10}},
        {"only the pad", {0.5f, 5, 0.5f, 2, 2, 0, 2, 0}, 1, 0, {}},
        {"head 1 and foot 2", {10, 5, 0.5f, 2, 3, 1, 4, 2}, 2, 256, {0, 2, 8.5f, 9.5f}},
        {"head only", {10, 5, 0.5f, 2, 3, 1, 2, 0}, 2, 192, {0, 8.5f, 9.5f}},
        {"nothing", {0, 5, 0, 2, 2, 0, 2, 0}, 0, 0, {}},
        {"negative values", {-3, 5, -1, 2, 2, -1, 2, -1}, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        ScaffoldSupport column;
        column.setSupportParam(c.param);
        ASSERT_EQ(column.parts().size(), c.parts) << c.name;
        // Without a post the last part would be the pad, or there would be no part at all to take.
        if (c.postTriangles == 0)
            continue;
        const cwmesh::Mesh& post = *column.parts().back().mesh.mesh();
        EXPECT_EQ(post.triangleCount(), c.postTriangles) << c.name;
        EXPECT_EQ(post.vertices.size(), 32 * c.rings.size() + 2) << c.name;
        EXPECT_EQ(ringHeights(post), c.rings) << c.name;
        EXPECT_TRUE(closed(post)) << c.name;
    }
    // The lambda returns a copy of the parts, which the loop keeps alive after the column itself
    // is gone.
    for (const ScaffoldSupport::Part& part : [] {
             ScaffoldSupport column;
             column.setSupportParam(ScaffoldSupportParam());
             return column.parts();
         }())
        EXPECT_TRUE(closed(*part.mesh.mesh()));
}

TEST(ScaffoldColumn, SmallChangesKeepAnExistingColumn)
{
    ScaffoldSupport column;
    ScaffoldSupportParam p;
    p.height = 10.0005f;
    column.setSupportParam(p);
    ASSERT_EQ(column.parts().size(), 2u) << "a column without parts is built whatever the change";
    const auto post = column.parts()[1].mesh.mesh();
    // A step of 0.0005 is too small to rebuild. The mesh stays and so does the stored height of
    // 10.0005, so the parameters keep describing the column that was built.
    p.height = 10.0f;
    column.setSupportParam(p);
    EXPECT_EQ(column.parts()[1].mesh.mesh(), post);
    EXPECT_EQ(column.supportParam().height, 10.0005f);
    p.height = 12.0f;
    column.setSupportParam(p);
    EXPECT_NE(column.parts()[1].mesh.mesh(), post);
}

TEST(ScaffoldColumn, PickSetsOnlyDistancePointAndNormal)
{
    ScaffoldSupport column;
    column.setSupportParam(ScaffoldSupportParam());
    column.setPosition({20, 30, 0});
    Scene scene;
    column.setScene(&scene);
    column.aabb();
    column.setPosition({20, 30, 0.5f});
    EXPECT_EQ(scene.updateType(), UT_SCAFFOLD_COLUMN);
    PickInfo info;
    auto marker = std::make_shared<Support>();
    // The marker shows that a hit leaves the support field as the caller had it.
    info.support = marker;
    ASSERT_TRUE(column.pointPick(info, {{20, 30, 20}, {0, 0, -1}}));
    // The column is raised by 0.5, so its top is at 10.5 and the ray from z 20 travels 9.5.
    expectNear(info.point, {20, 30, 10.5f});
    EXPECT_NEAR(info.normal.z, 1.0f, 1e-4f);
    EXPECT_NEAR(info.distance, 9.5f, 1e-4f);
    EXPECT_EQ(info.support, marker);
    EXPECT_EQ(info.model, nullptr);
    EXPECT_FALSE(column.pointPick(info, {{30, 30, 20}, {0, 0, -1}}));
    std::vector<PickInfo> out;
    const int viewport[4] = {0, 0, 100, 100};
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The rectangle covers the whole viewport and still picks nothing, because columns take no
    // part in rectangle picks.
    EXPECT_FALSE(column.rectanglePick({0, 0}, {100, 100}, {}, projection, viewport));
    EXPECT_FALSE(column.rectanglePickSupport(out, {0, 0}, {100, 100}, {}, projection, viewport));
}

TEST_F(DocumentDrawTest, ScaffoldPlateAndColumnColours)
{
    ScaffoldPlane plate(6, 6);
    plate.setScene(&scene);
    plate.setPlaneParam({1.0f, 0.5f, 0, 1.0f});
    ScaffoldSupport column;
    column.setSupportParam({0.5f, 2, 0.5f, 1, 1, 0, 1, 0});
    column.setScene(&scene);
    column.setPosition({2, 2, 2});
    plate.render(MRM_NORMAL, {}, CT_NONE, 0, 1);
    column.render(MRM_NORMAL, {}, CT_NONE, 0, 1);
    save("scaffold.png");
    // Pixel 10 is at about -2.7, still on the plate, which is 6 wide, and well away from the
    // column at 2.
    EXPECT_EQ(pixel(10, 10), green) << "the plate in the right head's colour";
    EXPECT_EQ(pixel(48, 48), green) << "the column's pad";
    scene.setRenderMode(RM_SCAFFOLD_EDIT, true);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    plate.render(MRM_NORMAL, {}, CT_NONE, 0, 1);
    EXPECT_EQ(pixel(10, 10), red) << "the support colour while scaffolds are edited";
}
