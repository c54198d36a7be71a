#include "RepairFixtures.h"

#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace cwrepair;
using namespace repairtest;

namespace {

// FNV-1a over the corner numbers in order: which faces there are, and which way each
// one winds.
uint64_t digest(const std::vector<uint32_t>& corners)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : corners)
        for (int b = 0; b < 4; ++b) {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    return h;
}

std::string hex(uint64_t h)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The corners of the working mesh's live faces in table order, as wound after intake.
std::vector<uint32_t> windingAfterIntake(const Mesh& m)
{
    const auto model = m.build();
    std::vector<uint32_t> corners;
    for (const Face* f : model->getFaces())
        if (!f->isDeleted())
            corners.insert(corners.end(), {uint32_t(f->m_vert[0]), uint32_t(f->m_vert[1]), uint32_t(f->m_vert[2])});
    return corners;
}

std::vector<uint32_t> repairedCorners(const Mesh& m)
{
    _s_mesh_data data = m.data();
    RepairModel model(data);
    EXPECT_EQ(model.repairAuto(data, nullptr, nullptr), 0);
    return data.indices;
}

struct Pinned
{
    const char* name;
    Mesh mesh;
    const char* intake;
    const char* repaired;
};

std::vector<Pinned> pinnedCases()
{
    Mesh hollow = uvSphere(24, 32, 20.0f);
    append(hollow, uvSphere(16, 24, 10.0f));
    for (std::size_t t = 0; t < hollow.triangles.size(); t += 7)
        flipTriangle(hollow, t);
    Mesh touching = cube(Vector3(0, 0, 0), 25.0f);
    append(touching, cube(Vector3(25, 25, 0), 25.0f));
    touching = welded(touching);
    flipTriangle(touching, 3);
    flipTriangle(touching, 16);
    Mesh open = sheet(12, 9);
    for (std::size_t t = 0; t < open.triangles.size(); t += 5)
        flipTriangle(open, t);
    Mesh inverted = uvSphere(30, 40, 30.0f);
    for (std::size_t t = 0; t < inverted.triangles.size(); ++t)
        flipTriangle(inverted, t);
    const Mesh lProfile = cells(boxCells(6, 2, 8, [](int x, int, int z) { return x >= 2 && z >= 2; }), 4.0f);
    Mesh all = moved(gridBox(8), Vector3(-40, 0, 0));
    append(all, moved(lProfile, Vector3(30, 0, 0)));
    append(all, moved(threadedRod(6.0f, 1.0f, 3.0f, 5), Vector3(0, 0, 40)));
    append(all, moved(hollow, Vector3(0, 60, 0)));
    return {
        {"hollow ball, every seventh face flipped", hollow,
         "b17a5ac33eb6ead7", "b17a5ac33eb6ead7"},
        {"cubes touching along an edge, two flipped", touching,
         "4e816e7eee2346a3", "5be68202fbb71e93"},
        {"open sheet, every fifth face flipped", open,
         "f83eb27fc9d9750b", "0ba9495b187209a7"},
        {"inside-out sphere, damaged", damaged(inverted, 11, 40),
         "dae3683b2d2c9f37", "68d0f3bf94abc58f"},
        {"four shapes, damaged", damaged(all, 7, 30),
         "f8973b92875e8dc4", "8a5e2901f9f861d1"},
    };
}

} // namespace

// The winding and repair results of fixed cases, pinned: making the repair faster must
// not change which faces it keeps or which way they wind. A deliberate change of the
// result renews the digests.
TEST(RepairPinnedResult, FixedCasesKeepTheirFacesAndWindings)
{
    for (const Pinned& c : pinnedCases()) {
        EXPECT_EQ(hex(digest(windingAfterIntake(c.mesh))), c.intake) << c.name << ": winding after intake";
        EXPECT_EQ(hex(digest(repairedCorners(c.mesh))), c.repaired) << c.name << ": repaired faces";
    }
}
