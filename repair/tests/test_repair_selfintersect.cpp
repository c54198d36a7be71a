#include "RepairFixtures.h"

#include "core/Intersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cwrepair;
using namespace repairtest;

namespace {

// The 6 x 4 sheet with upright fins standing on its edges from (x, 1) to (x + 1, 1),
// 10 high; with a bridge, a flat triangle at height 5 joined to the sheet through two
// steep faces, crossing every fin.
struct Scene
{
    Mesh mesh;
    std::vector<uint32_t> fins;  // the fins' apex vertices
    uint32_t lid = 0;            // the flat triangle's far corner

    explicit Scene(std::initializer_list<int> finsAt, bool lidToo = true) : mesh(sheet(6, 4))
    {
        for (int x : finsAt) {
            const uint32_t apex = mesh.add(Vector3(float(x) + 0.5f, 1, 10));
            mesh.tri(uint32_t(7 + x), uint32_t(8 + x), apex);
            fins.push_back(apex);
        }
        if (!lidToo)
            return;
        const uint32_t p0 = mesh.add(Vector3(0, 0.2f, 5)), p1 = mesh.add(Vector3(6, 0.2f, 5));
        lid = mesh.add(Vector3(3, 3, 5));
        mesh.tri(0, 1, p0);
        mesh.tri(1, p1, p0);
        mesh.tri(p0, p1, lid);
    }
};

// The face of the model that uses vertex v, when exactly one does.
Face* faceWith(const ModelRepairData& m, uint32_t v)
{
    Face* found = nullptr;
    for (Face* f : m.getFaces())
        for (int k = 0; k < 3; ++k)
            if (f->m_vert[k] == int32_t(v)) {
                EXPECT_EQ(found, nullptr);
                found = f;
            }
    return found;
}

} // namespace

TEST(RepairSelfIntersect, CrossingFacesOfOneGroup)
{
    {
        // One fin through the lid: one face goes, the one with the larger perimeter.
        Scene s({1});
        auto model = s.mesh.build();
        Face* fin = faceWith(*model, s.fins[0]);
        Face* lid = faceWith(*model, s.lid);
        ASSERT_GT(model->calFacePerimeter(fin), model->calFacePerimeter(lid));
        EXPECT_EQ(model->removeSelfInterSectFace(), 1);
        EXPECT_TRUE(fin->isDeleted());
        EXPECT_FALSE(lid->isDeleted());
        EXPECT_EQ(deletedFaces(*model), 1);
        EXPECT_TRUE(model->crossingsOf(*lid).empty());
    }
    {
        // Three fins through the lid, apart from each other: only the lid goes.
        Scene s({1, 3, 4});
        auto model = s.mesh.build();
        EXPECT_EQ(model->removeSelfInterSectFace(), 1);
        EXPECT_TRUE(faceWith(*model, s.lid)->isDeleted());
        for (uint32_t apex : s.fins) {
            EXPECT_FALSE(faceWith(*model, apex)->isDeleted());
            EXPECT_TRUE(model->crossingsOf(*faceWith(*model, apex)).empty());
        }
        EXPECT_EQ(deletedFaces(*model), 1);
    }
}

TEST(RepairSelfIntersect, WhatIsNeverTested)
{
    {
        // A second sheet through the fins belongs to another group.
        Scene s({1, 3}, false);
        append(s.mesh, sheet(6, 2, 5.0f));
        auto model = s.mesh.build();
        EXPECT_EQ(model->removeSelfInterSectFace(), 0);
        EXPECT_EQ(deletedFaces(*model), 0);
    }
    {
        // A face folded onto its neighbour crosses it, but neighbours are never tested.
        Mesh m = sheet(6, 4);
        const uint32_t inside = m.add(Vector3(0.7f, 0.2f, 0));
        m.tri(0, 1, inside);
        auto model = m.build();
        Face* folded = faceWith(*model, inside);
        Face* under = faceOn(*model, 0, 1, 8);
        ASSERT_TRUE(folded && under);
        ASSERT_TRUE(Intersect(model->getPositions()).testFaceFaceIntersection(folded, under));
        EXPECT_EQ(model->removeSelfInterSectFace(), 0);
        EXPECT_EQ(deletedFaces(*model), 0);
    }
}

TEST(RepairSelfIntersect, NothingToDo)
{
    struct Case
    {
        const char* name;
        Mesh mesh;
        int left;  // live faces afterwards
    };
    Mesh tetras = tetrahedron();
    append(tetras, tetrahedron({5, 0, 0}));
    // Tetrahedra open where a face is missing: debris, not solids.
    const Mesh openTetras = withoutTriangles(tetras, [](std::size_t t) { return t % 4 == 3; });
    const Case cases[] = {
        {"clean closed mesh", gridBox(3), 108},
        {"only open groups below 10 faces", openTetras, 0},
        {"only sound solids below 10 faces", tetras, 8},
        {"empty model", Mesh(), 0},
    };
    for (const Case& c : cases) {
        auto model = c.mesh.build();
        EXPECT_EQ(model->removeSelfInterSectFace(), 0) << c.name;
        EXPECT_EQ(int(model->getFaces().size()) - deletedFaces(*model), c.left) << c.name;
    }
}

TEST(RepairSelfIntersect, BadFacesLeaveTheRestAlone)
{
    Mesh m = gridBox(4);
    const std::vector<Vector3> original = m.points;
    auto find = [&](const Vector3& p) {
        return uint32_t(std::find(original.begin(), original.end(), p) - original.begin());
    };
    const uint32_t a = find({0, 0, 0}), b = find({1, 0, 0}), c = find({2, 0, 0}), far = find({4, 4, 4});
    m.tri(a, b, c);                                               // zero area
    m.triangles.push_back(m.triangles[40]);                       // a repeat
    m.points[far] = Vector3(std::numeric_limits<float>::quiet_NaN(), 4, 4);
    const auto repeated = m.triangles[40];
    auto model = m.build();
    const int removed = model->removeSelfInterSectFace();
    EXPECT_GE(removed, 0);
    EXPECT_LE(removed, 4);
    auto near = [&](const Face& f) {
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = original[std::size_t(f.m_vert[k])];
            for (uint32_t bad : {a, c, far, repeated[0], repeated[1], repeated[2]})
                if ((p - original[bad]).length() < 1.5f)
                    return true;
        }
        return false;
    };
    int away = 0;
    for (const Face* f : model->getFaces()) {
        if (near(*f))
            continue;
        ++away;
        EXPECT_FALSE(f->isDeleted()) << "face " << f->m_id;
    }
    EXPECT_GT(away, 100);
}
