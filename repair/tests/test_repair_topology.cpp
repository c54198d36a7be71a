/*
 * Builds small meshes, changes them face by face or flag by flag, and checks that the links
 * between faces, edges and vertices still agree afterwards. The upkeep tests follow a fixed order:
 * a face is flagged or created first, then the matching update call mends the lists around it. The
 * classification tests run the edge detectors and read back the lists and flags they leave, and
 * the query tests pin what the lookups answer for hits, misses and reordered corners. Where a step
 * must change nothing, or must rebuild the same thing, two snapshots of the model are compared.
 */
#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cwrepair;
using namespace repairtest;

namespace {
// Copies of the link lists and edge flags, each kept at the position its element has in the model.
// Comparison is by order as well as content, so a list with the same ids in another order counts
// as a change. Face flags and the end vertices of edges are not covered.
struct Snapshot
{
    std::vector<std::vector<int32_t>> edgeFaces, vertexFaces, vertexEdges, neighbors;
    std::vector<int32_t> edgeFlags;
    bool operator==(const Snapshot& o) const
    {
        return edgeFaces == o.edgeFaces && vertexFaces == o.vertexFaces && vertexEdges == o.vertexEdges
            && neighbors == o.neighbors && edgeFlags == o.edgeFlags;
    }
};

Snapshot snapshot(const ModelRepairData& m)
{
    Snapshot s;
    for (const Edge* e : m.getEdges()) {
        s.edgeFaces.emplace_back(e->m_faces.begin(), e->m_faces.end());
        s.edgeFlags.push_back(e->m_flags);
    }
    for (const Vertex* v : m.getVertices()) {
        s.vertexFaces.emplace_back(v->m_faces.begin(), v->m_faces.end());
        s.vertexEdges.emplace_back(v->m_edges.begin(), v->m_edges.end());
    }
    for (const Face* f : m.getFaces())
        s.neighbors.emplace_back(f->m_neighbors.begin(), f->m_neighbors.end());
    return s;
}

std::vector<uint32_t> ids(const IndexList<3>& list)
{
    return std::vector<uint32_t>(list.begin(), list.end());
}
} // namespace

TEST(RepairUpkeep, DeletingOneFaceOfAClosedMesh)
{
    auto model = cube().build();
    Face* f = model->faceAt(5);
    // The test sets the flag itself before the update, which is handed only the ids.
    f->m_flags |= FLAG_DELETED;
    std::vector<unsigned int> deleted{5};
    // Copied before the call, so that the loop below visits the neighbours as they were, whatever
    // the update does to the list.
    const std::vector<int32_t> neighbors(f->m_neighbors.begin(), f->m_neighbors.end());
    model->updateAdjFaceForDelFace(deleted);

    // In a closed mesh each of these edges had two faces, so one is left and the edge must live
    // on. The corners drop face 5 from m_faces while attachedFaces() still names it, so the two
    // lists are not interchangeable after a deletion.
    for (int k = 0; k < 3; ++k) {
        const Edge* e = model->edgeAt(f->m_edge[k]);
        EXPECT_EQ(e->m_faces.size(), 1u);
        EXPECT_FALSE(e->m_flags & FLAG_DELETED);
        EXPECT_FALSE(listContains(model->vertexAt(f->m_vert[k])->m_faces, 5));
        EXPECT_TRUE(listContains(model->attachedFaces(f->m_vert[k]), 5));
    }
    for (int32_t n : neighbors)
        EXPECT_FALSE(listContains(model->faceAt(n)->m_neighbors, 5));
    EXPECT_EQ(f->m_neighbors.size(), 3u) << "the deleted face keeps its own lists";

    const Snapshot once = snapshot(*model);
    model->updateAdjFaceForDelFace(deleted);
    EXPECT_TRUE(snapshot(*model) == once) << "running it again changes nothing";
}

TEST(RepairUpkeep, DeletingBothFacesOfAnEdge)
{
    auto model = flatSquare().build();
    Edge* diagonal = edgeOn(*model, 0, 2);
    ASSERT_NE(diagonal, nullptr);
    Face* first = model->faceAt(diagonal->m_faces[0]);
    Face* last = model->faceAt(diagonal->m_faces[1]);
    first->m_flags |= FLAG_DELETED;
    last->m_flags |= FLAG_DELETED;
    std::vector<unsigned int> deleted{unsigned(first->m_id), unsigned(last->m_id)};
    model->updateAdjFaceForDelFace(deleted);

    EXPECT_TRUE(diagonal->m_flags & FLAG_DELETED);
    // Edge k of a face starts at its corner k, so this finds the corner from which the last
    // deleted face runs along the diagonal. If that face ran 0, 2, 3, start would be 0 and end 2.
    // Only the start vertex is expected to lose the emptied edge.
    int start = -1;
    for (int k = 0; k < 3; ++k)
        if (last->m_edge[k] == diagonal->m_id)
            start = last->m_vert[k];
    ASSERT_GE(start, 0);
    const int end = start == 0 ? 2 : 0;
    EXPECT_FALSE(listContains(model->vertexAt(start)->m_edges, diagonal->m_id));
    EXPECT_TRUE(listContains(model->vertexAt(end)->m_edges, diagonal->m_id)) << "the other end keeps it";
    EXPECT_TRUE(listContains(first->m_neighbors, last->m_id)) << "deleted neighbours are left alone";
}

TEST(RepairUpkeep, AddingFacesAlongBoundaryAndFullEdges)
{
    // Points 4 and 5 belong to no face yet; they wait beside the square as the far corners of the
    // faces added below.
    Mesh m = flatSquare();
    m.add({2, 0.5f, 0});  // 4
    m.add({0.5f, -1, 0}); // 5
    auto model = m.build();
    // This has to run before the face is added: it sets the boundary flag that the update is then
    // expected to clear.
    model->detectBoundaryEdge();
    Edge* rim = edgeOn(*model, 1, 2);
    ASSERT_TRUE(rim->m_flags & EDGE_BOUNDARY);

    // Makes a face and puts it in the model without linking it to anything. The id is the list's
    // size before the push, so it equals the face's index, which faceAt() and the link lists
    // depend on.
    auto addFace = [&](int a, int b, int c) {
        Face* f = model->newFace(a, b, c);
        f->m_id = static_cast<int32_t>(model->getFaces().size());
        f->calNormal(model->getPositions());
        model->getFaces().push_back(f);
        return f;
    };
    Face* outside = addFace(2, 1, 4);
    // Of the new face's edges 2-1, 1-4 and 4-2, the first is the existing rim and is reused, so
    // the count grows by two. The rim fills slot 0 because slot 0 joins the first two corners.
    const std::size_t edgesBefore = model->getEdges().size();
    model->updateTopologyForAddFace({outside});
    EXPECT_EQ(model->getEdges().size(), edgesBefore + 2);
    EXPECT_EQ(rim->m_faces.size(), 2u);
    EXPECT_FALSE(rim->m_flags & EDGE_BOUNDARY);
    EXPECT_EQ(outside->m_edge[0], rim->m_id);
    const Face* inside = faceOn(*model, 0, 1, 2);
    EXPECT_TRUE(listContains(outside->m_neighbors, inside->m_id));
    EXPECT_TRUE(listContains(inside->m_neighbors, outside->m_id));
    EXPECT_TRUE(listContains(model->vertexAt(4)->m_faces, outside->m_id));
    // Both new edges end at vertex 4, so the check holds whichever of them was made last.
    EXPECT_TRUE(listContains(model->vertexAt(4)->m_edges, model->getEdges().back()->m_id));

    // The diagonal already has two faces: a third face there gets its own edge.
    Face* third = addFace(0, 2, 5);
    model->updateTopologyForAddFace({third});
    // Slot 0 of the face 0, 2, 5 is the edge 0-2, so two edges now join the same vertices. The
    // older one must keep exactly its two faces.
    const Edge* own = model->edgeAt(third->m_edge[0]);
    EXPECT_NE(own->m_id, edgeOn(*model, 0, 2)->m_id);
    EXPECT_EQ(own->m_v1, 0);
    EXPECT_EQ(own->m_v2, 2);
    EXPECT_EQ(edgeOn(*model, 0, 2)->m_faces.size(), 2u);

    const Snapshot before = snapshot(*model);
    model->updateTopologyForAddFace({});
    EXPECT_TRUE(snapshot(*model) == before);
}

TEST(RepairUpkeep, OppositeAngleAndVertex)
{
    Mesh m;
    m.add({0, 0, 0});
    m.add({1, 0, 0});
    // The height of an equilateral triangle with side 1, so each angle is 60 degrees and each
    // cosine 0.5.
    m.add({0.5f, std::sqrt(3.0f) / 2, 0});
    m.add({5, 5, 5});
    m.tri(0, 1, 2);
    m.tri(1, 0, 3);
    auto model = m.build();
    Face* eq = faceOn(*model, 0, 1, 2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(model->getOppositeAngleCos(eq, eq->m_edge[k]), 0.5f, 1e-6f);
        // Edge k joins corners k and k + 1, which leaves corner k + 2, modulo 3, opposite: edge 1
        // joins corners 1 and 2 and faces corner 0.
        EXPECT_EQ(model->getOppositeVertexPos(eq, eq->m_edge[k]), model->getPositions()[eq->m_vert[(k + 2) % 3]]);
    }
    Face* other = faceOn(*model, 0, 1, 3);
    // Belongs to the second face only. For an edge the face does not have, both queries answer
    // with zero instead of failing.
    const int foreign = other->m_edge[1];
    EXPECT_EQ(model->getOppositeAngleCos(eq, foreign), 0.0f);
    EXPECT_EQ(model->getOppositeVertexPos(eq, foreign), Vector3::ZERO);

    // The ends are given larger first and must be stored smaller first, the order getExistEdge()
    // relies on. The second face already has an edge 1-3, and the new one must not take over its
    // faces.
    Edge* split = model->newEdge(3, 1);
    EXPECT_EQ(split->m_v1, 1);
    EXPECT_EQ(split->m_v2, 3);
    EXPECT_TRUE(split->m_faces.empty()) << "a new edge between vertices that have one starts without faces";
    EXPECT_EQ(split->m_flags, 0);
    EXPECT_EQ(model->positionOf(split->m_v2), model->getPositions()[3]);
    model->deleteEdge(split);
}

TEST(RepairClassification, FlatSquareTwinsAndCounts)
{
    auto square = flatSquare().build();
    // Both faces lie in one plane, so parallel normals alone must not make their shared edge a
    // folded one.
    square->detectErrEdge2();
    EXPECT_TRUE(square->getFoldedEdges().empty()) << "the diagonal continues the surface";
    square->detectBoundaryEdge();
    EXPECT_EQ(square->getBoundaryEdges().size(), 4u);

    Mesh twins = twinPair();
    auto pair = twins.build();
    pair->detectErrEdge2();
    EXPECT_EQ(pair->getFoldedEdges().size(), 3u);
    for (uint32_t e : pair->getFoldedEdges())
        EXPECT_TRUE(pair->edgeAt(e)->m_flags & EDGE_FOLDED);
    const std::vector<uint32_t> first = pair->getFoldedEdges();
    // A second run must start its list afresh: appending would give six entries instead of three.
    pair->detectErrEdge2();
    EXPECT_EQ(pair->getFoldedEdges(), first);

    // Three and four faces on the edge 0-1.
    Mesh fins;
    fins.add({0, 0, 0});
    fins.add({1, 0, 0});
    // Far corners on a unit circle about the edge 0-1, 1.3 radians apart, so no two fins coincide.
    // The fourth corner stays unused until the second model is built.
    for (int i = 0; i < 4; ++i)
        fins.add({0.5f, std::cos(i * 1.3f), std::sin(i * 1.3f)});
    for (uint32_t i = 2; i < 5; ++i)
        fins.tri(0, 1, i);
    auto three = fins.build();
    three->detectErrEdge3();
    three->detectErrEdge4();
    ASSERT_EQ(three->getThreeFaceEdges().size(), 1u);
    EXPECT_TRUE(three->getOverSharedEdges().empty());
    EXPECT_EQ(three->edgeAt(three->getThreeFaceEdges()[0]), edgeOn(*three, 0, 1));
    // One edge with three faces, plus the two free edges of each of the three fins.
    EXPECT_EQ(three->detectErrEdge(), 1 + 6);

    fins.tri(0, 1, 5);
    auto four = fins.build();
    four->detectErrEdge4();
    ASSERT_EQ(four->getOverSharedEdges().size(), 1u);
    EXPECT_TRUE(four->edgeAt(four->getOverSharedEdges()[0])->m_flags & EDGE_OVER_SHARED);
}

TEST(RepairClassification, RoundedNormalsAreNotFolded)
{
    // Two faces folded onto each other in a tilted plane. With awkward coordinates
    // the computed unit normals differ in the last bits; the test has no tolerance.
    const Vector3 a(0.137f, 0.291f, 0.0f), b(1.713f, 0.333f, 0.0f);
    // Puts a point in the plane z = 0.31x + 0.17y, so that both faces share one plane up to
    // rounding.
    auto lift = [](float x, float y) { return Vector3(x, y, 0.31f * x + 0.17f * y); };
    // Which coordinates round badly cannot be told beforehand, so the loop tries candidates until
    // one pair of normals misses a dot product of exactly 1. The final check on this count keeps
    // the test from passing without having tested anything.
    int notExact = 0;
    for (int i = 1; i < 40 && notExact == 0; ++i) {
        Mesh m;
        m.add(lift(a.x, a.y));
        m.add(lift(b.x, b.y));
        m.add(lift(0.9f, 1.1f + 0.013f * i));
        m.add(lift(0.7f + 0.029f * i, 2.3f));
        m.tri(0, 1, 2);
        m.tri(0, 1, 3);
        auto model = m.build();
        const float dot = std::fabs(model->faceAt(0)->m_normal.dotProduct(model->faceAt(1)->m_normal));
        if (dot == 1.0f)
            continue;
        ++notExact;
        EXPECT_GT(dot, 0.9999f);
        model->detectErrEdge2();
        EXPECT_TRUE(model->getFoldedEdges().empty());
    }
    EXPECT_EQ(notExact, 1) << "no candidate with inexact normals found";
}

TEST(RepairClassification, DeletedEdgesAndSegments)
{
    auto model = tetrahedron().build();
    std::vector<float> segments;
    model->detectErrEdge(segments);
    EXPECT_TRUE(segments.empty()) << "a closed tetrahedron has no faulty edge";

    Edge* e = edgeOn(*model, 0, 1);
    // Copied out because the update edits the edge's own face list.
    std::vector<unsigned int> both(e->m_faces.begin(), e->m_faces.end());
    for (unsigned int f : both)
        model->faceAt(f)->m_flags |= FLAG_DELETED;
    model->updateAdjFaceForDelFace(both);
    ASSERT_TRUE(e->m_flags & FLAG_DELETED);
    model->detectErrEdge();
    // The deleted edge is left out of the boundary list, yet the segments gathered next still
    // include it.
    EXPECT_FALSE(listContains(model->getBoundaryEdges(), e->m_id));
    // Each edge adds six floats, the coordinates of its two ends. Of the tetrahedron's six edges
    // only 2-3 keeps both its faces and is left out, which makes five.
    model->detectErrEdge(segments);
    // The emptied edge plus the four rim edges left with one face.
    ASSERT_EQ(segments.size(), 6u * 5u);
    bool emitted = false;
    for (std::size_t i = 0; i < segments.size(); i += 6)
        emitted |= std::vector<float>(segments.begin() + i, segments.begin() + i + 6) == std::vector<float>{0, 0, 0, 1, 0, 0};
    EXPECT_TRUE(emitted) << "the edge without faces still shows";
}

TEST(RepairQueries, ExistEdgeAndFace)
{
    Mesh m = flatSquare();
    auto model = m.build();
    const Edge* diagonal = edgeOn(*model, 0, 2);
    const Edge* rim = edgeOn(*model, 1, 2);
    EXPECT_EQ(model->getExistEdge({}, 1, 2), -1);
    EXPECT_EQ(model->getExistEdge({uint32_t(diagonal->m_id)}, 0, 2), -1) << "two faces: not open";
    EXPECT_EQ(model->getExistEdge({uint32_t(diagonal->m_id), uint32_t(rim->m_id)}, 2, 1), rim->m_id);
    EXPECT_EQ(model->getExistEdge(ids(model->vertexAt(1)->m_edges), 1, 2), rim->m_id);
    Edge* reversed = model->edgeAt(rim->m_id);
    // Breaks the smaller-first order on purpose: the lookup puts the asked ends in order but not
    // the stored ones, so the edge is no longer found.
    std::swap(reversed->m_v1, reversed->m_v2);
    EXPECT_EQ(model->getExistEdge({uint32_t(rim->m_id)}, 1, 2), -1) << "stored larger first";

    // The points follow a parabola in x and y, so no three are in line and each triangle has an
    // area.
    Mesh orders;
    for (int i = 0; i < 7; ++i)
        orders.add({float(i), float(i * i), float(i % 2)});
    // Each case stores the face in one corner order and asks for 4, 5, 6. The order itself and the
    // three of opposite winding are found; the two rotations 5, 6, 4 and 6, 4, 5 give -1.
    struct Case
    {
        std::array<uint32_t, 3> face;
        bool found;
    } cases[] = {{{4, 5, 6}, true},  {{4, 6, 5}, true},  {{6, 5, 4}, true},
                 {{5, 4, 6}, true},  {{5, 6, 4}, false}, {{6, 4, 5}, false}};
    for (const Case& c : cases) {
        Mesh one = orders;
        one.tri(0, 1, 2);
        one.tri(c.face[0], c.face[1], c.face[2]);
        auto model2 = one.build();
        const Face* target = faceOn(*model2, 4, 5, 6);
        const int got = model2->getExistFace({0u, 1u}, 4, 5, 6);
        EXPECT_EQ(got, c.found ? target->m_id : -1) << c.face[0] << c.face[1] << c.face[2];
    }
    EXPECT_EQ(model->getExistFace({}, 0, 1, 2), -1);
}

TEST(RepairQueries, AngleWeightedVertexNormal)
{
    // A cube side may meet a corner with one right angle or with two of 45 degrees. Weighted by
    // angle it counts 90 degrees either way, so the three side normals weigh the same and the sum
    // points along the diagonal.
    auto model = cube().build();
    const Vector3 n = model->calVertexNormalAngleAverage(7);
    const float third = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(n.x, third, 1e-5f);
    EXPECT_NEAR(n.y, third, 1e-5f);
    EXPECT_NEAR(n.z, third, 1e-5f);
    for (int v = 0; v < 8; ++v) {
        const Vector3 corner = model->getPositions()[v] - Vector3(0.5f, 0.5f, 0.5f);
        EXPECT_NEAR(model->calVertexNormalAngleAverage(v).dotProduct(corner.normalisedCopy()), 1.0f, 1e-5f) << v;
    }

    // The faces are only flagged and stay in the vertex's list, so the zero normal shows that
    // flagged faces are skipped.
    for (int32_t f : model->vertexAt(0)->m_faces)
        model->faceAt(f)->m_flags |= FLAG_DELETED;
    EXPECT_EQ(model->calVertexNormalAngleAverage(0), Vector3::ZERO);
    EXPECT_THROW(model->calVertexNormalAngleAverage(8), std::out_of_range);
    graphVisitCallback(3u);
}

// The edge lists of the vertices are made with the edges at intake. They must be what
// the vertex-edge step builds: a pole on many edges (its list past the inline room),
// edges of three and four faces, a face repeated with the other winding.
TEST(RepairIntake, VertexEdgeListsAreThoseOfTheVertexEdgeStep)
{
    Mesh m = cap(12);
    Mesh box = moved(cube(), Vector3(200, 0, 0));
    // A copy, since adding triangles may move the storage it came from.
    const auto first = box.triangles[0];
    // With this copy and the reversed one below, the first triangle is there three times; its
    // neighbours bring its edges to at least four faces.
    box.tri(first[0], first[1], first[2]);
    box.tri(first[0], first[2], first[1]);
    box.tri(box.triangles[7][0], box.triangles[7][2], box.triangles[7][1]);
    append(m, box);
    append(m, moved(twinPair(), Vector3(0, 300, 0)));
    auto model = m.build();
    std::size_t most = 0, crowded = 0;
    for (const Vertex* v : model->getVertices())
        most = std::max(most, v->m_edges.size());
    for (const Edge* e : model->getEdges())
        crowded = std::max(crowded, e->m_faces.size());
    // These two checks make sure the mesh really reaches the crowded cases, so that the comparison
    // below means something.
    ASSERT_GT(most, 7u);
    ASSERT_GE(crowded, 4u);
    const Snapshot made = snapshot(*model);
    // The lists are already filled here, so the step must rebuild them in the same order and not
    // append to them.
    model->createVertexToEdge();
    EXPECT_TRUE(snapshot(*model) == made);
    model->createFaceEdgeTopology();
    EXPECT_TRUE(snapshot(*model) == made) << "building the edges again gives the same";
}
