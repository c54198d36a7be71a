// The prime tower is checked against what the print lays on the plate: the parts' outlines seen
// from above, their supports, the brim around their first layer and the raft under it.
#include "BackendSettings.h"
#include "TowerClearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace cwslicer;

namespace
{

// Axis-aligned boxes from x0, y0, z0 with sides sx, sy, sz, in one mesh.
struct Block
{
    float x0, y0, z0, sx, sy, sz;
};

std::shared_ptr<cwmesh::Mesh> boxes(const std::vector<Block>& blocks)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    static const std::uint32_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (const Block& b : blocks)
    {
        const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
        for (int i = 0; i < 8; ++i)
            mesh->vertices.emplace_back(b.x0 + (i & 1 ? b.sx : 0), b.y0 + (i & 2 ? b.sy : 0),
                                        b.z0 + (i & 4 ? b.sz : 0));
        for (std::uint32_t f : faces)
            mesh->indices.push_back(base + f);
    }
    return mesh;
}

// A square of half-diagonal r standing on its corners along the axes, 10 high.
std::shared_ptr<cwmesh::Mesh> diamond(float r)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    const float corners[4][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
    for (float z : {0.0f, 10.0f})
        for (const auto& c : corners)
            mesh->vertices.emplace_back(c[0], c[1], z);
    mesh->indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        const std::uint32_t j = (i + 1) % 4;
        mesh->indices.insert(mesh->indices.end(), {i, j, 4 + j, i, 4 + j, 4 + i});
    }
    return mesh;
}

cwmesh::Matrix4 shifted(float x, float y)
{
    cwmesh::Matrix4 m;
    m[0][3] = x;
    m[1][3] = y;
    return m;
}

enum class Base
{
    None,
    Brim,
    Raft,
    BrimAndRaft,
    BackendSupport,
    Wall // two loops 2.5 mm off the models
};

slicer_config_t configWith(float x, float y, float size, Base base)
{
    slicer_config_t config;
    config.primeTower.enable = true;
    config.primeTower.posX = x;
    config.primeTower.posY = y;
    config.primeTower.outerSize = size;
    config.brim.enable = base == Base::Brim || base == Base::BrimAndRaft;
    config.brim.margin = 5;
    config.brim.spaceToModel = 0;
    config.raft.enable = base == Base::Raft || base == Base::BrimAndRaft;
    config.raft.margin = 5;
    config.fullSupport.enable = base == Base::BackendSupport;
    config.wall.enable = base == Base::Wall;
    config.wall.count = 2;
    config.wall.distance = 2.5f;
    config.pathWidth = 0.4f;
    config.firstLayerHeight = 0.27f;
    return config;
}

const char* nameOf(TowerClash clash)
{
    static const char* const names[] = {"nothing", "model", "support", "brim", "raft", "wall"};
    return names[static_cast<int>(clash)];
}

} // namespace

// A 20 mm cube at the origin, an L-shaped part whose free corner lies inside its box, a part wider
// above than on the plate, a turned cube, supports of each kind; the tower is 20 mm wide unless
// said. The brim reaches 5 mm, the raft (margin 5) farther, the wall from 2.1 to 3.7 mm, round
// the backend's own tower where it builds one (heads change within one sequence).
TEST(TowerClearance, ClashesWithWhatIsLaidOnThePlate)
{
    const auto cube = boxes({{-10, -10, 0, 20, 20, 10}});
    // Bars along the front and the left: the back right corner of its box is free, 25 x 25.
    const auto lShape = boxes({{-20, -20, 0, 40, 15, 10}, {-20, -5, 0, 15, 25, 10}});
    // A 10 mm stem under a 30 mm cap from 10 to 12 mm.
    const auto mushroom = boxes({{-5, -5, 0, 10, 10, 10}, {-15, -15, 10, 30, 30, 2}});
    const auto turned = diamond(10.0f * std::sqrt(2.0f));
    const auto post = boxes({{-2, -2, 0, 4, 4, 8}});
    const struct
    {
        float raft, support;
    } reach = {plateMargins(configWith(0, 0, 20, Base::Raft)).raft,
               plateMargins(configWith(0, 0, 20, Base::None)).supportBase};
    ASSERT_GT(reach.raft, 5.0f);
    ASSERT_GT(reach.support, 3.0f);
    using K = PlatePartKind;
    const struct
    {
        const char* name;
        std::vector<PlatePart> parts;
        float x, y, size;
        Base base;
        TowerClash expected;
    } cases[] = {
        {"2.1 mm in front of the cube", {{cube.get(), {}, K::Model}}, 0, -22.1f, 20, Base::None, TowerClash::None},
        {"2.1 mm in front of the cube with brim", {{cube.get(), {}, K::Model}}, 0, -22.1f, 20, Base::Brim,
         TowerClash::Brim},
        {"5.1 mm in front of the cube with brim", {{cube.get(), {}, K::Model}}, 0, -25.1f, 20, Base::Brim,
         TowerClash::None},
        {"2.1 mm in front of the cube with raft", {{cube.get(), {}, K::Model}}, 0, -22.1f, 20, Base::Raft,
         TowerClash::Raft},
        {"past the raft's reach", {{cube.get(), {}, K::Model}}, 0, -20.1f - reach.raft, 20, Base::Raft,
         TowerClash::None},
        {"inside the raft's reach", {{cube.get(), {}, K::Model}}, 0, -19.9f - reach.raft, 20, Base::Raft,
         TowerClash::Raft},
        {"no brim under a raft", {{cube.get(), {}, K::Model}}, 0, -22.1f, 20, Base::BrimAndRaft, TowerClash::Raft},
        {"touching the cube's front", {{cube.get(), {}, K::Model}}, 0, -20, 20, Base::None, TowerClash::None},
        {"0.05 mm into the cube's front", {{cube.get(), {}, K::Model}}, 0, -19.95f, 20, Base::None,
         TowerClash::Model},
        {"inside the cube", {{cube.get(), {}, K::Model}}, 0, 0, 4, Base::Brim, TowerClash::Model},
        {"free corner of the L, inside its box", {{lShape.get(), {}, K::Model}}, 9, 9, 12, Base::None,
         TowerClash::None},
        {"free corner of the L with brim", {{lShape.get(), {}, K::Model}}, 9, 9, 12, Base::Brim, TowerClash::None},
        {"free corner of the L, 2 mm from its inner edge with brim", {{lShape.get(), {}, K::Model}}, 3, 9, 12,
         Base::Brim, TowerClash::Brim},
        {"under the cap, clear of the stem's brim", {{mushroom.get(), {}, K::Model}}, 0, -21, 20, Base::Brim,
         TowerClash::Model},
        {"beside the cap, the brim only round the stem", {{mushroom.get(), {}, K::Model}}, 0, -25.1f, 20,
         Base::Brim, TowerClash::None},
        {"turned cube, corner 0.5 mm short", {{turned.get(), {}, K::Model}}, 24.642f, 0, 20, Base::None,
         TowerClash::None},
        {"turned cube, corner 0.5 mm into the square", {{turned.get(), {}, K::Model}}, 23.642f, 0, 20, Base::None,
         TowerClash::Model},
        {"placed by its matrix onto the square", {{cube.get(), shifted(0, -30), K::Model}}, 0, -30, 10, Base::None,
         TowerClash::Model},
        {"placed by its matrix away from the square", {{cube.get(), shifted(0, 30), K::Model}}, 0, -30, 10,
         Base::None, TowerClash::None},
        {"over a tree support's foot", {{cube.get(), {}, K::Model}, {post.get(), shifted(0, -30), K::PrintedSupport}},
         0, -30, 10, Base::None, TowerClash::Support},
        {"2.1 mm beside a tree support's foot with brim",
         {{post.get(), shifted(0, -30), K::PrintedSupport}}, 9.1f, -30, 10, Base::Brim, TowerClash::Brim},
        {"within the first layer of the backend's line supports",
         {{post.get(), shifted(0, -30), K::SupportRegion}}, 7.1f + reach.support - 1.0f, -30, 10, Base::None,
         TowerClash::Support},
        {"past the first layer of the backend's line supports",
         {{post.get(), shifted(0, -30), K::SupportRegion}}, 7.1f + reach.support, -30, 10, Base::None,
         TowerClash::None},
        {"2.1 mm in front of a cube the backend supports", {{cube.get(), {}, K::Model}}, 0, -22.1f, 20,
         Base::BackendSupport, TowerClash::Support},
        {"2.1 mm in front of a cube with a wall", {{cube.get(), {}, K::Model}}, 0, -22.1f, 20, Base::Wall,
         TowerClash::Wall},
        {"past the wall", {{cube.get(), {}, K::Model}}, 0, -24.1f, 20, Base::Wall, TowerClash::None},
        {"the backend's own tower stands inside the wall",
         {{cube.get(), {}, K::Model}, {cube.get(), shifted(40, 0), K::Model, 1}}, 0, -22.1f, 20, Base::Wall,
         TowerClash::None},
        {"one sequence after another: the tower is not the backend's",
         {{cube.get(), {}, K::Model}, {cube.get(), shifted(40, 0), K::Model, 1, 1}}, 0, -22.1f, 20, Base::Wall,
         TowerClash::Wall},
        {"a tree support on the other head: the backend's own tower",
         {{cube.get(), {}, K::Model}, {post.get(), shifted(40, 0), K::PrintedSupport, 1}}, 0, -22.1f, 20, Base::Wall,
         TowerClash::None},
        // The wall goes round the hull: across the L's free corner.
        {"free corner of the L with a wall", {{lShape.get(), {}, K::Model}}, 9, 9, 12, Base::Wall, TowerClash::Wall},
        {"inside the wall, in the L's inner corner", {{lShape.get(), {}, K::Model}}, -1, -1, 4, Base::Wall,
         TowerClash::None},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(nameOf(towerClash(configWith(c.x, c.y, c.size, c.base), c.parts)), nameOf(c.expected))
            << c.name;
    }
    slicer_config_t hidden = configWith(0, 0, 20, Base::Brim);
    hidden.primeTower.enable = false;
    EXPECT_EQ(towerClash(hidden, {{cube.get(), {}, K::Model}}), TowerClash::None);
}

// The engine's refusal names what the tower would be printed through.
TEST(TowerClearance, RefusalNamesWhatLiesUnderTheTower)
{
    EXPECT_EQ(towerClashText(TowerClash::None), "");
    for (const auto& [clash, word] : {std::pair{TowerClash::Model, "a model"}, {TowerClash::Support, "a support"},
                                      {TowerClash::Brim, "the brim"}, {TowerClash::Raft, "the raft"},
                                      {TowerClash::Wall, "the wall"}})
    {
        const std::string text = towerClashText(clash);
        EXPECT_EQ(text.rfind(std::string("the prime tower stands over ") + word + " ", 0), 0u) << text;
    }
}

// The raft's first layer is widened by what the request says, not by whatever the backend would
// take by default: the footprint above counts on it.
TEST(TowerClearance, TheRequestSaysHowFarTheRaftsFirstLayerReaches)
{
    BackendSetup setup;
    setup.tools = {0};
    const std::string text = backendConfigText(configWith(0, 0, 20, Base::Raft), setup);
    EXPECT_NE(text.find("\nraft_first_layer_expansion = 3\n"), std::string::npos);
}
