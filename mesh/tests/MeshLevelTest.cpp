#include "MeshTestSupport.h"

#include "MeshLevel.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

using namespace cwmesh;
using cwmesh::test::makeMesh;

namespace
{
MeshLevel::PlaneInfo candidate(const Vector3& normal, float d, float area)
{
    MeshLevel::PlaneInfo info;
    info.plane = Plane(normal, d);
    info.area = area;
    return info;
}

void flipTriangle(Mesh& mesh, std::size_t i)
{
    std::swap(mesh.indices[3 * i + 1], mesh.indices[3 * i + 2]);
    mesh.generateNormal();
}
} // namespace

TEST(MeshLevelTest, CubeRestsOnItsBottomWhereverItIs)
{
    const auto cube = Simple3DObject::makeCube(10);
    Plane plane;
    ASSERT_TRUE(MeshLevel::getLevelPlane(*cube, plane));
    EXPECT_EQ(plane.normal, Vector3::negativeUnitZ);
    EXPECT_EQ(plane.d, 0.0f);

    for (Vector3& v : cube->vertices)
        v += Vector3(3, 4, 20);
    ASSERT_TRUE(MeshLevel::getLevelPlane(*cube, plane));
    EXPECT_EQ(plane.normal, Vector3::negativeUnitZ);
    EXPECT_EQ(plane.d, 20.0f);
}

TEST(MeshLevelTest, FlippedTriangleOnlyBreaksItsOwnRegion)
{
    auto cube = Simple3DObject::makeCube(10);
    flipTriangle(*cube, 8); // one half of the top
    Plane plane;
    ASSERT_TRUE(MeshLevel::getLevelPlane(*cube, plane));
    EXPECT_EQ(plane.normal, Vector3::negativeUnitZ);

    cube = Simple3DObject::makeCube(10);
    flipTriangle(*cube, 11); // one half of the bottom: the bottom region shrinks to 50 mm²
    ASSERT_TRUE(MeshLevel::getLevelPlane(*cube, plane));
    EXPECT_EQ(plane.normal.z, 0.0f);
}

TEST(MeshLevelTest, ConcaveFaceIsNotChosen)
{
    // A tray on a narrow foot: the tray floor (inside the rim) is the largest upward face,
    // but the rim rises above it, so the mesh cannot rest on it.
    const float x[] = {-2, 2, 2, 15, 15, 13, 13, -13, -13, -15, -15, -2};
    const float z[] = {0, 0, 3, 3, 6, 6, 5, 5, 6, 6, 3, 3};
    const std::uint32_t n = 12;
    std::vector<Vector3> vertices;
    for (float y : {0.0f, 30.0f})
        for (std::uint32_t i = 0; i < n; ++i)
            vertices.emplace_back(x[i], y, z[i]);
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint32_t j = (i + 1) % n;
        indices.insert(indices.end(), {i, j + n, j, i, i + n, j + n});
    }
    auto mesh = makeMesh(vertices, indices);
    Plane plane;
    ASSERT_TRUE(MeshLevel::getLevelPlane(*mesh, plane));
    // The plate's underside fails too (the foot reaches below it); the foot's sole wins.
    EXPECT_EQ(plane.normal, Vector3::negativeUnitZ);
    EXPECT_EQ(plane.d, 0.0f);
    for (const Vector3& v : mesh->vertices)
        EXPECT_LE(plane.getDistance(v), 0.005f);
}

TEST(MeshLevelTest, SphereHasNoRestingPlane)
{
    Plane plane(Vector3::unitX, 7.0f);
    EXPECT_FALSE(MeshLevel::getLevelPlane(*Simple3DObject::makeSphere(10, 32, 32), plane));
    EXPECT_EQ(plane.normal, Vector3::unitX);
}

TEST(MeshLevelTest, BadMeshesGiveFalseOrSmallerRegions)
{
    Plane plane;
    EXPECT_FALSE(MeshLevel::getLevelPlane(Mesh(), plane));

    auto noNormals = Simple3DObject::makeCube(10);
    noNormals->normals.clear();
    EXPECT_FALSE(MeshLevel::getLevelPlane(*noNormals, plane));

    auto badIndex = Simple3DObject::makeCube(10);
    badIndex->indices[4] = 8;
    EXPECT_FALSE(MeshLevel::getLevelPlane(*badIndex, plane));

    auto notFinite = Simple3DObject::makeCube(10);
    notFinite->vertices[3].x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(MeshLevel::getLevelPlane(*notFinite, plane));

    // Open: a single triangle rests on itself.
    auto single = makeMesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {0, 1, 2});
    ASSERT_TRUE(MeshLevel::getLevelPlane(*single, plane));
    EXPECT_EQ(plane.normal, Vector3::unitZ);

    // Non-manifold: five triangles on one edge (one a duplicate) plus degenerate ones. The flat
    // pair in z = 0 still forms a region; whether the mesh can rest on it depends only on
    // which side the fin's apex lies.
    struct FanCase
    {
        const char* name;
        float apexZ;
        bool rests;
    };
    const FanCase fans[] = {{"fin below the flat pair", -5, true}, {"fin above the flat pair", 5, false}};
    for (const FanCase& c : fans)
    {
        SCOPED_TRACE(c.name);
        auto fan = makeMesh({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {5, -5, 0}, {5, 0, c.apexZ}},
                            {0, 1, 2, 1, 0, 3, 0, 1, 4, 0, 1, 2, 1, 0, 4, 0, 0, 1, 2, 2, 2});
        Plane found(Vector3::unitX, 7.0f);
        EXPECT_EQ(MeshLevel::getLevelPlane(*fan, found), c.rests);
        EXPECT_EQ(found.normal, c.rests ? Vector3::unitZ : Vector3::unitX);
        EXPECT_EQ(found.d, c.rests ? 0.0f : 7.0f);
    }
}

TEST(MeshLevelTest, AdjacencyPairsOnlyOppositeEdges)
{
    const auto pair = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3, 0, 1, 3});
    MeshLevel::Adjacency adjacency;
    MeshLevel::getAdjacents(*pair, adjacency);
    ASSERT_EQ(adjacency.size(), 3u);
    EXPECT_EQ(adjacency[0][0], 1u);
    EXPECT_EQ(adjacency[0][1], MeshLevel::noNeighbour);
    EXPECT_EQ(adjacency[1][0], 0u);
    // Triangle 2 runs 0->1 like triangle 0 (same direction) and 1->3 like triangle 1.
    EXPECT_EQ(adjacency[2][0], MeshLevel::noNeighbour);

    EXPECT_FLOAT_EQ(MeshLevel::getTriArea(pair->vertices, pair->indices, 0), 0.5f);
}

TEST(MeshLevelTest, LargeRegionsAndMerging)
{
    // Threshold: max(0.002 total, min(0.01 total, 25)) = 25 for a total of 5000.
    std::vector<MeshLevel::PlaneInfo> planes = {candidate(Vector3::unitX, 0, 24.9f),
                                                candidate(Vector3::unitY, 0, 4950.1f),
                                                candidate(Vector3::unitZ, 0, 25.0f)};
    MeshLevel::selLargePlanes(planes);
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_EQ(planes[1].plane.normal, Vector3::unitZ);

    // Two feet in one plane merge; a parallel plane 1 mm away does not.
    planes = {candidate(Vector3::negativeUnitZ, 0, 10), candidate(Vector3::unitX, -5, 15),
              candidate(Vector3::negativeUnitZ, 0.00005f, 10), candidate(Vector3::negativeUnitZ, 1, 12)};
    MeshLevel::mergePlanes(planes);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_FLOAT_EQ(planes[0].area, 20.0f);
    EXPECT_EQ(planes[0].plane.normal, Vector3::negativeUnitZ);
    EXPECT_FLOAT_EQ(planes[1].area, 15.0f);
}

TEST(MeshLevelTest, ChoicePrefersDownwardFaces)
{
    struct Case
    {
        std::vector<MeshLevel::PlaneInfo> planes;
        Vector3 winner;
    };
    const Vector3 side = Vector3(1, 0, -0.5f).normalisedCopy();
    const Case cases[] = {
        {{candidate(Vector3::unitX, 0, 100), candidate(Vector3::negativeUnitZ, 0, 97)}, Vector3::negativeUnitZ},
        {{candidate(Vector3::unitX, 0, 100), candidate(side, 0, 97)}, side},
        {{candidate(Vector3::unitX, 0, 100), candidate(side, 0, 90)}, Vector3::unitX},
        {{candidate(Vector3::unitX, 0, 200), candidate(Vector3::negativeUnitZ, 0, 97)}, Vector3::unitX},
    };
    // One vertex at the origin lies on every candidate plane, so all of them support it.
    const auto point = makeMesh({{0, 0, 0}}, {});
    for (const Case& c : cases)
    {
        auto planes = c.planes;
        const int winner = MeshLevel::findLevelPlane(*point, planes);
        ASSERT_GE(winner, 0);
        EXPECT_EQ(planes[winner].plane.normal, c.winner);
    }
    std::vector<MeshLevel::PlaneInfo> weighted = {candidate(Vector3::unitX, 0, 100),
                                                  candidate(Vector3::negativeUnitZ, 0, 97)};
    MeshLevel::findLevelPlane(*point, weighted);
    EXPECT_FLOAT_EQ(weighted[0].area, 145.5f);

    std::vector<MeshLevel::PlaneInfo> none;
    EXPECT_EQ(MeshLevel::findLevelPlane(*point, none), -1);
    std::vector<MeshLevel::PlaneInfo> behind = {candidate(Vector3::unitX, 1, 100)};
    EXPECT_EQ(MeshLevel::findLevelPlane(*point, behind), -1);
}
