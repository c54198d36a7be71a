/*
 * Builds the test solids from plain triangles. MeshBuilder collects corners through triangle, quad
 * and extrude, and mesh() hands the result to meshOf. The flat-sided shapes are profiles in XZ
 * extruded along y, while the sphere comes from a library call and is moved into place. kScenes
 * pairs the builders with names so that a suite can loop over them, and expectNearBox checks
 * generated points against a box.
 */
#pragma once

// The four meshes of the support quality suites: a T-shape, an arch, a sphere and a slab
// on a leg, each one closed mesh in millimetres on the plate.

#include "SlicerTestSupport.h"

#include "GluPoly2Tri.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quality
{

constexpr double kPi = 3.141592653589793;

// Triangles of a closed mesh, built from corner lists.
struct MeshBuilder
{
    // Corners are not shared: each triangle appends three vertices of its own, so indices simply
    // counts up.
    std::vector<cwmesh::Vector3> vertices;
    std::vector<std::uint32_t> indices;

    void triangle(const cwmesh::Vector3& a, const cwmesh::Vector3& b, const cwmesh::Vector3& c)
    {
        for (const cwmesh::Vector3& v : {a, b, c})
        {
            indices.push_back(static_cast<std::uint32_t>(vertices.size()));
            vertices.push_back(v);
        }
    }

    // The corners must follow one another around the face, since it is cut along the diagonal from
    // a to c.
    void quad(const cwmesh::Vector3& a, const cwmesh::Vector3& b, const cwmesh::Vector3& c,
              const cwmesh::Vector3& d)
    {
        triangle(a, b, c);
        triangle(a, c, d);
    }

    // A profile in the XZ plane (counter-clockwise), extruded along y from y0 to y1.
    void extrude(const std::vector<std::pair<double, double>>& profile, float y0, float y1)
    {
        const auto at = [&](std::size_t i, float y) {
            return cwmesh::Vector3(static_cast<float>(profile[i].first), y,
                                   static_cast<float>(profile[i].second));
        };
        const std::size_t n = profile.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            // The last corner joins the first again, which closes the wall.
            const std::size_t j = (i + 1) % n;
            // This corner order turns the walls outward for a counter-clockwise profile. For a
            // bottom edge running toward +x the normal comes out as -z.
            quad(at(i, y0), at(i, y1), at(j, y1), at(j, y0));
        }
        std::vector<double> coords;
        for (const auto& p : profile)
            coords.insert(coords.end(), {p.first, p.second, 0.0});
        std::vector<double> added;
        std::vector<std::int32_t> tris;
        cwmesh::GluPoly2Tri tess;
        // Added vertices count as failure too, because the loop below looks up each index in
        // profile.
        if (tess.getIndex(coords.data(), static_cast<std::uint32_t>(n), {static_cast<std::int32_t>(n)}, added,
                          tris) ||
            !added.empty())
            ADD_FAILURE() << "the cap did not triangulate";
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3)
        {
            std::size_t a = static_cast<std::size_t>(tris[t]), b = static_cast<std::size_t>(tris[t + 1]),
                        c = static_cast<std::size_t>(tris[t + 2]);
            // Twice the signed area of the triangle in XZ. (0,0), (0,1), (1,0) gives -1,
            // clockwise, so two corners are swapped before the winding of the caps is chosen.
            const double turn =
                (profile[b].first - profile[a].first) * (profile[c].second - profile[a].second) -
                (profile[b].second - profile[a].second) * (profile[c].first - profile[a].first);
            if (turn < 0)
                std::swap(b, c);
            // Counter-clockwise in XZ faces -y, which is outward at y0. The cap at y1 needs the
            // reverse order.
            triangle(at(a, y0), at(b, y0), at(c, y0));
            triangle(at(a, y1), at(c, y1), at(b, y1));
        }
    }

    void box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        // The rectangle is counter-clockwise only if x0 < x1 and z0 < z1, and y0 < y1 is needed as
        // well for the faces to point outward.
        extrude({{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, y0, y1);
    }

    std::shared_ptr<cwmesh::Mesh> mesh() const { return meshOf(vertices, indices); }
};

// The bar overhangs the stem by 15 mm on either side, with its underside at z = 20.
inline std::shared_ptr<cwmesh::Mesh> tShape()
{
    MeshBuilder b;
    b.box(15, 0, 0, 25, 10, 20); // the stem
    b.box(0, 0, 20, 40, 10, 25); // the bar on top
    return b.mesh();
}

inline std::shared_ptr<cwmesh::Mesh> arch()
{
    std::vector<std::pair<double, double>> profile{{0, 0}, {8, 0}};
    for (int k = 1; k < 64; ++k)
    {
        // The angle falls from pi toward 0, so the curve runs from the left foot over the crown at
        // (20, 12) to the right. k = 0 and k = 64 are left out because (8, 0) and (32, 0) are
        // entered exactly.
        const double a = kPi - kPi * k / 64;
        profile.emplace_back(20 + 12 * std::cos(a), 12 * std::sin(a));
    }
    profile.insert(profile.end(), {{32, 0}, {40, 0}, {40, 25}, {0, 25}});
    MeshBuilder b;
    b.extrude(profile, 0, 10);
    return b.mesh();
}

inline std::shared_ptr<cwmesh::Mesh> sphere()
{
    auto mesh = cwmesh::Simple3DObject::makeSphere(15.0f, 96, 48);
    // The lift in z equals the radius, which sets the sphere on the plate.
    for (cwmesh::Vector3& v : mesh->vertices)
        v += cwmesh::Vector3(20.0f, 20.0f, 15.0f);
    // The vertices were moved directly, so the box has to be computed again.
    mesh->updateBoundingBox();
    return mesh;
}

// The leg is 6 mm wide under the middle of a 40 mm slab, leaving 17 mm of overhang all round.
inline std::shared_ptr<cwmesh::Mesh> slabOnLeg()
{
    MeshBuilder b;
    b.box(17, 17, 0, 23, 23, 20); // the leg
    b.box(0, 0, 20, 40, 40, 23);  // the slab
    return b.mesh();
}

// A support point: finite, on or above the plate, and within margin of the box beside and
// above it.
inline void expectNearBox(const cwmesh::Vector3& p, const cwmesh::AABB& box, float margin)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_GE(p.z, 0.0f);
    EXPECT_GT(p.x, box.min.x - margin);
    EXPECT_LT(p.x, box.max.x + margin);
    EXPECT_GT(p.y, box.min.y - margin);
    EXPECT_LT(p.y, box.max.y + margin);
    EXPECT_LT(p.z, box.max.z + margin);
}

struct Scene
{
    const char* name;
    // Called to build a fresh mesh, so a test may change its own without affecting others.
    std::function<std::shared_ptr<cwmesh::Mesh>()> make;
};

inline const Scene kScenes[] = {
    {"T-shape", tShape},
    {"arch", arch},
    {"sphere", sphere},
    {"slab on a leg", slabOnLeg},
};

} // namespace quality
