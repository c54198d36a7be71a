// Automatic tree supports for real meshes, asked for through the editor as the user asks for
// them: what they reach, where they keep out of, what they share, that runs repeat exactly,
// and that they come and go as one undo step.
#include "QualityMeshes.h"

#include "CommandManager.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "SupportEditTestSupport.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ModelSliceData.h"
#include "Polygon.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"
#include "SupportGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>

using namespace graph;
using graph::test::commands;
using graph::test::forEachNode;
using graph::test::scene;
using graph::test::withoutLists;

namespace
{

// In millimetres. It has to equal the default layerHeight that slice() cuts with, or layerOf()
// would point at the wrong slices.
constexpr float kLayer = 0.2f;

// The support's points where they stand in the world.
std::vector<cwmesh::Vector3> worldPoints(const Support& s)
{
    std::vector<cwmesh::Vector3> out;
    // The fourth column holds the translation, and the bottom row is left out, so the transform is
    // taken as affine.
    const cwmesh::Matrix4& m = s.transform();
    for (const cwmesh::Vector3& p : s.points())
        out.emplace_back(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                         m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                         m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
    return out;
}

int layerOf(float z)
{
    return static_cast<int>(std::lround(z / kLayer));
}

// Slices use whole micrometres, so 12.5 mm becomes 12500. Rounding keeps float noise from shifting
// a point by one unit.
ClipperLib::IntPoint micrometres(float x, float y)
{
    return {static_cast<ClipperLib::cInt>(std::lround(x * 1000.0f)),
            static_cast<ClipperLib::cInt>(std::lround(y * 1000.0f))};
}

// Points, flags, display parts and tree shape, in order, as text.
std::string digest(const SupportPtrs& roots)
{
    // The stream writes six significant digits, so smaller differences between two runs do not
    // show. Brackets close after a node's children, so the same nodes in another tree shape give
    // another text.
    std::ostringstream out;
    std::function<void(const Support&)> walk = [&](const Support& s)
    {
        out << '(' << int(s.topContact()) << int(s.bottomOnModel());
        for (const cwmesh::Vector3& p : s.points())
            out << ' ' << p.x << ',' << p.y << ',' << p.z;
        for (const auto& part : s.renderMeshes())
        {
            // The name and not the address, because clearing the caches makes new mesh objects for
            // the same shapes.
            out << " [" << part.mesh.mesh()->name;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    out << ' ' << part.matrix[r][c];
            out << ']';
        }
        for (const auto& child : s.children())
            walk(*child);
        out << ')';
    };
    for (const auto& root : roots)
        walk(*root);
    return out.str();
}

// The distance is in micrometres; a negative one shrinks the region.
ClipperLib::Paths grown(const ClipperLib::Paths& p, int delta)
{
    ClipperLib::Paths out;
    support::Polygon::offset(p, delta, out);
    return out;
}

// supportsFor() has to come first in a test: it sets the model that generate() and slice() then
// work on.
class SupportQuality : public graph::test::SupportDocumentTest
{
protected:
    void SetUp() override
    {
        reset();
        scene()->setRenderMode(RM_SUPPORT_EDIT, true);
    }

    // The scene's mesh alone on the plate, with its supports.
    SupportPtrs supportsFor(const quality::Scene& s)
    {
        // Removes the mesh of the scene before, so that each one is measured alone.
        scene()->clearModel();
        model = std::make_shared<MeshModel>(withoutLists(s.make()));
        scene()->addModel(model);
        SupportPtrs out;
        EXPECT_EQ(generate(out), 0);
        EXPECT_FALSE(out.empty());
        return out;
    }

    // Can be called again on the same model without clearing the engine's caches, which is how the
    // warm run is made.
    std::int32_t generate(SupportPtrs& out)
    {
        // Supports made without an OpenGL context say so for each display part.
        testing::internal::CaptureStdout();
        const std::int32_t code =
            editor.generateSupport(out, ModelPtrs{model}, support::SupportParam(), nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        return code;
    }

    // The model sliced as the engine slices it.
    void slice(support::ModelSliceData& slices) const
    {
        // A list of its own, as the conversion may reorder it. The lift of 0 leaves the slices
        // where the model stands, in the same place as the world points of the tree supports.
        ModelPtrs models{model};
        support::ModelInfo info;
        EditManagerImpl::convertModelToModelInfo(models, info, 0.0f);
        slices.sliceModel(info, support::SupportParam(), nullptr, nullptr, 0, 100);
    }

    EditManagerImpl editor;
    std::shared_ptr<MeshModel> model;
};

bool inModel(const support::ModelSliceData& slices, const ClipperLib::IntPoint& p, int layer)
{
    int index = -1;
    // Layers below the plate or above the top count as outside, and the range check has to come
    // first because the layer is used as an index.
    return layer >= 0 && layer < static_cast<int>(slices.layerPolygons().size()) &&
           slices.isPointInPolygon(p, layer, false, index);
}

ClipperLib::Paths outline(const support::ModelSliceData& slices, std::size_t layer)
{
    ClipperLib::Paths all;
    // The layer must exist. The polygons of all its parts are merged, so that borders between them
    // are not taken for edges of the outline.
    for (const support::ModelData& m : slices.sliceData().layers[layer].models)
        all.insert(all.end(), m.polygons.begin(), m.polygons.end());
    ClipperLib::Paths out;
    support::Polygon::union_(all, out);
    return out;
}

} // namespace

// Each region a layer holds out beyond the one below (by more than the overhang angle
// allows) has a support tip under it or within one station spacing, at most ten layers
// lower.
TEST_F(SupportQuality, EveryDownwardRegionCarriesSupports)
{
    const support::SupportParam param;
    // With layers of 0.2 mm this is 250: a layer may reach 0.2 mm beyond the one below, plus 0.05
    // mm of tolerance, before the rest counts as overhang.
    const int step = static_cast<int>(param.layerHeight * 1000) + 50;
    const int reach = static_cast<int>(param.stationSpace * 1000);
    for (const quality::Scene& s : quality::kScenes)
    {
        SCOPED_TRACE(s.name);
        const SupportPtrs supports = supportsFor(s);
        std::vector<std::pair<ClipperLib::IntPoint, int>> tips;
        forEachNode(supports,
                    [&](const Support& node, const Support&)
                    {
                        const auto p = worldPoints(node);
                        // Only nodes that touch the model with their top count as tips; the first
                        // point is that contact.
                        if (node.topContact() && !p.empty())
                            tips.emplace_back(micrometres(p[0].x, p[0].y), layerOf(p[0].z));
                    });
        support::ModelSliceData slices;
        slice(slices);
        int regions = 0;
        // Starts at 1, as the lowest layer has none below it to compare with.
        for (std::size_t i = 1; i < slices.sliceData().layers.size(); ++i)
        {
            ClipperLib::Paths overhang;
            support::Polygon::difference(outline(slices, i), grown(outline(slices, i - 1), step), overhang);
            std::vector<ClipperLib::Paths> parts;
            // Shrinking by 0.1 mm on every side removes strips narrower than 0.2 mm and separates
            // regions joined by such a strip before they are split.
            support::Polygon::split(grown(overhang, -100), parts);
            for (const ClipperLib::Paths& part : parts)
            {
                // 1e6 square micrometres are 1 mm², and smaller regions are not tested. The sign
                // of the area depends on the path's direction, hence the absolute value.
                if (part.empty() || std::fabs(ClipperLib::Area(part[0])) < 1e6)
                    continue;
                ++regions;
                const ClipperLib::Paths near = grown(part, reach);
                const bool carried =
                    std::any_of(tips.begin(), tips.end(),
                                [&](const auto& tip)
                                {
                                    // For a region on layer 50, tips on layers 40 to 51 count; the
                                    // one layer above allows for rounding of the tip's height.
                                    return tip.second <= static_cast<int>(i) + 1 &&
                                           tip.second >= static_cast<int>(i) - 10 &&
                                           support::Polygon::isPointInPolygons(near, tip.first);
                                });
                EXPECT_TRUE(carried) << "nothing under the region of layer " << i << " at " << part[0][0].X
                                     << ", " << part[0][0].Y;
            }
        }
        // Fails when no region was found, since the loop would then have tested nothing.
        EXPECT_GT(regions, 0);
    }
}

// Sampled on every layer, no support's centre line lies in the model's slices, apart from
// its tip and, for a support standing on the model, its foot.
TEST_F(SupportQuality, NoSupportPassesThroughTheModel)
{
    const int tipLayers = support::SupportParam().tipLayers;
    for (const quality::Scene& s : quality::kScenes)
    {
        SCOPED_TRACE(s.name);
        const SupportPtrs supports = supportsFor(s);
        support::ModelSliceData slices;
        slice(slices);
        int samples = 0;
        forEachNode(
            supports,
            [&](const Support& node, const Support& root)
            {
                const auto p = worldPoints(node);
                const auto rootPoints = worldPoints(root);
                // A foot within the first layer is treated as standing on the plate and gets no
                // exemption.
                const bool footOnModel = root.bottomOnModel() && rootPoints.back().z > kLayer;
                const int footTop = layerOf(rootPoints.back().z) + tipLayers;
                // A node that touches the model skips its first segment, the tip. Writing the
                // limit as k + 1 also keeps a node with no points out of the loop.
                for (std::size_t k = node.topContact() ? 1 : 0; k + 1 < p.size(); ++k)
                {
                    const cwmesh::Vector3& upper = p[k];
                    const cwmesh::Vector3& lower = p[k + 1];
                    // Each segment leaves out its lower end, which the next one samples as its
                    // upper end. From z 4 to z 3 this gives layers 20 to 16, or 19 to 16 for a
                    // node's first segment, whose top point is skipped.
                    for (int layer = layerOf(upper.z) - (k == 0 ? 1 : 0); layer > layerOf(lower.z); --layer)
                    {
                        // Only the root carries the foot. One standing at z 4 is on layer 20, so
                        // sampling it stops below layer 20 plus tipLayers.
                        if (&node == &root && footOnModel && layer < footTop)
                            continue;
                        const float z = layer * kLayer;
                        // Share of the way up from the lower point: between z 3 and z 4, layer 17
                        // lies at 3.4, so t is 0.4 and x and y are taken at that share.
                        const float t = upper.z > lower.z ? (z - lower.z) / (upper.z - lower.z) : 0.0f;
                        const ClipperLib::IntPoint at =
                            micrometres(lower.x + t * (upper.x - lower.x), lower.y + t * (upper.y - lower.y));
                        ++samples;
                        EXPECT_FALSE(inModel(slices, at, layer))
                            << "inside the model at " << at.X << ", " << at.Y << ", layer " << layer;
                    }
                }
            });
        EXPECT_GT(samples, 0);
    }
}

// Nothing below the plate or further than two post diameters beside the model; every
// node of a tree belongs to the model, and all display parts share five unit meshes.
TEST_F(SupportQuality, SupportsStayNearTheModelAndShareTheirShapes)
{
    const float margin = 2 * support::SupportParam().postDiameter;
    for (const quality::Scene& s : quality::kScenes)
    {
        SCOPED_TRACE(s.name);
        const SupportPtrs supports = supportsFor(s);
        const cwmesh::AABB box = model->aabb();
        // Collects addresses, so equal shapes built twice would count twice and push the number
        // above five.
        std::set<const cwmesh::Mesh*> shapes;
        forEachNode(supports,
                    [&](const Support& node, const Support&)
                    {
                        EXPECT_EQ(node.getParentModel(), model);
                        for (const cwmesh::Vector3& p : worldPoints(node))
                            quality::expectNearBox(p, box, margin);
                        for (const auto& part : node.renderMeshes())
                            shapes.insert(part.mesh.mesh().get());
                    });
        EXPECT_GE(shapes.size(), 2u);
        EXPECT_LE(shapes.size(), 5u);
    }
}

TEST_F(SupportQuality, ColdAndWarmRunsGiveTheSameSupports)
{
    for (const quality::Scene& s : quality::kScenes)
    {
        SCOPED_TRACE(s.name);
        // The clearing goes through a separate generator, so the run after it is cold only as long
        // as generators share their caches.
        support::SupportGenerator().clearCachedData();
        const std::string cold = digest(supportsFor(s));
        // Runs on the model that supportsFor() has just added, with the caches its run filled.
        SupportPtrs warm;
        ASSERT_EQ(generate(warm), 0);
        EXPECT_EQ(digest(warm), cold);
    }
}

TEST_F(SupportQuality, UndoRemovesThemAllAndRedoBringsThemBack)
{
    for (const quality::Scene& s : quality::kScenes)
    {
        SCOPED_TRACE(s.name);
        // Emptied first so that canUndo() being false after a single undo proves that all supports
        // went in as one step.
        commands()->clearAllCommand();
        const SupportPtrs supports = supportsFor(s);
        ASSERT_TRUE(editor.addSupport(supports));
        EXPECT_EQ(model->supports(), supports);
        ASSERT_TRUE(editor.undo());
        EXPECT_TRUE(model->supports().empty());
        EXPECT_FALSE(editor.canUndo());
        ASSERT_TRUE(editor.redo());
        // Pointer comparison: redo attaches the same supports again and does not make new ones.
        EXPECT_EQ(model->supports(), supports);
    }
}
