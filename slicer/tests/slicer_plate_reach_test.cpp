// What the print lays round the models is checked against the plate's edges before the backend
// lays it: the raft and brim round each model's first layer, the wall round them all, each as far
// as the room Maximum leaves for it.
#include "PlateReach.h"

#include "config/PrintRoom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace cwslicer;

namespace
{

// A box from (x0, y0, z0) with sides sx, sy, sz.
std::shared_ptr<cwmesh::Mesh> box(float x0, float y0, float z0, float sx, float sy, float sz)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    static const std::uint32_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (int i = 0; i < 8; ++i)
        mesh->vertices.emplace_back(x0 + (i & 1 ? sx : 0), y0 + (i & 2 ? sy : 0), z0 + (i & 4 ? sz : 0));
    mesh->indices.assign(std::begin(faces), std::end(faces));
    return mesh;
}

enum class Laid
{
    Nothing,
    Raft,
    Brim,
    Wall,
    SupportedRaft
};

slicer_config_t configWith(Laid laid)
{
    slicer_config_t config;
    config.raft.enable = laid == Laid::Raft || laid == Laid::SupportedRaft;
    config.raft.margin = 5;
    config.brim.enable = laid == Laid::Brim;
    config.brim.margin = 5;
    config.brim.spaceToModel = 0;
    config.wall.enable = laid == Laid::Wall;
    config.wall.count = 2;
    config.wall.distance = 2.5f;
    config.fullSupport.enable = laid == Laid::SupportedRaft;
    config.pathWidth = 0.4f;
    config.firstLayerHeight = 0.3f;
    return config;
}

} // namespace

// On a 150 mm plate: a 100 mm slab in the middle, one as near the right edge as each setting's
// reach allows and a hair nearer, a stem under a cap that overhangs the edge, two models of which
// one overflows; the reason names the setting and the models it is laid round.
TEST(PlateReach, RaftBrimAndWallReachNoFartherThanMaximumLeavesRoomFor)
{
    const float half = 75.0f;
    const float raft = raftReach(configWith(Laid::Raft)), brim = brimReach(configWith(Laid::Brim));
    const float wall = wallOuterReach(configWith(Laid::Wall));
    ASSERT_GT(raft, 5.0f);
    // A 20 mm cube whose right side stands `gap` mm from the plate's right edge.
    const auto nearRight = [half](float gap) { return box(half - gap - 20, -10, 0, 20, 20, 20); };
    const auto middle = box(-50, -50, 0, 100, 100, 10);
    // A 10 mm stem under a cap reaching to 2 mm from the right edge: only the stem is on the plate.
    const auto stem = box(40, -5, 0, 10, 10, 10);
    const auto cap = box(30, -15, 10, 43, 30, 2);
    const struct
    {
        const char* name;
        std::vector<std::shared_ptr<cwmesh::Mesh>> meshes;
        Laid laid;
        LaidBeyond expected;
        std::vector<std::size_t> parts;
    } cases[] = {
        {"slab in the middle with a raft", {middle}, Laid::Raft, LaidBeyond::None, {}},
        {"raft's reach from the edge", {nearRight(raft)}, Laid::Raft, LaidBeyond::None, {}},
        {"raft a hair nearer", {nearRight(raft - 0.05f)}, Laid::Raft, LaidBeyond::Raft, {0}},
        {"brim's reach from the edge", {nearRight(brim)}, Laid::Brim, LaidBeyond::None, {}},
        {"brim a hair nearer", {nearRight(brim - 0.05f)}, Laid::Brim, LaidBeyond::Brim, {0}},
        {"wall's reach from the edge", {nearRight(wall)}, Laid::Wall, LaidBeyond::None, {}},
        {"wall a hair nearer, round both models", {middle, nearRight(wall - 0.05f)}, Laid::Wall, LaidBeyond::Wall,
         {0, 1}},
        {"nothing laid round", {nearRight(0.0f)}, Laid::Nothing, LaidBeyond::None, {}},
        {"raft under the stem only", {stem, cap}, Laid::Raft, LaidBeyond::None, {}},
        {"raft under supports reaching the cap", {stem, cap}, Laid::SupportedRaft, LaidBeyond::Raft, {1}},
        {"the second of two models", {middle, nearRight(1.0f)}, Laid::Raft, LaidBeyond::Raft, {1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<PlatePart> parts;
        for (const auto& mesh : c.meshes)
            parts.push_back({mesh.get(), {}, PlatePartKind::Model});
        const PlateOverflow found = laidBeyondPlate(configWith(c.laid), parts, 2 * half, 2 * half);
        EXPECT_EQ(int(found.laid), int(c.expected));
        if (c.expected != LaidBeyond::None)
        {
            EXPECT_EQ(found.parts, c.parts);
        }
    }
}
