// The support commands: where each puts the supports and how it keeps the support-editing
// cache in step, the lift of pillar models, the settings they bring back, and the one step
// a stay in support editing becomes.
#include "CommandManager.h"
#include "CommandStack.h"
#include "DeleteCommand.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "SupportEditTestSupport.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ModelSupportClearCommand.h"
#include "Scene.h"
#include "SceneManagerImpl.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportAddCommand.h"
#include "SupportCache.h"
#include "SupportRemoveCommand.h"
#include "SupportUpdateCommand.h"
#include "UnattachedSupportAddCommand.h"
#include "UnattachedSupportRemoveCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace graph;
using graph::test::BoxModel;
using graph::test::commands;
using graph::test::makeSupport;
using graph::test::scene;
using graph::test::supportCache;

namespace
{

std::shared_ptr<BoxModel> standingAt(float z)
{
    auto model = std::make_shared<BoxModel>();
    model->translate({0, 0, z}, false);
    scene()->addModel(model);
    return model;
}

support::SupportParam record(float postDiameter, support::SupportType type = support::Tree, float lift = 0.0f)
{
    support::SupportParam p;
    p.postDiameter = postDiameter;
    p.type = type;
    p.liftHeight = lift;
    return p;
}

using SupportCommandTest = graph::test::SupportDocumentTest;

// One model with a support s1 from before the editing began, and supports to work with:
// n1 new on the model, c1 new on s1, h1 hanging on s1 without a model, u1 and u2 on no model.
struct World
{
    std::shared_ptr<BoxModel> model = standingAt(0);
    std::shared_ptr<Support> s1 = makeSupport(), n1 = makeSupport(), c1 = makeSupport(), h1 = makeSupport(),
                             u1 = makeSupport(), u2 = makeSupport();
    std::map<const Support*, std::string> names{{s1.get(), "s1"}, {n1.get(), "n1"}, {c1.get(), "c1"},
                                                {h1.get(), "h1"}, {u1.get(), "u1"}, {u2.get(), "u2"}};

    World()
    {
        for (const auto& s : {s1, n1, c1})
            s->setParentModel(model, false);
        c1->setParentSupport(s1);
        h1->setParentSupport(s1);
        model->addSupport(s1);
        s1->addChild(h1);
        supportCache()->initCachedSupport();
        supportCache()->addUnattachedSupport(u1);
    }

    std::string list(const SupportPtrs& supports) const
    {
        std::string out;
        for (const auto& s : supports)
        {
            out += (out.empty() ? "" : ",") + names.at(s.get());
            if (!s->children().empty())
                out += "(" + list(s->children()) + ")";
        }
        return out;
    }

    // Where every support is, and the cache's phase lists.
    std::string state() const
    {
        SupportPtrs added, removed;
        supportCache()->getCachedSupport(added, removed);
        return "model [" + list(model->supports()) + "] none [" + list(supportCache()->unattachedSupports()) +
               "] +[" + list(added) + "] -[" + list(removed) + "]";
    }
};

} // namespace

TEST_F(SupportCommandTest, WhereEachCommandPutsTheSupports)
{
    struct Row
    {
        const char* name;
        std::function<Command*(World&)> make;
        std::string started;
    };
    const std::string before = "model [s1(h1)] none [u1] +[] -[]";
    const Row rows[] = {
        {"add, one on the model and one on a support",
         [](World& w) {
             return new SupportAddCommand({w.n1, w.c1}, false);
         },
         "model [s1(h1,c1),n1] none [u1] +[n1,c1] -[]"},
        {"remove from the model", [](World& w) { return new SupportRemoveCommand({w.s1}); },
         "model [] none [u1] +[] -[s1(h1)]"},
        {"clear the model", [](World& w) { return new ModelSupportClearCommand({w.model}); },
         "model [] none [] +[] -[s1(h1)]"},
        {"add on no model", [](World& w) { return new UnattachedSupportAddCommand(w.u2); },
         "model [s1(h1)] none [u1,u2] +[] -[]"},
        {"remove on no model, alone and under a support",
         [](World& w) {
             return new UnattachedSupportRemoveCommand({w.u1, w.h1});
         },
         "model [s1] none [] +[] -[h1]"},
        {"a stay in support editing", [](World& w) { return new SupportUpdateCommand({w.n1}, {w.s1}); },
         "model [n1] none [u1] +[] -[]"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        supportCache()->clearCachedSupport();
        supportCache()->clearUnattachedSupport();
        scene()->clearModel();
        World world;
        ASSERT_EQ(world.state(), before);
        std::unique_ptr<Command> command(row.make(world));
        command->start();
        EXPECT_EQ(world.state(), row.started);
        command->cancel();
        EXPECT_EQ(world.state(), before);
        command->start();
        EXPECT_EQ(world.state(), row.started) << "redo";
    }
}

// Pillars are made for models raised to the lift height: adding them raises every model of
// the level, with the supports it had, to that height. Nothing else moves a model.
TEST_F(SupportCommandTest, AddingPillarsRaisesTheModels)
{
    struct Row
    {
        const char* name;
        support::SupportParam current;
        bool lift;
        float raisedBy;
    };
    const Row rows[] = {
        {"pillars lifted 5", record(2, support::Pillar, 5.0f), true, 5.0f},
        {"pillars lifted 0.001", record(2, support::Pillar, 0.001f), true, 0.0f},
        {"lift flag clear", record(2, support::Pillar, 5.0f), false, 0.0f},
        {"trees never lift", record(2, support::Tree, 5.0f), true, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        scene()->clearModel();
        auto model = standingAt(0);
        auto high = standingAt(2);
        // A model without geometry has no lowest point to raise to the lift height.
        auto hollow = std::make_shared<MeshModel>(graph::test::withoutLists(std::make_shared<cwmesh::Mesh>()));
        scene()->addModel(hollow);
        auto old = makeSupport();
        model->addSupport(old);
        auto fresh = makeSupport();
        fresh->setParentModel(model, false);
        supportCache()->setWorkingSupportParam(row.current);
        SupportAddCommand command({fresh}, row.lift);
        command.start();
        EXPECT_NEAR(model->aabb().min.z, row.raisedBy, 1e-5f);
        EXPECT_NEAR(old->transform()[2][3], row.raisedBy, 1e-5f) << "the model's supports go with it";
        EXPECT_EQ(fresh->transform()[2][3], 0.0f) << "the new ones were made where they are";
        EXPECT_NEAR(high->aabb().min.z, row.raisedBy > 0 ? 5.0f : 2.0f, 1e-5f);
        EXPECT_EQ(hollow->translation().z, 0.0f);
        command.cancel();
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-5f);
        EXPECT_NEAR(old->transform()[2][3], 0.0f, 1e-5f);
        EXPECT_NEAR(high->aabb().min.z, 2.0f, 1e-5f);
    }
}

TEST_F(SupportCommandTest, UndoingARemovalBringsBackTheSettingsOfThatTime)
{
    World world;
    supportCache()->setWorkingSupportParam(record(2.5f));
    SupportRemoveCommand remove({world.s1});
    ModelSupportClearCommand clear({world.model});
    supportCache()->setWorkingSupportParam(record(3.5f));
    remove.start();
    remove.cancel();
    EXPECT_EQ(supportCache()->workingSupportParam().postDiameter, 2.5f);
    supportCache()->setWorkingSupportParam(record(3.5f));
    clear.start();
    EXPECT_EQ(supportCache()->workingSupportParam().postDiameter, 3.5f);
    clear.cancel();
    EXPECT_EQ(supportCache()->workingSupportParam().postDiameter, 2.5f);
    EXPECT_EQ(world.state(), "model [s1(h1)] none [u1] +[] -[]");
}

TEST_F(SupportCommandTest, RemovingASupportOfNoModelIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SupportRemoveCommand command({makeSupport()});
    EXPECT_DEATH(command.start(),
                 "src/EditCommand: start: Assertion `m_supports\\[i\\]->getParentModel\\(\\)'");
}

// The settings around a stay: adding supports makes the settings of the stay the stored
// ones; undoing a stay that only added leaves them, redoing one that only removed too.
TEST_F(SupportCommandTest, AStayInSupportEditingIsOneStepWithItsSettings)
{
    SceneManagerImpl manager;
    auto model = standingAt(0);
    auto old = makeSupport();
    old->setParentModel(model, false);
    model->addSupport(old);
    supportCache()->setSupportParam(record(1.5f));
    EditManagerImpl editor;

    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    EXPECT_EQ(supportCache()->workingSupportParam().postDiameter, 1.5f)
        << "the stay starts from the stored settings";
    supportCache()->setWorkingSupportParam(record(2.5f));
    auto fresh = makeSupport();
    fresh->setParentModel(model, false);
    ASSERT_TRUE(editor.addSupport(SupportPtrs{fresh}));
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_FALSE(commands()->commandStack(RM_SUPPORT_EDIT)->canUndo()) << "the stay's own steps are gone";
    EXPECT_EQ(model->supports(), (SupportPtrs{old, fresh}));
    EXPECT_EQ(supportCache()->supportParam().postDiameter, 2.5f);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(model->supports(), (SupportPtrs{old}));
    EXPECT_EQ(supportCache()->supportParam().postDiameter, 2.5f)
        << "undoing additions only keeps the settings";
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(model->supports(), (SupportPtrs{old, fresh}));
    EXPECT_FALSE(commands()->canRedo());

    // A stay that only removes.
    commands()->clearAllCommand();
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    supportCache()->setWorkingSupportParam(record(3.5f));
    commands()->callCommand(new SupportRemoveCommand({old}), true);
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_EQ(model->supports(), (SupportPtrs{fresh}));
    EXPECT_EQ(supportCache()->supportParam().postDiameter, 3.5f)
        << "removing alone keeps the settings of the stay";
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(model->supports(), (SupportPtrs{fresh, old}));
    EXPECT_EQ(supportCache()->supportParam().postDiameter, 2.5f)
        << "undoing removals brings back the settings before";
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(model->supports(), (SupportPtrs{fresh}));
    EXPECT_EQ(supportCache()->supportParam().postDiameter, 2.5f)
        << "redoing removals only keeps the settings";
}

// A branch added to an old support and taken back leaves the stay with nothing to record;
// were it counted as an old support removed, undoing the stay would bring it back.
TEST_F(SupportCommandTest, ABranchAddedAndUndoneLeavesNothingToRecord)
{
    SceneManagerImpl manager;
    World world;
    EditManagerImpl editor;
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    ASSERT_TRUE(editor.addSupport(SupportPtrs{world.c1}));
    EXPECT_EQ(world.s1->children(), (SupportPtrs{world.h1, world.c1}));
    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(commands()->callCommand(new UnattachedSupportRemoveCommand({world.u1}), true));
    ASSERT_TRUE(editor.undo());
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_FALSE(commands()->canUndo());
    EXPECT_EQ(world.s1->children(), (SupportPtrs{world.h1}));
}

// A deleted model that comes back stands at the end of its level: older steps still move
// each model by its own amount, and skip a model that is gone.
TEST_F(SupportCommandTest, PerModelHeightsFollowTheModelsNotTheirPlaces)
{
    SceneManagerImpl manager;
    auto a = standingAt(0), b = standingAt(1), c = standingAt(2);
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    supportCache()->setWorkingSupportParam(record(2, support::Pillar, 5.0f));
    auto fresh = makeSupport();
    fresh->setParentModel(a, false);
    commands()->callCommand(new SupportAddCommand({fresh}, true), true);
    for (const auto& m : {a, b, c})
        EXPECT_NEAR(m->aabb().min.z, 5.0f, 1e-5f);
    commands()->callCommand(new DeleteCommand({a}), true);
    ASSERT_TRUE(commands()->undo());
    ASSERT_EQ(scene()->getModel(true), (ModelPtrs{b, c, a}));
    ASSERT_TRUE(commands()->undo());
    EXPECT_NEAR(a->aabb().min.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b->aabb().min.z, 1.0f, 1e-5f);
    EXPECT_NEAR(c->aabb().min.z, 2.0f, 1e-5f);
    ASSERT_TRUE(commands()->redo());
    manager.setRenderMode(RM_MODEL_EDIT, true);

    // The stay is one step now; a model deleted and brought back after it stands last.
    EditManagerImpl editor;
    ASSERT_TRUE(editor.deleteModel({b}));
    ASSERT_TRUE(editor.undo());
    ASSERT_EQ(scene()->getModel(true), (ModelPtrs{c, a, b}));
    ASSERT_TRUE(editor.undo());
    EXPECT_NEAR(a->aabb().min.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b->aabb().min.z, 1.0f, 1e-5f);
    EXPECT_NEAR(c->aabb().min.z, 2.0f, 1e-5f);
    EXPECT_TRUE(a->supports().empty());
    ASSERT_TRUE(editor.redo());
    for (const auto& m : {a, b, c})
        EXPECT_NEAR(m->aabb().min.z, 5.0f, 1e-5f);
    EXPECT_EQ(a->supports(), (SupportPtrs{fresh}));

    scene()->removeModel(c);
    ASSERT_TRUE(editor.undo());
    EXPECT_NEAR(a->aabb().min.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b->aabb().min.z, 1.0f, 1e-5f);
    EXPECT_NEAR(c->aabb().min.z, 5.0f, 1e-5f) << "a model no longer on the level is not moved";
}
