#include "GraphTestSupport.h"
#include "PickContainer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;
using graph::test::makeSupport;

namespace
{

std::shared_ptr<Support> supportOf(const ModelPtr& model)
{
    auto support = makeSupport();
    support->setParentModel(model, false);
    return support;
}

TEST(PickContainerSupports, ToggleModeUnpicksAPickedSupport)
{
    PickContainer picks;
    auto model = std::make_shared<BoxModel>();
    auto a = supportOf(model);
    auto b = supportOf(model);
    picks.setPickMode(PM_TOGGLE);
    picks.addModel(model);
    picks.addSupport(a);
    picks.addSupport(b);
    picks.addSupport(a);
    EXPECT_EQ(picks.getSupports(), SupportPtrs{b});
    EXPECT_FALSE(a->status() & RS_PICKED);
    EXPECT_TRUE(b->status() & RS_PICKED);
    // Toggling supports leaves the picked models alone.
    EXPECT_EQ(picks.getModels(), ModelPtrs{model});
}

TEST(PickContainerSupports, RemovingAModelsSupportsWalksOnAfterEachRemoval)
{
    PickContainer picks;
    picks.setPickMode(PM_ADD);
    auto mine = std::make_shared<BoxModel>();
    auto other = std::make_shared<BoxModel>();
    // Two of the model's supports next to each other: the second moves into the place of
    // the first when that is removed, and must still be looked at.
    const SupportPtrs supports{supportOf(mine), supportOf(mine), supportOf(other), supportOf(mine),
                               supportOf(other)};
    for (const auto& s : supports)
        picks.addSupport(s);
    picks.removeModelSupport(mine);
    EXPECT_EQ(picks.getSupports(), (SupportPtrs{supports[2], supports[4]}));
    for (int i : {0, 1, 3})
        EXPECT_FALSE(supports[i]->status() & RS_PICKED) << i;
    picks.removeModelSupport(static_cast<Model*>(nullptr));
    EXPECT_EQ(picks.getSupports().size(), 2u);
}

TEST(PickContainerBox, EmptySelectionBoxBeforeAndAfterAChange)
{
    PickContainer picks;
    picks.addModel(nullptr);
    expectNear(picks.getModelAABB().min, {0, 0, 0});
    expectNear(picks.getModelAABB().max, {0, 0, 0});
    // Unpicking a model that was never picked still counts as a change of the selection.
    picks.removeModel(std::make_shared<BoxModel>());
    EXPECT_EQ(picks.getModelAABB().min.x, FLT_MAX);
    EXPECT_EQ(picks.getModelAABB().max.x, -FLT_MAX);
}

TEST(PickContainerBox, BoxIncludesSupportsAndFollowsMoves)
{
    PickContainer picks;
    auto model = std::make_shared<BoxModel>(cwmesh::AABB({0, 0, 0}, {2, 2, 2}));
    cwmesh::Matrix4 at;
    at.setTrans(cwmesh::Vector3(5, 0, 0));
    model->addSupport(makeSupport(at)); // unit cube at x 5..6
    picks.addModel(model);
    expectNear(picks.getModelAABB().max, {6, 2, 2});
    model->translate({1, 0, 0}, true);
    expectNear(picks.getModelAABB().min, {1, 0, 0});
    expectNear(picks.getModelAABB().max, {7, 2, 2});
}

} // namespace
