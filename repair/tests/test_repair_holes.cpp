/*
 * Takes triangles out of closed boxes and checks how the openings are found, told apart from slits
 * and filled again. The graph tests work on bare edge lists: the triangle search goes first and
 * takes its edges out, then the loop search walks what is left. The model tests go one level up,
 * where findHole closes three-edge openings itself and leaves larger loops in getHoles. Those
 * loops then go to a FillHole, or fillHole on the model closes them. Loops hold vertex numbers, so
 * a loop found on one mesh also fits a second mesh built the same way.
 */
#include "RepairFixtures.h"

#include "core/AdjListGraph.h"
#include "core/FillHole.h"
#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <set>

using namespace cwrepair;
using namespace repairtest;

namespace {
using Loops = std::vector<std::vector<uint32_t>>;

std::unique_ptr<AdjListGraph> graphOf(const std::vector<std::pair<uint32_t, uint32_t>>& edges)
{
    // Static, so the empty position list outlives the returned graph even if the graph keeps a
    // reference to it.
    static const std::vector<Vector3> none;
    // The graph is sized by distinct vertices, not edge ends: the square 0-1, 1-2, 2-3, 0-3 has
    // eight ends but four ids.
    std::set<uint32_t> ids;
    for (const auto& e : edges)
        ids.insert({e.first, e.second});
    auto g = std::make_unique<AdjListGraph>(int(ids.size()), 2, none);
    uint32_t edgeId = 0;
    for (const auto& e : edges) {
        // Both ends go in before the edge, because addEdge refuses an edge whose vertex is
        // unknown. Vertices shared by several edges are simply added again.
        g->addVertex(e.first);
        g->addVertex(e.second);
        EXPECT_TRUE(g->addEdge(e.first, e.second, edgeId++, 0));
    }
    return g;
}

// Collects the sides of the loops with the smaller id first, so 3-0 and 0-3 count as the same
// edge. An insert that finds its edge already there means that two loops, or one loop twice, ran
// along it.
std::set<std::pair<uint32_t, uint32_t>> edgesOf(const Loops& loops)
{
    std::set<std::pair<uint32_t, uint32_t>> out;
    for (const auto& loop : loops)
        for (std::size_t i = 0; i < loop.size(); ++i) {
            // The modulo supplies the closing side: in a loop of four, i = 3 pairs loop[3] with
            // loop[0].
            const uint32_t a = loop[i], b = loop[(i + 1) % loop.size()];
            EXPECT_TRUE(out.insert({std::min(a, b), std::max(a, b)}).second) << "edge in two loops";
        }
    return out;
}

// Triangles of the top side of gridBox(n) (z == n) whose corners are all among the
// given (x, y) grid points.
std::vector<std::size_t> topTriangles(const Mesh& m, float n, const std::set<std::pair<int, int>>& cells)
{
    std::vector<std::size_t> out;
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        // The centroid picks the cell. Corners (1, 1), (2, 1), (2, 2) average to about (1.67,
        // 1.33), which truncates to cell (1, 1), so both halves of a cell match whichever way its
        // diagonal runs.
        float x = 0, y = 0;
        bool top = true;
        for (uint32_t v : m.triangles[t]) {
            top = top && m.points[v].z == n;
            x += m.points[v].x / 3;
            y += m.points[v].y / 3;
        }
        if (top && cells.count({int(x), int(y)}))
            out.push_back(t);
    }
    return out;
}

Mesh boxWithTopHole(int n, const std::set<std::pair<int, int>>& cells)
{
    const Mesh box = gridBox(n);
    const auto gone = topTriangles(box, float(n), cells);
    return withoutTriangles(box, [&](std::size_t t) { return std::count(gone.begin(), gone.end(), t) > 0; });
}

// A dot product above 0.5 keeps the two unit normals less than 60 degrees apart, so a face wound
// backwards on a flat side fails with -1. The assertion on an empty neighbour list leaves this
// helper only, not the calling test.
void expectAgreesWithNeighbours(const ModelRepairData& m, const Face& f)
{
    ASSERT_FALSE(f.m_neighbors.empty());
    for (int32_t n : f.m_neighbors)
        EXPECT_GT(f.m_normal.dotProduct(m.faceAt(n)->m_normal), 0.5f) << "face " << f.m_id << " vs " << n;
}
} // namespace

TEST(RepairHoleGraph, SquareLoopStartsAtTheFirstNeighbourAndEndsAtTheStart)
{
    auto g = graphOf({{0, 1}, {1, 2}, {2, 3}, {0, 3}});
    Loops holes;
    EXPECT_FALSE(g->findTriangleLoops(holes));
    g->findLoops(&graphVisitCallback, holes);
    // The walk begins at vertex 0 and steps to its first neighbour 1, which opens the list; 2 and
    // 3 follow, and 0 comes last when the loop closes.
    EXPECT_EQ(holes, (Loops{{1, 2, 3, 0}}));
    // Adding an edge twice keeps one entry per end but counts it.
    EXPECT_TRUE(g->addEdge(0, 1, 9, 0));
    EXPECT_EQ(g->degree(0), 2);
    EXPECT_EQ(g->getEdgeCount(), 5);
    // Vertex 7 was never added, so the edge is refused.
    EXPECT_FALSE(g->addEdge(0, 7, 10, 0));
}

TEST(RepairHoleGraph, BowTieGivesTwoLoopsSharingTheVertex)
{
    // Two squares meeting at vertex 0; the shared vertex is met first or last.
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> cases{
        {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {4, 5}, {5, 6}, {6, 0}},
        {{4, 5}, {5, 6}, {1, 2}, {2, 3}, {0, 1}, {0, 4}, {3, 0}, {6, 0}},
        {{1, 2}, {0, 4}, {2, 3}, {5, 6}, {3, 0}, {4, 5}, {0, 1}, {6, 0}},
    };
    for (const auto& edges : cases) {
        auto g = graphOf(edges);
        Loops holes;
        g->findLoops(&graphVisitCallback, holes);
        ASSERT_EQ(holes.size(), 2u);
        for (const auto& loop : holes) {
            EXPECT_EQ(loop.size(), 4u);
            // Vertex 0 has four edges. A walk that went straight on through it would give one loop
            // of eight with 0 in it twice; it has to be cut there into two loops of four.
            EXPECT_EQ(std::count(loop.begin(), loop.end(), 0u), 1);
        }
        // Two loops of four sides with no side in common account for all eight edges.
        EXPECT_EQ(edgesOf(holes).size(), edges.size());
    }
}

TEST(RepairHoleGraph, TriangleSearchTakesTrianglesAndSlitsOut)
{
    // A triangle 0-1-2 hanging on a square 2-3-4-5: only the triangle is taken.
    auto g = graphOf({{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 2}});
    Loops holes;
    EXPECT_TRUE(g->findTriangleLoops(holes));
    EXPECT_EQ(holes, (Loops{{0, 1, 2}}));
    // Seven edges less the three of the triangle.
    EXPECT_EQ(g->getEdgeCount(), 4);
    // Vertex 2 had neighbours 1, 0, 3 and 5 and keeps 3 and 5. degree takes a slot, not a vertex
    // id, hence slotOf.
    EXPECT_EQ(g->degree(g->slotOf(2)), 2);
    // The square left behind holds no triangle, only the loop.
    holes.clear();
    EXPECT_FALSE(g->findTriangleLoops(holes));
    g->findLoops(&graphVisitCallback, holes);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0].size(), 4u);

    // Two loose ends meeting at one vertex are closed over as well.
    auto chain = graphOf({{7, 8}, {8, 9}});
    holes.clear();
    EXPECT_TRUE(chain->findTriangleLoops(holes));
    // The middle vertex 8 comes first, then the loose ends 7 and 9, although no edge 7-9 was ever
    // added.
    EXPECT_EQ(holes, (Loops{{8, 7, 9}}));
}

TEST(RepairHoles, ClosedMeshHasNoHole)
{
    auto model = gridBox(2).build();
    EXPECT_EQ(model->createGraph()->getVertexCount(), 0);
    EXPECT_EQ(model->findHole(), 0);
    // Starts with a dummy value, so that an empty list afterwards proves checkHole cleared it.
    std::vector<float> segments{1.0f};
    EXPECT_FALSE(model->checkHole(segments));
    EXPECT_TRUE(segments.empty());
}

TEST(RepairHoles, MissingTriangleIsFilledByTheTriangleSearch)
{
    const Mesh box = gridBox(3);
    const auto gone = topTriangles(box, 3, {{1, 1}});
    ASSERT_EQ(gone.size(), 2u);
    // Each half of the cell is left out in turn, so both positions of the three-edge hole are
    // tried.
    for (std::size_t which : gone) {
        auto model = withoutTriangles(box, [&](std::size_t t) { return t == which; }).build();
        const std::size_t before = model->getFaces().size();
        // The result counts what is still open. The search has already closed the triangle with a
        // face added at the end of the list, so 0 is returned.
        EXPECT_EQ(model->findHole(), 0);
        ASSERT_EQ(model->getFaces().size(), before + 1);
        const Face& added = *model->getFaces().back();
        EXPECT_EQ(added.m_normal, Vector3(0, 0, 1));
        expectAgreesWithNeighbours(*model, added);
    }
}

TEST(RepairHoles, ThreeEdgeHoleBesideALargerOneLeavesOnlyTheLargerOpen)
{
    const Mesh box = gridBox(5);
    const auto triangle = topTriangles(box, 5, {{1, 1}});
    const auto square = topTriangles(box, 5, {{3, 3}});
    ASSERT_EQ(triangle.size(), 2u);
    ASSERT_EQ(square.size(), 2u);
    auto model = withoutTriangles(box, [&](std::size_t t) {
                     return t == triangle[0] || t == square[0] || t == square[1];
                 }).build();
    const std::size_t before = model->getFaces().size();
    // The closed triangle's sides no longer count as open: only the square is left.
    ASSERT_EQ(model->findHole(), 1);
    EXPECT_EQ(model->getFaces().size(), before + 1);
    EXPECT_EQ(model->getBoundaryEdges().size(), 4u);
    // A copy, so the second search can be compared with what the first one found.
    const auto loops = model->getHoles();
    // Asked again with nothing closed in between, the open edges and the loop stand.
    EXPECT_EQ(model->findHole(), 1);
    EXPECT_EQ(model->getFaces().size(), before + 1);
    EXPECT_EQ(model->getBoundaryEdges().size(), 4u);
    EXPECT_EQ(model->getHoles(), loops);
}

TEST(RepairHoles, CheckHoleTellsHolesFromSlits)
{
    auto open = boxWithTopHole(3, {{1, 1}}).build();
    std::vector<float> segments;
    EXPECT_TRUE(open->checkHole(segments));
    // Four open sides, each written as two end points of three floats.
    EXPECT_EQ(segments.size(), 4u * 6u);
    // checkHole only reports: it leaves no loops behind for a later fill.
    EXPECT_TRUE(open->getHoles().empty());

    // A slit: the top side's vertex (2, 2) is split in two along the line y = 2.
    Mesh slit = gridBox(4);
    const auto middle = std::find(slit.points.begin(), slit.points.end(), Vector3(2, 2, 4)) - slit.points.begin();
    const uint32_t twin = slit.add(Vector3(2, 2, 4));
    for (auto& t : slit.triangles) {
        // The sum of the three y values stands for their mean, so y > 6 means above the line y =
        // 2. A triangle above it sums to 7 or 8, one below it to 4 or 5. Moving only the upper
        // ones to the twin opens four edges that lie on each other in pairs.
        float y = 0;
        for (uint32_t v : t)
            y += slit.points[v].y;
        for (uint32_t& v : t)
            if (v == uint32_t(middle) && y > 6.0f && slit.points[t[0]].z == 4 && slit.points[t[1]].z == 4)
                v = twin;
    }
    auto slitModel = slit.build();
    EXPECT_FALSE(slitModel->checkHole(segments));
    EXPECT_TRUE(segments.empty());
    _s_mesh_data d = slit.data();
    EXPECT_EQ(RepairModel(slit.data()).repairAuto(d, nullptr, nullptr), 0);

    // A fin on an edge makes it a three-face edge, which counts as open here.
    Mesh fin = gridBox(2);
    fin.tri(fin.add({1, 1, 5}), 0, 1);
    // The edge 0-1 now has three faces and the fin's other two edges have one each, so all three
    // are reported.
    EXPECT_TRUE(fin.build()->checkHole(segments));
    EXPECT_EQ(segments.size(), 3u * 6u);
}

TEST(RepairFill, PlanarSquareHoleTakesTwoFacesAndTiesGoToTheLaterCorner)
{
    auto model = boxWithTopHole(3, {{1, 1}}).build();
    ASSERT_EQ(model->findHole(), 1);
    const std::vector<uint32_t> hole = model->getHoles().at(0);
    ASSERT_EQ(hole.size(), 4u);
    const std::size_t before = model->getFaces().size();
    FillHole filler(model.get(), model->getHoles());
    EXPECT_EQ(filler.fillAllHole(false), 1);
    ASSERT_EQ(filler.getNewFaces().size(), 2u);
    EXPECT_EQ(model->getFaces().size(), before + 2);
    // All four corners score alike; the last one in the list is cut first.
    EXPECT_TRUE(sameSet(*filler.getNewFaces()[0], hole[2], hole[3], hole[0]));
    for (const Face* f : filler.getNewFaces()) {
        EXPECT_EQ(f->m_normal, Vector3(0, 0, 1));
        expectAgreesWithNeighbours(*model, *f);
    }
    EXPECT_EQ(filler.getHoleLists().at(0)->count(), 0);
}

TEST(RepairFill, LargerHoleIsWoundOneWayWhicheverWayTheLoopRuns)
{
    // The first set is a 2 x 2 block with eight sides. The second is a T with inward corners, and
    // its cell (0, 1) reaches the rim of the box, where the neighbour across the open side stands
    // upright.
    for (const auto& cells : std::vector<std::set<std::pair<int, int>>>{
             {{1, 1}, {1, 2}, {2, 1}, {2, 2}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 2}}}) {
        auto model = boxWithTopHole(5, cells).build();
        ASSERT_EQ(model->findHole(), 1);
        for (auto direction : {false, true}) {
            std::vector<uint32_t> loop = model->getHoles()[0];
            if (direction)
                std::reverse(loop.begin(), loop.end());
            // Filling changes a model, so each direction gets a fresh one and the first keeps its
            // hole for the next round.
            auto copy = boxWithTopHole(5, cells).build();
            FillHole filler(copy.get(), {loop});
            EXPECT_EQ(filler.fillAllHole(false), 1);
            for (const Face* f : filler.getNewFaces())
                EXPECT_EQ(f->m_normal, Vector3(0, 0, 1));
        }
    }
}

TEST(RepairFill, SmallAndStuckHoles)
{
    auto model = boxWithTopHole(3, {{1, 1}}).build();
    ASSERT_EQ(model->findHole(), 1);
    const std::vector<uint32_t> square = model->getHoles()[0];

    // Nothing to fill.
    {
        FillHole filler(model.get(), {});
        EXPECT_EQ(filler.fillAllHole(false), 0);
        EXPECT_TRUE(filler.getNewFaces().empty());
    }
    // A loop that is no longer open is dropped.
    {
        // This order runs along the diagonals 0-2 and 1-3, which are not open edges, so the loop
        // is already dropped in the constructor.
        FillHole filler(model.get(), {{square[0], square[2], square[1], square[3]}});
        EXPECT_TRUE(filler.getHoleLists().empty());
    }
    // Opposite corners moved onto each other: every corner's neighbours coincide, so
    // nothing is cut and the hole stays.
    std::vector<Vector3>& positions = model->getPositions();
    positions[square[2]] = positions[square[0]];
    positions[square[3]] = positions[square[1]];
    const std::size_t before = model->getFaces().size();
    {
        FillHole filler(model.get(), {square});
        EXPECT_EQ(filler.fillAllHole(false), 0);
        EXPECT_EQ(model->getFaces().size(), before);
    }
    // The loop is still found with four corners, although they now lie on just two positions.
    EXPECT_EQ(model->findHole(), 1);
    EXPECT_EQ(model->getHoles()[0].size(), 4u);
}

TEST(RepairFill, ThreeVertexLoopIsClosedInOneStep)
{
    const Mesh box = gridBox(3);
    const auto gone = topTriangles(box, 3, {{1, 1}});
    auto model = withoutTriangles(box, [&](std::size_t t) { return t == gone[0]; }).build();
    const auto& t = box.triangles[gone[0]];
    // The loop is handed over directly, because findHole would close a three-edge hole itself.
    FillHole filler(model.get(), {{t[0], t[1], t[2]}});
    EXPECT_EQ(filler.fillAllHole(false), 1);
    ASSERT_EQ(filler.getNewFaces().size(), 1u);
    EXPECT_EQ(filler.getNewFaces()[0]->m_normal, Vector3(0, 0, 1));
    EXPECT_EQ(filler.getHoleLists()[0]->count(), 0);
}

TEST(RepairFill, FillHoleRunsPassesUntilClosed)
{
    auto model = boxWithTopHole(5, {{1, 1}, {3, 3}, {1, 2}}).build();
    // Cells (1, 1) and (1, 2) share a side and make one hole of six sides; (3, 3) touches neither,
    // which makes two.
    EXPECT_EQ(model->findHole(), 2);
    EXPECT_EQ(model->fillHole(), 0);
    std::vector<float> segments;
    EXPECT_FALSE(model->checkHole(segments));
}

TEST(RepairFill, ClosedModelStaysClosedWhenSearchedAgain)
{
    auto model = boxWithTopHole(5, {{1, 1}, {3, 3}}).build();
    ASSERT_EQ(model->findHole(), 2);
    ASSERT_EQ(model->fillHole(), 0);
    const std::size_t faces = model->getFaces().size();
    EXPECT_TRUE(model->getHoles().empty());
    EXPECT_EQ(model->findHole(), 0);
    EXPECT_EQ(model->fillHole(), 0);
    EXPECT_EQ(model->getFaces().size(), faces);
    EXPECT_TRUE(model->getBoundaryEdges().empty());
}

TEST(RepairFill, TriangleJuttingIntoAHoleIsNotDoubled)
{
    // The hole takes cell (1, 2) and one triangle of cell (2, 2); the other triangle
    // of that cell borders the hole on two of its sides.
    const Mesh box = gridBox(4);
    const auto cell = topTriangles(box, 4, {{1, 2}});
    const auto half = topTriangles(box, 4, {{2, 2}});
    std::vector<std::size_t> gone = cell;
    // Only one half of cell (2, 2) has the corner (3, 2), provided the diagonal runs from (2, 2)
    // to (3, 3). The size check below confirms it: two triangles plus one.
    for (std::size_t t : half)
        for (uint32_t v : box.triangles[t])
            if (box.points[v] == Vector3(3, 2, 4))
                gone.push_back(t);
    ASSERT_EQ(gone.size(), 3u);
    const Mesh holed = withoutTriangles(box, [&](std::size_t t) { return std::count(gone.begin(), gone.end(), t) > 0; });
    _s_mesh_data d = holed.data();
    EXPECT_EQ(RepairModel(d).repairAuto(d, nullptr, nullptr), 0);
    // Three triangles were taken out and three must come back: one for the three-edge opening and
    // two for the square that meets it at (2, 2). A face laid over the remaining half would raise
    // the count.
    EXPECT_EQ(d.indices.size(), box.triangles.size() * 3);
    EXPECT_TRUE(closedAndConsistent(d));
}
