/*
 * Builds closed triangle meshes from formulas: vertices are laid down first in a fixed index
 * order, then faces refer to them by computed index. The makers start from createMesh, add faces
 * through addFaces, directly or by way of addFlatFace, and end with updateBoundingBox, which must
 * come after the last vertex. Normals and index triples grow together, so normal i belongs to the
 * triangle at indices 3i to 3i + 2. Where a maker takes segment counts, those below 4 are raised
 * to 4 rather than refused.
 */
#include "Simple3DObject.h"

#include "base/Maths.h"
#include "base/MeshUtils.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

namespace cwmesh
{

namespace
{
struct Face
{
    std::uint32_t a, b, c;
};

// Appends triangles that share one stored normal.
void addFaces(Mesh& mesh, std::initializer_list<Face> faces, const Vector3& normal)
{
    for (const Face& f : faces)
    {
        mesh.indices.insert(mesh.indices.end(), {f.a, f.b, f.c});
        mesh.normals.push_back(normal);
    }
}

// Appends a triangle with its own flat normal.
void addFlatFace(Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    // The reference stays valid because addFaces touches only indices and normals; the three
    // corners must already be in the vertex list.
    const auto& v = mesh.vertices;
    addFaces(mesh, {{a, b, c}}, Math::calculateFaceNormal(v[a], v[b], v[c]).normalisedCopy());
}

// Ring angles are stepped in float and evaluated in double, so every maker places its
// ring vertices identically.
Vector3 ringPoint(float radius, int step, int count, float z)
{
    // Step 0 lies on the positive X axis and steps turn counterclockwise seen from above: with
    // count 4, step 1 is 90 degrees and gives (0, radius, z) up to rounding. The makers close a
    // ring by index and never ask for step == count, which would add a rounded near-copy of step
    // 0.
    const double angle = static_cast<double>(Math::twoPi / static_cast<float>(count) * static_cast<float>(step));
    return {radius * static_cast<float>(std::cos(angle)), radius * static_cast<float>(std::sin(angle)), z};
}
} // namespace

// Never returns null: a failed allocation is logged and the exception goes on to the caller, so
// the makers use the result unchecked.
std::shared_ptr<Mesh> Simple3DObject::createMesh()
{
    try
    {
        return std::make_shared<Mesh>();
    }
    catch (const std::bad_alloc& e)
    {
        MeshUtils::printLog("src/Simple3DObject", 260, "%s\n", e.what());
        throw;
    }
}

// The cube stands on z = 0 and is centred on the axis in x and y: size 10 spans -5 to 5 there and
// 0 to 10 in z. Corners 0 to 3 lie on the side y = -e and 4 to 7 opposite them in the same order,
// so i and i + 4 share an edge.
std::shared_ptr<Mesh> Simple3DObject::makeCube(float size)
{
    auto mesh = createMesh();
    const float e = size / 2.0f;
    mesh->vertices = {{-e, -e, 0}, {e, -e, 0}, {e, -e, size}, {-e, -e, size},
                      {-e, e, 0},  {e, e, 0},  {e, e, size},  {-e, e, size}};
    // Corners run counterclockwise seen from outside, in agreement with the stated normal; a
    // changed index order must keep that.
    addFaces(*mesh, {{0, 1, 2}, {0, 2, 3}}, Vector3::negativeUnitY);
    addFaces(*mesh, {{4, 6, 5}, {4, 7, 6}}, Vector3::unitY);
    addFaces(*mesh, {{3, 7, 4}, {0, 3, 4}}, Vector3::negativeUnitX);
    addFaces(*mesh, {{1, 5, 2}, {2, 5, 6}}, Vector3::unitX);
    addFaces(*mesh, {{2, 6, 3}, {3, 6, 7}}, Vector3::unitZ);
    addFaces(*mesh, {{0, 5, 1}, {0, 4, 5}}, Vector3::negativeUnitZ);
    mesh->updateBoundingBox();
    return mesh;
}

// Vertex 0 is the bottom centre, 1 to n the bottom ring, n + 1 the top centre and n + 2 to 2n + 1
// the top ring; with n = 4 that is 0, 1-4, 5 and 6-9. A top ring vertex is its bottom partner plus
// n + 1, which the face loops depend on.
std::shared_ptr<Mesh> Simple3DObject::makeCylinder(float radius, float height, int segments)
{
    auto mesh = createMesh();
    const std::uint32_t n = static_cast<std::uint32_t>(std::max(segments, 4));
    auto& v = mesh->vertices;
    v.reserve(2 * n + 2);
    for (float z : {0.0f, height})
    {
        v.emplace_back(0.0f, 0.0f, z);
        for (std::uint32_t i = 0; i < n; ++i)
            v.push_back(ringPoint(radius, static_cast<int>(i), static_cast<int>(n), z));
    }
    // The bottom is seen from below, so its ring runs backwards (i + 1 before i); the triangle
    // after the loop joins vertex n back to 1.
    for (std::uint32_t i = 1; i < n; ++i)
        addFaces(*mesh, {{0, i + 1, i}}, Vector3::negativeUnitZ);
    addFaces(*mesh, {{0, 1, n}}, Vector3::negativeUnitZ);
    const std::uint32_t c = n + 1;
    for (std::uint32_t j = 1; j < n; ++j)
        addFaces(*mesh, {{c, n + j + 1, n + j + 2}}, Vector3::unitZ);
    addFaces(*mesh, {{c, 2 * n + 1, n + 2}}, Vector3::unitZ);
    auto side = [&](std::uint32_t t0, std::uint32_t b0, std::uint32_t b1, std::uint32_t t1) {
        // Flat shading: both halves of a side quad share the first half's normal.
        const Vector3 normal = Math::calculateFaceNormal(v[t0], v[b0], v[b1]).normalisedCopy();
        addFaces(*mesh, {{t0, b0, b1}, {t0, b1, t1}}, normal);
    };
    for (std::uint32_t k = 1; k < n; ++k)
        side(k + n + 1, k, k + 1, k + n + 2);
    // Closes the wall: for n = 4 this quad joins 9 and 4 to 1 and 6.
    side(2 * n + 1, n, 1, n + 2);
    mesh->updateBoundingBox();
    return mesh;
}

// Vertex i * n + j is step i round the tube and step j round the axis. Both directions wrap by
// modulo, so no seam vertices are doubled and the grid gives exactly 2 * m * n triangles.
std::shared_ptr<Mesh> Simple3DObject::makeTorus(float ringRadius, float tubeRadius, int tubeSegments,
                                                int ringSegments)
{
    auto mesh = createMesh();
    const std::uint32_t m = static_cast<std::uint32_t>(std::max(tubeSegments, 4));
    const std::uint32_t n = static_cast<std::uint32_t>(std::max(ringSegments, 4));
    mesh->vertices.reserve(static_cast<std::size_t>(m) * n);
    mesh->indices.reserve(6 * static_cast<std::size_t>(m) * n);
    mesh->normals.reserve(2 * static_cast<std::size_t>(m) * n);
    for (std::uint32_t i = 0; i < m; ++i)
    {
        const Vector3 tube = ringPoint(tubeRadius, static_cast<int>(i), static_cast<int>(m), 0.0f);
        // Taking x away starts the tube at its point nearest the axis: ringRadius 10 and
        // tubeRadius 2 give a reach of 8 at i = 0 and 12 half way round. The turning direction
        // this gives the tube makes the faces below point outwards; adding x would turn them
        // inside out.
        const float reach = ringRadius - tube.x;
        for (std::uint32_t j = 0; j < n; ++j)
        {
            const Vector3 ring = ringPoint(reach, static_cast<int>(j), static_cast<int>(n), tube.y);
            mesh->vertices.push_back(ring);
        }
    }
    for (std::uint32_t i = 0; i < m; ++i)
    {
        // First vertex of the next tube step, as t is of this one; at i = m - 1 it wraps to 0.
        const std::uint32_t s = ((i + 1) % m) * n;
        const std::uint32_t t = i * n;
        for (std::uint32_t j = 0; j < n; ++j)
        {
            const std::uint32_t w = (j + 1) % n;
            addFlatFace(*mesh, t + j, s + w, t + w);
            addFlatFace(*mesh, s + w, t + j, s + j);
        }
    }
    mesh->updateBoundingBox();
    return mesh;
}

// Vertex 0 is the top pole, 1 to b are the s - 1 rings from top to bottom and b + 1 is the lower
// pole; c = s = 4 gives b = 12 and 14 vertices. Each pole is a single vertex, so the caps are fans
// and only the bands between rings are made of quads.
std::shared_ptr<Mesh> Simple3DObject::makeSphere(float radius, int slices, int stacks)
{
    auto mesh = createMesh();
    const std::uint32_t c = static_cast<std::uint32_t>(std::max(slices, 4));
    const std::uint32_t s = static_cast<std::uint32_t>(std::max(stacks, 4));
    const std::uint32_t b = c * (s - 1);
    auto& v = mesh->vertices;
    v.reserve(b + 2);
    v.emplace_back(0.0f, 0.0f, radius);
    for (std::uint32_t r = 0; r + 2 <= s; ++r)
    {
        const float t = static_cast<float>(r + 1) / static_cast<float>(s) * Math::pi;
        for (std::uint32_t j = 0; j < c; ++j)
        {
            // These angles are evaluated in float, unlike ringPoint's, so a ring here need not
            // agree with a cylinder's in the last bits.
            const float u = static_cast<float>(j) / static_cast<float>(c) * 2.0f * Math::pi;
            v.emplace_back(radius * std::sin(t) * std::cos(u), radius * std::sin(t) * std::sin(u),
                           radius * std::cos(t));
        }
    }
    v.emplace_back(0.0f, 0.0f, -radius);
    // x may run up to c: the modulo brings it back to the ring's first vertex.
    auto ringVertex = [c](std::uint32_t r, std::uint32_t x) { return 1 + r * c + (x % c); };
    for (std::uint32_t i = 1; i <= c; ++i)
        addFlatFace(*mesh, 0, i, (i % c) + 1);
    for (std::uint32_t r = 0; r + 3 <= s; ++r)
    {
        for (std::uint32_t k = 1; k <= c; ++k)
        {
            addFlatFace(*mesh, ringVertex(r, k - 1), ringVertex(r + 1, k), ringVertex(r, k));
            addFlatFace(*mesh, ringVertex(r, k - 1), ringVertex(r + 1, k - 1), ringVertex(r + 1, k));
        }
    }
    // The lowest ring is number s - 2; taking i before i - 1 turns this fan downwards.
    for (std::uint32_t i = 1; i <= c; ++i)
        addFlatFace(*mesh, b + 1, ringVertex(s - 2, i), ringVertex(s - 2, i - 1));
    mesh->updateBoundingBox();
    return mesh;
}

// A square tube open at both ends, one unit high whatever the size: size 10 and wall 2 give an
// outer half width h of 5 and an inner half width k of 3. wall must lie between 0 and size / 2;
// beyond that k turns negative and the inner square flips through the centre.
std::shared_ptr<Mesh> Simple3DObject::makeHollowCuboid(float size, float wall)
{
    auto mesh = createMesh();
    const float h = size / 2.0f;
    const float k = h - wall;
    const float corners[8][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}, {-k, k}, {k, k}, {k, -k}, {-k, -k}};
    // Top first, so 0-3 are the outer and 4-7 the inner top corners, and the corner below any of
    // them is its index plus 8.
    for (float z : {1.0f, 0.0f})
        for (const auto& xy : corners)
            mesh->vertices.emplace_back(xy[0], xy[1], z);
    // Normals are given outright rather than worked out by addFlatFace, since the corner order
    // here runs against them.
    addFaces(*mesh, {{0, 1, 4}, {1, 5, 4}, {1, 2, 5}, {2, 6, 5}, {2, 3, 6}, {3, 7, 6}, {3, 0, 7}, {0, 4, 7}},
             Vector3::unitZ);
    addFaces(*mesh,
             {{8, 12, 9}, {9, 12, 13}, {9, 13, 10}, {10, 13, 14}, {10, 14, 11}, {11, 14, 15}, {8, 11, 15}, {8, 15, 12}},
             Vector3::negativeUnitZ);
    addFaces(*mesh, {{0, 8, 9}, {0, 9, 1}}, Vector3::unitY);
    addFaces(*mesh, {{1, 9, 10}, {1, 10, 2}}, Vector3::unitX);
    addFaces(*mesh, {{3, 2, 11}, {11, 2, 10}}, Vector3::negativeUnitY);
    addFaces(*mesh, {{3, 8, 0}, {3, 11, 8}}, Vector3::negativeUnitX);
    // The walls of the opening: away from the solid means towards the axis here, so the wall at y
    // = k takes negative Y.
    addFaces(*mesh, {{4, 5, 13}, {13, 12, 4}}, Vector3::negativeUnitY);
    addFaces(*mesh, {{5, 14, 13}, {5, 6, 14}}, Vector3::negativeUnitX);
    addFaces(*mesh, {{6, 7, 15}, {6, 15, 14}}, Vector3::unitY);
    addFaces(*mesh, {{7, 4, 12}, {7, 12, 15}}, Vector3::unitX);
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace cwmesh
