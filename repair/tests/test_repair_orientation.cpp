#include "RepairFixtures.h"

#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace cwrepair;
using namespace repairtest;

namespace {

_s_mesh_data repaired(const Mesh& m)
{
    _s_mesh_data data = m.data();
    RepairModel model(data);
    EXPECT_EQ(model.repairAuto(data, nullptr, nullptr), 0);
    return data;
}

// The output triangles that use only vertices for which keep(position) holds.
_s_mesh_data part(const _s_mesh_data& d, const std::function<bool(const Vector3&)>& keep)
{
    _s_mesh_data out;
    out.vertices = d.vertices;
    for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3) {
        bool all = true;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = d.indices[i + k];
            all = all && keep(Vector3(d.vertices[3 * v], d.vertices[3 * v + 1], d.vertices[3 * v + 2]));
        }
        if (all)
            out.indices.insert(out.indices.end(), d.indices.begin() + long(i), d.indices.begin() + long(i) + 3);
    }
    return out;
}

Mesh cubeWithFlips(std::initializer_list<std::size_t> flips)
{
    Mesh m = cube(Vector3(0, 0, 0), 25.0f);
    for (std::size_t t : flips)
        flipTriangle(m, t);
    return m;
}

// Outer sphere and a smaller one inside it, both wound outward as drawn.
Mesh hollowBall()
{
    Mesh m = uvSphere(12, 16, 20.0f);
    append(m, uvSphere(10, 12, 10.0f));
    return m;
}

} // namespace

TEST(RepairOrientation, SmallFixtures)
{
    const double cube25 = 25.0 * 25.0 * 25.0;
    struct Case
    {
        const char* name;
        Mesh mesh;
        double volume;  // expected, exact up to rounding
    };
    Mesh touching = cube(Vector3(0, 0, 0), 25.0f);
    append(touching, cube(Vector3(25, 25, 0), 25.0f));
    // The touching cubes share the corners of their common edge.
    touching = welded(touching);
    flipTriangle(touching, 3);
    flipTriangle(touching, 16);
    Mesh holed = withoutTriangles(gridBox(3), [](std::size_t t) { return t == 7 || t == 8; });
    for (std::size_t t : {0, 20, 21, 40})
        flipTriangle(holed, t);
    const Case cases[] = {
        {"cube, 1 flipped", cubeWithFlips({4}), cube25},
        {"cube, 3 flipped", cubeWithFlips({0, 5, 9}), cube25},
        {"cube, 6 flipped", cubeWithFlips({0, 1, 4, 5, 8, 9}), cube25},
        {"cube, all flipped", cubeWithFlips({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), cube25},
        {"cubes touching along an edge", touching, 2 * cube25},
        {"cube with a hole and flips", holed, 27.0},
    };
    for (const Case& c : cases) {
        const _s_mesh_data out = repaired(c.mesh);
        EXPECT_EQ(countEdges(out.indices), EdgeCounts()) << c.name;
        EXPECT_TRUE(closedAndConsistent(out)) << c.name;
        // Parted vertices move by a few millionths of their coordinates.
        EXPECT_NEAR(signedVolume(out), c.volume, c.volume * 1e-5) << c.name;
    }
}

TEST(RepairOrientation, TouchingCubesStayTwoClosedOutwardShells)
{
    // Two unit cubes sharing the corners of their edge x = y = 1.
    Mesh m = cells({{0, 0, 0}});
    append(m, moved(cells({{0, 0, 0}}), Vector3(1, 1, 0)));
    m = welded(m);
    const _s_mesh_data out = repaired(m);
    ASSERT_EQ(out.indices.size(), 2u * 36u) << "no face is lost";
    EXPECT_EQ(countEdges(out.indices), EdgeCounts());
    // Each cube on its own is closed and faces outward.
    for (float lo : {0.0f, 1.0f}) {
        const _s_mesh_data one = part(out, [lo](const Vector3& p) {
            return p.x >= lo - 1e-3f && p.x <= lo + 1 + 1e-3f && p.y >= lo - 1e-3f && p.y <= lo + 1 + 1e-3f;
        });
        EXPECT_EQ(one.indices.size(), 36u);
        EXPECT_TRUE(closedAndConsistent(one));
        EXPECT_NEAR(signedVolume(one), 1.0, 1e-4);
    }
}

TEST(RepairOrientation, HollowBallKeepsItsCavity)
{
    Mesh m = hollowBall();
    // Some faces of both shells reversed; the inner shell as a whole wound outward.
    for (std::size_t t = 0; t < m.triangles.size(); t += 17)
        flipTriangle(m, t);
    const _s_mesh_data out = repaired(m);
    EXPECT_EQ(countEdges(out.indices), EdgeCounts());
    const double outer = signedVolume(part(out, [](const Vector3& p) { return p.length() > 15.0f; }));
    const double inner = signedVolume(part(out, [](const Vector3& p) { return p.length() < 15.0f; }));
    const double ball = 4.0 / 3.0 * 3.14159265358979 * 20.0 * 20.0 * 20.0;
    EXPECT_GT(outer, 0.9 * ball) << "outer shell faces out";
    EXPECT_LT(inner, -0.9 * ball / 8.0) << "inner shell faces in";
    EXPECT_LT(inner, 0.0);
}

TEST(RepairOrientation, OpenSheetIsMadeConsistentNotTurned)
{
    // A flat 8 x 8 sheet facing up with a few faces reversed, the first one included.
    Mesh flat = sheet(8, 8);
    for (std::size_t t : {0, 1, 30, 77, 101})
        flipTriangle(flat, t);
    auto model = flat.build();
    ASSERT_EQ(model->getFaces().size(), 128u);
    for (const Face* f : model->getFaces())
        EXPECT_EQ(f->m_normal, Vector3(0, 0, 1)) << "face " << f->m_id << " faces up like most of the sheet";
}

TEST(RepairOrientation, OnlyOverSharedLinksKeepTheirWinding)
{
    // Three single faces on one edge link to nothing else: their windings cannot be
    // told, so none is reversed (the isolated-group step is bypassed here).
    Mesh m;
    m.add({0, 0, 0});
    m.add({1, 0, 0});
    m.add({0.5f, 1, 0});
    m.add({0.5f, 0, 1});
    m.add({0.5f, -1, 0});
    m.tri(0, 1, 2);
    m.tri(1, 0, 3);
    m.tri(0, 1, 4);
    auto model = m.build();
    for (const auto& t : m.triangles) {
        const Face* f = faceOn(*model, t[0], t[1], t[2]);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->hasSide(int32_t(t[0]), int32_t(t[1])));
    }
}

TEST(RepairOrientation, RealisticShapesWithRandomDamage)
{
    const Mesh lProfile = cells(boxCells(6, 2, 8, [](int x, int, int z) { return x >= 2 && z >= 2; }), 4.0f);
    const Mesh holedBox = cells(boxCells(5, 5, 3, [](int x, int y, int) { return x == 2 && y == 2; }), 3.0f);
    const Mesh rod = threadedRod(6.0f, 1.0f, 3.0f, 6);
    const Mesh block = moved(gridBox(6), Vector3(-40, 0, 0));
    Mesh all = block;
    append(all, moved(lProfile, Vector3(30, 0, 0)));
    append(all, moved(holedBox, Vector3(0, 40, 0)));
    append(all, moved(rod, Vector3(0, 0, 40)));
    const Mesh shapes[] = {block, lProfile, holedBox, rod, all};
    const char* names[] = {"cube", "L-profile", "box with a hole through", "threaded rod", "all four"};
    for (std::size_t s = 0; s < 5; ++s) {
        const double intact = signedVolume(shapes[s].data());
        for (uint32_t seed : {1u, 2u, 3u}) {
            const Mesh broken = damaged(shapes[s], seed, 25);
            ASSERT_NE(countEdges(broken.data().indices), EdgeCounts()) << names[s] << " is damaged";
            const _s_mesh_data out = repaired(broken);
            const EdgeCounts c = countEdges(out.indices);
            EXPECT_EQ(c.open, 0) << names[s] << " seed " << seed;
            EXPECT_EQ(c.overShared, 0) << names[s] << " seed " << seed;
            EXPECT_EQ(c.misoriented, 0) << names[s] << " seed " << seed;
            EXPECT_NEAR(signedVolume(out), intact, intact * 1e-3) << names[s] << " seed " << seed;
        }
    }
}

// The pass made at intake pairs the sides as the edges are made; a later pass pairs
// them afresh from the faces. On damaged shapes (edges of one, three and four faces,
// repeated and reversed triangles) the later pass must find the winding settled, and
// after faces are deleted (which can join pieces through edges left with two faces)
// it must wind alike the two faces of every such edge.
TEST(RepairOrientation, LaterPassesAgreeWithTheIntakePass)
{
    Mesh repeats = cube(Vector3(0, 0, 0), 10.0f);
    repeats.tri(repeats.triangles[0][0], repeats.triangles[0][1], repeats.triangles[0][2]);
    repeats.tri(repeats.triangles[0][0], repeats.triangles[0][2], repeats.triangles[0][1]);
    repeats.tri(repeats.triangles[5][0], repeats.triangles[5][2], repeats.triangles[5][1]);
    const Mesh shapes[] = {damaged(threadedRod(6.0f, 1.0f, 3.0f, 4), 7, 20), damaged(gridBox(5), 3, 15), repeats,
                           hollowBall()};
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        auto model = shapes[s].build();
        auto windings = [&] {
            std::vector<std::array<int32_t, 3>> w;
            for (const Face* f : model->getFaces())
                w.push_back({f->m_vert[0], f->m_vert[1], f->m_vert[2]});
            return w;
        };
        const auto settled = windings();
        model->checkFaceNormal();
        EXPECT_EQ(windings(), settled);
        model->removeEdgeErr4Face();
        model->removeEdgeErr3Face();
        model->checkFaceNormal();
        int twoFaced = 0;
        for (const Edge* e : model->getEdges()) {
            std::vector<const Face*> live;
            for (int32_t f : e->m_faces)
                if (!model->faceAt(f)->isDeleted())
                    live.push_back(model->faceAt(f));
            if (live.size() != 2)
                continue;
            ++twoFaced;
            auto runsUp = [&](const Face* f) {
                for (int k = 0; k < 3; ++k)
                    if (f->m_vert[k] == e->m_v1 && f->m_vert[(k + 1) % 3] == e->m_v2)
                        return true;
                return false;
            };
            EXPECT_NE(runsUp(live[0]), runsUp(live[1])) << "edge " << e->m_id;
        }
        EXPECT_GT(twoFaced, 0);
    }
}

// Shells nested in two boxes at once, and an L-shaped shell whose box holds one shell
// inside it and one in its notch: each outer shell is tested against all the shells in
// its box, and each shell is turned by how many others hold it.
TEST(RepairOrientation, NestedShellsFaceByTheirDepth)
{
    struct Shell
    {
        Vector3 at;
        float size;
        bool flipped;
        double expectedSign;  // + outward, - a cavity
    };
    const Shell shells[] = {
        {{-50, -50, -50}, 100.0f, true, +1},  // outer box, given inside out
        {{-40, -40, -40}, 20.0f, false, -1},  // cavities in it
        {{20, 20, 20}, 20.0f, true, -1},
        {{-30, 10, -30}, 40.0f, false, -1},   // a cavity holding a solid core
        {{-20, 20, -20}, 10.0f, false, +1},
        {{200, 0, 0}, 30.0f, true, +1},       // a second outer box with a cavity
        {{205, 5, 5}, 10.0f, false, -1},
        {{5, 302, 5}, 5.0f, false, -1},       // inside the L
        {{25, 302, 25}, 5.0f, true, +1},      // in the L's notch, outside it
    };
    Mesh m = moved(cells(boxCells(4, 1, 4, [](int x, int, int z) { return x >= 2 && z >= 2; }), 10.0f),
                   Vector3(0, 300, 0));
    for (const Shell& s : shells) {
        Mesh c = cube(s.at, s.size);
        if (s.flipped)
            for (std::size_t t = 0; t < c.triangles.size(); ++t)
                flipTriangle(c, t);
        append(m, c);
    }
    const _s_mesh_data out = repaired(m);
    EXPECT_EQ(countEdges(out.indices), EdgeCounts());
    for (const Shell& s : shells) {
        // The corners of this cube alone.
        const auto mine = [&](const Vector3& p) {
            for (float v : {p.x - s.at.x, p.y - s.at.y, p.z - s.at.z})
                if (std::fabs(v) > 1e-3f && std::fabs(v - s.size) > 1e-3f)
                    return false;
            return true;
        };
        const double volume = signedVolume(part(out, mine));
        const double expected = s.expectedSign * double(s.size) * s.size * s.size;
        EXPECT_NEAR(volume, expected, 1e-3 * std::fabs(expected)) << "cube at " << s.at.x << "," << s.at.y;
    }
}
