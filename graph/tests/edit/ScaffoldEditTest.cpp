/*
 * Covers the scaffold levels of a scene: adding, removing and duplicating them, changing their
 * plates and columns, and recording a whole editing stay as one step. Levels lie in a list whose
 * last entry is treated as the top one; each has a base height, an optional plate, columns and
 * models. Tests load levels through small builders, act through the editor, the scene manager or a
 * command, and compare return value, printed line and levels before and after undo and redo. The
 * preview plate must exist before a level is duplicated, since its height decides where the copy
 * stands.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "CommandStack.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "FixedView.h"
#include "PickContainer.h"
#include "ScaffoldInfoUpdateCommand.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "SceneManagerImpl.h"
#include "Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace graph;
using graph::test::BoxModel;
using graph::test::commands;
using graph::test::expectNear;
using graph::test::scene;

namespace
{

using Columns = std::vector<std::shared_ptr<ScaffoldSupport>>;

// A box model whose copy is another box of the same kind.
class CopyableBox : public BoxModel
{
public:
    // Copy construction carries the box's placement along, which the duplicate test relies on when
    // it compares translations.
    ModelPtr duplicate() const override { return std::make_shared<CopyableBox>(*this); }
};

// A box model whose copy fails in the given way.
class FailingCopy : public BoxModel
{
public:
    explicit FailingCopy(std::function<void()> fail) : m_fail(std::move(fail)) {}
    // Either the callback throws, or it returns and the null result is itself the failure; both
    // ways must be handled by the caller.
    ModelPtr duplicate() const override
    {
        m_fail();
        return nullptr;
    }

private:
    std::function<void()> m_fail;
};

// Only the thickness is set; height and kind keep the parameter type's defaults.
std::shared_ptr<ScaffoldPlane> plate(float thickness = 0.5f)
{
    auto plane = std::make_shared<ScaffoldPlane>(200.0f, 200.0f);
    ScaffoldPlaneParam param;
    param.thickness = thickness;
    plane->setPlaneParam(param);
    return plane;
}

std::shared_ptr<ScaffoldSupport> column(float height, float x = 0.0f, float y = 0.0f)
{
    auto c = std::make_shared<ScaffoldSupport>();
    ScaffoldSupportParam param;
    param.height = height;
    c->setSupportParam(param);
    // The z value is 0 because a column's position is relative to its level; the level's height is
    // kept apart, as baseHeight().
    c->setPosition({x, y, 0.0f});
    return c;
}

// A plate is left out for the build-plate level, which has none of its own; raised levels are
// normally given one.
ScaffoldInfo level(float base, std::shared_ptr<ScaffoldPlane> plane = nullptr, Columns columns = {},
                   ModelPtrs models = {})
{
    ScaffoldInfo info;
    info.baseHeight = base;
    info.plane = std::move(plane);
    info.columns = std::move(columns);
    info.models = std::move(models);
    return info;
}

const std::vector<ScaffoldInfo>& levels()
{
    // This is the live list, so references to its entries must not be kept across an operation
    // that adds or removes levels.
    return scene()->m_scaffolds;
}

// The scene's levels as base heights with the identity of their objects, for comparing a
// whole document before and after.
struct LevelShape
{
    float base;
    std::shared_ptr<ScaffoldPlane> plane;
    Columns columns;
    ModelPtrs models;
    // Objects are compared by pointer. A parameter changed in place leaves two shapes equal, so
    // tests that care about thickness or column height read those separately.
    bool operator==(const LevelShape& o) const
    {
        return base == o.base && plane == o.plane && columns == o.columns && models == o.models;
    }
};

std::vector<LevelShape> shape()
{
    // The copies hold shared ownership, so objects removed from the scene stay alive and a later
    // pointer comparison cannot match a new object at a reused address.
    std::vector<LevelShape> out;
    for (const ScaffoldInfo& l : levels())
        out.push_back({l.baseHeight, l.plane, l.columns, l.models});
    return out;
}

// The scene in scaffold editing over a 200 x 200 plate seen from straight above, one
// millimetre per pixel, with one empty build-plate level and a preview plate of height 10
// and thickness 0.5.
class ScaffoldEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->addFrame(new BaseFrame({200, 200, 200}, scene()));
        scene()->setFrameMode(FM_SINGLE);
        scene()->clearScaffolds();
        // Clearing leaves no level at all, and most tests expect the build-plate level to be
        // there, so an empty one is added back.
        scene()->m_scaffolds.emplace_back();
        scene()->m_previewScaffoldSupport.reset();
        scene()->m_previewScaffoldPlane = plate();
        setPreviewHeight(10.0f);
        graph::test::fixView(scene(), {0, 0, 500}, {0, 1, 0});
        // Emptied before scaffold editing begins, so that a test starts with nothing to undo.
        commands()->clearAllCommand();
        scene()->setRenderMode(RM_SCAFFOLD_EDIT, true);
    }

    void TearDown() override
    {
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearScaffolds();
        scene()->m_scaffolds.emplace_back();
        scene()->m_previewScaffoldPlane.reset();
        scene()->m_previewScaffoldSupport.reset();
        // Picked and hovered models would otherwise be held beyond the test that created them.
        graph::test::picks()->reset();
        commands()->clearAllCommand();
    }

    // The preview plate's height as the user sets it: its stored height is one
    // thickness more.
    static void setPreviewHeight(float height)
    {
        ScaffoldPlaneParam param = scene()->m_previewScaffoldPlane->planeParam();
        // A height of 10 with thickness 0.5 is stored as 10.5, the distance by which a new level
        // rises above its source.
        param.height = height + param.thickness;
        scene()->m_previewScaffoldPlane->setPlaneParam(param);
    }

    // What the work writes to standard output.
    template <typename Work>
    static std::string printed(Work work)
    {
        // Only one capture of standard output can be active at a time, so the work must not call
        // this helper or start a capture itself.
        testing::internal::CaptureStdout();
        work();
        return testing::internal::GetCapturedStdout();
    }

    // The window pixel over the plate point at the top level's height.
    static std::pair<int, int> pixel(float x, float y)
    {
        // Uses the top level as it is at the time of the call, so levels have to be loaded before
        // a pixel is worked out.
        const cwmesh::Vector2 w = graph::test::windowOf(scene(), {x, y, scene()->topScaffoldHeight()});
        return {static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))};
    }

    // Returns the editor's result, which is 0 for a point beside the plate as well; whether a
    // column was made must be read from the scene.
    std::int32_t addColumn(float x, float y, float height, bool preview)
    {
        ScaffoldSupportParam param;
        param.height = height;
        const auto [px, py] = pixel(x, y);
        return editor.addScaffoldSupport(px, py, param, preview);
    }

    EditManagerImpl editor;
};

} // namespace

TEST_F(ScaffoldEditTest, RemoveScaffoldTableOnThreeLevels)
{
    struct Case
    {
        int index;
        std::int32_t result;
        std::size_t levelsLeft;
        std::string line;
    };
    // With three levels only the middle index 1 is refused. The indices 0, -1, 2 and the
    // out-of-range 7 each take off the top level.
    const Case cases[] = {
        {1, -1, 3, "unsupport removeScaffold index (1)\n"},
        {0, 0, 2, ""},
        {-1, 0, 2, ""},
        {2, 0, 2, ""},
        {7, 0, 2, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        commands()->clearAllCommand();
        const auto model = std::make_shared<BoxModel>();
        scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20, plate(), {column(20)}),
                                level(40, plate(), {}, {model})});
        const auto before = shape();
        // None of the cases expects 7, so a result that was not assigned would be noticed.
        std::int32_t result = 7;
        EXPECT_EQ(printed([&] { result = editor.removeScaffold(c.index); }), c.line);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(levels().size(), c.levelsLeft);
        EXPECT_EQ(commands()->canUndo(), c.result == 0);
        // A refused removal has recorded nothing, so the undo and redo checks below do not apply
        // to it.
        if (c.result != 0)
            continue;
        EXPECT_EQ(levels().back().baseHeight, 20.0f) << "the top level went";
        commands()->undo();
        EXPECT_EQ(shape(), before);
        commands()->redo();
        EXPECT_EQ(levels().size(), 2u);
    }
}

TEST_F(ScaffoldEditTest, RemovingTheBuildPlateLevel)
{
    // Index 0 is the only level here. Having nothing to remove counts as success, so the call
    // returns 0 without a step.
    EXPECT_EQ(editor.removeScaffold(0), 0);
    EXPECT_FALSE(commands()->canUndo()) << "an empty build plate has nothing to remove";
    EXPECT_EQ(levels().size(), 1u);

    const ModelPtrs models{std::make_shared<BoxModel>(), std::make_shared<BoxModel>()};
    for (const ModelPtr& m : models)
        scene()->addModel(m);
    EXPECT_EQ(editor.removeScaffold(-1), 0);
    ASSERT_EQ(levels().size(), 1u) << "an empty build plate takes the level's place";
    EXPECT_TRUE(levels()[0].models.empty());

    // Undo has to take away the empty level that was put in before the kept one returns; otherwise
    // there would be two.
    ASSERT_TRUE(commands()->undo());
    ASSERT_EQ(levels().size(), 1u) << "the kept level replaces the empty one";
    EXPECT_EQ(levels()[0].baseHeight, 0.0f);
    EXPECT_EQ(levels()[0].models, models);

    ASSERT_TRUE(commands()->redo());
    ASSERT_EQ(levels().size(), 1u);
    EXPECT_TRUE(levels()[0].models.empty());
}

TEST_F(ScaffoldEditTest, AnEmptyRaisedLevelCanStillBeRemoved)
{
    scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20.5f, plate())});
    // Leaves a level at 20.5 without plate, columns or models. The rule that an empty level has
    // nothing to remove holds for the build plate only, so this one can still go.
    ASSERT_EQ(editor.removeScaffoldPlane(), 0);
    ASSERT_FALSE(levels().back().plane);
    EXPECT_EQ(editor.removeScaffold(-1), 0);
    EXPECT_EQ(levels().size(), 1u);
    // Takes back only the removal of the level. The plate's removal is an earlier step of its own.
    commands()->undo();
    EXPECT_EQ(levels().size(), 2u);
}

TEST_F(ScaffoldEditTest, DuplicateRefusesWithoutPreviewPlateOrLevel)
{
    const std::string line = "duplicateScaffold: nothing to duplicate\n";
    scene()->m_previewScaffoldPlane.reset();
    EXPECT_EQ(printed([&] { EXPECT_EQ(editor.duplicateScaffold(0), -1); }), line);
    scene()->m_previewScaffoldPlane = plate();
    // Now the preview is there but the level is missing; both refusals give the same line and
    // result.
    scene()->clearScaffolds();
    EXPECT_EQ(printed([&] { EXPECT_EQ(editor.duplicateScaffold(0), -1); }), line);
    EXPECT_FALSE(commands()->canUndo());
    EXPECT_TRUE(levels().empty());
}

TEST_F(ScaffoldEditTest, DuplicateCopiesTheTopLevelAtThePreviewHeight)
{
    const auto top = plate(0.8f);
    const auto c = column(20, 30, 40);
    const auto model = std::make_shared<CopyableBox>();
    model->translate({5, 6, 0}, false);
    scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20, top, {c}, {model})});

    ASSERT_EQ(editor.duplicateScaffold(0), 0);
    ASSERT_EQ(levels().size(), 3u);
    const ScaffoldInfo& copy = levels().back();
    EXPECT_FLOAT_EQ(copy.baseHeight, 30.5f) << "20 + preview height 10 + its thickness 0.5";
    ASSERT_TRUE(copy.plane);
    EXPECT_NE(copy.plane, top);
    // The thickness comes from the source plate, while the preview's 0.5 went only into the height
    // of the level.
    EXPECT_EQ(copy.plane->planeParam().thickness, 0.8f);
    ASSERT_EQ(copy.columns.size(), 1u);
    EXPECT_NE(copy.columns[0], c);
    EXPECT_EQ(copy.columns[0]->supportParam().height, 20.0f);
    expectNear(copy.columns[0]->position(), {30, 40, 0});
    ASSERT_EQ(copy.models.size(), 1u);
    EXPECT_NE(copy.models[0], model);
    expectNear(copy.models[0]->translation(), {5, 6, 0});
    // The model's translation stays relative to its level, so raising the copy changes its base
    // height and not its translation.
    EXPECT_FLOAT_EQ(copy.models[0]->baseHeight(), 30.5f);

    commands()->undo();
    EXPECT_EQ(levels().size(), 2u);
    commands()->redo();
    EXPECT_EQ(levels().size(), 3u);
}

TEST_F(ScaffoldEditTest, DuplicateOfTheBuildPlateGetsAPlateFromThePreview)
{
    // Gives the build plate something to copy. As it has no plate, the new level's plate has to be
    // made from the preview.
    scene()->addModel(std::make_shared<CopyableBox>());
    ASSERT_EQ(editor.duplicateScaffold(0), 0);
    ASSERT_EQ(levels().size(), 2u);
    const ScaffoldInfo& copy = levels().back();
    EXPECT_FLOAT_EQ(copy.baseHeight, 10.5f);
    ASSERT_TRUE(copy.plane);
    EXPECT_NE(copy.plane, scene()->m_previewScaffoldPlane);
    // The preview stores 10.5, but that height has gone into the level's base height, so the plate
    // in the level starts from 0 and keeps only the thickness.
    EXPECT_EQ(copy.plane->planeParam().height, 0.0f);
    EXPECT_EQ(copy.plane->planeParam().thickness, 0.5f);
    EXPECT_EQ(copy.models.size(), 1u);
}

TEST_F(ScaffoldEditTest, DuplicateOfALowerLevelStandsAboveItsSource)
{
    scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20, plate(), {column(40)}), level(60, plate())});
    // The copy stands at 20 + 10 + 0.5 = 30.5. It is appended at the end of the list even so,
    // which means that list order need not follow height.
    ASSERT_EQ(editor.duplicateScaffold(1), 0);
    ASSERT_EQ(levels().size(), 4u);
    EXPECT_FLOAT_EQ(levels().back().baseHeight, 30.5f) << "below the former top level at 60";
}

TEST_F(ScaffoldEditTest, FailedCopiesRecordNothing)
{
    struct Case
    {
        std::function<void()> fail;
        std::int32_t result;
        std::string line;
    };
    // Failures map to results by kind: out of memory gives 2, other standard exceptions and a null
    // copy give 3, and a thrown value that is no standard exception gives 1.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, 2, "Bad Alloc: std::bad_alloc\n"},
        {[] { throw std::runtime_error("disk"); }, 3, "Runtime Error: disk\n"},
        {[] { throw std::logic_error("odd"); }, 3, "Unknown Error: odd\n"},
        {[] { throw 7; }, 1, "Unknown Error!\n"},
        {[] {}, 3, "Runtime Error: a model of the level cannot be copied\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The first box copies without trouble and the second fails, so the failure comes when
        // part of the new level has already been copied.
        scene()->resetScaffold({level(0, nullptr, {}, {std::make_shared<CopyableBox>(),
                                                       std::make_shared<FailingCopy>(c.fail)})});
        const auto before = shape();
        std::int32_t result = 7;
        EXPECT_EQ(printed([&] { result = editor.duplicateScaffold(0); }), c.line);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(shape(), before) << "no half-made level";
        EXPECT_FALSE(commands()->canUndo());
    }
}

TEST_F(ScaffoldEditTest, PlatesOfTheTopLevel)
{
    ScaffoldPlaneParam param;
    param.height = 12.0f;
    param.thickness = 1.0f;
    param.kind = 2;

    scene()->clearScaffolds();
    // Without a level there is nowhere to put a plate, so the call is refused with a message.
    EXPECT_EQ(printed([&] { EXPECT_EQ(editor.addScaffoldPlane(param), -1); }),
              "addScaffoldPlane; no need to add plane\n");
    scene()->m_scaffolds.emplace_back();

    EXPECT_EQ(printed([&] { EXPECT_EQ(editor.removeScaffoldPlane(), -1); }),
              "removeScaffoldPlane: no plane in top scaffold\n");
    EXPECT_EQ(printed([&] { EXPECT_EQ(editor.updateScaffoldPlane(param), -1); }), "no plane in top scaffold\n");
    EXPECT_FALSE(commands()->canUndo());

    // The new level rises by height plus thickness, 12 + 1 = 13. As with a duplicate, the plate
    // inside it then has height 0.
    ASSERT_EQ(editor.addScaffold(param), 0);
    ASSERT_EQ(levels().size(), 2u);
    EXPECT_FLOAT_EQ(levels().back().baseHeight, 13.0f);
    // Kept so that the undo below can be shown to return this very plate and not an equal one.
    const auto added = levels().back().plane;
    ASSERT_TRUE(added);
    EXPECT_EQ(added->planeParam().height, 0.0f);
    EXPECT_EQ(added->planeParam().kind, 2);
    EXPECT_EQ(added->width(), 200.0f);

    ASSERT_EQ(editor.removeScaffoldPlane(), 0);
    EXPECT_EQ(levels().size(), 2u) << "the level stays";
    EXPECT_FALSE(scene()->scaffoldPlane());
    commands()->undo();
    EXPECT_EQ(scene()->scaffoldPlane(), added);
    commands()->undo();
    EXPECT_EQ(levels().size(), 1u);
}

TEST_F(ScaffoldEditTest, UpdatePlateUndoGivesBackTheFormerParameters)
{
    const auto top = plate(0.5f);
    scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20, top)});
    // Starts from the current parameters, so just the two fields set below differ from the former
    // ones.
    ScaffoldPlaneParam param = top->planeParam();
    param.thickness = 2.0f;
    param.kind = 2;
    ASSERT_EQ(editor.updateScaffoldPlane(param), 0);
    EXPECT_EQ(top->planeParam().thickness, 2.0f);

    ASSERT_TRUE(commands()->undo());
    // The plate is changed in place and remains the same object, so undo must restore its
    // parameters and not exchange the plate.
    EXPECT_EQ(scene()->scaffoldPlane(), top);
    EXPECT_EQ(top->planeParam().thickness, 0.5f);
    EXPECT_EQ(top->planeParam().kind, 0);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(top->planeParam().thickness, 2.0f);
    EXPECT_EQ(top->planeParam().kind, 2);
}

TEST_F(ScaffoldEditTest, ColumnsInsideThePlateGrownByOneHundredthOfAMillimetre)
{
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The plate reaches 100 from the middle, and a point exactly on that border counts as inside.
    // The closest outside points tried are 101, one pixel further.
    const Case cases[] = {
        {0, 0, true}, {100, 0, true}, {-100, 100, true}, {101, 0, false}, {0, -101, false}, {150, 150, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        commands()->clearAllCommand();
        scene()->resetScaffold({level(0)});

        // A preview request succeeds on either side of the border; only the visibility tells
        // whether the point was accepted.
        EXPECT_EQ(addColumn(c.x, c.y, 15, true), 0);
        EXPECT_FALSE(commands()->canUndo()) << "a preview is never recorded";
        // A reference to the scene's own pointer, so it stays current if a later call replaces the
        // preview.
        const auto& preview = scene()->m_previewScaffoldSupport;
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->isVisible(), c.inside);
        if (c.inside)
        {
            expectNear(preview->position(), {c.x, c.y, 0});
            EXPECT_EQ(preview->supportParam().height, 15.0f);
        }

        EXPECT_EQ(addColumn(c.x, c.y, 15, false), 0);
        ASSERT_EQ(levels().back().columns.size(), c.inside ? 1u : 0u);
        EXPECT_EQ(commands()->canUndo(), c.inside);
        if (!c.inside)
            continue;
        // The placed column must be an object of its own, or the next preview would move it along
        // with the pointer.
        EXPECT_NE(levels().back().columns[0], preview);
        expectNear(levels().back().columns[0]->position(), {c.x, c.y, 0});
        commands()->undo();
        EXPECT_TRUE(levels().back().columns.empty());
        // Back to the point outside: the preview goes.
        addColumn(150, 0, 15, true);
        EXPECT_FALSE(preview->isVisible());
    }
}

TEST_F(ScaffoldEditTest, ColumnsOnAnUpperLevelAreAddedThere)
{
    scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20.5f, plate())});
    ASSERT_EQ(addColumn(10, 20, 12, false), 0);
    ASSERT_EQ(levels().back().columns.size(), 1u);
    expectNear(levels().back().columns[0]->position(), {10, 20, 0});
    // The column takes its base height from the level it was added to, while its position keeps z
    // = 0.
    EXPECT_EQ(levels().back().columns[0]->baseHeight(), 20.5f);
    EXPECT_EQ(levels()[0].columns.size(), 1u);
}

TEST_F(ScaffoldEditTest, RemoveAndClearColumns)
{
    const auto a = column(20, -50, 0);
    const auto b = column(20, 50, 0);
    scene()->resetScaffold({level(0, nullptr, {a, b})});

    // Both columns lie at y = 0, at x = -50 and x = 50, so the point (0, 80) misses them and the
    // call returns -1.
    const auto [ex, ey] = pixel(0, 80);
    EXPECT_EQ(editor.removeScaffoldSupport(ex, ey), -1) << "empty space";
    const auto [bx, by] = pixel(50, 0);
    EXPECT_EQ(editor.removeScaffoldSupport(bx, by), 0);
    EXPECT_EQ(levels().back().columns, Columns{a});
    commands()->undo();
    // The comparison depends on order, so the removed column has to return to its former place in
    // the list.
    EXPECT_EQ(levels().back().columns, (Columns{a, b}));

    // Both columns go in one step, which is why a single undo brings the two back.
    ASSERT_EQ(editor.clearScaffoldSupport(), 0);
    EXPECT_TRUE(levels().back().columns.empty());
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(levels().back().columns, (Columns{a, b}));

    commands()->clearAllCommand();
    scene()->resetScaffold({level(0)});
    EXPECT_EQ(editor.clearScaffoldSupport(), 0);
    EXPECT_FALSE(commands()->canUndo()) << "no column, no step";
}

TEST_F(ScaffoldEditTest, ColumnHeightStepKeepsEachFormerHeight)
{
    // Different starting heights, so remembering one height for the whole group would not be
    // enough for undo.
    const auto a = column(10);
    const auto b = column(14);
    // The change takes effect at once. The manager keeps the command for undo and redo, so the
    // test does not delete it.
    commands()->callCommand(new ScaffoldInfoUpdateCommand({a, b}, 20.0f), true);
    EXPECT_EQ(a->supportParam().height, 20.0f);
    EXPECT_EQ(b->supportParam().height, 20.0f);
    // The preview plate follows the columns: 20 plus its thickness 0.5. Undo returns it to the
    // fixture's 10.5.
    EXPECT_FLOAT_EQ(scene()->m_previewScaffoldPlane->planeParam().height, 20.5f);

    commands()->undo();
    EXPECT_EQ(a->supportParam().height, 10.0f);
    EXPECT_EQ(b->supportParam().height, 14.0f);
    EXPECT_FLOAT_EQ(scene()->m_previewScaffoldPlane->planeParam().height, 10.5f);
    commands()->redo();
    EXPECT_EQ(a->supportParam().height, 20.0f);
    EXPECT_EQ(b->supportParam().height, 20.0f);
    EXPECT_FLOAT_EQ(scene()->m_previewScaffoldPlane->planeParam().height, 20.5f);
}

TEST_F(ScaffoldEditTest, ColumnHeightStepWithoutColumnsMovesOnlyThePreviewPlate)
{
    // An empty list is valid. With no column to take a height from, the step must have remembered
    // the preview plate's own former height to get from 30.5 back to 10.5.
    commands()->callCommand(new ScaffoldInfoUpdateCommand({}, 30.0f), true);
    EXPECT_FLOAT_EQ(scene()->m_previewScaffoldPlane->planeParam().height, 30.5f);
    commands()->undo();
    EXPECT_FLOAT_EQ(scene()->m_previewScaffoldPlane->planeParam().height, 10.5f) << "its former height";
}

// A whole stay in scaffold editing becomes one step in model editing, however the plate
// and columns were changed in place on the way.
TEST_F(ScaffoldEditTest, WholeEditingPeriodIsOneStep)
{
    // The mode is left on the scene first, so that the manager sees the stay from its beginning to
    // its end.
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    SceneManagerImpl manager;
    const auto c = column(10);
    const auto top = plate(0.5f);
    scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20.5f, top, {c})});
    const auto before = shape();

    manager.setRenderMode(RM_SCAFFOLD_EDIT, true);
    ScaffoldPlaneParam thicker = top->planeParam();
    thicker.thickness = 1.5f;
    ASSERT_EQ(editor.updateScaffoldPlane(thicker), 0);
    ScaffoldPlaneParam preview;
    ASSERT_EQ(manager.getPreviewScaffoldPlaneParam(preview), 0);
    // The height passed here becomes the height of the top level's columns, so the column goes
    // from 10 to 25 in place.
    preview.height = 25.0f;
    manager.updatePreviewScaffoldPlane(preview);
    ASSERT_EQ(c->supportParam().height, 25.0f);
    ScaffoldPlaneParam next;
    ASSERT_EQ(editor.addScaffoldPlane(next), 0);
    // Taken before the mode is left, so redo is measured against the levels exactly as they were
    // edited.
    const auto after = shape();
    manager.setRenderMode(RM_MODEL_EDIT, true);

    CommandStack* history = commands()->commandStack(RM_MODEL_EDIT);
    ASSERT_EQ(history->undoCommands().size(), 1u);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(shape(), before);
    // The old plate and the column kept their identity while their values changed, so equal shapes
    // do not prove that the values came back.
    EXPECT_EQ(top->planeParam().thickness, 0.5f);
    EXPECT_EQ(c->supportParam().height, 10.0f);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(shape(), after);
    EXPECT_EQ(top->planeParam().thickness, 1.5f);
    EXPECT_EQ(c->supportParam().height, 25.0f);
}

TEST_F(ScaffoldEditTest, ParameterChangeAloneIsAStep)
{
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    SceneManagerImpl manager;
    const auto top = plate(0.5f);
    scene()->resetScaffold({level(0, nullptr, {column(20)}), level(20.5f, top)});

    manager.setRenderMode(RM_SCAFFOLD_EDIT, true);
    // Entering and leaving without an edit must not add a step to the model-editing history.
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_FALSE(commands()->canUndo()) << "nothing changed";

    manager.setRenderMode(RM_SCAFFOLD_EDIT, true);
    ScaffoldPlaneParam thicker = top->planeParam();
    thicker.thickness = 3.0f;
    editor.updateScaffoldPlane(thicker);
    manager.setRenderMode(RM_MODEL_EDIT, true);
    // The level list holds the same pointers before and after the stay, so the step can only come
    // from comparing parameters as well.
    ASSERT_TRUE(commands()->undo()) << "same objects, other parameters";
    EXPECT_EQ(top->planeParam().thickness, 0.5f);
}

TEST_F(ScaffoldEditTest, ModelsLeavingWithTheirLevelAreUnpicked)
{
    PickContainer* picks = graph::test::picks();
    const auto model = std::make_shared<CopyableBox>();
    scene()->addModel(model);
    picks->addModel(model);
    // The model is held twice, as picked and as hovered; both must be dropped when its level
    // leaves the scene.
    picks->setHoverObject(model);
    ASSERT_EQ(editor.removeScaffold(-1), 0);
    EXPECT_TRUE(picks->getModels().empty());
    EXPECT_FALSE(picks->getHoverObject());
    commands()->undo();

    ASSERT_EQ(editor.duplicateScaffold(0), 0);
    // Copied by value, because the undo below removes the level whose list holds it.
    const ModelPtr copy = levels().back().models.at(0);
    picks->addModel(copy);
    commands()->undo();
    EXPECT_TRUE(picks->getModels().empty()) << "the copy went with its level";

    // The same for a whole stay undone in model editing.
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    SceneManagerImpl manager;
    manager.setRenderMode(RM_SCAFFOLD_EDIT, true);
    ASSERT_EQ(editor.duplicateScaffold(0), 0);
    manager.setRenderMode(RM_MODEL_EDIT, true);
    // Picked after the stay has ended, so the undo of the combined step has to clear the
    // selection, not one of the steps made inside the stay.
    picks->addModel(levels().back().models.at(0));
    ASSERT_TRUE(commands()->undo());
    EXPECT_TRUE(picks->getModels().empty());
    EXPECT_EQ(levels().size(), 1u);
}

TEST_F(ScaffoldEditTest, WithoutLevelsNothingIsRecordedOrMade)
{
    scene()->clearScaffolds();
    // With no level, removing and clearing count as done and return 0, while removing a column at
    // a pixel returns -1 because nothing is hit.
    EXPECT_EQ(editor.removeScaffold(0), 0);
    EXPECT_EQ(editor.clearScaffoldSupport(), 0);
    const auto [px, py] = pixel(0, 0);
    EXPECT_EQ(editor.removeScaffoldSupport(px, py), -1);
    // Adding a column also returns 0, so the empty level list below is what shows that no level
    // was created to hold it.
    EXPECT_EQ(addColumn(0, 0, 10, false), 0);
    EXPECT_FALSE(commands()->canUndo());
    EXPECT_TRUE(levels().empty());
}
