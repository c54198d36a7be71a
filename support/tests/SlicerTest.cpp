/*
 * Checks how triangle meshes and contour models are cut into layers of closed polygons. Most tests
 * build a simple solid, place it, slice it and compare layer counts, model numbers and polygon
 * areas with values worked out by hand. Input is in millimetres, while the converted meshes and
 * the polygons are in whole micrometres, so a 10 mm square has an area of 1e8. The mesh slicer and
 * the contour slicer are first tested alone, then through the combined slicer, which numbers
 * contour models after the meshes. The last tests cover progress values, unusable models and
 * unusable layer heights.
 */
#include "SlicerTestSupport.h"

#include "FacetLayerIndex.h"
#include "Polygon.h"
#include "SlcSlicer.h"
#include "Slicer.h"
#include "StlSlicer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using support::SliceData;
using support::StlSlicer;
using support::TriMesh;
using Placed = std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>;

namespace
{

// Goes straight to the mesh slicer, so no contour models take part. A model's position in the list
// is the number that the tests look it up by.
SliceData sliceMeshes(const std::vector<Placed>& placed, float layerHeight = 0.2f)
{
    SliceData out;
    StlSlicer().doSlice(triMeshes(placed), layerHeight, out);
    return out;
}

// The sum is signed: counter-clockwise rings add and clockwise rings, such as holes, subtract. A
// ring wound the wrong way therefore shows up as a wrong area instead of passing unnoticed.
double areaOf(const ClipperLib::Paths& polys)
{
    double a = 0.0;
    for (const ClipperLib::Path& p : polys)
        a += ClipperLib::Area(p);
    return a;
}

// A square pyramid: 10 mm base on the plate, apex at 10 mm.
std::shared_ptr<cwmesh::Mesh> pyramid()
{
    // Four sides and two base triangles, all wound to face outwards. At height z the section is a
    // square with side 10 mm minus z, which makes the area at each layer easy to predict.
    return meshOf({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, {0, 0, 10}},
                  {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 2, 1, 0, 3, 2});
}

// Collects progress values in the order they arrive. The callback is a plain function, so the log
// travels through the user pointer and must outlive the slicing call.
struct ProgressLog
{
    std::vector<int> values;
    static void record(int percent, void* user) { static_cast<ProgressLog*>(user)->values.push_back(percent); }
};

} // namespace

TEST(SupportTriMesh, ConvertsAndLinksNeighbours)
{
    // Moving the cube 1 mm along x shifts its bounds from 0..10000 to 1000..11000 micrometres,
    // which shows that the placement is applied before the conversion to integers.
    const TriMesh cube({::cube(), placement(1.0f, 0.0f, 0.0f)}, 7);
    EXPECT_EQ(cube.id, 7);
    EXPECT_EQ(cube.aabb.minX, 1000);
    EXPECT_EQ(cube.aabb.maxX, 11000);
    EXPECT_EQ(cube.aabb.minZ, 0);
    EXPECT_EQ(cube.aabb.maxZ, 10000);
    // In a closed cube each edge belongs to two facets that run it in opposite directions, so all
    // three neighbours of all 12 facets must be found.
    ASSERT_EQ(cube.facets.size(), 12u);
    for (const support::TriFacet& f : cube.facets)
        for (const int n : f.adjacent)
            EXPECT_NE(n, support::TriFacet::noFacet);

    // A flipped facet runs its edges the same way as its neighbours: it stays unlinked.
    auto flipped = ::cube();
    // Swapping two of the three indices reverses the winding of facet 0.
    std::swap(flipped->indices[1], flipped->indices[2]);
    const TriMesh t({flipped, cwmesh::Matrix4()}, 0);
    for (const int n : t.facets[0].adjacent)
        EXPECT_EQ(n, support::TriFacet::noFacet);

    // Rounding of millimetres, including the projective row.
    cwmesh::Matrix4 half;
    // With 2 in the last diagonal element the transformed w is 2, and dividing by it halves each
    // coordinate. So -0.0006 mm becomes -0.3 micrometres and rounds to 0, and 4 mm becomes 2000.
    half[3][3] = 2.0f;
    const TriMesh scaled({meshOf({{1.2345f, -0.0006f, 4.0f}}, {}), half}, 0);
    ASSERT_EQ(scaled.vertices.size(), 1u);
    EXPECT_EQ(scaled.vertices[0].x, 617); // 617.25 + 0.5
    EXPECT_EQ(scaled.vertices[0].y, 0);
    EXPECT_EQ(scaled.vertices[0].z, 2000);
}

TEST(SupportStlSlicer, CubeGivesOneSquarePerLayer)
{
    const SliceData out = sliceMeshes({{cube(), cwmesh::Matrix4()}});
    ASSERT_EQ(out.layers.size(), 50u);
    for (const support::LayerData& layer : out.layers)
    {
        ASSERT_EQ(layer.models.size(), 1u);
        EXPECT_EQ(layer.models[0].modelIndex, 0);
        ASSERT_EQ(layer.models[0].polygons.size(), 1u);
        const ClipperLib::Path& ring = layer.models[0].polygons[0];
        EXPECT_EQ(ring.size(), 4u);
        EXPECT_DOUBLE_EQ(ClipperLib::Area(ring), 1e8); // counter-clockwise, 10 mm sides
    }
    // The chains themselves already run counter-clockwise, before any clean-up.
    const TriMesh mesh({cube(), cwmesh::Matrix4()}, 0);
    std::vector<StlSlicer::Segment> segments;
    std::unordered_map<int, int> facetSegment;
    // The plane lies strictly between bottom and top, so it crosses the two triangles on each of
    // the four sides, giving 8 segments. The horizontal faces contribute none.
    StlSlicer::intersectFacets(mesh.vertices, mesh.facets, 4321, segments, facetSegment);
    EXPECT_EQ(segments.size(), 8u);
    ClipperLib::Paths rings;
    // The mesh facets are passed along with the segments because the chaining needs their
    // neighbour links. The points on the side diagonals lie on the square's edges and do not
    // change its area.
    StlSlicer().generatePolygons(mesh.facets, segments, facetSegment, rings);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_DOUBLE_EQ(ClipperLib::Area(rings[0]), 1e8);
}

TEST(SupportStlSlicer, LayersAreCutAtTheirMiddle)
{
    const SliceData out = sliceMeshes({{pyramid(), cwmesh::Matrix4()}});
    ASSERT_EQ(out.layers.size(), 50u);
    for (const int i : {0, 1, 24, 49})
    {
        // The middle of layer i in micrometres. Layer 24 is cut at 4900, where the side is 5100.
        const double z = 100.0 + 200.0 * i;
        const double side = 10000.0 * (1.0 - z / 10000.0);
        SCOPED_TRACE(testing::Message() << "layer " << i);
        // Vertices are rounded to whole micrometres. Moving all four edges by one micrometre
        // changes the area by about four times the side, hence the tolerance.
        EXPECT_NEAR(areaOf(out.layers[i].models[0].polygons), side * side, 4.0 * side);
    }
}

TEST(SupportStlSlicer, LayerCountFromTheTop)
{
    struct Case
    {
        // Raises the 10 mm cube, so its top is at 10 mm plus the lift. With a lift of 0.05 mm the
        // top is at 10.05 mm: the middle of layer 49 at 9.9 mm is below it and the next one at
        // 10.1 mm is not, so there are 50 layers.
        float lift;
        float layerHeight;
        size_t layers;
    };
    const Case cases[] = {
        {0.15f, 0.2f, 51}, // the last middle, 10.1 mm, lies below the top
        {0.05f, 0.2f, 50},
        {0.0f, 0.1f, 100},
        {0.0f, 0.05f, 200},
        {-9.95f, 0.2f, 0}, // top at 0.05 mm: below the first middle
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lift << " / " << c.layerHeight);
        const SliceData out =
            sliceMeshes({{cube(), placement(0, 0, c.lift)}}, c.layerHeight);
        EXPECT_EQ(out.layers.size(), c.layers);
    }
}

TEST(SupportStlSlicer, VertexOnThePlaneCountsAsAbove)
{
    // Top face exactly at the first slicing height (100 um): the side facets give their
    // edge in the plane, the horizontal face gives nothing.
    SliceData out = sliceMeshes({{cube(), placement(0, 0, 0, 0.01f)}});
    // A middle that coincides with the top still counts as a layer. Scaling z by 0.01 puts the top
    // at 100 micrometres, exactly the first middle.
    ASSERT_EQ(out.layers.size(), 1u);
    ASSERT_EQ(out.layers[0].models[0].polygons.size(), 1u);
    EXPECT_DOUBLE_EQ(areaOf(out.layers[0].models[0].polygons), 1e8);

    // Bottom face in the plane of layer 0: everything counts as above, no outline.
    out = sliceMeshes({{cube(), placement(0, 0, 0.1f)}});
    // The top is now at 10.1 mm, exactly the middle of layer 50, which gives the 51st layer. Layer
    // 0 keeps its model entry although its polygon list is empty.
    ASSERT_EQ(out.layers.size(), 51u);
    EXPECT_TRUE(out.layers[0].models[0].polygons.empty());
    EXPECT_DOUBLE_EQ(areaOf(out.layers[1].models[0].polygons), 1e8);
}

TEST(SupportStlSlicer, GapsInTheSurface)
{
    // Without facet 0 (half of the -Y side) the outline is open across a gap of
    // 10 mm x (1 - z / 40 mm) on the cube stretched to 40 mm: 25 um on the top layer,
    // 75 um on the one below.
    const SliceData out = sliceMeshes({{cubeWithout({0}), placement(0, 0, 0, 4.0f)}});
    // The top layer is cut at 39.9 mm, where the gap is 10 mm x (1 - 39.9 / 40), or 25
    // micrometres. That is closed into a ring. The layer below is cut at 39.7 mm, and its gap of
    // 75 is too wide, so the open outline is dropped. The pair brackets the largest gap that is
    // bridged.
    ASSERT_EQ(out.layers.size(), 200u);
    ASSERT_EQ(out.layers[199].models[0].polygons.size(), 1u);
    EXPECT_NEAR(areaOf(out.layers[199].models[0].polygons), 1e8, 1e8 * 1e-4);
    EXPECT_TRUE(out.layers[198].models[0].polygons.empty());
}

TEST(SupportStlSlicer, DefectsStillGiveTheOutline)
{
    // Facet 0 loses its neighbour links this way, as the conversion test shows, yet the outline
    // still has to close around the whole square.
    auto flipped = cube();
    std::swap(flipped->indices[1], flipped->indices[2]); // a side facet wound the wrong way
    // A fin on the -Y side: a third facet on the bottom edge of that side, and its back.
    auto fin = cube();
    // The new vertex gets index 8, after the cube's own eight. The two fin facets use the same
    // three vertices with opposite winding, so the fin has no thickness and must add no area. It
    // reaches up to 5 mm, so layers 0 and 10 cut it while 25 and 49 do not.
    fin->vertices.push_back({5.0f, -3.0f, 5.0f});
    fin->indices.insert(fin->indices.end(), {0, 1, 8, 1, 0, 8});
    const auto block = cube();
    // The copy is shifted by half a side, so the union is 15 mm x 10 mm, or 1.5e8. Counting both
    // shells in full would give 2e8.
    const auto overlapping = joined(*block, *block, {5.0f, 0.0f, 0.0f});
    struct Case
    {
        const char* name;
        std::shared_ptr<cwmesh::Mesh> mesh;
        double area;
    };
    const Case cases[] = {
        {"flipped facet", flipped, 1e8},
        {"edge shared by three facets", fin, 1e8},
        {"two overlapping shells merge", overlapping, 1.5e8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SliceData out = sliceMeshes({{c.mesh, cwmesh::Matrix4()}});
        ASSERT_EQ(out.layers.size(), 50u);
        for (const int i : {0, 10, 25, 49})
        {
            ASSERT_EQ(out.layers[i].models[0].polygons.size(), 1u) << "layer " << i;
            EXPECT_NEAR(areaOf(out.layers[i].models[0].polygons), c.area, c.area * 1e-4) << "layer " << i;
        }
    }
}

// Whatever finds the crossed facets, the rings must be those of testing every facet.
TEST(SupportStlSlicer, IndexedEqualsScanningEveryFacet)
{
    auto holed = cwmesh::Simple3DObject::makeSphere(10.0f, 48, 24);
    // Each facet takes three consecutive indices. The facets are removed from the highest number
    // down, so that an erase does not shift the ones still to be removed.
    for (const int f : {700, 400, 333, 150, 40})
        holed->indices.erase(holed->indices.begin() + 3 * f, holed->indices.begin() + 3 * f + 3);
    const auto sphere = cwmesh::Simple3DObject::makeSphere(8.0f, 40, 20);
    const std::vector<Placed> scene{
        {cwmesh::Simple3DObject::makeTorus(12.0f, 4.0f, 24, 64), placement(0, 0, 4.0f)},
        {holed, placement(40.0f, 0, 10.0f)},
        {joined(*sphere, *sphere, {5.0f, 3.0f, 2.0f}), placement(-40.0f, 0, 8.0f)},
    };
    const std::vector<TriMesh> meshes = triMeshes(scene);
    // The second height gives 130 micrometres, so the planes fall at 65, 195 and so on, in
    // different places from those of the first.
    for (const float h : {0.2f, 0.13f})
    {
        SliceData indexed;
        StlSlicer slicer;
        slicer.doSlice(meshes, h, indexed);
        const int d = StlSlicer::layerMicrons(h);
        ASSERT_GE(indexed.layers.size(), 100u);
        size_t rings = 0;
        // One index per mesh, kept for the whole run over the layers, because each one remembers
        // how far it has advanced.
        std::vector<support::FacetLayerIndex> index;
        for (const TriMesh& m : meshes)
            index.emplace_back(m, d, static_cast<int>(indexed.layers.size()));
        for (size_t i = 0; i < indexed.layers.size(); ++i)
        {
            // Must match the height at which the slicer cuts layer i, half a layer above its
            // bottom. Otherwise the two sides would compare different planes.
            const int z = d / 2 + d * static_cast<int>(i);
            for (size_t k = 0; k < meshes.size(); ++k)
            {
                std::vector<StlSlicer::Segment> viaIndex, viaScan;
                std::unordered_map<int, int> map1, map2;
                // The call to next() takes no layer number: it hands out the facets for the
                // following layer. It has to be called exactly once per mesh and layer, from the
                // bottom up.
                StlSlicer::intersectFacets(meshes[k].vertices, meshes[k].facets, index[k].next(), z, viaIndex, map1);
                StlSlicer::intersectFacets(meshes[k].vertices, meshes[k].facets, z, viaScan, map2);
                ASSERT_EQ(viaIndex.size(), viaScan.size()) << "layer " << i << " model " << k;
                // Segments are compared position by position, so the index must also deliver the
                // facets in the same order as the full scan, since the order can decide where a
                // ring starts.
                for (size_t s = 0; s < viaScan.size(); ++s)
                {
                    EXPECT_EQ(viaIndex[s].facet, viaScan[s].facet);
                    EXPECT_EQ(viaIndex[s].from, viaScan[s].from);
                    EXPECT_EQ(viaIndex[s].to, viaScan[s].to);
                }
            }
            support::LayerData scanned;
            slicer.sliceLayer(meshes, z, scanned);
            ASSERT_EQ(scanned.models.size(), indexed.layers[i].models.size());
            for (size_t k = 0; k < scanned.models.size(); ++k)
            {
                EXPECT_EQ(indexed.layers[i].models[k].modelIndex, scanned.models[k].modelIndex);
                EXPECT_EQ(indexed.layers[i].models[k].polygons, scanned.models[k].polygons)
                    << "layer " << i << " model " << k;
                rings += scanned.models[k].polygons.size();
            }
        }
        // Guards against an empty comparison: two results without any rings would also be equal.
        EXPECT_GT(rings, indexed.layers.size()); // the torus alone has two rings per layer
    }
}

TEST(SupportSlcSlicer, FlippedContourModelStartsWithItsLastLayer)
{
    // Scaling z by -1 and lifting by 3 mm maps z to 3 - z, so the 3 mm square that was on top ends
    // up on the plate.
    SliceData out;
    // Sides 1, 2, 3 mm from the bottom up, turned upside down.
    support::SlcSlicer().doSlice(slcInfo(contourModel(0.0f, 1.0f, {1, 2, 3}), placement(0, 0, 3.0f, -1.0f)), 0, 1.0f,
                                 out);
    ASSERT_EQ(out.layers.size(), 3u);
    // Squares of 3, 2 and 1 mm, in square micrometres.
    const double expected[] = {9e6, 4e6, 1e6};
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(out.layers[i].models.size(), 1u);
        EXPECT_DOUBLE_EQ(areaOf(out.layers[i].models[0].polygons), expected[i]) << "layer " << i;
    }
    SliceData upright;
    support::SlcSlicer().doSlice(slcInfo(contourModel(0.0f, 1.0f, {1, 2, 3})), 0, 1.0f, upright);
    ASSERT_EQ(upright.layers.size(), 3u);
    EXPECT_DOUBLE_EQ(areaOf(upright.layers[0].models[0].polygons), 1e6);
    ASSERT_EQ(upright.layers[0].models[0].polygons[0].size(), 4u); // closing point dropped
}

TEST(SupportSlicer, MeshesThenATallerContourModel)
{
    const auto block = cube();
    const std::vector<TriMesh> meshes = triMeshes({{block, placement(-20, 0, 0)}, {block, placement(20, 0, 0)}});
    // Three contour layers of 10 mm each make a model 30 mm high, or 150 layers of 0.2 mm, while
    // the cubes end after layer 49.
    const std::vector<support::SlcInfo> slc{slcInfo(contourModel(0.0f, 10.0f, {4, 4, 4}))};
    SliceData out;
    support::Slicer().doSlice(meshes, slc, 0.2f, out);
    ASSERT_EQ(out.layers.size(), 150u);
    for (const size_t i : {0u, 49u, 50u, 149u})
    {
        SCOPED_TRACE(testing::Message() << "layer " << i);
        const auto& models = out.layers[i].models;
        ASSERT_EQ(models.size(), 3u);
        // Above the cubes their entries stay in place with no polygons, so position k in a layer
        // still belongs to model k.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(models[k].modelIndex, k);
        EXPECT_EQ(models[0].polygons.empty(), i >= 50);
        EXPECT_EQ(models[1].polygons.empty(), i >= 50);
        EXPECT_DOUBLE_EQ(areaOf(models[2].polygons), 16e6);
    }
}

TEST(SupportSlicer, ProgressSplitsNineToOne)
{
    const auto block = cube(1.0f); // 5 layers of 0.2 mm
    const auto slc = slcInfo(contourModel(0.0f, 0.5f, {1, 1}));
    struct Case
    {
        int meshes, contours;
        std::vector<int> values;
    };
    // A mesh weighs nine times as much as a contour model. Meshes report once per finished layer,
    // however many there are: with one of each, the first 90 percent is split over 5 layers in
    // steps of 18. Contour models report the share reached before each one, so the last value
    // stays below 100: three of them share the range from 75 to 100 and give 75, 83 and 91.
    const Case cases[] = {
        {1, 1, {18, 36, 54, 72, 90, 90}},
        {2, 0, {20, 40, 60, 80, 100}},
        {0, 2, {0, 50}},
        {1, 3, {15, 30, 45, 60, 75, 75, 83, 91}}, // mid = round(100 x 9 / 12) = 75
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.meshes << " meshes, " << c.contours << " contour models");
        std::vector<TriMesh> meshes;
        for (int i = 0; i < c.meshes; ++i)
            meshes.emplace_back(Placed{block, cwmesh::Matrix4()}, i);
        ProgressLog log;
        support::Slicer slicer;
        // The callback has to be set before slicing starts. The last two arguments are the range
        // that the reported values are scaled to.
        slicer.setProgressCallback(&ProgressLog::record, &log, 0, 100);
        SliceData out;
        slicer.doSlice(meshes, std::vector<support::SlcInfo>(c.contours, slc), 0.2f, out);
        EXPECT_EQ(log.values, c.values);
    }
}

TEST(SupportSlicer, DegenerateModelsKeepTheirNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto block = cube();
    auto emptyContour = contourModel(0.0f, 1.0f, {});
    emptyContour->layers.push_back({{}}); // a contour without a single point
    // Each row pairs one unusable mesh with one unusable contour model. The two defects are
    // unrelated and only share a run.
    struct Case
    {
        const char* name;
        Placed mesh;
        support::SlcInfo contour;
    };
    // The vertex at 3e6 mm would be 3e9 micrometres, above the 32-bit limit of 2147483647. The
    // contour models have a zero layer height, a placement that flattens z, a start height that is
    // not a number, no points, and a placement that is not finite.
    const Case cases[] = {
        {"mesh without vertices", {std::make_shared<cwmesh::Mesh>(), cwmesh::Matrix4()},
         slcInfo(contourModel(0.0f, 0.0f, {4}))},
        {"no mesh object", {nullptr, cwmesh::Matrix4()}, slcInfo(contourModel(0.0f, 1.0f, {4}), placement(0, 0, 0, 0.0f))},
        {"index past the vertices", {meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {0, 1, 3}), cwmesh::Matrix4()},
         slcInfo(contourModel(nan, 1.0f, {4}))},
        {"vertex beyond 32-bit micrometres", {meshOf({{0, 0, 0}, {3e6f, 0, 0}, {0, 1, 1}}, {0, 1, 2}), cwmesh::Matrix4()},
         slcInfo(emptyContour)},
        {"vertex not finite", {meshOf({{0, 0, 0}, {nan, 0, 0}, {0, 1, 1}}, {0, 1, 2}), cwmesh::Matrix4()},
         slcInfo(contourModel(0.0f, 1.0f, {4}), placement(nan, 0, 0))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Bad mesh, good mesh, bad contour model, good contour model.
        const std::vector<TriMesh> meshes = triMeshes({c.mesh, {block, cwmesh::Matrix4()}});
        // Six layers of 2 mm make 12 mm, or 60 layers, so the good contour model sets the layer
        // count and outlasts the 50 layers of the cube.
        const std::vector<support::SlcInfo> contours{c.contour, slcInfo(contourModel(0.0f, 2.0f, {6, 6, 6, 6, 6, 6}))};
        SliceData out;
        support::Slicer().doSlice(meshes, contours, 0.2f, out);
        ASSERT_EQ(out.layers.size(), 60u);
        for (const size_t i : {0u, 49u, 59u})
        {
            // The bad models occupy numbers 0 and 2 with empty polygon lists. Dropping them would
            // shift the numbers of the good ones, 1 and 3.
            const auto& models = out.layers[i].models;
            ASSERT_EQ(models.size(), 4u) << "layer " << i;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(models[k].modelIndex, k);
            EXPECT_TRUE(models[0].polygons.empty());
            EXPECT_EQ(models[1].polygons.empty(), i >= 50);
            EXPECT_TRUE(models[2].polygons.empty());
            EXPECT_DOUBLE_EQ(areaOf(models[3].polygons), 36e6);
        }

        // Alone, the bad mesh yields no layers; the contour models still keep its number.
        SliceData alone;
        support::Slicer().doSlice(triMeshes({c.mesh}), {}, 0.2f, alone);
        EXPECT_TRUE(alone.layers.empty());
        // The mesh part produces no layers here, yet the contour model must get number 1, because
        // numbering follows the count of meshes passed in and not the ones that gave an outline.
        support::Slicer().doSlice(triMeshes({c.mesh}), {contours[1]}, 0.2f, alone);
        ASSERT_EQ(alone.layers.size(), 60u);
        ASSERT_EQ(alone.layers[0].models.size(), 2u);
        EXPECT_EQ(alone.layers[0].models[1].modelIndex, 1);
    }
}

TEST(SupportSlicer, RefusesUnusableLayerHeights)
{
    const std::vector<TriMesh> meshes = triMeshes({{cube(), cwmesh::Matrix4()}});
    const std::vector<support::SlcInfo> slc{slcInfo(contourModel(0.0f, 1.0f, {4}))};
    // 0.0004 mm is 0.4 micrometres and rounds to a layer of zero, while 1e10 mm does not fit into
    // a 32-bit count of micrometres.
    for (const float h : {0.0f, -0.2f, 0.0004f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), 1e10f})
    {
        SliceData out;
        // Filled beforehand so that the test can tell a cleared result from one that was left
        // untouched.
        out.layers.resize(3);
        support::Slicer().doSlice(meshes, slc, h, out);
        EXPECT_TRUE(out.layers.empty()) << h;
    }
    // The smallest height that still rounds up to a whole micrometre, just above the refused
    // 0.0004 mm.
    EXPECT_EQ(StlSlicer::layerMicrons(0.0005f), 1);
    EXPECT_EQ(StlSlicer::layerMicrons(0.2f), 200);
}
