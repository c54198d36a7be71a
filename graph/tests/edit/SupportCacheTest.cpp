/*
 * Checks how SupportCache tracks supports during editing, along with its two setting records, its
 * list of unattached supports and its copy of the prime tower's values. The fixture puts one model
 * with a three-level support tree into the singleton scene and then takes the snapshot. Later add
 * and remove calls are judged against that snapshot, and the helpers read back the two resulting
 * lists. Tests that don't need a snapshot build their own cache and leave the shared scene alone.
 */
#include "GraphTestSupport.h"
#include "PrimeTower.h"
#include "Scene.h"
#include "Singleton.h"
#include "SupportCache.h"

#include <gtest/gtest.h>

using namespace graph;
using graph::test::BoxModel;
using graph::test::makeSupport;

namespace
{

// A model with a support that carries a child that carries a grandchild.
struct Forest
{
    std::shared_ptr<BoxModel> model = std::make_shared<BoxModel>();
    std::shared_ptr<Support> root = makeSupport();
    std::shared_ptr<Support> child = makeSupport();
    std::shared_ptr<Support> grandchild = makeSupport();

    // Only the root is handed to the model; the child and grandchild can be reached through their
    // parents alone, which is what the descendant checks rely on.
    Forest()
    {
        root->addChild(child);
        child->addChild(grandchild);
        root->setParentModel(model, true);
        model->addSupport(root);
    }
};

class SupportCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scene outlives each test, so it is cleared first. The model has to be in it before
        // the snapshot is taken, or there would be nothing to record.
        scene()->clearScaffolds();
        scene()->addModel(forest.model);
        cache.initCachedSupport();
    }

    void TearDown() override { scene()->clearScaffolds(); }

    static Scene* scene() { return Singleton<Scene>::instance(); }

    // One call fills both lists, so this helper and its counterpart each drop the half they don't
    // need.
    SupportPtrs added() const
    {
        SupportPtrs a, r;
        cache.getCachedSupport(a, r);
        return a;
    }

    SupportPtrs removed() const
    {
        SupportPtrs a, r;
        cache.getCachedSupport(a, r);
        return r;
    }

    // GoogleTest builds a new fixture for each test, so these supports and the cache's lists never
    // carry over.
    Forest forest;
    SupportCache cache;
};

TEST(SupportCacheDefaults, SettingsAndTowerSnapshot)
{
    SupportCache cache;
    for (const support::SupportParam& p : {cache.supportParam(), cache.workingSupportParam()})
    {
        EXPECT_EQ(p.type, support::Tree);
        EXPECT_FLOAT_EQ(p.overhangAngle, 45.0f);
        EXPECT_FLOAT_EQ(p.postDiameter, 2.0f);
        EXPECT_EQ(p.segments, 16);
    }
    // The starting values all differ from the expected defaults, so the checks pass only if the
    // call writes every output.
    cwmesh::Vector2 position{9, 9};
    float size = 0, thickness = 0;
    bool visible = true;
    cache.primeTowerCached(position, size, thickness, visible);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_FLOAT_EQ(size, 1.0f);
    EXPECT_FLOAT_EQ(thickness, 0.1f);
    EXPECT_FALSE(visible);
}

TEST_F(SupportCacheTest, SnapshotHoldsRootsAndModelHeights)
{
    ASSERT_EQ(cache.getSupportModelZCached().size(), 1u);
    EXPECT_FLOAT_EQ(cache.getSupportModelZCached()[0], 0.0f);
    // The list holds just the root, so finding the grandchild takes a search two levels down.
    EXPECT_TRUE(SupportCache::supportInCached(forest.grandchild, {forest.root}));
    EXPECT_FALSE(SupportCache::supportInCached(makeSupport(), {forest.root}));
}

TEST_F(SupportCacheTest, AddingAndRemovingAgainLeavesNoTrace)
{
    const auto fresh = makeSupport();
    cache.addCachedSupport({forest.grandchild}); // a descendant of the snapshot: not new
    EXPECT_TRUE(added().empty());

    cache.addCachedSupport({fresh});
    cache.addCachedSupport({fresh});
    // Added supports are not deduplicated: two adds give two entries, and the single removal below
    // leaves one.
    EXPECT_EQ(added(), (SupportPtrs{fresh, fresh}));

    // Neither cached nor below a cached one: it only leaves the added list (once).
    cache.removeCachedSupport({fresh});
    EXPECT_EQ(added(), (SupportPtrs{fresh}));
    EXPECT_TRUE(removed().empty());

    // The child belongs to the snapshot through the root, so its removal is recorded; adding it
    // back cancels that record.
    cache.removeCachedSupport({forest.child});
    EXPECT_EQ(removed(), (SupportPtrs{forest.child}));
    cache.addCachedSupport({forest.child});
    EXPECT_TRUE(removed().empty());
}

TEST_F(SupportCacheTest, SecondInitAppendsAndClearEmptiesAll)
{
    cache.initCachedSupport();
    cache.removeCachedSupport({forest.root});
    // One removal gives one entry, even though the snapshot was taken twice.
    EXPECT_EQ(removed(), (SupportPtrs{forest.root}));
    cache.clearCachedSupport();
    EXPECT_TRUE(removed().empty());
    EXPECT_TRUE(cache.getSupportModelZCached().empty());
    cache.removeCachedSupport({forest.root});
    EXPECT_TRUE(removed().empty()) << "the snapshot went with the clear";
}

TEST(SupportCacheSettings, SetTwiceRotatesRecords)
{
    SupportCache cache;
    support::SupportParam first;
    first.postDiameter = 3.0f;
    support::SupportParam second;
    second.postDiameter = 4.0f;
    // The second call moves the 3.0 record to the working settings and stores 4.0 as the current
    // ones.
    cache.setSupportParam(first);
    cache.setSupportParam(second);
    EXPECT_FLOAT_EQ(cache.workingSupportParam().postDiameter, 3.0f);
    EXPECT_FLOAT_EQ(cache.supportParam().postDiameter, 4.0f);
}

TEST(SupportCacheUnattached, ListKeepsOrderAndAttachBorrowsAChildModel)
{
    SupportCache cache;
    auto model = std::make_shared<BoxModel>();
    auto loose = makeSupport();
    auto bare = makeSupport();
    auto carried = makeSupport();
    loose->addChild(bare);
    loose->addChild(carried);
    carried->setParentModel(model, false);
    auto other = makeSupport();

    cache.addUnattachedSupport(loose);
    cache.addUnattachedSupport(other);
    // Unlike the added list, this one ignores a repeat, and the support keeps its first place.
    cache.addUnattachedSupport(loose);
    EXPECT_EQ(cache.unattachedSupports(), (SupportPtrs{loose, other}));

    // This query also changes state: the loose support has a parent model afterwards.
    EXPECT_EQ(cache.getAttachedSupport(), (SupportPtrs{loose}));
    EXPECT_EQ(loose->getParentModel(), model) << "the second child's model, the first has none";
    EXPECT_FALSE(SupportCache::isSupportAttached(other));

    cache.removeUnattachedSupport(loose);
    EXPECT_EQ(cache.unattachedSupports(), (SupportPtrs{other}));
    cache.clearUnattachedSupport();
    EXPECT_TRUE(cache.unattachedSupports().empty());
}

TEST(SupportCacheTower, SnapshotOfTheTower)
{
    // The tower is given a raw pointer to the scene, so the scene is declared first and destroyed
    // last.
    Scene scene;
    auto tower = std::make_shared<PrimeTower>(&scene);
    tower->setSize(12.0f);
    tower->setThickness(1.5f);
    tower->setPosition({3, -4});
    tower->show();
    SupportCache cache;
    cache.setPrimeTowerCached(tower);
    cwmesh::Vector2 position;
    float size = 0, thickness = 0;
    bool visible = false;
    cache.primeTowerCached(position, size, thickness, visible);
    EXPECT_FLOAT_EQ(position.x, 3.0f);
    EXPECT_FLOAT_EQ(position.y, -4.0f);
    EXPECT_FLOAT_EQ(size, 12.0f);
    EXPECT_FLOAT_EQ(thickness, 1.5f);
    EXPECT_TRUE(visible);
}

} // namespace
