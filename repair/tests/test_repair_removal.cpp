#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cwrepair;
using namespace repairtest;

namespace {
struct Fin
{
    Vector3 apex;
    int anchors;  // companion faces at the apex, so that the fin does not hang
};

// Faces (0, 1, apex) on the edge from (0,0,0) to (1,0,0); vertex 2 + i is apex i.
Mesh fins(const std::vector<Fin>& list)
{
    Mesh m;
    m.add({0, 0, 0});
    m.add({1, 0, 0});
    for (const Fin& f : list)
        m.add(f.apex);
    for (uint32_t i = 0; i < list.size(); ++i) {
        const uint32_t apex = 2 + i;
        m.tri(0, 1, apex);
        if (list[i].anchors >= 1)
            m.tri(apex, 1, m.add(list[i].apex + Vector3(1, 0, 0)));
        if (list[i].anchors >= 2)
            m.tri(0, apex, m.add(list[i].apex - Vector3(1, 0, 0)));
    }
    return m;
}

// Apex over the edge midpoint with the given angle (degrees) at the apex, in the
// direction (0, cos t, sin t).
Vector3 apexFor(float degrees, float t)
{
    const float h = 0.5f / std::tan(degrees * 0.5f * 3.14159265f / 180.0f);
    return Vector3(0.5f, h * std::cos(t), h * std::sin(t));
}
} // namespace

TEST(RepairIsolated, SmallPiecesGoAndTheTextSaysHowMany)
{
    // A tetrahedron open where a face is missing, beside a cube.
    Mesh m = withoutTriangles(tetrahedron({5, 0, 0}), [](std::size_t t) { return t == 2; });
    append(m, cube());
    auto model = m.build();
    auto isTetra = [](const Face& f) { return std::max({f.m_vert[0], f.m_vert[1], f.m_vert[2]}) < 4; };
    EXPECT_EQ(model->removeIsolateFace(10), 3);
    EXPECT_EQ(model->getInfo(), "del isolate face:3");
    int gone = 0;
    for (const Face* f : model->getFaces()) {
        if (f->isDeleted()) {
            ++gone;
            EXPECT_EQ(f->m_flags & (FLAG_DELETED | FACE_ISOLATED), FLAG_DELETED | FACE_ISOLATED);
            EXPECT_TRUE(isTetra(*f));
            EXPECT_EQ(f->m_group, 0) << "the tetrahedron's faces sort first";
        } else {
            EXPECT_FALSE(isTetra(*f));
            EXPECT_EQ(f->m_group, 1);
        }
    }
    EXPECT_EQ(gone, 3);
    EXPECT_EQ(model->removeIsolateFace(10), 0);
    EXPECT_EQ(model->getInfo(), "del isolate face:0");
}

TEST(RepairIsolated, ThresholdsAndConnectivity)
{
    struct Case
    {
        int faces;
        int threshold;
        int removed;
    } cases[] = {{10, 10, 0}, {9, 10, 9}, {10, 11, 10}, {1, 1, 0}};
    for (const Case& c : cases) {
        auto model = strip(c.faces).build();
        EXPECT_EQ(model->removeIsolateFace(c.threshold), c.removed) << c.faces << "/" << c.threshold;
        EXPECT_EQ(deletedFaces(*model), c.removed);
    }

    // Two tetrahedra sharing one vertex are two groups; closed and wound alike, each is
    // a sound solid and stays however small, open (a face missing) each is debris.
    Mesh touching = tetrahedron();
    Mesh second = tetrahedron({-1, -1, -1});
    append(touching, second);
    touching.points.pop_back();
    for (auto& t : touching.triangles)
        for (auto& v : t)
            if (v == 7)
                v = 0;
    auto model = touching.build();
    model->subModel();
    for (const Face* f : model->getFaces()) {
        const bool first = std::max({f->m_vert[0], f->m_vert[1], f->m_vert[2]}) < 4;
        EXPECT_EQ(f->m_group, first ? 0 : 1);
    }
    EXPECT_EQ(model->removeIsolateFace(5), 0);
    EXPECT_EQ(withoutTriangles(touching, [](std::size_t t) { return t == 0 || t == 4; }).build()->removeIsolateFace(5), 6);

    // Faces deleted beforehand split a strip: both halves are now too small.
    auto split = strip(10).build();
    Face* middle = split->faceAt(4);
    middle->m_flags |= FLAG_DELETED;
    std::vector<unsigned int> del{4};
    split->updateAdjFaceForDelFace(del);
    EXPECT_EQ(split->removeIsolateFace(6), 9);
}

TEST(RepairFolded, ThinnerFaceOfAFoldedPairGoes)
{
    Mesh m;
    m.add({0, 0, 0});
    m.add({1, 0, 0});
    m.add({0.5f, 0.5f, 0});  // fat
    m.add({0.5f, 10, 0});    // thin
    m.tri(0, 1, 2);
    m.tri(0, 1, 3);
    auto model = m.build();
    EXPECT_EQ(model->removeEdgeErr2Face(), 1);
    EXPECT_TRUE(faceOn(*model, 0, 1, 3)->isDeleted());
    EXPECT_FALSE(faceOn(*model, 0, 1, 2)->isDeleted());
    EXPECT_FALSE(edgeOn(*model, 0, 1)->m_flags & EDGE_FOLDED);

    Mesh twins = twinPair();
    auto pair = twins.build();
    const int second = edgeOn(*pair, 0, 1)->m_faces[1];
    pair->removeEdgeErr2Face();
    EXPECT_TRUE(pair->faceAt(second)->isDeleted());
    EXPECT_EQ(deletedFaces(*pair), 1);
}

TEST(RepairHangUp, NeedlesAndChains)
{
    struct Case
    {
        float degrees;
        int removed;
    } cases[] = {{10.0f, 1}, {20.0f, 0}};
    for (const Case& c : cases) {
        Mesh m = flatSquare();
        const Vector3 apex = apexFor(c.degrees, -1.5707963f);
        m.tri(1, 0, m.add(apex));
        auto model = m.build();
        EXPECT_EQ(model->removeHangUpFace(), c.removed) << c.degrees;
        EXPECT_EQ(faceOn(*model, 0, 1, 4)->isDeleted(), c.removed == 1);
    }

    // A chain of five slivers, each much larger than the one before: every pass peels
    // the outermost one, and after three passes the inner two stay.
    Mesh chain = flatSquare();
    std::vector<uint32_t> a{1, 0};
    Vector3 away(0, -1, 0);
    for (int k = 0; k < 5; ++k) {
        const Vector3 p = chain.points[a[a.size() - 2]];
        const Vector3 q = chain.points[a.back()];
        const Vector3 d = q - p;
        Vector3 perp(-d.y, d.x, 0);
        perp.normalise();
        if (perp.dotProduct(away) < 0)
            perp = -perp;
        const Vector3 next = (p + q) * 0.5f + perp * (6.0f * d.length());
        away = next - (p + q) * 0.5f;
        const uint32_t n = chain.add(next);
        chain.tri(a[a.size() - 2], a.back(), n);
        a.push_back(n);
    }
    auto model = chain.build();
    EXPECT_EQ(model->removeHangUpFace(), 3);
    EXPECT_FALSE(faceOn(*model, a[0], a[1], a[2])->isDeleted());
    EXPECT_FALSE(faceOn(*model, a[1], a[2], a[3])->isDeleted());
    EXPECT_TRUE(faceOn(*model, a[4], a[5], a[6])->isDeleted());
}

// Two faces alone on one edge each have a single neighbour: the one of them that comes
// first on the edge is the one judged, so a needle behind a wide face stays. Several
// pairs far apart are judged each on its own.
TEST(RepairHangUp, OnAnEdgeOfALonePairTheFirstFaceIsJudged)
{
    Mesh m;
    for (int pair = 0; pair < 3; ++pair) {
        const Vector3 at(10.0f * float(pair), 0, 0);
        const uint32_t a = m.add(at + Vector3(0, 0, 0));
        const uint32_t b = m.add(at + Vector3(1, 0, 0));
        // Pair 1 has its wide face on the lower vertex, so that face comes first.
        const bool wideFirst = pair == 1;
        const uint32_t low = m.add(at + apexFor(wideFirst ? 90.0f : 10.0f, 1.5707963f));
        const uint32_t high = m.add(at + apexFor(wideFirst ? 10.0f : 90.0f, -1.5707963f));
        m.tri(a, b, low);
        m.tri(b, a, high);
    }
    auto model = m.build();
    EXPECT_EQ(model->removeHangUpFace(), 2);
    for (uint32_t pair : {0u, 2u})
        EXPECT_TRUE(faceOn(*model, 4 * pair, 4 * pair + 1, 4 * pair + 2)->isDeleted()) << pair;
    EXPECT_EQ(deletedFaces(*model), 2) << "the needle behind the wide face stays";
}

TEST(RepairThreeFaces, SplitHangingNarrowAndFolded)
{
    const float quarter = 1.5707963f;
    {
        // Two faces continue each other in a plane, the third stands upright: it is cut
        // loose on an open edge of its own between copies of the edge's two vertices.
        auto model = fins({{apexFor(90, 0), 1}, {apexFor(90, 2 * quarter), 1}, {apexFor(90, quarter), 1}}).build();
        Edge* e = edgeOn(*model, 0, 1);
        Face* odd = faceOn(*model, 0, 1, 4);
        const std::size_t edgesBefore = model->getEdges().size();
        const std::size_t verticesBefore = model->getVertices().size();
        EXPECT_EQ(model->removeEdgeErr3Face(), 0);
        ASSERT_EQ(model->getEdges().size(), edgesBefore + 1);
        ASSERT_EQ(model->getVertices().size(), verticesBefore + 2);
        const Edge* copy = model->getEdges().back();
        EXPECT_TRUE(copy->m_flags & EDGE_SPLIT_COPY);
        ASSERT_EQ(copy->m_faces.size(), 1u);
        EXPECT_EQ(model->faceAt(copy->m_faces[0]), odd);
        EXPECT_EQ(e->m_faces.size(), 2u);
        for (int32_t f : e->m_faces) {
            EXPECT_FALSE(listContains(odd->m_neighbors, f));
            EXPECT_FALSE(listContains(model->faceAt(f)->m_neighbors, odd->m_id));
        }
        for (int32_t end : {copy->m_v1, copy->m_v2}) {
            EXPECT_GE(end, 5) << "the copy joins new vertices";
            EXPECT_TRUE(listContains(model->vertexAt(end)->m_edges, copy->m_id));
            EXPECT_TRUE(listContains(model->vertexAt(end)->m_faces, odd->m_id));
        }
        EXPECT_LT(copy->m_v1, copy->m_v2);
        EXPECT_LT((model->positionOf(copy->m_v1) - Vector3(0, 0, 0)).length(), 1e-4f);
        EXPECT_LT((model->positionOf(copy->m_v2) - Vector3(1, 0, 0)).length(), 1e-4f);
        EXPECT_FALSE(listContains(model->vertexAt(0)->m_faces, odd->m_id));
        EXPECT_FALSE(listContains(model->vertexAt(1)->m_faces, odd->m_id));
        EXPECT_EQ(deletedFaces(*model), 0);
    }
    {
        // The upright face touches nothing else: deleted, and the edge leaves the list.
        auto model = fins({{apexFor(90, 0), 1}, {apexFor(90, 2 * quarter), 1}, {apexFor(90, quarter), 0}}).build();
        EXPECT_EQ(model->removeEdgeErr3Face(), 1);
        EXPECT_TRUE(faceOn(*model, 0, 1, 4)->isDeleted());
        EXPECT_TRUE(model->getThreeFaceEdges().empty());
    }
    {
        // One face with a 1 degree angle opposite the edge.
        auto model = fins({{apexFor(90, 0), 1}, {apexFor(90, 2 * quarter), 1}, {apexFor(1, quarter), 1}}).build();
        EXPECT_EQ(model->removeEdgeErr3Face(), 1);
        EXPECT_TRUE(faceOn(*model, 0, 1, 4)->isDeleted());
    }
    {
        // All three that sharp: none is singled out.
        auto model = fins({{apexFor(1, 0), 1}, {apexFor(1, 2 * quarter), 1}, {apexFor(1, quarter), 1}}).build();
        EXPECT_EQ(model->removeEdgeErr3Face(), 0);
        EXPECT_EQ(deletedFaces(*model), 0);
    }
    {
        // Two faces on the same side in one plane: the sharper goes and nothing is split.
        auto model = fins({{apexFor(90, 0), 1}, {apexFor(40, 0), 1}, {apexFor(90, quarter), 1}}).build();
        const std::size_t edgesBefore = model->getEdges().size();
        EXPECT_EQ(model->removeEdgeErr3Face(), 0) << "the folded pair is not counted";
        EXPECT_TRUE(faceOn(*model, 0, 1, 3)->isDeleted());
        EXPECT_EQ(deletedFaces(*model), 1);
        EXPECT_EQ(model->getEdges().size(), edgesBefore);
    }
}

TEST(RepairThreeFaces, HangUpTestCountsOtherSides)
{
    auto model = fins({{apexFor(90, 0), 1}, {apexFor(90, 1.0f), 0}}).build();
    Face* anchored = faceOn(*model, 0, 1, 2);
    Face* loose = faceOn(*model, 0, 1, 3);
    const int e = edgeOn(*model, 0, 1)->m_id;
    EXPECT_FALSE(model->isHangUpFace(anchored, e));
    EXPECT_TRUE(model->isHangUpFace(loose, e));
    EXPECT_FALSE(model->isHangUpFace(loose, -1)) << "with a foreign edge all three sides count";
}

TEST(RepairOverShared, FacesArePartedNotDeleted)
{
    const float quarter = 1.5707963f;
    {
        // Four upright fins at right angles: no face is lost, every edge ends with at
        // most two faces, and the two fins continuing each other keep the edge.
        auto model = fins({{apexFor(90, 0), 1}, {apexFor(90, quarter), 1}, {apexFor(90, 2 * quarter), 2},
                           {apexFor(90, 3 * quarter), 1}})
                         .build();
        EXPECT_EQ(model->removeEdgeErr4Face(), 0);
        EXPECT_EQ(deletedFaces(*model), 0);
        for (const Edge* e : model->getEdges())
            EXPECT_LE(e->m_faces.size(), 2u);
        EXPECT_EQ(edgeOn(*model, 0, 1)->m_faces.size(), 2u);
    }
    {
        // Fifty fins on one edge, 7.2 degrees apart, each repeated: the repeats go and
        // the rest are parted in pairs.
        std::vector<Fin> many;
        for (int k = 0; k < 50; ++k)
            many.push_back({apexFor(60, 0.12566f * float(k)), 1});
        Mesh m = fins(many);
        for (uint32_t k = 0; k < 50; ++k)
            m.tri(0, 1, 2 + k);
        auto model = m.build();
        EXPECT_EQ(model->removeEdgeErr4Face(), 50);
        for (const Edge* e : model->getEdges())
            EXPECT_LE(e->m_faces.size(), 2u);
        EXPECT_EQ(model->getVertices().size(), m.points.size() + 2 * 24) << "two new ends per pair after the first";
    }
    {
        // A repeated triangle on the edge: the later copy goes, the rest are parted.
        Mesh m = fins({{apexFor(90, 0), 1}, {apexFor(90, quarter), 1}, {apexFor(90, 2 * quarter), 1}});
        m.tri(0, 1, 2);
        auto model = m.build();
        const auto copies = facesOn(*model, 0, 1, 2);
        ASSERT_EQ(copies.size(), 2u);
        const Edge* e = edgeOn(*model, 0, 1);
        const int later = listContains(e->m_faces, copies[0]->m_id) &&
                                  std::find(e->m_faces.begin(), e->m_faces.end(), copies[0]->m_id)
                                      < std::find(e->m_faces.begin(), e->m_faces.end(), copies[1]->m_id)
                              ? copies[1]->m_id
                              : copies[0]->m_id;
        EXPECT_EQ(model->removeEdgeErr4Face(), 1);
        EXPECT_TRUE(model->faceAt(later)->isDeleted());
        EXPECT_EQ(deletedFaces(*model), 1);
    }
}
