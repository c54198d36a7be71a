/*
 * Checks what building a repair model does with raw triangles, and the tables it leaves behind.
 * Construction takes in positions and indices, drops triangles with a repeated corner, sorts the
 * faces, joins them to edges and vertices and turns faces that disagree with their neighbours. The
 * tests then read those tables back. Faces, edges and vertices refer to each other by number, so
 * much of the checking is that the numbers agree in both directions. Two tests step outside this:
 * one runs the whole repair on non-finite input, another sets flags by hand to see who respects
 * them.
 */
#include "RepairFixtures.h"

#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace cwrepair;
using namespace repairtest;

TEST(RepairModelConstruction, IntakeTable)
{
    struct Case
    {
        const char* name;
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
        std::size_t positions;
        std::size_t faces;
        // The text is compared character for character, so its spelling is part of what callers
        // see.
        const char* info;
    } cases[] = {
        {"empty", {}, {}, 0, 0, "del depulate face:0, degenerate face:0, toatal:0"},
        {"positions only", {0, 0, 0, 1, 0, 0}, {}, 2, 0, "del depulate face:0, degenerate face:0, toatal:0"},
        {"one triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 3, 1, "del depulate face:0, degenerate face:0, toatal:0"},
        {"3n+1 floats", {0, 0, 0, 1, 0, 0, 0, 1, 0, 9}, {0, 1, 2}, 3, 1, "del depulate face:0, degenerate face:0, toatal:0"},
        {"3n+2 floats", {0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9}, {0, 1, 2}, 3, 1, "del depulate face:0, degenerate face:0, toatal:0"},
        {"partial triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 2, 1}, 3, 1, "del depulate face:0, degenerate face:0, toatal:0"},
        {"degenerates", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 2, 1, 0, 1, 2, 2, 2, 2}, 3, 1,
         "del depulate face:0, degenerate face:3, toatal:3"},
        {"duplicates kept", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 2}, 3, 2, "del depulate face:0, degenerate face:0, toatal:0"},
    };
    for (const Case& c : cases) {
        _s_mesh_data d;
        d.vertices = c.vertices;
        d.indices = c.indices;
        ModelRepairData m(d);
        EXPECT_EQ(m.getPositions().size(), c.positions) << c.name;
        EXPECT_EQ(m.getVertices().size(), c.positions) << c.name;
        EXPECT_EQ(m.getFaces().size(), c.faces) << c.name;
        EXPECT_EQ(m.getInfo(), c.info) << c.name;
        EXPECT_EQ(m.getIndices().size() % 3, 0u) << c.name;
    }
}

TEST(RepairModelConstruction, BadIndicesThrowOutOfRange)
{
    // Three positions make 2 the last valid index, so 3 is the first bad one. The two largest
    // values turn negative when stored as int32_t, which a check against the upper limit alone
    // would miss.
    for (uint32_t bad : {3u, 4u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        _s_mesh_data d;
        d.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        d.indices = {0, 1, 2, 0, 1, bad};
        EXPECT_THROW(ModelRepairData m(d), std::out_of_range) << bad;
    }
}

TEST(RepairModelConstruction, ConsoleMarkers)
{
    testing::internal::CaptureStdout();
    { ModelRepairData m(cube().data()); }
    // Pushes out text still waiting in the C output buffer, so that it is part of the captured
    // output.
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ModelRepairData::init --- facesize=12\n"), std::string::npos) << out;
    for (const char* step : {"--- 1", "--- 2", "--- 3", "--- 4", "--- 5"})
        EXPECT_NE(out.find(std::string("ModelRepairData::createTopology ") + step), std::string::npos) << step;
}

TEST(RepairModelConstruction, FacesFollowSortedTriplesWithInputWinding)
{
    Mesh m;
    for (int i = 0; i < 8; ++i)
        m.add(Vector3(float(i), float(i * i % 5), float(i % 3)));
    m.tri(5, 7, 6);
    m.tri(2, 0, 1);
    m.tri(7, 0, 3);
    auto model = m.build();
    ASSERT_EQ(model->getFaces().size(), 3u);
    const Face* f0 = model->faceAt(0);
    // Sorting decides a face's place in the table, not its corner order: 2, 0, 1 stays as given,
    // which keeps the winding.
    EXPECT_EQ((std::array<int32_t, 3>{f0->m_vert[0], f0->m_vert[1], f0->m_vert[2]}), (std::array<int32_t, 3>{2, 0, 1}));
    // Compared largest index first: (7, 3, 0) sorts before (7, 6, 5).
    EXPECT_TRUE(sameSet(*model->faceAt(1), 0, 3, 7));
    EXPECT_TRUE(sameSet(*model->faceAt(2), 5, 6, 7));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(model->faceAt(i)->m_id, int32_t(i));
    // The first number past the end of each table has to throw instead of reading beyond it.
    EXPECT_THROW(model->faceAt(3), std::out_of_range);
    EXPECT_THROW(model->edgeAt(model->getEdges().size()), std::out_of_range);
    EXPECT_THROW(model->vertexAt(8), std::out_of_range);
}

TEST(RepairModelConstruction, CubeRelations)
{
    auto model = cube().build();
    ASSERT_EQ(model->getFaces().size(), 12u);
    // Twelve triangles have 36 sides, and on a closed surface two faces share each, which leaves
    // 18 edges.
    ASSERT_EQ(model->getEdges().size(), 18u);
    EXPECT_TRUE(model->getIndices().empty()) << "the faces replace the triangles given";
    EXPECT_TRUE(model->getNormals().empty()) << "every normal is worked out anew";
    for (const Edge* e : model->getEdges()) {
        EXPECT_EQ(e->m_faces.size(), 2u);
        EXPECT_LT(e->m_v1, e->m_v2);
    }
    for (const Face* f : model->getFaces()) {
        EXPECT_EQ(f->m_neighbors.size(), 3u);
        EXPECT_NEAR(f->m_normal.length(), 1.0f, 1e-6f);
        const Vector3 centre = (model->getPositions()[f->m_vert[0]] + model->getPositions()[f->m_vert[1]]
                                + model->getPositions()[f->m_vert[2]]) / 3.0f;
        // The vector from the cube's middle to the face's centroid points outward, so a positive
        // dot product means the normal does too.
        EXPECT_GT(f->m_normal.dotProduct(centre - Vector3(0.5f, 0.5f, 0.5f)), 0.0f) << "normals stay outward";
        // m_edge[k] is the edge from corner k to the next, with the last one leading back to
        // corner 0. The edge stores the smaller number first whatever the winding.
        for (int k = 0; k < 3; ++k) {
            const Edge* e = model->edgeAt(f->m_edge[k]);
            EXPECT_EQ(std::min(f->m_vert[k], f->m_vert[(k + 1) % 3]), e->m_v1);
            EXPECT_EQ(std::max(f->m_vert[k], f->m_vert[(k + 1) % 3]), e->m_v2);
        }
        // Two sides of length 1 and the diagonal of a unit square.
        EXPECT_FLOAT_EQ(model->calFacePerimeter(f), 2.0f + std::sqrt(2.0f));
    }
    for (const Vertex* v : model->getVertices()) {
        // On a closed surface a vertex has as many edges as faces around it.
        EXPECT_EQ(v->m_edges.size(), v->m_faces.size());
        for (int32_t e : v->m_edges)
            EXPECT_TRUE(model->edgeAt(e)->m_v1 == v->m_id || model->edgeAt(e)->m_v2 == v->m_id);
        EXPECT_EQ(v->m_faces.size(), model->attachedFaces(v->m_id).size());
    }
    EXPECT_EQ(model->getFacesCount(), 12u);
}

TEST(RepairModelConstruction, PerimeterAndDuplicateEdges)
{
    Mesh m;
    m.add({0, 0, 0});
    m.add({3, 0, 0});
    m.add({0, 4, 0});
    m.tri(0, 1, 2);
    m.tri(0, 1, 2);
    auto model = m.build();
    // A 3-4-5 triangle, so the sum is 12.
    EXPECT_FLOAT_EQ(model->calFacePerimeter(model->faceAt(0)), 12.0f);
    ASSERT_EQ(model->getEdges().size(), 3u);
    for (const Edge* e : model->getEdges())
        EXPECT_EQ(e->m_faces.size(), 2u) << "a repeated triangle joins the same edges";
}

TEST(RepairModelConstruction, OrientationCheck)
{
    // A flat fan of four triangles around vertex 4; the second one is wound the wrong way.
    Mesh fan;
    fan.add({0, 0, 0});
    fan.add({2, 0, 0});
    fan.add({2, 2, 0});
    fan.add({0, 2, 0});
    fan.add({1, 1, 0});
    fan.tri(0, 1, 4);
    fan.tri(1, 4, 2);  // reversed
    fan.tri(2, 3, 4);
    fan.tri(3, 0, 4);
    // The check runs as part of the build, so the reversed face is already turned when the model
    // is returned.
    auto model = fan.build();
    const Face* flipped = faceOn(*model, 1, 2, 4);
    ASSERT_NE(flipped, nullptr);
    // Given as 1, 4, 2, the face comes out as 1, 2, 4: the first corner stays and the other two
    // change places.
    EXPECT_EQ(flipped->m_vert[1], 2);
    EXPECT_EQ(flipped->m_vert[2], 4);
    EXPECT_EQ(flipped->m_normal, Vector3(0, 0, 1));
    for (int k = 0; k < 3; ++k) {
        const Edge* e = model->edgeAt(flipped->m_edge[k]);
        // Swapping corners changes which pair each slot k stands for, so the edge numbers have to
        // be rearranged as well. Left alone, slot 0 would still name edge 1-4 instead of 1-2.
        EXPECT_EQ(e->m_v1, std::min(flipped->m_vert[k], flipped->m_vert[(k + 1) % 3])) << "edges follow the swap";
    }

    // A single neighbour is enough to turn a face; of two open faces of equal area the
    // first in the table keeps its winding.
    Mesh pair = flatSquare();
    // Now the second triangle faces down. Face (0, 1, 2) sorts first and keeps pointing up, so (0,
    // 2, 3) is the one turned.
    pair.triangles[1] = {0, 3, 2};
    auto twoFaces = pair.build();
    EXPECT_EQ(faceOn(*twoFaces, 0, 2, 3)->m_normal, Vector3(0, 0, 1));
    EXPECT_EQ(faceOn(*twoFaces, 0, 1, 2)->m_normal, Vector3(0, 0, 1));

    // Neighbours that are all deleted do not count as facing the other way.
    Face* face = model->faceAt(0);
    std::swap(face->m_vert[1], face->m_vert[2]);
    // Swapping the corners by hand does not touch the stored normal, so it is worked out again
    // before the check.
    face->calNormal(model->getPositions());
    const Vector3 wrong = face->m_normal;
    for (int32_t n : face->m_neighbors)
        model->faceAt(n)->m_flags |= FLAG_DELETED;
    model->checkFaceNormal();
    // With its neighbours deleted the face has nothing left to be compared with and stays as it
    // is.
    EXPECT_EQ(face->m_normal, wrong);
}

TEST(RepairModelConstruction, NonFiniteCoordinatesDoNotCrash)
{
    Mesh m = cube();
    append(m, tetrahedron({3, 0, 0}));
    append(m, moved(gridBox(2), Vector3(0, 5, 0)));
    // The bad corners are spread over the three bodies: points 0 to 7 belong to the cube, 8 to 11
    // to the tetrahedron and the rest to the box.
    m.points[1] = Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    m.points[9] = Vector3(std::numeric_limits<float>::infinity(), 0, 0);
    m.points[20] = Vector3(0, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN());
    // A repeated triangle and a hole next to the bad corners reach the later steps too.
    m.tri(m.triangles[14][0], m.triangles[14][1], m.triangles[14][2]);
    // Triangle 30 belongs to the box, since the cube has the first twelve and the tetrahedron the
    // next four. Taking it out opens the hole.
    m.triangles.erase(m.triangles.begin() + 30);
    _s_mesh_data data = m.data();
    const std::size_t positions = data.vertices.size() / 3;
    RepairModel model(data);
    ASSERT_EQ(model.repairAuto(data, nullptr, nullptr), 0);
    // Points with bad coordinates are kept, so the numbering of the positions does not shift.
    EXPECT_EQ(data.vertices.size() / 3, positions);
    // Both lists hold three numbers for each triangle.
    EXPECT_EQ(data.normals.size(), data.indices.size());
    EXPECT_FALSE(data.indices.empty());
    for (uint32_t v : data.indices)
        EXPECT_LT(v, positions);

    // A bad corner on an edge of three faces, which the repair parts with new vertices.
    Mesh fin = gridBox(2);
    fin.points[0] = Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    const auto& t = fin.triangles[0];
    fin.tri(t[0], t[1], fin.add(Vector3(-1, -1, -1)));
    fin.tri(t[1], fin.add(Vector3(-1, -2, -1)), fin.triangles.back()[2]);
    _s_mesh_data finData = fin.data();
    RepairModel finModel(finData);
    ASSERT_EQ(finModel.repairAuto(finData, nullptr, nullptr), 0);
    // Parting the edge may add vertices, so the count may grow but not shrink, and the indices are
    // checked against the new count.
    EXPECT_GE(finData.vertices.size() / 3, fin.points.size());
    for (uint32_t v : finData.indices)
        EXPECT_LT(v, finData.vertices.size() / 3);
}

TEST(RepairModelConstruction, ClearAndCopyConstruction)
{
    ModelData source;
    source.getPositions() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    source.getIndices() = {0, 1, 2};
    // Building from plain model data works out faces and edges too, not just copies of the lists.
    ModelRepairData copy(&source);
    EXPECT_EQ(copy.getFaces().size(), 1u);
    EXPECT_EQ(copy.getEdges().size(), 3u);
    copy.clear();
    EXPECT_TRUE(copy.getFaces().empty());
    EXPECT_TRUE(copy.getVertices().empty());
    EXPECT_TRUE(copy.getPositions().empty());
    EXPECT_TRUE(copy.formNormalDisplayLists()) << "the repair model never draws";

    ModelRepairData empty;
    EXPECT_TRUE(empty.getFaces().empty());
}

TEST(RepairModelConstruction, VisitFlagsSpareDeletedRecords)
{
    auto model = cube().build();
    Face* a = model->faceAt(0);
    Face* b = model->faceAt(1);
    a->m_flags = FLAG_VISITED;
    b->m_flags = FLAG_VISITED | FLAG_DELETED;
    // A deleted face is skipped as a whole: b keeps its visited mark along with the deleted one,
    // while a ends with no flags.
    model->clearFaceVisitFlag();
    EXPECT_EQ(a->m_flags, 0);
    EXPECT_EQ(b->m_flags, FLAG_VISITED | FLAG_DELETED);
    // Deleted faces are left out of the count: twelve less one.
    EXPECT_EQ(model->getFacesCount(), 11u);
}
