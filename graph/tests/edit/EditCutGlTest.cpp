/*
 * Checks the cutting tool of EditManagerImpl on drawn meshes: where the plane lands, how a drag
 * moves it, and what cutModel hands back. A test picks cubes, asks for a plane by axis, by a drawn
 * line or as a ready plane, and reads it back through getCutPlaneInfo and the scene's m_cutPlane.
 * The cut tests reuse that fixture and pass their models explicitly, so the selection places the
 * plane while the argument list decides what is cut. Scene, pick list and command history outlive
 * a single call, so the fixture sets them up before a test and clears them after it.
 */
#include "CutMeshes.h"
#include "CutPlane.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "GlTest.h"
#include "MeshModel.h"
#include "PickInfo.h"
#include "ScaffoldInfo.h"
#include "SlcModel.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace graph;
using graph::test::commands;
using graph::test::expectNear;
using graph::test::isClosed;
using graph::test::picks;
using graph::test::placementBits;
using graph::test::scene;
using graph::test::windowOf;

namespace
{

const float root2 = std::sqrt(2.0f);

// The plane holds the points p whose dot product with the normal equals the distance. Turning the
// normal round therefore flips the sign: z = 20 is (0, 0, 1) with 20 or (0, 0, -1) with -20.
struct PlaneInfo
{
    cwmesh::Vector3 normal;
    float distance = 0.0f;
};

// Seen from the front: a pixel right is a millimetre along X, a pixel up one along Z.
const cwmesh::Vector3 frontEye(0, -500, 0);

// A 100 mm volume in an orthographic view of one millimetre per pixel, the window centre
// (400, 300) on the origin; cubes are drawn meshes, so the tests need the GL context.
class CutToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph::test::freshEditScene(frontEye, {0, 0, 1});
    }

    void TearDown() override
    {
        // Takes the plane out of the scene while the editor still exists, so m_cutPlane is null
        // before the scene is cleared and the fixture goes away.
        editor.removeCutPlane();
        graph::test::clearEditScene();
    }

    // A cube of the edge standing on the point, picked.
    std::shared_ptr<MeshModel> pickedCube(const cwmesh::Vector3& at, float edge = 10.0f)
    {
        auto model = graph::test::standingCube(at, edge, true);
        // Adding mode lets a test call this several times and keep the earlier cubes picked.
        // Replacing mode is set again afterwards, so a later pick does not pile onto the
        // selection.
        picks()->setPickMode(PM_ADD);
        picks()->addModel(model);
        picks()->setPickMode(PM_REPLACE);
        return model;
    }

    // Passes on the editor's answer. On false the output must stay as the caller left it, which
    // the hidden plane test checks.
    bool info(PlaneInfo& out)
    {
        return editor.getCutPlaneInfo(out.normal.x, out.normal.y, out.normal.z, out.distance);
    }

    PlaneInfo info()
    {
        PlaneInfo out;
        // An ASSERT cannot be used in a function that returns a value, so a hidden plane marks the
        // test as failed and the default distance of 0 comes back.
        EXPECT_TRUE(info(out));
        return out;
    }

    bool shown() const { return scene()->m_cutPlane != nullptr && scene()->m_cutPlane->isVisible(); }

    EditManagerImpl editor;
};

// --- the plane

TEST_F(CutToolTest, AxisPlaneRunsThroughTheSelectionCentre)
{
    // Selection box from (5, 15, 10) to (15, 25, 20): its centre is (10, 20, 15).
    pickedCube({10, 20, 10});
    // The centre has a different coordinate on each axis, so a plane that took its distance from
    // the wrong axis would show up.
    const std::tuple<CutPlaneType, cwmesh::Vector3, float> cases[] = {
        {CPT_AXIS_X, {1, 0, 0}, 10.0f}, {CPT_AXIS_Y, {0, 1, 0}, 20.0f}, {CPT_AXIS_Z, {0, 0, 1}, 15.0f}};
    for (const auto& [type, normal, distance] : cases)
    {
        SCOPED_TRACE(type);
        // Each case starts without a plane, so shown() proves that this call made one. In the
        // first round there is nothing to remove, which must do no harm.
        editor.removeCutPlane();
        ASSERT_TRUE(editor.addCutPlane(type));
        EXPECT_TRUE(shown());
        const PlaneInfo plane = info();
        expectNear(plane.normal, normal);
        EXPECT_NEAR(plane.distance, distance, 1e-4f);
        // The disc covers the selection: half its diagonal and 5 more.
        EXPECT_NEAR(scene()->m_cutPlane->radius(), 5.0f * std::sqrt(3.0f) + 5.0f, 1e-4f);
    }
}

TEST_F(CutToolTest, DistanceRoundTripAndHiddenPlane)
{
    pickedCube({0, 0, 0});
    // The sevens are a marker: they must still be there after the refused query, which shows that
    // nothing is written when no plane is visible.
    PlaneInfo untouched{{7, 7, 7}, 7};
    EXPECT_FALSE(info(untouched)) << "hidden after construction";
    EXPECT_FALSE(editor.setCutPlaneDistance(12.5f));
    expectNear(untouched.normal, {7, 7, 7});
    EXPECT_EQ(untouched.distance, 7.0f);

    ASSERT_TRUE(editor.addCutPlane(CPT_AXIS_Y));
    EXPECT_TRUE(editor.setCutPlaneDistance(12.5f));
    PlaneInfo plane = info();
    expectNear(plane.normal, {0, 1, 0});
    EXPECT_EQ(plane.distance, 12.5f);
    // NaN is refused and the last good distance stays. Once stored, it would make later
    // comparisons with the plane false.
    EXPECT_FALSE(editor.setCutPlaneDistance(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(info().distance, 12.5f);

    EXPECT_TRUE(editor.removeCutPlane());
    EXPECT_EQ(scene()->m_cutPlane, nullptr);
    EXPECT_FALSE(info(plane));
    // After removal each call that works on a plane has to answer false, the drag calls included,
    // though the editor held a valid plane a moment ago.
    EXPECT_FALSE(editor.setCutPlaneDistance(3.0f));
    EXPECT_FALSE(editor.beginDragCutPlane(400, 300));
    EXPECT_FALSE(editor.dragCutPlane(410, 300));
}

TEST_F(CutToolTest, DrawnLineGivesThePlaneThroughItAndTheView)
{
    pickedCube({0, 0, 0});
    struct Case
    {
        const char* name;
        float x1, y1, x2, y2;
        float baseHeight;
        cwmesh::Vector3 normal;
        float distance;
    };
    // Window (450, y) is x = 50; window (x, 320) is z = 20, 15 above a level lifted by 5.
    const Case cases[] = {
        {"vertical, drawn upwards", 450.7f, 250, 450.2f, 350, 0, {1, 0, 0}, 50},
        {"vertical, drawn downwards", 450, 350, 450, 250, 0, {1, 0, 0}, 50},
        {"horizontal, left to right", 350, 320, 450, 320, 0, {0, 0, 1}, 20},
        {"horizontal, right to left", 450, 320, 350, 320, 0, {0, 0, -1}, -20},
        {"horizontal over a lifted level", 350, 320, 450, 320, 5, {0, 0, 1}, 15},
    };
    // With this view x = window x - 400 and z = window y - 300. In the first case 450.7 and 450.2
    // both truncate to 450, which makes the line exactly vertical at x = 50; unrounded ends would
    // tilt the plane. Drawing direction turns the normal for the horizontal lines but not for the
    // vertical ones.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Distances count from the level's base, so the line at z = 20 over a base of 5 reads 15.
        // The level is removed at the end of its round, so it cannot shift the checks that follow.
        if (c.baseHeight != 0.0f)
        {
            ScaffoldInfo level;
            level.baseHeight = c.baseHeight;
            scene()->addScaffold(level, 1);
        }
        editor.removeCutPlane();
        EXPECT_FALSE(editor.addCutPlane(c.x1, c.y1, c.x2, c.y2)) << "the drawn form always answers false";
        EXPECT_TRUE(shown());
        const PlaneInfo plane = info();
        expectNear(plane.normal, c.normal);
        EXPECT_NEAR(plane.distance, c.distance, 1e-3f);
        if (c.baseHeight != 0.0f)
            scene()->removeScaffold(1);
    }

    editor.removeCutPlane();
    scene()->setRenderMode(RM_SUPPORT_EDIT, true);
    // The drawn form answers false even when it works, so this result alone proves nothing. The
    // shown() check after it tells that support editing blocks the plane.
    EXPECT_FALSE(editor.addCutPlane(450, 250, 450, 350));
    EXPECT_FALSE(shown());
    // The render mode belongs to the scene, not to the editor, so it is put back by hand.
    scene()->setRenderMode(RM_MODEL_EDIT, true);
}

TEST_F(CutToolTest, NothingPickedOrNoLineIsRefused)
{
    pickedCube({0, 0, 0});
    testing::internal::CaptureStdout();
    // The same pixel twice, after truncation: no direction, no plane.
    EXPECT_FALSE(editor.addCutPlane(410.2f, 300.9f, 410.8f, 300.1f));
    EXPECT_FALSE(shown());
    // From here on the selection is empty, so there is no centre to run an axis plane through and
    // nothing for a drawn line to cut.
    picks()->reset();
    EXPECT_FALSE(editor.addCutPlane(CPT_AXIS_Z));
    EXPECT_FALSE(editor.addCutPlane(450, 250, 450, 350));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shown());
    EXPECT_EQ(scene()->m_cutPlane, nullptr);
    PlaneInfo plane;
    EXPECT_FALSE(info(plane));
    // Three refused calls, one printed line each: the line without direction, then both forms with
    // nothing picked.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

TEST_F(CutToolTest, DragMovesThePlaneAlongItsNormalOnly)
{
    // From the front and above at 45 degrees: a pixel up moves a millimetre along (0, 1, 1) / root 2
    // in the plane facing the screen, a pixel right a millimetre along X.
    graph::test::fixView(scene(), {0, -500, 500}, {0, 0, 1});
    pickedCube({0, 0, 0});
    ASSERT_TRUE(editor.addCutPlane(CPT_AXIS_Y));
    ASSERT_EQ(info().distance, 0.0f);
    // The disc beside the cube, where nothing stands before it.
    scene()->m_cutPlane->updateTransform();
    // The point lies on the plane y = 0, 10 from the disc's centre (0, 0, 5). That is inside the
    // radius of 13.66 and outside the cube, which ends at x = 5.
    const cwmesh::Vector2 disc = windowOf(scene(), {10, 0, 5});
    // Rounded to the nearest whole pixel, so the pick and the drag calls start from the same
    // position.
    const float x = std::floor(disc.x + 0.5f), y = std::floor(disc.y + 0.5f);

    PickInfo hit;
    // The pick has to come before beginDragCutPlane, which goes by what was hit last and not by
    // its own coordinates: the same x and y start a drag here and are refused at the end of the
    // test.
    ASSERT_TRUE(scene()->pointPick(hit, {x, y}));
    ASSERT_TRUE(scene()->m_cutPlane->isPicked());
    EXPECT_TRUE(editor.beginDragCutPlane(x, y));
    EXPECT_TRUE(editor.dragCutPlane(x + 30, y)) << "along the plane";
    EXPECT_NEAR(info().distance, 0.0f, 1e-4f);
    EXPECT_TRUE(editor.dragCutPlane(x + 30, y + 10));
    // Only the part of the move along the normal counts. Ten pixels up are 10 mm along (0, 1, 1) /
    // root 2, which gives 7.07 along Y; the 30 pixels to the right add nothing.
    EXPECT_NEAR(info().distance, 10.0f / root2, 1e-3f);
    EXPECT_TRUE(editor.dragCutPlane(x, y - 10));
    // Ten pixels below the press, so the plane has passed its starting place and the distance
    // turns negative.
    EXPECT_NEAR(info().distance, -10.0f / root2, 1e-3f);
    EXPECT_TRUE(editor.endDragCutPlane());
    expectNear(info().normal, {0, 1, 0});

    // A press away from the disc picks the cube: the drag that follows is not the plane's.
    ASSERT_TRUE(scene()->pointPick(hit, windowOf(scene(), {0, -5, 5})));
    EXPECT_FALSE(editor.beginDragCutPlane(x, y));
}

// --- the cut

// Progress reports as they came, or a throw at the first report from `throwFrom` on.
struct Progress
{
    std::vector<int> reports;
    // The default lies above any percentage, so a Progress without further settings only records.
    int throwFrom = std::numeric_limits<int>::max();
    int kind = 0;

    // The callback is a plain function, so the object travels through the user pointer. The value
    // is stored before the throw, and the report that fails is therefore in the list too.
    static void report(int value, void* user)
    {
        auto* self = static_cast<Progress*>(user);
        self->reports.push_back(value);
        if (value < self->throwFrom)
            return;
        switch (self->kind)
        {
        // The kinds cover the different ways out of cutModel: out of memory, a runtime error,
        // another std::exception, and a thrown int that only a catch-all handler can take.
        case 0:
            throw std::bad_alloc();
        case 1:
            throw std::runtime_error("broken");
        case 2:
            throw std::logic_error("odd");
        default:
            throw 7;
        }
    }
};

class CutModelTest : public CutToolTest
{
protected:
    std::int32_t cut(const ModelPtrs& models, bool keepPosition, Progress* progress = nullptr)
    {
        // Cleared here because cutModel leaves the lists alone when it fails or gets no models;
        // old entries would then pass for new ones.
        results.clear();
        originals.clear();
        return editor.cutModel(results, originals, models, keepPosition, progress ? &Progress::report : nullptr,
                               progress);
    }

    // For each cut model results holds two pieces, the one on the side the normal points to first.
    // originals holds the cut model itself once.
    ModelPtrs results, originals;
};

TEST_F(CutModelTest, ZPlaneSeparatesThePiecesDiagonally)
{
    const auto cube = pickedCube({0, 0, 0});
    cube->setExtruder(ET_RIGHT);
    const auto before = placementBits(*cube);
    ASSERT_TRUE(editor.addCutPlane(CPT_AXIS_Z));
    // A tenth of the box's diagonal, 10 root 3.
    const float g = std::sqrt(3.0f);
    struct Case
    {
        bool keepPosition;
        cwmesh::AABB upper, lower;
    };
    // For a Z plane the gap runs along X and Y, not along Z. With g = 1.73 the upper piece starts
    // at -5 + 1.73 = -3.27 and the lower one at -6.73, while both keep their heights.
    const Case cases[] = {
        {false, {{-5 + g, -5 + g, 5}, {5 + g, 5 + g, 10}}, {{-5 - g, -5 - g, 0}, {5 - g, 5 - g, 5}}},
        {true, {{-5, -5, 5}, {5, 5, 10}}, {{-5, -5, 0}, {5, 5, 5}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keepPosition ? "kept in place" : "moved apart");
        ASSERT_EQ(cut({cube}, c.keepPosition), 0);
        ASSERT_EQ(results.size(), 2u);
        ASSERT_EQ(originals, ModelPtrs{cube});
        const cwmesh::AABB* boxes[2] = {&c.upper, &c.lower};
        for (int k = 0; k < 2; ++k)
        {
            const auto piece = std::dynamic_pointer_cast<MeshModel>(results[k]);
            ASSERT_TRUE(piece);
            expectNear(piece->aabb().min, boxes[k]->min, 1e-4f);
            expectNear(piece->aabb().max, boxes[k]->max, 1e-4f);
            // A closed mesh means the opening left by the plane was capped on both pieces.
            EXPECT_TRUE(isClosed(*piece->mesh()));
            EXPECT_EQ(piece->extruder(), ET_RIGHT);
            EXPECT_TRUE(piece->supports().empty());
        }
    }
    EXPECT_EQ(placementBits(*cube), before) << "the source is left as it was";
    // Putting the pieces into the scene is a separate step, replaceModel, and that is the one that
    // can be undone.
    EXPECT_FALSE(commands()->canUndo()) << "the cut records nothing";
}

TEST_F(CutModelTest, ModelsThePlaneCannotCutAreLeftOut)
{
    const auto cut1 = pickedCube({0, 0, 0});
    const auto missed = pickedCube({30, 0, 20});
    const auto broken = pickedCube({-30, 0, 0});
    cwmesh::Matrix4 notFinite = broken->transformedMatrix();
    // Column 3 of row 0 is the shift along X, so this model has no finite place and cannot be cut.
    notFinite[0][3] = std::numeric_limits<float>::infinity();
    broken->setInitMatrix(notFinite);
    const auto contour = std::make_shared<SlcModel>();
    ASSERT_TRUE(editor.addCutPlane(CPT_AXIS_Z));
    // The distance is set by hand because the plane starts at the centre of a selection that
    // reaches from z = 0 to 30 and holds the infinite cube. At 5 it halves the first cube, passes
    // below the one standing at z = 20, and has the broken one in the list.
    ASSERT_TRUE(editor.setCutPlaneDistance(5.0f));

    EXPECT_EQ(cut({cut1, missed, broken, contour}, false), 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(originals, ModelPtrs{cut1});
    // The pieces are moved apart here, so one model with an infinite place must not leak into the
    // shift given to the others.
    for (const ModelPtr& piece : results)
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_TRUE(std::isfinite(piece->fullTransformedMatrix(false)[r][col]));

    // Nothing cut, or nothing to cut: 0 with empty lists, or with the lists untouched.
    EXPECT_EQ(cut({missed, contour}, false), 0);
    EXPECT_TRUE(results.empty() && originals.empty());
    // cutModel is called directly, since cut() would empty the lists first and hide whether an
    // empty model list leaves them untouched.
    results = {cut1};
    EXPECT_EQ(editor.cutModel(results, originals, {}, false, nullptr, nullptr), 0);
    EXPECT_EQ(results, ModelPtrs{cut1});
}

TEST_F(CutModelTest, ProgressPerModel)
{
    const ModelPtrs models{pickedCube({0, 0, 0}), pickedCube({20, 0, 0}), pickedCube({-20, 0, 0})};
    ASSERT_TRUE(editor.addCutPlane(CPT_AXIS_Z));
    Progress progress;
    ASSERT_EQ(cut(models, false, &progress), 0);
    EXPECT_EQ(results.size(), 6u);
    // Each model gets 33 of the 100 points and reports five times within its share: 9, 19, 26, 31,
    // 33, then the same with 33 and 66 added. Whole numbers make the last report 99, not 100.
    EXPECT_EQ(progress.reports,
              (std::vector<int>{9, 19, 26, 31, 33, 42, 52, 59, 64, 66, 75, 85, 92, 97, 99}));
}

TEST_F(CutModelTest, FailuresGiveTheirCodeAndChangeNothing)
{
    const ModelPtrs models{pickedCube({0, 0, 0}), pickedCube({20, 0, 0}), pickedCube({-20, 0, 0})};
    ASSERT_TRUE(editor.addCutPlane(CPT_AXIS_Z));
    struct Case
    {
        int kind;
        std::int32_t code;
        const char* line;
    };
    const Case cases[] = {{0, 2, "Bad Alloc: std::bad_alloc\n"},
                          {1, 3, "Runtime Error: broken\n"},
                          {2, 3, "Unknown Error: odd\n"},
                          {3, 1, "Unknown Error!\n"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The first model is cut whole; the failure comes while the second one is.
        Progress progress;
        // The first model's reports end at 33, so the throw comes at 42, the first report of the
        // second model.
        progress.throwFrom = 34;
        progress.kind = c.kind;
        // One entry in results and two in originals: clearing, filling or swapping the lists on
        // failure would be noticed.
        const ModelPtr sentinel = models[1];
        results = {sentinel};
        originals = {sentinel, sentinel};
        testing::internal::CaptureStdout();
        EXPECT_EQ(editor.cutModel(results, originals, models, false, &Progress::report, &progress), c.code);
        const std::string out = testing::internal::GetCapturedStdout();
        // Before it, the pieces of the first model say they were dropped.
        EXPECT_EQ(out.substr(out.find_last_of('\n', out.size() - 2) + 1), c.line) << out;
        // Two lines for the two dropped pieces of the first model, then the error line.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
        EXPECT_EQ(results, ModelPtrs{sentinel});
        EXPECT_EQ(originals, (ModelPtrs{sentinel, sentinel}));
    }
    EXPECT_EQ(scene()->getModel(true).size(), 3u);
}

TEST_F(CutModelTest, PiecesOfAnUnevenlyScaledModelMeetThePlaneShown)
{
    const auto model = pickedCube({0, 0, 0});
    model->scale({2, 1, 1}, SP_MODEL_CENTER, cwmesh::Vector3::zero);
    // After uneven scaling and a turn, a normal no longer maps into model space the way a point
    // does. A plane converted wrongly would cut at another tilt, which an unscaled cube would not
    // reveal.
    model->rotate(cwmesh::Vector3(0, 1, 1).normalisedCopy(), 0.5f, RP_MODEL_CENTER, cwmesh::Vector3::zero);
    const cwmesh::Vector3 c = model->aabb().getCenter();
    const cwmesh::Vector3 n = cwmesh::Vector3(1, 0, 1).normalisedCopy();
    // cwmesh::Plane keeps its offset with the opposite sign to the reported distance, so -n.c puts
    // the plane through the centre c.
    ASSERT_TRUE(editor.addCutPlane(cwmesh::Plane(n, -n.dotProduct(c))));
    const cwmesh::Plane shownPlane = scene()->m_cutPlane->plane();

    // The pieces stay in place; moved apart, their caps would no longer lie on the plane.
    ASSERT_EQ(cut({model}, true), 0);
    ASSERT_EQ(results.size(), 2u);
    const auto& source = model->mesh()->vertices;
    // Corners taken over from the source keep their exact coordinates, so a piece vertex missing
    // from this set was made by the cut.
    const std::set<std::tuple<float, float, float>> old = [&] {
        std::set<std::tuple<float, float, float>> s;
        for (const cwmesh::Vector3& v : source)
            s.insert({v.x, v.y, v.z});
        return s;
    }();
    for (const ModelPtr& result : results)
    {
        const auto piece = std::dynamic_pointer_cast<MeshModel>(result);
        const cwmesh::Matrix4 m = piece->fullTransformedMatrix(false);
        int capVertices = 0;
        for (const cwmesh::Vector3& v : piece->mesh()->vertices)
        {
            if (old.count({v.x, v.y, v.z}))
                continue;
            ++capVertices;
            EXPECT_NEAR(shownPlane.getDistance(m * v), 0.0f, 1e-3f);
        }
        // A cap needs at least a triangle. Without this count a piece with no new vertices would
        // pass the loop unchecked.
        EXPECT_GE(capVertices, 3);
    }
}

TEST_F(CutModelTest, OnTheTaskThreadThenReplacedAsOneStep)
{
    const auto cube = pickedCube({0, 0, 0});
    ASSERT_TRUE(editor.addCutPlane(CPT_AXIS_X));
    // cutModel still uses the last plane after it was taken off the screen, so the tool may hide
    // it before the work starts.
    editor.removeCutPlane();
    // Neither success nor one of the failure codes, so a task that did not run cannot look like a
    // finished cut.
    std::int32_t code = -1;
    gltest::runInSharedContext([&] { code = cut({cube}, false); });
    ASSERT_EQ(code, 0);
    ASSERT_EQ(results.size(), 2u);
    for (const ModelPtr& result : results)
    {
        const auto& lists = std::dynamic_pointer_cast<MeshModel>(result)->mesh()->displayLists;
        ASSERT_FALSE(lists.empty());
        for (std::uint32_t id : lists)
            EXPECT_TRUE(glIsList(id)) << "made in the shared context";
    }
    // An X plane moves the pieces apart along X only.
    EXPECT_NEAR(results[0]->aabb().min.x, std::sqrt(3.0f), 1e-4f);
    // The lower half reaches from x = -5 to 0 and moves by a tenth of the diagonal, 1.73, away
    // from the plane.
    EXPECT_NEAR(results[1]->aabb().max.x, -std::sqrt(3.0f), 1e-4f);
    EXPECT_NEAR(results[0]->aabb().min.y, -5.0f, 1e-4f);

    ASSERT_TRUE(editor.replaceModel(results, originals));
    EXPECT_EQ(scene()->getModel(true), results);
    // A single undo brings back the cube and takes out both pieces.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(scene()->getModel(true), ModelPtrs{cube});
}

} // namespace
