#include "AmfWriter.h"
#include "SlcMesher.h"
#include "SlicerTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace cwslicer;

namespace
{

std::vector<cwmesh::Vector2> square(float x0, float y0, float size, bool clockwise)
{
    std::vector<cwmesh::Vector2> c = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}};
    if (clockwise)
        std::reverse(c.begin(), c.end());
    return c;
}

double signedVolume(const cwmesh::Mesh& mesh)
{
    double volume = 0.0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const cwmesh::Vector3& a = mesh.vertices[mesh.indices[t]];
        const cwmesh::Vector3& b = mesh.vertices[mesh.indices[t + 1]];
        const cwmesh::Vector3& c = mesh.vertices[mesh.indices[t + 2]];
        volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                   double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
    }
    return volume;
}

} // namespace

// A square with a square hole, in either winding: a closed, outward-facing mesh whose volume
// is the ring's area times the stack's height.
TEST(SlicerContours, StackBecomesAClosedMeshWhateverTheWinding)
{
    for (bool clockwiseFile : {false, true})
    {
        cwmesh::slc_data_t stack;
        stack.minZ = 1.0f;
        stack.layerThickness = 0.5f;
        for (int k = 0; k < 4; ++k)
            stack.layers.push_back({square(0, 0, 10, clockwiseFile), square(3, 3, 4, clockwiseFile)});
        cwmesh::Mesh mesh;
        ASSERT_TRUE(meshFromContours(stack, mesh));
        EXPECT_NEAR(signedVolume(mesh), (100.0 - 16.0) * 2.0, 1e-3);
        EXPECT_FLOAT_EQ(mesh.aabb.min.z, 1.0f);
        EXPECT_FLOAT_EQ(mesh.aabb.max.z, 3.0f);
        // Closed: every directed edge is matched by its reverse.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            for (int i = 0; i < 3; ++i)
                ++edges[{mesh.indices[t + i], mesh.indices[t + (i + 1) % 3]}];
        for (const auto& [edge, count] : edges)
        {
            const auto reverse = edges.find({edge.second, edge.first});
            ASSERT_NE(reverse, edges.end());
            EXPECT_EQ(reverse->second, count);
        }
    }
}

TEST(SlicerContours, EmptyLayersAndDegenerateContoursAreSkipped)
{
    cwmesh::slc_data_t stack;
    stack.layerThickness = 0.2f;
    stack.layers = {{}, {{{0, 0}, {1, 1}}}, {square(0, 0, 2, false)}};
    cwmesh::Mesh mesh;
    ASSERT_TRUE(meshFromContours(stack, mesh));
    EXPECT_NEAR(signedVolume(mesh), 4.0 * 0.2, 1e-4);
    EXPECT_NEAR(mesh.aabb.min.z, 0.4f, 1e-6);
}

TEST(SlicerContours, LayerHeightProfileSwitchesAtEachHeight)
{
    EXPECT_EQ(layerHeightProfile(0.2f, 20.0f, {{10.0f, 0.1f}, {5.0f, 0.3f}}),
              "0;0.2;5;0.2;5;0.3;10;0.3;10;0.1;20;0.1");
    // Heights at or above the top, or not above the plate, change nothing.
    EXPECT_EQ(layerHeightProfile(0.2f, 20.0f, {{25.0f, 0.1f}, {0.0f, 0.3f}}), "0;0.2;20;0.2");
    EXPECT_EQ(sequenceFromObjectName(sequenceObjectName(12)), 12);
    EXPECT_EQ(sequenceFromObjectName("seq"), -1);
    EXPECT_EQ(sequenceFromObjectName("seq1x"), -1);
}

// A plate with a grid of square holes, each holding a square island, every contour written
// clockwise: nesting decides each one's role, so the volume shows whether every hole and
// island was found inside its parent.
TEST(SlicerContours, ManyNestedContoursInOneLayer)
{
    const int side = 60; // 3,600 holes and 3,600 islands
    cwmesh::slc_data_t stack;
    stack.layerThickness = 0.5f;
    std::vector<std::vector<cwmesh::Vector2>> layer = {square(-1, -1, 4.0f * side + 2, true)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            layer.push_back(square(4.0f * x, 4.0f * y, 3, true));
            layer.push_back(square(4.0f * x + 1, 4.0f * y + 1, 1, true));
        }
    stack.layers.push_back(layer);
    cwmesh::Mesh mesh;
    ASSERT_TRUE(meshFromContours(stack, mesh));
    const double plate = (4.0 * side + 2) * (4.0 * side + 2);
    EXPECT_NEAR(signedVolume(mesh), (plate - side * side * (9.0 - 1.0)) * 0.5, 1.0);
}

// A star whose 2,001 edges cross each other some two million times cannot be meshed in
// reasonable time and memory: it is refused.
TEST(SlicerContours, TangledContourIsRefused)
{
    std::vector<cwmesh::Vector2> star;
    for (int i = 0; i < 2001; ++i)
    {
        const double a = 2.0 * M_PI * double((i * 1000) % 2001) / 2001.0;
        star.emplace_back(float(50 * std::cos(a)), float(50 * std::sin(a)));
    }
    cwmesh::slc_data_t stack;
    stack.layerThickness = 0.2f;
    stack.layers = {{square(0, 0, 2, false)}, {star}};
    cwmesh::Mesh mesh;
    EXPECT_FALSE(meshFromContours(stack, mesh));
}
