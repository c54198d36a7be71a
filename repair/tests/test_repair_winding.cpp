// The nesting of shells: which one lies inside which, so that a cavity faces inward,
// judged by solid angles summed over a tree of boxes.
#include "RepairFixtures.h"

#include "core/RepairModel.h"
#include "core/WindingTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace cwrepair;
using namespace repairtest;

namespace {

using winding::FaceCorners;
using winding::Point;
using winding::WindingTree;

std::vector<FaceCorners> facesOf(const Mesh& m)
{
    std::vector<FaceCorners> faces;
    for (const auto& t : m.triangles) {
        FaceCorners f;
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = m.points[t[std::size_t(k)]];
            f.corner[k] = {p.x, p.y, p.z};
        }
        faces.push_back(f);
    }
    return faces;
}

// Face by face, with nothing taken whole.
double bruteForce(const std::vector<FaceCorners>& faces, const Point& p)
{
    double sum = 0.0;
    for (const FaceCorners& f : faces)
        sum += winding::solidAngle(f, p);
    return sum;
}

} // namespace

// Points about one face's size inside and outside a fine holder: a box of 20 mm whose
// sides are split into faces growing from 0.006 mm at one end to 0.66 mm at the other,
// so that in most boxes of the tree the faces' areas lie off the middle and the second
// term of the expansion matters. The sums over the tree must agree with the sums face by
// face at each share the nesting pass uses. The bound each box's error is held to is a
// worst case, far above what the errors of a smooth surface add up to: within a
// fortieth of it here, where a sum without the second term, or boxes taken whole ten
// times nearer, overshoots.
TEST(RepairWinding, FarBoxSumsAgreeWithTheFaceByFaceSums)
{
    const float half = 10.0f;
    const int cells = 60;
    Mesh holder = gridBox(cells);
    const auto graded = [&](float t) { return -half + 2 * half * (t / cells) * (t / cells); };
    for (Vector3& p : holder.points)
        p = Vector3(graded(p.x), graded(p.y), graded(p.z));
    const std::vector<FaceCorners> faces = facesOf(holder);
    const WindingTree tree(faces);
    const double faceSize = 0.33;
    uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
    };
    for (int points = 0; points < 60;) {
        const Point d{next(), next(), next()};
        const double length = winding::norm(d);
        if (length < 0.2 || length > 1.0)
            continue;
        // Along d onto the surface, then a face's size in or out.
        const double toSurface = half / std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}) * length;
        const double at = toSurface + (points % 2 == 0 ? -1.0 : 1.0) * faceSize * (1.0 + 0.5 * std::fabs(next()));
        const Point p{d.x / length * at, d.y / length * at, d.z / length * at};
        const double exact = bruteForce(faces, p);
        ASSERT_TRUE(std::isfinite(exact));
        for (double share : {0.1, 0.01}) {
            double most = 0.0;
            std::size_t work = 0;
            const double sum = tree.solidAngle(p, share, most, work);
            EXPECT_LT(work, faces.size() / 2) << "boxes were taken whole";
            EXPECT_LE(std::fabs(sum - exact), share * most / 40)
                << "at (" << p.x << ", " << p.y << ", " << p.z << "), share " << share << ": " << sum << " against "
                << exact;
        }
        ++points;
    }
}

namespace {

// Triangles of a repaired mesh, grouped into the shells they belong to by where their
// corners lie, and each group's signed volume.
struct ShellPlace
{
    const char* name;
    std::function<bool(const Vector3&)> holds;
};

std::vector<double> volumesOf(const _s_mesh_data& d, const std::vector<ShellPlace>& shells)
{
    std::vector<double> volumes;
    for (const ShellPlace& s : shells) {
        std::vector<uint32_t> mine;
        for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3) {
            bool all = true;
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = d.indices[i + std::size_t(k)];
                all = all && s.holds(Vector3(d.vertices[3 * v], d.vertices[3 * v + 1], d.vertices[3 * v + 2]));
            }
            if (all)
                mine.insert(mine.end(), d.indices.begin() + long(i), d.indices.begin() + long(i) + 3);
        }
        volumes.push_back(signedVolume(d.vertices, mine));
    }
    return volumes;
}

const float kOuter = kHollowBallOuter, kInner = kHollowBallInner;

const std::vector<ShellPlace>& shellPlaces()
{
    static const std::vector<ShellPlace> places = {
        {"ball", [](const Vector3& p) { return p.x < 20 && p.length() > 0.5f * (kOuter + kInner); }},
        {"ball's cavity", [](const Vector3& p) { return p.x < 20 && p.length() < 0.5f * (kOuter + kInner) + 0.01f; }},
        {"cube", [](const Vector3& p) { return p.x > 20 && std::fabs(p.y) > 4.5f; }},
        {"cube's cavity", [](const Vector3& p) { return p.x > 20 && std::fabs(p.y) < 4.5f; }},
    };
    return places;
}

struct Repaired
{
    std::vector<double> volumes;
    std::vector<ShellLeftOpen> leftOpen;
};

Repaired repairedBallAndCube(bool touching, bool cubeFirst)
{
    _s_mesh_data data = hollowBallBesideHollowCube(touching, cubeFirst).data();
    RepairModel model(data);
    EXPECT_EQ(model.repairAuto(data, nullptr, nullptr), 0);
    return {volumesOf(data, shellPlaces()), model.shellsLeftOpen()};
}

std::string describe(const Repaired& r)
{
    std::string text;
    for (std::size_t i = 0; i < r.volumes.size(); ++i)
        text += std::string("\n  ") + shellPlaces()[i].name + ": " + std::to_string(r.volumes[i]) + " mm3";
    for (const ShellLeftOpen& s : r.leftOpen)
        text += "\n  left open: " + std::to_string(s.faces) + " faces" + (s.unjudged ? ", unjudged" : "");
    return text;
}

const double kPi = 3.14159265358979323846;
const double kBall = 4.0 / 3.0 * kPi * kOuter * kOuter * kOuter;
const double kBallCavity = 4.0 / 3.0 * kPi * kInner * kInner * kInner;

} // namespace

// A thin wall whose sides come near each other but never meet: the first point of the
// cavity that decides tells its side, and both cavities face inward, whichever shell
// comes first in the file.
TEST(RepairWinding, ThinHollowBallAndHollowCubeBothFaceTheirCavitiesInward)
{
    for (bool cubeFirst : {false, true}) {
        const Repaired r = repairedBallAndCube(false, cubeFirst);
        const std::string shells = (cubeFirst ? "cube first:" : "ball first:") + describe(r);
        EXPECT_NEAR(r.volumes[0], kBall, 1e-3 * kBall) << shells;
        EXPECT_NEAR(r.volumes[1], -kBallCavity, 1e-3 * kBallCavity) << shells;
        EXPECT_NEAR(r.volumes[2], 1000.0, 1e-3) << shells;
        EXPECT_NEAR(r.volumes[3], -512.0, 1e-3) << shells;
        EXPECT_TRUE(r.leftOpen.empty()) << shells;
    }
}

// A cavity touching its skin must be judged point by point, more than its share of the
// budget allows: it keeps its winding and is reported with its size, and the cube beside
// it is still judged, whichever comes first in the file.
TEST(RepairWinding, ACostlyPairTakesOnlyItsShare)
{
    // The ball comes first by its place, which orders the tests, the cube by the file.
    const Repaired r = repairedBallAndCube(true, true);
    const std::string shells = describe(r);
    EXPECT_NEAR(r.volumes[0], kBall, 2e-3 * kBall) << shells;
    EXPECT_GT(r.volumes[1], 0.9 * kBallCavity) << shells << "\nthe cavity left open keeps its winding";
    EXPECT_NEAR(r.volumes[2], 1000.0, 1e-3) << shells;
    EXPECT_NEAR(r.volumes[3], -512.0, 1e-3) << shells;
    ASSERT_EQ(r.leftOpen.size(), 1u) << shells;
    EXPECT_EQ(r.leftOpen[0].faces, 159200u) << shells;
    EXPECT_TRUE(r.leftOpen[0].unjudged) << shells;
}
