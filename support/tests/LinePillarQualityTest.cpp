// Line and pillar supports on the quality meshes: they carry every scene, touch the
// underside they carry, keep out of the model between their ends, stay above the plate
// and repeat exactly.
#include "QualityMeshes.h"
#include "SlicerTestSupport.h"

#include "ModelSliceData.h"
#include "Polygon.h"
#include "SupportGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

using support::SupportParam;
using support::SupportStructure;

namespace
{

SupportParam lineRecord()
{
    SupportParam p;
    p.type = support::Line;
    p.stationSpace = 0.2f;
    p.postDiameter = 1.5f;
    return p;
}

SupportParam pillarRecord()
{
    SupportParam p;
    p.type = support::Pillar;
    p.linkPillars = true;
    return p;
}

struct Run
{
    support::ModelInfo models;
    support::ModelSliceData slices;
    support::SupportLists lists;
};

std::unique_ptr<Run> run(const quality::Scene& scene, const SupportParam& param)
{
    auto out = std::make_unique<Run>();
    const auto mesh = scene.make();
    out->models.models.push_back(meshInfo(mesh));
    out->models.models[0].aabb = mesh->aabb;
    out->slices.sliceModel(out->models, param, nullptr, nullptr, 0, 10);
    // EXPECT rather than ASSERT: a failed ASSERT returns without a value, which does not compile
    // in a function that returns one.
    EXPECT_EQ(support::SupportGenerator().generateSupport(out->lists, {0}, out->models, param, nullptr, nullptr),
              support::GenerateDone);
    return out;
}

// Writes each support's points in list order inside its own brackets, so equal digests also mean
// the same order of supports and the same split of points between them.
std::string digest(const support::SupportLists& lists)
{
    std::ostringstream out;
    for (const auto& list : lists)
        for (const auto& s : list)
        {
            out << '(';
            for (const cwmesh::Vector3& p : s->points)
                out << p.x << ',' << p.y << ',' << p.z << ' ';
            out << ')';
        }
    return out.str();
}

// Rounds to the nearest micrometre on both sides of zero; a plain cast would cut towards zero and
// take 1.9996 mm to 1999 instead of 2000.
ClipperLib::IntPoint micron(float x, float y)
{
    return {static_cast<ClipperLib::cInt>(std::lround(x * 1000.0f)), static_cast<ClipperLib::cInt>(std::lround(y * 1000.0f))};
}

// The layers a support's body crosses between its top and its foot, with its position
// there; the foot's own layers (the end that reaches into the model) are left out.
template <typename Visit>
void bodyLayers(const SupportStructure& s, float h, bool tipFirst, Visit visit)
{
    const std::vector<cwmesh::Vector3>& p = s.points;
    const std::size_t start = tipFirst && p.size() > 2 ? 1 : 0;
    std::size_t stop = p.size() - 1;
    // The last segment is dropped only for a foot on the model, and only while another segment
    // remains. The points must not be empty, or stop would already have wrapped.
    if (s.bottomContact && p.back().z > 0.001f && stop > start + 1)
        --stop;
    // One layer is spared at each end, where contact is expected. With h = 0.2 a top at 10.1 gives
    // floor(50.5) - 1 = 49 and a foot at 0 gives layer 1; a body too short for that visits
    // nothing.
    const int top = static_cast<int>(std::floor(p[start].z / h)) - 1;
    const int bottom = static_cast<int>(std::ceil(p[stop].z / h)) + 1;
    for (int layer = top; layer >= bottom && layer >= 0; --layer)
    {
        const float z = static_cast<float>(layer) * h;
        // Segments run downwards, and the break lets the upper one answer for a layer exactly at a
        // joint, so a layer is visited at most once.
        for (std::size_t k = start; k < stop; ++k)
        {
            if (z > p[k].z || z < p[k + 1].z)
                continue;
            const float span = p[k].z - p[k + 1].z;
            // A level segment has no span to divide by, so its start is taken. On a segment from
            // 10 down to 6, z = 9 gives t = 0.25.
            const float t = span > 0.0f ? (p[k].z - z) / span : 0.0f;
            visit(layer, micron(p[k].x + (p[k + 1].x - p[k].x) * t, p[k].y + (p[k + 1].y - p[k].y) * t));
            break;
        }
    }
}

ClipperLib::Paths layerModel(const support::ModelSliceData& slices, int layer)
{
    ClipperLib::Paths model;
    for (const support::ModelData& m : slices.sliceData().layers[static_cast<std::size_t>(layer)].models)
        model.insert(model.end(), m.polygons.begin(), m.polygons.end());
    return model;
}

// A layer outside the slices counts as outside the model, and the range test runs first so that
// the point test is not asked about it.
bool inModel(const support::ModelSliceData& slices, const ClipperLib::IntPoint& p, int layer)
{
    int model = -1;
    return layer >= 0 && layer < static_cast<int>(slices.layerPolygons().size()) &&
           slices.isPointInPolygon(p, layer, false, model);
}

} // namespace

TEST(LinePillarQuality, LineSupports)
{
    const SupportParam param = lineRecord();
    // Also turns a top's height back into its layer: the top stands half a layer above the layer's
    // own height, so 10.1 gives (10.1 - 0.1) / 0.2 = 50.
    const float h = param.layerHeight;
    for (const quality::Scene& scene : quality::kScenes)
    {
        SCOPED_TRACE(scene.name);
        const auto r = run(scene, param);
        ASSERT_EQ(r->lists.size(), 1u);
        EXPECT_FALSE(r->lists[0].empty()) << "every scene overhangs the plate somewhere";
        for (const auto& s : r->lists[0])
        {
            ASSERT_EQ(s->points.size(), 2u);
            EXPECT_EQ(s->points[0].x, s->points[1].x) << "columns are vertical";
            EXPECT_EQ(s->points[0].y, s->points[1].y);
            EXPECT_GE(s->points[1].z, 0.0f);
            // The top face overlaps the slice of its layer.
            const int topLayer = static_cast<int>(std::lround((s->points[0].z - h / 2) / h));
            const ClipperLib::IntPoint c = micron(s->points[0].x, s->points[0].y);
            const auto half = static_cast<ClipperLib::cInt>(param.postDiameter * 500.0f);
            ClipperLib::Paths overlap;
            // The whole square is tested, since a column may stand where only its box touches the
            // part and its centre lies in a hole.
            support::Polygon::intersect({{{c.X - half, c.Y - half}, {c.X + half, c.Y - half}, {c.X + half, c.Y + half},
                                          {c.X - half, c.Y + half}}},
                                        layerModel(r->slices, topLayer), overlap);
            EXPECT_FALSE(overlap.empty()) << "top at layer " << topLayer;
            bodyLayers(*s, h, false, [&](int layer, const ClipperLib::IntPoint& p) {
                EXPECT_FALSE(inModel(r->slices, p, layer)) << "layer " << layer;
            });
        }
        EXPECT_EQ(digest(run(scene, param)->lists), digest(r->lists));
    }
}

TEST(LinePillarQuality, PillarSupports)
{
    const SupportParam param = pillarRecord();
    const float h = param.layerHeight;
    for (const quality::Scene& scene : quality::kScenes)
    {
        SCOPED_TRACE(scene.name);
        const auto r = run(scene, param);
        ASSERT_EQ(r->lists.size(), 1u);
        EXPECT_FALSE(r->lists[0].empty());
        for (const auto& s : r->lists[0])
        {
            EXPECT_TRUE(s->children.empty());
            for (const cwmesh::Vector3& p : s->points)
                EXPECT_GE(p.z, 0.0f);
            if (s->topContact)
            {
                // The top reaches into the underside it carries.
                const int topLayer = static_cast<int>(std::lround((s->points[0].z - h / 2) / h));
                ClipperLib::Paths near;
                // Growing the outlines by 500 micrometres accepts a contact up to about 0.5 mm
                // beside the slice.
                support::Polygon::offset(layerModel(r->slices, topLayer), 500, near);
                EXPECT_TRUE(support::Polygon::isPointInPolygons(near, micron(s->points[0].x, s->points[0].y)));
            }
            // With a top contact the first segment is the tip, which meets the model and is left
            // out when the path has more than two points.
            bodyLayers(*s, h, s->topContact, [&](int layer, const ClipperLib::IntPoint& p) {
                EXPECT_FALSE(inModel(r->slices, p, layer)) << "layer " << layer;
            });
        }
        EXPECT_EQ(digest(run(scene, param)->lists), digest(r->lists));
    }
}
