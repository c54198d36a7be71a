/*
 * Runs the automatic repair end to end on generated meshes and checks the record it writes back.
 * Input goes into a RepairModel by copy or by move, repairAuto fills the output record and returns
 * 0, or -1 on failure, and closedAndConsistent judges many of the results. A model serves for one
 * repair, so tests that repair again or inspect a result build a new one. The helper repaired
 * wraps the common case without a callback.
 */
#include "RepairFixtures.h"

#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

using namespace cwrepair;
using namespace repairtest;

namespace {
struct Calls
{
    std::vector<int> percents;
    std::vector<void*> users;
};

void record(int percent, void* user)
{
    auto* calls = static_cast<Calls*>(user);
    calls->percents.push_back(percent);
    calls->users.push_back(user);
}

_s_mesh_data repaired(const _s_mesh_data& in, int* result = nullptr)
{
    // The output starts as a copy of the input, so after a failed repair the caller gets the input
    // back rather than an empty record.
    _s_mesh_data out = in;
    RepairModel model(in);
    const int r = model.repairAuto(out, nullptr, nullptr);
    if (result)
        *result = r;
    return out;
}

void expectUnitNormals(const _s_mesh_data& d)
{
    // Adding 2 to the index instead of subtracting it from the size keeps the unsigned comparison
    // from wrapping when there are no normals.
    for (std::size_t i = 0; i + 2 < d.normals.size(); i += 3) {
        const Vector3 n(d.normals[i], d.normals[i + 1], d.normals[i + 2]);
        EXPECT_NEAR(n.length(), 1.0f, 1e-3f) << "normal " << i / 3;
    }
}
} // namespace

TEST(RepairEntry, ClosedCubeComesBackInSortedOrderWithUnitNormals)
{
    const Mesh cubeMesh = cube();
    const _s_mesh_data in = cubeMesh.data();
    // A start value that is neither 0 nor -1 shows that the result was really written.
    int result = -2;
    const _s_mesh_data out = repaired(in, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.vertices, in.vertices);

    auto triangles = cubeMesh.triangles;
    // Orders faces by their largest vertex index, then the middle, then the smallest: (5, 1, 3)
    // gets the key (5, 3, 1). Only the key is sorted; the corners of the face keep their order,
    // and so does its winding.
    auto key = [](const std::array<uint32_t, 3>& t) {
        std::array<uint32_t, 3> s = t;
        std::sort(s.begin(), s.end());
        return std::make_tuple(s[2], s[1], s[0]);
    };
    std::stable_sort(triangles.begin(), triangles.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    ASSERT_EQ(out.indices.size(), 36u);
    ASSERT_EQ(out.normals.size(), 36u);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        EXPECT_EQ(std::vector<uint32_t>(out.indices.begin() + 3 * t, out.indices.begin() + 3 * t + 3),
                  std::vector<uint32_t>(triangles[t].begin(), triangles[t].end()));
        const Vector3& a = cubeMesh.points[triangles[t][0]];
        const Vector3 n = (cubeMesh.points[triangles[t][1]] - a).crossProduct(cubeMesh.points[triangles[t][2]] - a);
        // Twelve faces give 36 floats, one normal for each face. The comparison is exact, so the
        // expected value is computed from the same corner and the same two edges, in this order.
        EXPECT_EQ(Vector3(out.normals[3 * t], out.normals[3 * t + 1], out.normals[3 * t + 2]), n.normalisedCopy());
    }
    expectUnitNormals(out);
}

TEST(RepairEntry, ProgressInFixedStepsWithTheCallersPointer)
{
    const _s_mesh_data in = uvSphere(8, 12).data();
    _s_mesh_data withCallback = in;
    Calls calls;
    RepairModel model(in);
    EXPECT_EQ(model.repairAuto(withCallback, &record, &calls), 0);
    // Seven calls, with a jump from 60 to 100 at the end. The caller's pointer is passed through
    // unchanged each time.
    EXPECT_EQ(calls.percents, (std::vector<int>{10, 20, 30, 40, 50, 60, 100}));
    EXPECT_EQ(calls.users, std::vector<void*>(7, &calls));

    // Without a callback the same steps run and the record comes back the same.
    const _s_mesh_data silent = repaired(in);
    EXPECT_EQ(silent.vertices, withCallback.vertices);
    EXPECT_EQ(silent.indices, withCallback.indices);
    EXPECT_EQ(silent.normals, withCallback.normals);
}

TEST(RepairEntry, NormalsLeftOutOnRequestLeaveTheFacesAlone)
{
    const _s_mesh_data in = uvSphere(8, 12).data();
    const _s_mesh_data withNormals = repaired(in);
    _s_mesh_data without = in;
    RepairModel model(in);
    model.setWriteNormals(false);
    ASSERT_EQ(model.repairAuto(without, nullptr, nullptr), 0);
    EXPECT_TRUE(without.normals.empty());
    EXPECT_EQ(without.vertices, withNormals.vertices);
    EXPECT_EQ(without.indices, withNormals.indices);
    EXPECT_FALSE(withNormals.normals.empty());
}

TEST(RepairEntry, ARepairUsesTheModelUp)
{
    const _s_mesh_data in = uvSphere(8, 12).data();
    _s_mesh_data first = in;
    RepairModel model(in);
    ASSERT_EQ(model.repairAuto(first, nullptr, nullptr), 0);
    EXPECT_TRUE(closedAndConsistent(first));
    _s_mesh_data second = in;
    Calls calls;
    // The refusal comes before the first progress step, so the callback is not invoked at all.
    EXPECT_EQ(model.repairAuto(second, &record, &calls), -1);
    EXPECT_TRUE(calls.percents.empty());
    EXPECT_EQ(second.indices, in.indices) << "a second call leaves the record as it was";
    std::vector<float> segments{1.0f};
    // False is not a sign of a sound mesh here: the sphere test gets the same answer for a closed
    // one, so callers cannot tell the two apart by this value.
    EXPECT_FALSE(model.checkModel(segments));
}

TEST(RepairEntry, BadIndexFailsWithoutTouchingAnything)
{
    _s_mesh_data in = cube().data();
    // The cube has eight vertices, numbered 0 to 7, which makes 8 the first index out of range.
    in.indices[7] = 8;
    _s_mesh_data out = in;
    Calls calls;
    RepairModel model(in);
    EXPECT_EQ(model.repairAuto(out, &record, &calls), -1);
    EXPECT_TRUE(calls.percents.empty());
    EXPECT_EQ(out.vertices, in.vertices);
    EXPECT_EQ(out.indices, in.indices);
    EXPECT_EQ(out.normals, in.normals);
    std::vector<float> segments{1.0f};
    EXPECT_FALSE(model.checkModel(segments));
}

TEST(RepairEntry, SmallOrEmptyMeshes)
{
    // An open tetrahedron is debris of fewer than ten faces: its faces go, its vertices
    // stay. A sound one is a solid, however small, and stays as it is.
    const _s_mesh_data tetra = withoutTriangles(tetrahedron(), [](std::size_t t) { return t == 0; }).data();
    int result = -2;
    _s_mesh_data out = repaired(tetra, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.vertices, tetra.vertices);
    EXPECT_TRUE(out.indices.empty());
    EXPECT_TRUE(out.normals.empty());
    const _s_mesh_data sound = tetrahedron().data();
    out = repaired(sound, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.indices, sound.indices);

    out = repaired(_s_mesh_data(), &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(out.vertices.empty() && out.indices.empty() && out.normals.empty());

    // A trailing partial vertex is not a position.
    _s_mesh_data ragged = cube().data();
    ragged.vertices.push_back(5.0f);
    out = repaired(ragged, &result);
    EXPECT_EQ(result, 0);
    // Of the 25 floats the first 24 form eight whole vertices; the last one is dropped.
    EXPECT_EQ(out.vertices.size(), 24u);
}

TEST(RepairEntry, DegenerateTriangleGoesButItsVertexStays)
{
    Mesh m = cube();
    const uint32_t lone = m.add({5, 5, 5});
    m.tri(0, lone, lone);
    const _s_mesh_data out = repaired(m.data());
    // Nine vertices of three floats remain although no face uses the ninth. Vertices are not
    // compacted, so the indices of the other faces keep their meaning.
    EXPECT_EQ(out.vertices.size(), 27u);
    EXPECT_EQ(out.indices.size(), 36u);
    EXPECT_TRUE(closedAndConsistent(out));
}

TEST(RepairEntry, SphereWithPunchedHolesComesBackClosed)
{
    const Mesh sphere = uvSphere(24, 32);
    // Holes of one, two (a quad), four and nine quads, and a single triangle, spread
    // over the surface.
    std::vector<std::tuple<int, int, int>> holes{{3, 2, 1}, {6, 10, 2}, {10, 20, 3}, {16, 4, 2}, {19, 26, 1}};
    auto quadOf = [](std::size_t t) {
        // The first 64 triangles form a cap and have no quad; after them come 64 per ring, two to
        // a quad. The cast to int comes before the subtraction so that cap triangles turn negative
        // instead of wrapping. Triangle 910 gives 846, hence ring 14 and quad 7.
        const int body = int(t) - 2 * 32;
        return body < 0 ? std::make_pair(-1, -1) : std::make_pair(1 + body / 64, (body % 64) / 2);
    };
    const Mesh punched = withoutTriangles(sphere, [&](std::size_t t) {
        if (t == 2 * 32 + 64 * 13 + 2 * 7)
            return true;
        const auto q = quadOf(t);
        for (const auto& h : holes)
            if (q.first >= std::get<0>(h) && q.first < std::get<0>(h) + std::get<2>(h) && q.second >= std::get<1>(h)
                && q.second < std::get<1>(h) + std::get<2>(h))
                return true;
        return false;
    });
    // The holes cover 1 + 4 + 9 + 4 + 1 = 19 quads, or 38 triangles, plus the single one. The
    // check guards against a changed triangle order in the sphere that would leave the test
    // without real holes.
    ASSERT_LT(punched.triangles.size(), sphere.triangles.size() - 20);
    EXPECT_FALSE(closedAndConsistent(punched.data()));

    int result = -2;
    const _s_mesh_data out = repaired(punched.data(), &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(closedAndConsistent(out));
    expectUnitNormals(out);
    // The result is fed into a new model as ordinary input; an empty segment list means that it
    // reports no boundary left to close.
    RepairModel again(out);
    std::vector<float> segments;
    EXPECT_FALSE(again.checkModel(segments));
    EXPECT_TRUE(segments.empty());
}

// A vertex shared by many faces and a hole whose filling piles many faces onto few
// vertices: the work must not grow with the square of a vertex's degree.
TEST(RepairEntry, WideFanAndLongBoundaryAreClosed)
{
    // No time limit is asserted, so work that grows too fast shows only as a very slow run.
    const int n = 10000;
    const Mesh open = cap(n);
    int result = -2;
    const _s_mesh_data out = repaired(open.data(), &result);
    EXPECT_EQ(result, 0);
    // The boundary of n corners takes n - 2 faces.
    EXPECT_EQ(out.indices.size() / 3, open.triangles.size() + n - 2);
    EXPECT_TRUE(closedAndConsistent(out));
}

TEST(RepairEntry, NotANumberCoordinatesNeitherCrashNorHang)
{
    Mesh m = withoutTriangles(uvSphere(10, 12), [](std::size_t t) { return t >= 40 && t < 46; });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < m.points.size(); i += 7)
        m.points[i] = Vector3(nan, 0, nan);
    int result = -2;
    const _s_mesh_data out = repaired(m.data(), &result);
    EXPECT_EQ(result, 0);
    // Only the size is compared, since NaN is unequal to itself and comparing the coordinates
    // would fail even for an untouched copy. Closedness is not promised for such input.
    EXPECT_EQ(out.vertices.size(), m.points.size() * 3);
}

// Handing the record over gives the repair of a copy, leaves the record empty, and still
// fails cleanly on a bad index.
TEST(RepairEntry, RecordHandedOverRepairsAlike)
{
    const Mesh punched = withoutTriangles(uvSphere(12, 16), [](std::size_t t) { return t % 37 == 5; });
    _s_mesh_data in = punched.data();
    // A trailing partial triangle is dropped either way.
    in.indices.push_back(0);
    // Has to run before the move below, which empties the record.
    const _s_mesh_data copied = repaired(in);

    RepairModel model(std::move(in));
    EXPECT_TRUE(in.vertices.empty() && in.indices.empty() && in.normals.empty());
    // Starts empty, unlike in the helper, so the repair must write the whole record from what the
    // model holds.
    _s_mesh_data out;
    ASSERT_EQ(model.repairAuto(out, nullptr, nullptr), 0);
    EXPECT_TRUE(closedAndConsistent(out));
    EXPECT_EQ(out.vertices, copied.vertices);
    EXPECT_EQ(out.indices, copied.indices);
    EXPECT_EQ(out.normals, copied.normals);

    _s_mesh_data bad = cube().data();
    bad.indices[7] = 8;
    RepairModel none(std::move(bad));
    _s_mesh_data untouched = cube().data();
    EXPECT_EQ(none.repairAuto(untouched, nullptr, nullptr), -1);
    EXPECT_EQ(untouched.indices, cube().data().indices);
}
