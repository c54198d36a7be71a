// Supports placed and removed one at a time with the mouse: picks through a fixed view,
// previews, the dragged, vertical and clicked supports, removal, and their undo steps.
#include "BaseFrame.h"
#include "ColorManager.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "FixedView.h"
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"
#include "SupportEditTestSupport.h"
#include "SupportGenerator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace graph;
using cwmesh::Vector3;
using graph::test::commands;
using graph::test::expectNear;
using graph::test::picks;
using graph::test::scene;
using graph::test::supportCache;

namespace
{

// An open quad, corners in order: counter-clockwise seen from above faces up. Picks hit
// either side, so a quad facing down stands for the underside of an overhang.
std::shared_ptr<MeshModel> quad(const std::array<Vector3, 4>& c)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    mesh->vertices.assign(c.begin(), c.end());
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->generateNormal();
    mesh->updateBoundingBox();
    auto model = std::make_shared<MeshModel>(mesh);
    scene()->addModel(model);
    return model;
}

std::shared_ptr<MeshModel> flat(float x0, float y0, float x1, float y1, float z, bool facingDown)
{
    if (facingDown)
        return quad({{{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}});
    return quad({{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}});
}

// A closed box filling the corners.
std::shared_ptr<MeshModel> block(const Vector3& min, const Vector3& max)
{
    auto mesh = cwmesh::Simple3DObject::makeCube(1.0f);
    mesh->updateBoundingBox();
    const cwmesh::AABB unit = mesh->aabb;
    for (Vector3& v : mesh->vertices)
        v = min + (v - unit.min) / (unit.max - unit.min) * (max - min);
    mesh->updateBoundingBox();
    auto model = std::make_shared<MeshModel>(mesh);
    scene()->addModel(model);
    return model;
}

// A straight support from top to bottom with the generator's display parts; on the model's
// list, or on no model.
std::shared_ptr<Support> post(const ModelPtr& model, const Vector3& top, const Vector3& bottom,
                              bool topContact = false)
{
    support::SupportStructure s;
    s.topContact = topContact ? 1 : 0;
    s.bottomContact = 1;
    s.points = {top, bottom};
    s.meshes = support::SupportGenerator().getSupportMeshInfo(s, support::SupportParam());
    auto made = std::make_shared<Support>(s, support::SupportParam());
    if (model)
    {
        made->setParentModel(model, false);
        model->addSupport(made);
    }
    else
    {
        supportCache()->addUnattachedSupport(made);
    }
    return made;
}

support::SupportParam kind(support::SupportType type)
{
    support::SupportParam p;
    p.type = type;
    return p;
}

struct Pixel
{
    int x;
    int y;
};

std::size_t undoSteps()
{
    return commands()->commandStack()->undoCommands().size();
}

// A point of the overhang's face: x along it, u up its slope.
Vector3 onFace(float x, float u)
{
    return {x, -0.5f * u, 10.0f + 0.8660254f * u};
}

// A 100 mm document seen through an orthographic view of 0.01 mm per pixel, by default from
// the front and above at 45 degrees (picks see no back faces, so an overhang's underside is in
// view only where it faces the viewer); tests place supports in support editing.
class ManualSupportTest : public graph::test::SupportDocumentTest
{
protected:
    void SetUp() override
    {
        SupportDocumentTest::SetUp();
        scene()->setFrameMode(FM_SINGLE);
        scene()->addFrame(new BaseFrame({100, 100, 100}, scene()));
        look({0, -500, 500}, {0, 0, 1});
        picks()->reset();
        picks()->setPickMode(PM_REPLACE);
        scene()->setPreviewSupport(nullptr);
    }

    void TearDown() override
    {
        scene()->setPreviewSupport(nullptr);
        picks()->reset();
        scene()->setCamera(nullptr);
        SupportDocumentTest::TearDown();
    }

    static void look(const Vector3& eye, const Vector3& up)
    {
        graph::test::fixView(scene(), eye, up, 10000, 10000);
        scene()->m_projection[0] = 1.0 / 50.0;
        scene()->m_projection[5] = 1.0 / 50.0;
    }

    static Pixel pixel(const Vector3& p)
    {
        const cwmesh::Vector2 w = graph::test::windowOf(scene(), p);
        return {static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))};
    }

    static void editSupports()
    {
        scene()->setRenderMode(RM_SUPPORT_EDIT, true);
        supportCache()->initCachedSupport();
    }

    // The overhang most supports hang from: a face over x < 0 from z = 10 up, leaning out
    // towards the viewer, its normal (0, -0.866, -0.5).
    static std::shared_ptr<MeshModel> overhang()
    {
        return quad({{onFace(-20, 0), onFace(0, 0), onFace(0, 4), onFace(-20, 4)}});
    }

    // Press at one point, move to the other and, unless told not to, release there.
    bool drag(const Vector3& from, const Vector3& to, const support::SupportParam& param, bool release = true)
    {
        const Pixel a = pixel(from);
        const Pixel b = pixel(to);
        if (!editor.beginAddSupport(a.x, a.y))
            return false;
        EXPECT_TRUE(editor.dragPreviewSupport(b.x, b.y, param));
        return !release || editor.endAddSupport(b.x, b.y, param);
    }

    std::shared_ptr<Support> preview() const { return scene()->previewSupport(); }

    EditManagerImpl editor;
    const support::SupportParam tree = kind(support::Tree);
};

TEST_F(ManualSupportTest, DraggingUpOrDownMakesTheSameSupport)
{
    const auto roof = overhang();
    editSupports();
    const Vector3 top = onFace(-1, 2);
    const Vector3 foot{2, -3, 0};
    ASSERT_TRUE(drag(top, foot, tree));
    ASSERT_EQ(roof->supports().size(), 1u);
    const auto down = roof->supports()[0];
    expectNear(down->points().front(), top, 0.01f);
    expectNear(down->points().back(), foot, 0.01f);
    EXPECT_EQ(down->getParentModel(), roof);
    EXPECT_FALSE(preview()) << "the release takes the preview away";
    EXPECT_EQ(undoSteps(), 1u) << "one step per support";
    EXPECT_EQ(supportCache()->workingSupportParam().type, support::Tree);

    commands()->undo();
    EXPECT_TRUE(roof->supports().empty());
    ASSERT_TRUE(drag(foot, top, tree));
    ASSERT_EQ(roof->supports().size(), 1u);
    EXPECT_EQ(roof->supports()[0]->points(), down->points());
}

TEST_F(ManualSupportTest, ADraggedPillarRunsBetweenThePicks)
{
    const auto roof = overhang();
    editSupports();
    const Vector3 top = onFace(-1, 2);
    const Vector3 foot{2, -3, 0};
    ASSERT_TRUE(drag(top, foot, kind(support::Pillar)));
    ASSERT_EQ(roof->supports().size(), 1u);
    const auto pillar = roof->supports()[0];
    ASSERT_GE(pillar->points().size(), 3u);
    expectNear(pillar->points().front(), top, 0.01f);
    expectNear(pillar->points().back(), foot, 0.01f);
    EXPECT_EQ(pillar->param().type, support::Pillar);
    EXPECT_EQ(supportCache()->workingSupportParam().type, support::Pillar);
}

// From a support that stands on no model down onto a model: the new support would hang on
// nothing and belong to no model, so the release makes nothing rather than an empty step.
TEST_F(ManualSupportTest, ASupportBelongingNowhereIsNotMade)
{
    const auto low = block({21, -6, 0}, {26, -1, 3});
    const auto loose = post(nullptr, {20, -2, 8}, {20, -2, 0});
    editSupports();
    ASSERT_TRUE(drag({20, -2, 7.8f}, {22, -3, 3}, tree, false));
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->m_errorFlag, 0) << "a placement the rule allows";
    const Pixel end = pixel({22, -3, 3});
    EXPECT_TRUE(editor.endAddSupport(end.x, end.y, tree));
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_TRUE(low->supports().empty());
    EXPECT_TRUE(loose->children().empty());
}

// Each drag: the preview's verdict while moving, and whether the release makes a support.
TEST_F(ManualSupportTest, PlacementRule)
{
    const auto roof = overhang();
    // A slope whose normal's z is 0.3, and a support standing on the plate.
    const Vector3 rise{0, 0.3f, 0.9539392f};
    const Vector3 foot{0, 0, 5};
    quad({{foot + Vector3(-50, 0, 0), foot + Vector3(-45, 0, 0), foot + Vector3(-45, 0, 0) + rise * 4,
           foot + Vector3(-50, 0, 0) + rise * 4}});
    const auto column = post(roof, {1, -2, 7}, {1, -2, 0});
    editSupports();

    const float deg = 3.14159265f / 180.0f;
    const Vector3 top = onFace(-1, 2);
    struct Row
    {
        const char* name;
        Vector3 from;
        Vector3 to;
        bool allowed;
    };
    const Row rows[] = {
        // From the face (normal z -0.5) down to the plate.
        {"leaning 44 degrees", top, top + Vector3(top.z * std::tan(44 * deg), 0, -top.z), true},
        {"leaning 46 degrees", top, top + Vector3(top.z * std::tan(46 * deg), 0, -top.z), false},
        {"top facing up at z 0.3", foot + Vector3(-47.5f, 0, 0) + rise * 2, {-47.5f, -2, 0}, false},
        {"along the face at one height", onFace(-5, 2), onFace(-2, 2), false},
        {"top on a support facing up", {1, -2, 7}, {3, -4, 0}, true},
        {"plate to plate", {30, 30, 0}, {30, 35, 0}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::size_t before = undoSteps();
        ASSERT_TRUE(drag(row.from, row.to, tree, false));
        ASSERT_TRUE(preview());
        EXPECT_EQ(preview()->m_errorFlag, row.allowed ? 0 : 1);
        const Pixel end = pixel(row.to);
        EXPECT_TRUE(editor.endAddSupport(end.x, end.y, tree));
        EXPECT_EQ(undoSteps(), before + (row.allowed ? 1 : 0));
        EXPECT_FALSE(preview());
    }
    // A support started on a support keeps that support's model and has no tip at its top.
    ASSERT_EQ(roof->supports().size(), 3u);
    expectNear(roof->supports()[1]->points().back(), top + Vector3(top.z * std::tan(44 * deg), 0, -top.z), 0.01f);
    EXPECT_EQ(roof->supports().back()->getParentModel(), roof);
    EXPECT_EQ(roof->supports().back()->topContact(), 0);
    EXPECT_EQ(roof->supports().back()->points().size(), 3u) << "top, foot and plate";
    EXPECT_TRUE(column->children().empty());
}

TEST_F(ManualSupportTest, EndingOnASupportHangsTheNewOneOnIt)
{
    const auto roof = overhang();
    const auto column = post(roof, {1, -2, 7}, {1, -2, 0});
    editSupports();
    ASSERT_TRUE(drag(onFace(-1, 2), {1, -2, 7}, tree));
    ASSERT_EQ(column->children().size(), 1u);
    const auto hung = column->children()[0];
    EXPECT_EQ(hung->getParentSupport(), column);
    EXPECT_EQ(hung->getParentModel(), roof);
    EXPECT_EQ(roof->supports().size(), 1u) << "not a root of the model";
    EXPECT_EQ(hung->topContact(), 1);

    commands()->undo();
    EXPECT_TRUE(column->children().empty());
    commands()->redo();
    EXPECT_EQ(column->children().size(), 1u);
}

TEST_F(ManualSupportTest, PreviewPointsOfADraggedSupport)
{
    overhang();
    // A ledge half a millimetre under the face's middle.
    flat(0.1f, -1.5f, 3, -0.5f, onFace(0, 2).z - 0.5f, false);
    editSupports();
    support::SupportParam param = tree;
    param.tipLayers = 3;
    param.layerHeight = 0.2f;
    // The tip ends 0.6 mm down the line.
    const Vector3 top = onFace(-1, 2);
    const Vector3 foot{2, -3, 0};
    ASSERT_TRUE(drag(top, foot, param, false));
    ASSERT_EQ(preview()->points().size(), 3u);
    expectNear(preview()->points()[1], top + (foot - top).normalisedCopy() * 0.6f, 0.01f);
    EXPECT_EQ(preview()->topContact(), 1);
    EXPECT_EQ(preview()->m_errorFlag, 0);
    // About half a millimetre apart there is no room for the tip.
    const Vector3 edge = onFace(-0.1f, 2);
    ASSERT_TRUE(drag(edge, edge + Vector3(0.3f, 0, -0.5f), param, false));
    EXPECT_EQ(preview()->points().size(), 2u);
}

TEST_F(ManualSupportTest, LineSupports)
{
    const auto roof = overhang();
    editSupports();
    const support::SupportParam line = kind(support::Line);

    // A drag shows a preview, makes nothing, and still takes the settings.
    ASSERT_TRUE(drag(onFace(-1, 2), {2, -3, 0}, line, false));
    EXPECT_TRUE(preview());
    const Pixel end = pixel({2, -3, 0});
    EXPECT_TRUE(editor.endAddSupport(end.x, end.y, line));
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_EQ(supportCache()->workingSupportParam().type, support::Line);

    // Over the plate with nothing above: an error preview, and a click makes nothing.
    const Pixel open = pixel({30, 30, 0});
    EXPECT_TRUE(editor.mouseMoveForSupport(open.x, open.y, line, false, true));
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->m_errorFlag, 1);
    EXPECT_TRUE(editor.addSupport(open.x, open.y, line, false));
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(preview());

    // Beyond the plate and away from the models a click adds nothing: the preview of the
    // place the pointer came from goes too.
    const Pixel under = pixel(onFace(-5, 2));
    EXPECT_TRUE(editor.mouseMoveForSupport(under.x, under.y, line, false, true));
    ASSERT_TRUE(preview());
    const Pixel beyond = pixel({70, -3, 0});
    EXPECT_TRUE(editor.mouseMoveForSupport(beyond.x, beyond.y, line, false, true));
    EXPECT_FALSE(preview());

    // A click on the underside: a line down to the plate, belonging to the overhang.
    const Vector3 hit = onFace(-5, 2);
    EXPECT_TRUE(editor.addSupport(under.x, under.y, line, false));
    ASSERT_EQ(roof->supports().size(), 1u);
    const auto& points = roof->supports()[0]->points();
    ASSERT_EQ(points.size(), 2u);
    expectNear(points[0], hit, 0.01f);
    expectNear(points[1], {hit.x, hit.y, 0}, 0.01f);
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(ManualSupportTest, ClicksByKind)
{
    const auto roof = overhang();
    editSupports();
    const Pixel under = pixel(onFace(-5, 2));
    EXPECT_TRUE(editor.addSupport(under.x, under.y, tree, false));
    EXPECT_EQ(undoSteps(), 0u) << "a tree support needs a drag";
    EXPECT_TRUE(editor.addSupport(under.x, under.y, kind(support::Pillar), true));
    ASSERT_TRUE(preview()) << "a pillar previewed under the click";
    EXPECT_EQ(undoSteps(), 0u);

    EXPECT_TRUE(editor.addSupport(under.x, under.y, kind(support::Pillar), false));
    EXPECT_FALSE(preview());
    ASSERT_EQ(roof->supports().size(), 1u);
    const auto pillar = roof->supports()[0];
    EXPECT_NEAR(pillar->points().front().x, -5.0f, 0.01f);
    EXPECT_NEAR(pillar->points().back().z, 0.0f, 0.001f);
    EXPECT_EQ(supportCache()->workingSupportParam().type, support::Pillar);
    commands()->undo();
    EXPECT_TRUE(roof->supports().empty());
}

TEST_F(ManualSupportTest, HitsOnASupportMapToItsCentreLine)
{
    const auto at = [](bool topContact, const cwmesh::Matrix4& place) {
        support::SupportStructure s;
        s.topContact = topContact ? 1 : 0;
        s.points = {{0, 0, 10}, {0, 0, 5}, {4, 0, 1}};
        auto made = std::make_shared<Support>(s, support::SupportParam());
        made->setTransform(place);
        return made;
    };
    cwmesh::Matrix4 shifted = cwmesh::Matrix4::identity;
    shifted[0][3] = 10.0f;
    struct Row
    {
        const char* name;
        bool topContact;
        cwmesh::Matrix4 place;
        Vector3 hit;
        Vector3 expected;
    };
    const Row rows[] = {
        {"half a millimetre under a free top snaps to it", false, cwmesh::Matrix4::identity, {0.8f, 0, 9.5f},
         {0, 0, 10}},
        {"under a top on a model: the line at that height", true, cwmesh::Matrix4::identity, {0.8f, 0, 9.5f},
         {0, 0, 9.5f}},
        {"above the top", true, cwmesh::Matrix4::identity, {0.5f, 0, 11}, {0, 0, 10}},
        {"below the bottom", false, cwmesh::Matrix4::identity, {4, 0.5f, 0.5f}, {4, 0, 1}},
        {"on the leaning part", false, cwmesh::Matrix4::identity, {2.5f, 0.8f, 3}, {2, 0, 3}},
        {"at a corner the hit itself", false, cwmesh::Matrix4::identity, {0.7f, 0, 5}, {0.7f, 0, 5}},
        {"points placed by the matrix", false, shifted, {12.5f, 0, 3}, {12, 0, 3}},
    };
    for (const Row& row : rows)
        expectNear(editor.convertSupportPoint(at(row.topContact, row.place), row.hit), row.expected, 1e-4f);

    // A support without points (a project file may hold one), or none at all: the hit.
    const Vector3 hit{1, 2, 3};
    expectNear(editor.convertSupportPoint(std::make_shared<Support>(), hit), hit);
    expectNear(editor.convertSupportPoint(nullptr, hit), hit);
}

// Vertical supports beside a 20 mm block seen from the front and above.
class VerticalSupportTest : public ManualSupportTest
{
protected:
    void SetUp() override
    {
        ManualSupportTest::SetUp();
        look({0, -500, 500}, {0, 0, 1});
        box = block({-5, -5, 0}, {5, 5, 20});
        editSupports();
    }

    // Press on the plate at start and move to the height above it.
    bool begin(const Vector3& start)
    {
        const Pixel p = pixel(start);
        return editor.beginAddVerticalSupport(p.x, p.y);
    }

    std::shared_ptr<MeshModel> box;
};

TEST_F(VerticalSupportTest, StartsOnThePlateOnly)
{
    const auto loose = post(nullptr, {20, 0, 8}, {20, 0, 0});
    EXPECT_FALSE(begin({0, -5, 10})) << "on the block";
    EXPECT_FALSE(begin({20, 0, 8})) << "on a support";
    EXPECT_TRUE(begin({12, 0, 0}));
}

TEST_F(VerticalSupportTest, MarginBesideTheModels)
{
    // The margin: 20 mm x tan 45 degrees / 2 = 10 mm around the block's box.
    struct Row
    {
        Vector3 start;
        bool allowed;
    };
    const Row rows[] = {
        {{15, 0, 0}, true},   {{15.01f, 0, 0}, false}, {{-15, 0, 0}, true},
        {{-15.01f, 0, 0}, false}, {{0, -14, 0}, true},   {{0, -16, 0}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.start.x) + ", " + std::to_string(row.start.y));
        ASSERT_TRUE(begin(row.start));
        const Pixel to = pixel(row.start + Vector3(0, 0, 12));
        ASSERT_TRUE(editor.dragPreviewVerticalSupport(to.x, to.y, tree));
        ASSERT_TRUE(preview());
        EXPECT_EQ(preview()->m_errorFlag, row.allowed ? 0 : 1);
        const std::size_t before = supportCache()->unattachedSupports().size();
        EXPECT_EQ(editor.endAddVerticalSupport(to.x, to.y, tree), row.allowed);
        EXPECT_EQ(supportCache()->unattachedSupports().size(), before + (row.allowed ? 1 : 0));
        // Out of the way of the next start.
        if (row.allowed)
            commands()->undo();
    }
}

TEST_F(VerticalSupportTest, ShapeAndUndo)
{
    const Vector3 start{12, 0, 0};
    ASSERT_TRUE(begin(start));
    // Above the block: cut at its top, with a foot of baseLayers x layerHeight.
    Pixel to = pixel(start + Vector3(0, 0, 30));
    ASSERT_TRUE(editor.endAddVerticalSupport(to.x, to.y, tree));
    ASSERT_EQ(supportCache()->unattachedSupports().size(), 1u);
    const auto tall = supportCache()->unattachedSupports()[0];
    ASSERT_EQ(tall->points().size(), 3u);
    expectNear(tall->points()[0], {12, 0, 20}, 0.01f);
    expectNear(tall->points()[1], {12, 0, 0.4f}, 0.01f);
    expectNear(tall->points()[2], start, 0.01f);
    EXPECT_FALSE(tall->getParentModel());
    EXPECT_EQ(tall->bottomOnModel(), 1);
    EXPECT_EQ(tall->topContact(), 0);
    EXPECT_EQ(undoSteps(), 1u);

    // Lower than the foot: two points.
    to = pixel(start + Vector3(0, 0, 0.3f));
    ASSERT_TRUE(editor.endAddVerticalSupport(to.x, to.y, tree));
    ASSERT_EQ(supportCache()->unattachedSupports().size(), 2u);
    EXPECT_EQ(supportCache()->unattachedSupports()[1]->points().size(), 2u);

    // Below the plate: nothing.
    to = pixel(start - Vector3(0, 0, 1));
    EXPECT_FALSE(editor.endAddVerticalSupport(to.x, to.y, tree));
    EXPECT_EQ(undoSteps(), 2u);

    commands()->undo();
    commands()->undo();
    EXPECT_TRUE(supportCache()->unattachedSupports().empty());
}

TEST_F(ManualSupportTest, PreviewSwitchesAndHover)
{
    overhang();
    editSupports();
    auto shown = std::make_shared<Support>();
    shown->hide();
    scene()->setPreviewSupport(shown);
    editor.enableSupportPreview();
    EXPECT_FALSE(shown->isVisible()) << "already enabled: nothing to do";
    editor.disableSupportPreview();
    shown->show();
    editor.disableSupportPreview();
    EXPECT_TRUE(shown->isVisible()) << "already disabled";
    editor.enableSupportPreview();
    editor.disableSupportPreview();
    EXPECT_FALSE(shown->isVisible());
    editor.enableSupportPreview();
    EXPECT_TRUE(shown->isVisible());
    editor.resetPreviewedSupport();
    EXPECT_FALSE(preview());

    // Hovering: the height line follows the hit, in the support colour.
    ColorManager* colors = Singleton<ColorManager>::instance();
    colors->setModelCurrentColorForSupport({0.1f, 0.2f, 0.3f, 1.0f});
    float height = 0;
    Color colour;
    const Pixel under = pixel(onFace(-5, 2));
    const support::SupportParam pillar = kind(support::Pillar);
    colors->setModelCurrentHeightColor(5.0f, {});
    EXPECT_FALSE(editor.mouseMoveForSupport(under.x, under.y, pillar, false, false));
    colors->modelCurrentHeightColor(height, colour);
    EXPECT_EQ(height, 5.0f) << "both flags clear: nothing";
    EXPECT_FALSE(preview());
    EXPECT_TRUE(editor.mouseMoveForSupport(under.x, under.y, pillar, true, true));
    colors->modelCurrentHeightColor(height, colour);
    EXPECT_NEAR(height, onFace(-5, 2).z, 0.01f);
    EXPECT_FLOAT_EQ(colour.g, 0.2f);
    EXPECT_TRUE(preview());

    // Off every model (a pillar does not fall back to the plate): no preview, no line.
    const Pixel open = pixel({30, 30, 0});
    EXPECT_TRUE(editor.mouseMoveForSupport(open.x, open.y, pillar, true, false));
    colors->modelCurrentHeightColor(height, colour);
    EXPECT_EQ(height, FLOAT_MIN);
    EXPECT_FALSE(preview());
    EXPECT_EQ(undoSteps(), 0u);
}

// A model part below the plate, seen from underneath: its hits are raised to the plate, so
// no support point goes below it and this drag has no height to span.
TEST_F(ManualSupportTest, NothingBelowThePlate)
{
    look({0, 0, -500}, {0, 1, 0});
    const auto low = flat(0, -5, 5, 5, -0.5f, true);
    flat(5, -5, 10, 5, -2, true);
    editSupports();
    ASSERT_TRUE(drag({4.5f, 0, -0.5f}, {5.5f, 0, -2}, tree, false));
    ASSERT_TRUE(preview());
    for (const Vector3& p : preview()->points())
        EXPECT_GE(p.z, 0.0f);
    EXPECT_EQ(preview()->m_errorFlag, 1);
    const Pixel end = pixel({5.5f, 0, -2});
    EXPECT_TRUE(editor.endAddSupport(end.x, end.y, tree));
    EXPECT_TRUE(low->supports().empty());
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(ManualSupportTest, GestureWithoutAStartOrOutsideSupportEditing)
{
    const auto roof = overhang();
    const Pixel under = pixel(onFace(-1, 2));
    const Pixel foot = pixel({2, -3, 0});
    // Model editing: every gesture gives up and changes nothing.
    scene()->setPreviewSupport(std::make_shared<Support>());
    EXPECT_FALSE(editor.beginAddSupport(under.x, under.y));
    EXPECT_FALSE(editor.dragPreviewSupport(foot.x, foot.y, tree));
    EXPECT_TRUE(editor.endAddSupport(foot.x, foot.y, tree));
    EXPECT_FALSE(preview()) << "a release always takes the preview away";
    EXPECT_FALSE(editor.beginAddVerticalSupport(foot.x, foot.y));
    EXPECT_TRUE(editor.addSupport(under.x, under.y, kind(support::Pillar), false));
    EXPECT_FALSE(editor.removeSupport(under.x, under.y));
    EXPECT_TRUE(roof->supports().empty());

    // Support editing, but no press before the drag: nothing to place.
    editSupports();
    EXPECT_FALSE(editor.dragPreviewSupport(under.x, under.y, tree));
    EXPECT_TRUE(editor.endAddSupport(under.x, under.y, tree));
    EXPECT_FALSE(editor.dragPreviewVerticalSupport(foot.x, foot.y, tree));
    EXPECT_FALSE(editor.endAddVerticalSupport(foot.x, foot.y, tree));
    EXPECT_TRUE(roof->supports().empty());
    EXPECT_TRUE(supportCache()->unattachedSupports().empty());
    EXPECT_EQ(undoSteps(), 0u);

    // An empty top level.
    scene()->clearModel();
    EXPECT_FALSE(editor.beginAddSupport(under.x, under.y));
    EXPECT_FALSE(editor.removeSupport(under.x, under.y));
    EXPECT_FALSE(editor.removeModelSupport({}, true));
}

// --- removal

class SupportRemovalTest : public ManualSupportTest
{
protected:
    void SetUp() override
    {
        ManualSupportTest::SetUp();
        roof = overhang();
        // Behind the overhang's face.
        hidden = post(roof, {-5, 3, 8}, {-5, 3, 0});
        shown = post(roof, {5, 0, 8}, {5, 0, 0});
        loose = post(nullptr, {15, 0, 8}, {15, 0, 0});
        editSupports();
    }

    bool removeAt(const Vector3& p)
    {
        const Pixel at = pixel(p);
        return editor.removeSupport(at.x, at.y);
    }

    std::shared_ptr<MeshModel> roof;
    std::shared_ptr<Support> hidden;
    std::shared_ptr<Support> shown;
    std::shared_ptr<Support> loose;
};

TEST_F(SupportRemovalTest, AtAPoint)
{
    EXPECT_TRUE(removeAt({-5, 3, 8})) << "behind the overhang: nothing hit";
    EXPECT_EQ(roof->supports().size(), 2u);
    EXPECT_TRUE(removeAt({30, 30, 0})) << "no support there";
    EXPECT_EQ(undoSteps(), 0u);

    // Removed with its settings of the moment; undo puts both back.
    support::SupportParam then;
    then.postDiameter = 1.5f;
    supportCache()->setWorkingSupportParam(then);
    picks()->setHoverObject(shown);
    picks()->addSupport(shown);
    EXPECT_TRUE(removeAt({5, 0, 8}));
    EXPECT_EQ(roof->supports(), SupportPtrs{hidden});
    EXPECT_FALSE(picks()->getHoverObject());
    EXPECT_TRUE(picks()->getSupports().empty());
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(removeAt({5, 0, 8})) << "the second click finds nothing";
    EXPECT_EQ(undoSteps(), 1u);

    supportCache()->setWorkingSupportParam(support::SupportParam());
    commands()->undo();
    EXPECT_EQ(roof->supports(), (SupportPtrs{hidden, shown}));
    EXPECT_FLOAT_EQ(supportCache()->workingSupportParam().postDiameter, 1.5f);

    // A support on no model leaves the cache's list.
    EXPECT_TRUE(removeAt({15, 0, 8}));
    EXPECT_TRUE(supportCache()->unattachedSupports().empty());
    commands()->undo();
    EXPECT_EQ(supportCache()->unattachedSupports(), SupportPtrs{loose});
}

// A branch of a model's support that names no model itself (one dragged from a support on no
// model down onto it): found through the model, it leaves its parent support, and the program
// goes on.
TEST_F(SupportRemovalTest, ABranchNamingNoModel)
{
    const auto branch = post(nullptr, {8, -3, 8}, {8, -3, 0});
    supportCache()->removeUnattachedSupport(branch);
    branch->setParentSupport(shown);
    shown->addChild(branch);
    EXPECT_TRUE(removeAt({8, -3, 8}));
    EXPECT_TRUE(shown->children().empty());
    EXPECT_EQ(undoSteps(), 1u);
    commands()->undo();
    EXPECT_EQ(shown->children(), SupportPtrs{branch});
}

TEST_F(SupportRemovalTest, AMixedSelectionGoesInOneStep)
{
    EXPECT_FALSE(editor.hasSupportPicked());
    EXPECT_FALSE(editor.removePickedSupport());
    picks()->setPickMode(PM_ADD);
    picks()->addSupport(shown);
    picks()->addSupport(loose);
    EXPECT_TRUE(editor.hasSupportPicked());
    EXPECT_TRUE(editor.removePickedSupport());
    EXPECT_EQ(roof->supports(), SupportPtrs{hidden});
    EXPECT_TRUE(supportCache()->unattachedSupports().empty());
    EXPECT_FALSE(editor.hasSupportPicked());
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_FALSE(editor.removePickedSupport()) << "nothing picked any more";

    commands()->undo();
    EXPECT_EQ(roof->supports(), (SupportPtrs{hidden, shown}));
    EXPECT_EQ(supportCache()->unattachedSupports(), SupportPtrs{loose});
    commands()->redo();
    EXPECT_EQ(roof->supports(), SupportPtrs{hidden});
    EXPECT_TRUE(supportCache()->unattachedSupports().empty());
}

TEST_F(SupportRemovalTest, ModelSupports)
{
    EXPECT_FALSE(editor.removePickedModelSupport(true)) << "no model picked";

    // With undo: one step for the models' supports and those on no model.
    picks()->addModel(roof);
    EXPECT_TRUE(editor.removePickedModelSupport(true));
    EXPECT_TRUE(roof->supports().empty());
    EXPECT_TRUE(supportCache()->unattachedSupports().empty());
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(editor.removeModelSupport({}, true)) << "nothing left to remove";
    EXPECT_EQ(undoSteps(), 1u);
    commands()->undo();
    EXPECT_EQ(roof->supports(), (SupportPtrs{hidden, shown}));
    EXPECT_EQ(supportCache()->unattachedSupports(), SupportPtrs{loose});

    // Without undo, an empty list meaning the top level: the phase notes them as removed.
    EXPECT_TRUE(editor.removeModelSupport({}, false));
    EXPECT_TRUE(roof->supports().empty());
    EXPECT_TRUE(supportCache()->unattachedSupports().empty());
    EXPECT_EQ(undoSteps(), 0u) << "undo step taken back, none added";
    SupportPtrs added, removed;
    supportCache()->getCachedSupport(added, removed);
    EXPECT_EQ(removed, (SupportPtrs{hidden, shown}));
}

TEST_F(SupportRemovalTest, ModelSupportsOutsideSupportEditing)
{
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_TRUE(editor.removeModelSupport({roof}, false));
    EXPECT_TRUE(roof->supports().empty());
    SupportPtrs added, removed;
    supportCache()->getCachedSupport(added, removed);
    EXPECT_TRUE(removed.empty()) << "the cache is not told outside support editing";
    scene()->clearModel();
    EXPECT_FALSE(editor.removeModelSupport({}, false));
}

TEST_F(SupportRemovalTest, CurrentSupportType)
{
    support::SupportParam stored = kind(support::Pillar);
    supportCache()->setSupportParam(stored);
    supportCache()->setWorkingSupportParam(kind(support::Line));
    EXPECT_EQ(editor.getCurrentSupportType(), support::Line);
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_EQ(editor.getCurrentSupportType(), support::Pillar);
}

} // namespace
