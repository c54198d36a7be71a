#include "RepairFixtures.h"

#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace cwrepair;
using namespace repairtest;

namespace {

// What a repair made of a mesh: how many positions and faces, and one number for the
// faces themselves, each with its winding, in any order.
struct Outcome
{
    std::size_t positions = 0;
    std::size_t faces = 0;
    uint64_t facesHash = 0;
};

Outcome outcomeOf(const _s_mesh_data& d)
{
    // Each face turned to start at its smallest vertex keeps its winding; sorted, the
    // faces no longer depend on the order the repair left them in.
    std::vector<std::array<uint32_t, 3>> faces;
    for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3) {
        std::array<uint32_t, 3> f{d.indices[i], d.indices[i + 1], d.indices[i + 2]};
        std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
        faces.push_back(f);
    }
    std::sort(faces.begin(), faces.end());
    uint64_t hash = 1469598103934665603ull;
    for (const auto& f : faces)
        for (uint32_t v : f)
            for (int byte = 0; byte < 4; ++byte) {
                hash ^= (v >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
    return {d.vertices.size() / 3, faces.size(), hash};
}

Mesh punchedSphere()
{
    const Mesh sphere = uvSphere(40, 80, 20.0f);
    return withoutTriangles(sphere, [](std::size_t t) { return t % 97 < 6 || (t > 3000 && t % 613 < 30); });
}

} // namespace

TEST(RepairFixedResult, SameFacesAndWindingsAsBefore)
{
    // Faster or leaner working records must not change what a repair makes: these
    // outcomes were taken from the repair as it stood and hold for every later one.
    const Mesh shells = cells({{0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {0, 2, 0}, {1, 2, 1}});
    Mesh shapes = moved(gridBox(6), Vector3(-40, 0, 0));
    append(shapes, moved(cells(boxCells(6, 2, 8, [](int x, int, int z) { return x >= 2 && z >= 2; }), 4.0f),
                         Vector3(30, 0, 0)));
    append(shapes, moved(threadedRod(6.0f, 1.0f, 3.0f, 6), Vector3(0, 0, 40)));
    struct Case
    {
        const char* name;
        Mesh broken;
        Outcome expected;
    };
    const Case cases[] = {
        {"three shapes, reversed, repeated and missing faces", damaged(shapes, 7, 25), {3830, 7648, 10767639431453793308ull}},
        {"shells touching along edges", damaged(shells, 23, 12), {66, 100, 10805515575700744486ull}},
        {"sphere with holes", damaged(punchedSphere(), 11, 30), {3122, 6228, 2363605579928327490ull}},
    };
    for (const Case& c : cases) {
        _s_mesh_data out = c.broken.data();
        RepairModel model(out);
        ASSERT_EQ(model.repairAuto(out, nullptr, nullptr), 0) << c.name;
        const Outcome got = outcomeOf(out);
        EXPECT_EQ(got.positions, c.expected.positions) << c.name;
        EXPECT_EQ(got.faces, c.expected.faces) << c.name;
        EXPECT_EQ(got.facesHash, c.expected.facesHash) << c.name;
        EXPECT_EQ(countEdges(out.indices), EdgeCounts()) << c.name;
    }
}
