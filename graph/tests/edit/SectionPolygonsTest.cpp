#include "CutMeshes.h"
#include "PartPolys.h"
#include "PlaneSplit.h"
#include "Seg2Poly.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace graph;
using namespace graph::test;
using cwmesh::Mesh;
using cwmesh::Vector3;

namespace
{
struct Section
{
    Mesh above;
    Mesh below;
    cut_info_t info;
    cut_poly_data_t data;
    std::vector<std::vector<int>> parts;
};

Section section(const Mesh& mesh, const Vector3& point, const Vector3& normal)
{
    Section s;
    PlaneSplit().splitMesh(mesh, point, normal, s.above, s.below, s.info);
    Seg2Poly().genPolys(mesh, s.above, normal, s.info, s.data);
    PartPolys().genParts(s.data.polys, s.parts);
    return s;
}

double area2d(const cut_poly_t& poly)
{
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < poly.points.size(); ++k)
        sum += poly.points[k].first * poly.points[k + 1].second -
               poly.points[k + 1].first * poly.points[k].second;
    return sum / 2.0;
}
} // namespace

TEST(PlaneSplitFaces, TriangleInThePlaneAndTouchingCorners)
{
    // One triangle in the plane, one below touching it with a corner, one below with an edge in it.
    Mesh mesh;
    mesh.vertices = {{0, 0, 0},  {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, -1},
                     {5, 1, -1}, {8, 0, 0}, {9, 0, 0}, {8, 0, -1}};
    mesh.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    Mesh above, below;
    cut_info_t info;
    PlaneSplit().splitMesh(mesh, {0, 0, 0}, {0, 0, 1}, above, below, info);
    // In the plane: whole above, no segment. Corner on the plane: the below piece is the whole
    // triangle and the segment has no length. Edge in the plane: whole below, segment along it.
    EXPECT_EQ(above.indices.size(), 3u);
    EXPECT_EQ(below.indices.size(), 6u);
    ASSERT_EQ(info.segs.size(), 2u);
    EXPECT_EQ(info.segs[0].face, 1);
    EXPECT_EQ(info.segs[0].aboveStart, info.segs[0].aboveEnd);
    EXPECT_EQ(info.segs[1].face, 2);
    EXPECT_EQ(above.vertices[info.segs[1].aboveStart], Vector3(9, 0, 0));
    EXPECT_EQ(above.vertices[info.segs[1].aboveEnd], Vector3(8, 0, 0));
    EXPECT_EQ(info.faceSegs.at(2), 1);
}

TEST(SectionPolygons, CubeThroughItsMiddleGivesNineCorners)
{
    const Section s = section(*cwmesh::Simple3DObject::makeCube(20.0f), {0, 0, 10}, {0, 0, 1});
    ASSERT_EQ(s.data.polys.size(), 1u);
    const cut_poly_t& poly = s.data.polys[0];
    EXPECT_EQ(poly.aboveIdxs.size(), 9u);
    EXPECT_EQ(poly.belowIdxs.size(), 9u);
    EXPECT_EQ(poly.aboveIdxs.front(), poly.aboveIdxs.back());
    for (std::size_t k = 0; k < poly.aboveIdxs.size(); ++k)
        EXPECT_EQ(s.above.vertices[poly.aboveIdxs[k]], s.below.vertices[poly.belowIdxs[k]]) << k;
    // Counter-clockwise about the normal in a right-handed frame: positive area.
    EXPECT_NEAR(area2d(poly), 400.0, 1e-3);
    EXPECT_EQ(s.parts, (std::vector<std::vector<int>>{{0}}));
}

TEST(SectionPolygons, NestingOfShellsAndSeparateParts)
{
    Mesh hollow = box({-30, -30, 0}, {30, 30, 20});
    append(hollow, box({-20, -20, 2}, {20, 20, 18}, true));
    Mesh nested = hollow;
    append(nested, box({-10, -10, 4}, {10, 10, 16}));
    struct Case
    {
        const char* name;
        Mesh mesh;
        Vector3 point, normal;
        std::vector<double> areas;
        std::vector<std::vector<double>> parts; // by area, to stay independent of numbering
    };
    const Case cases[] = {
        {"hollow box", hollow, {0, 0, 10}, {0, 0, 1}, {3600, -1600}, {{3600, -1600}}},
        {"island in a hole", nested, {0, 0, 10}, {0, 0, 1}, {3600, -1600, 400}, {{400}, {3600, -1600}}},
        {"U across its legs", uPrism(), {0, 15, 0}, {0, 1, 0}, {100, 100}, {{100}, {100}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Section s = section(c.mesh, c.point, c.normal);
        ASSERT_EQ(s.data.polys.size(), c.areas.size());
        std::vector<double> areas;
        for (const cut_poly_t& poly : s.data.polys)
            areas.push_back(std::round(area2d(poly)));
        std::sort(areas.begin(), areas.end());
        std::vector<double> expected = c.areas;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(areas, expected);
        std::vector<std::vector<double>> parts;
        for (const auto& part : s.parts)
        {
            parts.emplace_back();
            for (int p : part)
                parts.back().push_back(std::round(area2d(s.data.polys[p])));
        }
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(SectionPolygons, TouchingPolygonIsStillNested)
{
    // A hole whose side lies on the outline's side: covered, boundary contact allowed.
    cut_poly_t outline, hole;
    outline.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    hole.points = {{0, 2}, {0, 8}, {5, 8}, {5, 2}, {0, 2}};
    outline.aboveIdxs.assign(5, 0);
    hole.aboveIdxs.assign(5, 0);
    std::vector<std::vector<int>> parts;
    PartPolys().genParts({hole, outline}, parts);
    EXPECT_EQ(parts, (std::vector<std::vector<int>>{{1, 0}}));
}

namespace
{
// Separate open segments on a 10 x 10 square whose last corner may miss the first by `gap`;
// the source triangles share no edges, so only the joining passes can link them.
struct OpenChains
{
    Mesh source;
    Mesh above;
    cut_info_t info;

    OpenChains(float gap, bool reverseSecondHalf)
    {
        above.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {gap, 0, 0}};
        std::vector<std::pair<int, int>> ends = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
        if (reverseSecondHalf)
            ends = {{0, 1}, {1, 2}, {4, 3}, {3, 2}};
        for (std::size_t k = 0; k < ends.size(); ++k)
        {
            const auto face = static_cast<std::int32_t>(k);
            info.faceSegs[face] = face;
            info.segs.push_back(
                {face, ends[k].first, ends[k].second, ends[k].first + 10, ends[k].second + 10});
            for (std::uint32_t c = 0; c < 3; ++c)
                source.indices.push_back(static_cast<std::uint32_t>(3 * k + c));
        }
        source.vertices.resize(source.indices.size());
    }

    std::vector<cut_poly_t> polys()
    {
        cut_poly_data_t data;
        Seg2Poly().genPolys(source, above, {0, 0, 1}, info, data);
        return data.polys;
    }
};
} // namespace

TEST(SectionPolygons, OpenChainsJoinWithinTolerance)
{
    struct Case
    {
        float gap;
        std::vector<std::int32_t> cycle; // corners in order from corner 0; empty: dropped
    };
    const Case cases[] = {
        {0.0f, {0, 1, 2, 3}},
        {0.0005f, {0, 1, 2, 3, 4}},
        {0.05f, {0, 1, 2, 3, 4}},
        {0.5f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gap);
        OpenChains chains(c.gap, false);
        if (c.gap == 0.0f)
        {
            chains.info.segs[3].aboveEnd = 0;
            chains.info.segs[3].belowEnd = 10;
        }
        const std::vector<cut_poly_t> polys = chains.polys();
        if (c.cycle.empty())
        {
            EXPECT_TRUE(polys.empty());
            continue;
        }
        ASSERT_EQ(polys.size(), 1u);
        const auto& corners = polys[0].aboveIdxs;
        ASSERT_EQ(corners.size(), c.cycle.size() + 1);
        EXPECT_EQ(corners.front(), corners.back());
        // The same cycle, whichever corner it starts at.
        const auto start = std::find(corners.begin(), corners.end() - 1, 0) - corners.begin();
        for (std::size_t k = 0; k < c.cycle.size(); ++k)
            EXPECT_EQ(corners[(start + k) % c.cycle.size()], c.cycle[k]) << k;
        ASSERT_EQ(polys[0].belowIdxs.size(), corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k)
            EXPECT_EQ(polys[0].belowIdxs[k], corners[k] + 10);
        EXPECT_EQ(polys[0].points.size(), corners.size());
    }
}

TEST(SectionPolygons, ReversedPathJoinsInOneOrder)
{
    OpenChains chains(0.0f, true);
    chains.info.segs[2] = {2, 0, 3, 10, 13};
    chains.info.segs[3] = {3, 3, 2, 13, 12};
    const std::vector<cut_poly_t> polys = chains.polys();
    ASSERT_EQ(polys.size(), 1u);
    // 0 -> 1 -> 2 -> 3 -> 0 as a cycle, whatever corner it starts at.
    const auto& c = polys[0].aboveIdxs;
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c.front(), c.back());
    for (std::size_t k = 0; k + 1 < c.size(); ++k)
        EXPECT_EQ((c[k] + 1) % 4, c[k + 1]) << k;
}

TEST(SectionPolygons, InconsistentlyWoundTriangleIsJoinedByThePasses)
{
    // One side triangle of the cube turned over: its neighbours are no longer its neighbours and
    // its segment runs backwards, yet the section closes through the joining passes.
    Mesh cube = *cwmesh::Simple3DObject::makeCube(20.0f);
    std::swap(cube.indices[1], cube.indices[2]);
    const Section s = section(cube, {0, 0, 10}, {0, 0, 1});
    ASSERT_EQ(s.data.polys.size(), 1u);
    const cut_poly_t& poly = s.data.polys[0];
    EXPECT_EQ(poly.aboveIdxs.size(), 9u);
    EXPECT_EQ(poly.aboveIdxs.front(), poly.aboveIdxs.back());
    EXPECT_NEAR(std::fabs(area2d(poly)), 400.0, 1e-3);
}
