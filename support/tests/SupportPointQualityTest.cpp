// Support points on sliced meshes: every overhang is reached by a nearby contact, no contact
// lies inside the model, and the same input gives the same points.
#include "SlicerTestSupport.h"
#include "SupportLayoutTestSupport.h"

#include "GluPoly2Tri.h"
#include "ModelSliceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using support::SupportLayout;
using support::SupportParam;
using support::SupportPath;

namespace
{

constexpr double kPi = 3.141592653589793;

// Triangles of a closed mesh, built from corner lists.
struct MeshBuilder
{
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
            const std::size_t j = (i + 1) % n;
            quad(at(i, y0), at(i, y1), at(j, y1), at(j, y0));
        }
        std::vector<double> coords;
        for (const auto& p : profile)
            coords.insert(coords.end(), {p.first, p.second, 0.0});
        std::vector<double> added;
        std::vector<std::int32_t> tris;
        cwmesh::GluPoly2Tri tess;
        if (tess.getIndex(coords.data(), static_cast<std::uint32_t>(n), {static_cast<std::int32_t>(n)}, added,
                          tris) ||
            !added.empty())
            ADD_FAILURE() << "the cap did not triangulate";
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3)
        {
            std::size_t a = static_cast<std::size_t>(tris[t]), b = static_cast<std::size_t>(tris[t + 1]),
                        c = static_cast<std::size_t>(tris[t + 2]);
            const double turn =
                (profile[b].first - profile[a].first) * (profile[c].second - profile[a].second) -
                (profile[b].second - profile[a].second) * (profile[c].first - profile[a].first);
            if (turn < 0)
                std::swap(b, c);
            triangle(at(a, y0), at(b, y0), at(c, y0));
            triangle(at(a, y1), at(c, y1), at(b, y1));
        }
    }

    void box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        extrude({{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, y0, y1);
    }

    std::shared_ptr<cwmesh::Mesh> mesh() const { return meshOf(vertices, indices); }
};

std::shared_ptr<cwmesh::Mesh> tShape()
{
    MeshBuilder b;
    b.box(15, 0, 0, 25, 10, 20); // the stem
    b.box(0, 0, 20, 40, 10, 25); // the bar on top
    return b.mesh();
}

std::shared_ptr<cwmesh::Mesh> arch()
{
    std::vector<std::pair<double, double>> profile{{0, 0}, {8, 0}};
    for (int k = 1; k < 64; ++k)
    {
        const double a = kPi - kPi * k / 64;
        profile.emplace_back(20 + 12 * std::cos(a), 12 * std::sin(a));
    }
    profile.insert(profile.end(), {{32, 0}, {40, 0}, {40, 25}, {0, 25}});
    MeshBuilder b;
    b.extrude(profile, 0, 10);
    return b.mesh();
}

std::shared_ptr<cwmesh::Mesh> sphere()
{
    auto mesh = cwmesh::Simple3DObject::makeSphere(15.0f, 96, 48);
    for (cwmesh::Vector3& v : mesh->vertices)
        v += cwmesh::Vector3(20.0f, 20.0f, 15.0f);
    mesh->updateBoundingBox();
    return mesh;
}

std::shared_ptr<cwmesh::Mesh> slabOnLeg()
{
    MeshBuilder b;
    b.box(17, 17, 0, 23, 23, 20); // the leg
    b.box(0, 0, 20, 40, 40, 23);  // the slab
    return b.mesh();
}

struct Scene
{
    const char* name;
    std::function<std::shared_ptr<cwmesh::Mesh>()> make;
};

const Scene kScenes[] = {
    {"T-shape", tShape},
    {"arch", arch},
    {"sphere", sphere},
    {"slab on a leg", slabOnLeg},
};

struct LayoutRun
{
    support::SliceData slices;
    std::vector<SupportPath> contacts;
};

LayoutRun layout(const std::shared_ptr<cwmesh::Mesh>& mesh, bool tipInset = true)
{
    support::ModelInfo info;
    info.models.push_back(meshInfo(mesh));
    info.models[0].aabb = mesh->aabb;
    SupportParam param;
    param.tipInset = tipInset;
    support::ModelSliceData cache;
    cache.sliceModel(info, param, nullptr, nullptr, 0, 100);
    LayoutRun run;
    run.slices = cache.sliceData();
    SupportLayout().makeLayout(run.slices, param, {info.models[0].aabb}, run.contacts);
    return run;
}

ClipperLib::Paths layerOutline(const support::SliceData& s, std::size_t layer)
{
    ClipperLib::Paths all;
    for (const support::ModelData& m : s.layers[layer].models)
        all.insert(all.end(), m.polygons.begin(), m.polygons.end());
    return merged(all);
}

ClipperLib::Paths grown(const ClipperLib::Paths& p, int delta)
{
    ClipperLib::Paths out;
    support::Polygon::offset(p, delta, out);
    return out;
}

bool inside(const ClipperLib::Paths& p, const ClipperLib::IntPoint& q)
{
    return support::Polygon::isPointInPolygons(p, q);
}

// Default settings: 0.2 mm layers at 45 degrees step 200 micrometres per layer, the opening
// 50, spacing 3600, post and margin 2000; a contact carries 1800 / 200 = 9 layers above it.
constexpr int kStep = 200;
constexpr int kOpening = 50;
constexpr int kMargin = 2000;
constexpr double kSpace = 3600.0;
constexpr int kCarriedLayers = 9;

struct Miss
{
    std::size_t layer;
    ClipperLib::IntPoint at;
    double distance;
};

std::vector<Miss> coverageMisses(const LayoutRun& run)
{
    std::vector<Miss> misses;
    const std::size_t n = run.slices.layers.size();
    for (std::size_t i = 1; i < n; ++i)
    {
        const ClipperLib::Paths below = layerOutline(run.slices, i - 1);
        ClipperLib::Paths overhang;
        support::Polygon::difference(layerOutline(run.slices, i), grown(below, kStep + kOpening), overhang);
        const ClipperLib::Paths samples = grown(overhang, -100);
        if (samples.empty())
            continue;
        const ClipperLib::Paths nearBelow = grown(below, kMargin + kOpening);
        std::vector<ClipperLib::IntPoint> reach;
        for (const SupportPath& c : run.contacts)
        {
            const int layer = c.points[0].layer;
            if (layer <= static_cast<int>(i) && layer + kCarriedLayers >= static_cast<int>(i))
                reach.push_back({c.points[0].x, c.points[0].y});
        }
        const support::AABB2i box = support::Polygon::aabb(samples);
        for (ClipperLib::cInt x = box.minX - box.minX % 500; x <= box.maxX; x += 500)
            for (ClipperLib::cInt y = box.minY - box.minY % 500; y <= box.maxY; y += 500)
            {
                const ClipperLib::IntPoint q{x, y};
                if (!inside(samples, q))
                    continue;
                double best = 1e18;
                for (const ClipperLib::IntPoint& r : reach)
                    best = std::min(best, std::hypot(double(r.X - x), double(r.Y - y)));
                const double allowed = inside(nearBelow, q) ? kSpace + kMargin : 1.1 * kSpace;
                if (best > allowed)
                    misses.push_back({i, q, best});
            }
    }
    return misses;
}

} // namespace

TEST(SupportPointQuality, EveryOverhangHasAContactNearby)
{
    for (const Scene& s : kScenes)
    {
        SCOPED_TRACE(s.name);
        const LayoutRun run = layout(s.make());
        ASSERT_FALSE(run.contacts.empty());
        const std::vector<Miss> misses = coverageMisses(run);
        for (const Miss& m : misses)
            ADD_FAILURE() << "layer " << m.layer << " at (" << m.at.X << ", " << m.at.Y
                          << "): nearest contact " << m.distance;
    }
}

TEST(SupportPointQuality, NoContactInsideTheModel)
{
    for (const bool tipInset : {true, false})
        for (const Scene& s : kScenes)
        {
            SCOPED_TRACE(std::string(s.name) + (tipInset ? "" : ", points along the skeleton"));
            const LayoutRun run = layout(s.make(), tipInset);
            EXPECT_FALSE(run.contacts.empty());
            for (const SupportPath& c : run.contacts)
            {
                const std::size_t i = static_cast<std::size_t>(c.points[0].layer);
                ASSERT_GE(i, 1u);
                ASSERT_LT(i, run.slices.layers.size());
                const ClipperLib::IntPoint q{c.points[0].x, c.points[0].y};
                EXPECT_TRUE(inside(grown(layerOutline(run.slices, i), 20), q))
                    << "layer " << i << " (" << q.X << ", " << q.Y << ") outside its slice";
                EXPECT_FALSE(inside(grown(layerOutline(run.slices, i - 1), -(kOpening + 10)), q))
                    << "layer " << i << " (" << q.X << ", " << q.Y << ") above the layer below";
            }
        }
}

TEST(SupportPointQuality, SameInputSamePoints)
{
    for (const Scene& s : kScenes)
    {
        SCOPED_TRACE(s.name);
        const auto mesh = s.make();
        const LayoutRun a = layout(mesh);
        const LayoutRun b = layout(mesh);
        // The stages one by one on the calling thread give the same list as well.
        SupportLayout steps;
        steps.initParam(SupportParam(), {mesh->aabb});
        support::SliceData opened;
        steps.preProcessSliceData(a.slices, opened);
        SupportLayout::SupportArea area;
        steps.makeSupportArea(opened, area);
        std::vector<SupportPath> c;
        steps.makeSupportPoint(area, c);
        for (const std::vector<SupportPath>* other :
             {&b.contacts, static_cast<const std::vector<SupportPath>*>(&c)})
        {
            ASSERT_EQ(a.contacts.size(), other->size());
            for (std::size_t k = 0; k < a.contacts.size(); ++k)
            {
                EXPECT_EQ(a.contacts[k].points, (*other)[k].points);
                EXPECT_EQ(a.contacts[k].modelIndex, (*other)[k].modelIndex);
            }
        }
    }
}
