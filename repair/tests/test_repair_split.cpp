#include "RepairFixtures.h"

#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <string>

using namespace cwrepair;
using namespace repairtest;

namespace {

// Fans of two triangles around vertex 0 at the origin, each in its own plane through
// it: z = 0 (x > 0), x = 0 (z > 0), y = 0 (x < 0); or two in z = 0 on either side.
Mesh fans(int count, bool coplanar = false)
{
    Mesh m;
    m.add({0, 0, 0});
    const Vector3 rings[3][3] = {
        {{1, -1, 0}, {2, 0, 0}, {1, 1, 0}},
        {{0, -1, 1}, {0, 0, 2}, {0, 1, 1}},
        {{-1, 0, -1}, {-2, 0, 0}, {-1, 0, 1}},
    };
    const Vector3 across[3] = {{-1, 1, 0}, {-2, 0, 0}, {-1, -1, 0}};
    for (int f = 0; f < count; ++f) {
        const Vector3* ring = coplanar && f == 1 ? across : rings[f];
        const uint32_t a = m.add(ring[0]), b = m.add(ring[1]), c = m.add(ring[2]);
        m.tri(0, a, b);
        m.tri(0, b, c);
    }
    return m;
}

bool holds(const Face& f, int32_t v)
{
    return f.m_vert[0] == v || f.m_vert[1] == v || f.m_vert[2] == v;
}

} // namespace

TEST(RepairVertexSplit, FansMeetingAtAVertex)
{
    struct Case
    {
        const char* name;
        Mesh mesh;
        std::size_t made;
    };
    const Case cases[] = {
        {"one fan", fans(1), 0},
        {"bow-tie of two fans", fans(2), 1},
        {"two fans in one plane", fans(2, true), 0},
        {"three fans", fans(3), 2},
    };
    for (const Case& c : cases) {
        auto model = c.mesh.build();
        const std::size_t before = model->getVertices().size();
        EXPECT_EQ(model->removeNonManiflofVertex(), 0) << c.name;
        ASSERT_EQ(model->getVertices().size(), before + c.made) << c.name;
        ASSERT_EQ(model->getPositions().size(), before + c.made) << c.name;
        // Each fan keeps its two faces together at one vertex, the origin's or its own.
        for (std::size_t f = 0; f < model->getFaces().size(); f += 2) {
            const Face* one = model->getFaces()[f];
            const Face* two = model->getFaces()[f + 1];
            std::vector<int32_t> shared;
            for (int32_t v : one->m_vert)
                if (holds(*two, v))
                    shared.push_back(v);
            ASSERT_EQ(shared.size(), 2u) << c.name;
        }
        for (std::size_t v = before; v < model->getVertices().size(); ++v) {
            const Vertex* w = model->vertexAt(v);
            EXPECT_EQ(w->m_id, int32_t(v)) << c.name;
            EXPECT_EQ(w->m_faces.size(), 2u) << c.name;
            EXPECT_EQ(model->attachedFaces(v).size(), 2u) << c.name;
            EXPECT_LT(model->positionOf(v).length(), 1e-6f) << c.name << ": a tiny step off the origin";
            ASSERT_EQ(w->m_edges.size(), 3u) << c.name;
            for (int32_t id : w->m_edges) {
                const Edge* e = model->edgeAt(id);
                EXPECT_LT(e->m_v1, e->m_v2) << c.name << ": smaller index first";
                EXPECT_EQ(e->m_v2, w->m_id) << c.name;
                EXPECT_FALSE(listContains(model->vertexAt(0)->m_edges, id)) << c.name;
                const std::vector<uint32_t> list(w->m_edges.begin(), w->m_edges.end());
                if (e->m_faces.size() == 1)
                    EXPECT_EQ(model->getExistEdge(list, w->m_id, e->m_v1), id) << c.name;
            }
            for (int32_t f : w->m_faces) {
                EXPECT_TRUE(holds(*model->faceAt(f), w->m_id)) << c.name;
                EXPECT_FALSE(listContains(model->vertexAt(0)->m_faces, f)) << c.name;
            }
        }
        EXPECT_EQ(model->vertexAt(0)->m_faces.size(), c.made > 0 ? 2u : c.mesh.triangles.size()) << c.name;
    }
}

namespace {

// The repaired mesh as a file holds it: corners known by their coordinates alone.
Mesh asStored(const _s_mesh_data& d)
{
    Mesh m;
    for (std::size_t i = 0; i + 2 < d.vertices.size(); i += 3)
        m.add(Vector3(d.vertices[i], d.vertices[i + 1], d.vertices[i + 2]));
    for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3)
        m.tri(d.indices[i], d.indices[i + 1], d.indices[i + 2]);
    return welded(m);
}

} // namespace

TEST(RepairTouchingShells, NoEdgeKeepsThreeFaces)
{
    // Columns of unit cells standing corner to corner: each pair of shells shares a
    // chain of edges, and around the chain's vertices the faces of both shells form one
    // fan until parted. The damage reverses, repeats and deletes faces near the chain,
    // so that the first parting pairs faces across shells and hole filling loads
    // parted edges again.
    const Mesh chain = cells({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}});
    const Mesh threeColumns = cells({{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {1, -1, 0}, {1, -1, 1}});
    const Mesh checker = cells({{0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {0, 2, 0}, {1, 2, 1}});
    struct Case
    {
        const char* name;
        const Mesh& shells;
        uint32_t seed;
        int every;
    };
    const Case cases[] = {
        {"two columns along three edges", chain, 5, 25},
        {"two columns along three edges", chain, 42, 12},
        {"three columns", threeColumns, 1, 12},
        {"three columns", threeColumns, 2, 12},
        {"three columns", threeColumns, 43, 12},
        {"eight cells touching at edges", checker, 1, 25},
        {"eight cells touching at edges", checker, 23, 12},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.name) + ", seed " + std::to_string(c.seed);
        const double intact = signedVolume(c.shells.data());
        const Mesh broken = damaged(c.shells, c.seed, c.every);
        ASSERT_GT(countEdges(broken.data().indices).overShared, 0) << name;
        _s_mesh_data out = broken.data();
        RepairModel model(out);
        ASSERT_EQ(model.repairAuto(out, nullptr, nullptr), 0) << name;
        const Mesh stored = asStored(out);
        EXPECT_EQ(stored.points.size() * 3, out.vertices.size()) << name << ": parted corners keep positions apart";
        for (const std::vector<uint32_t>& corners : {out.indices, stored.data().indices}) {
            const EdgeCounts counts = countEdges(corners);
            EXPECT_EQ(counts, EdgeCounts()) << name << ": " << counts;
        }
        EXPECT_NEAR(signedVolume(out), intact, intact * 1e-3) << name;
    }
}

TEST(RepairTouchingShells, FacesRepeatingAnotherAreDroppedWhenParting)
{
    // A face laid again over a face of a closed tetrahedron, the way a filling step
    // can, loads each of its sides with a third face on an edge of its own.
    struct Case
    {
        const char* name;
        bool reversed;
    };
    const double volume = 1.0 / 6.0;
    for (const Case& c : {Case{"the same winding", false}, Case{"wound the other way", true}}) {
        auto model = tetrahedron().build();
        const Face& under = *model->faceAt(0);
        Face* again = c.reversed ? model->appendHoleFace(under.m_vert[0], under.m_vert[2], under.m_vert[1])
                                 : model->appendHoleFace(under.m_vert[0], under.m_vert[1], under.m_vert[2]);
        model->updateTopologyForAddFace({again});
        ASSERT_EQ(model->overSharedPairs().size(), 3u) << c.name;
        EXPECT_EQ(model->partLeftOverPairs(), 0) << c.name;
        _s_mesh_data out;
        std::vector<uint32_t> corners;
        for (const Face* f : model->getFaces())
            if (!f->isDeleted())
                corners.insert(corners.end(), {uint32_t(f->m_vert[0]), uint32_t(f->m_vert[1]), uint32_t(f->m_vert[2])});
        EXPECT_EQ(countEdges(corners), EdgeCounts()) << c.name;
        for (const Vector3& p : model->getPositions())
            out.vertices.insert(out.vertices.end(), {p.x, p.y, p.z});
        out.indices = corners;
        EXPECT_NEAR(signedVolume(out), volume, 1e-6) << c.name << ": no pillow of two faces is left";
        EXPECT_EQ(corners.size(), 12u) << c.name;
    }
}
