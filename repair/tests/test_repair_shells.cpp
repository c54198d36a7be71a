#include "RepairFixtures.h"
#include "ShellCheck.h"

#include "core/RepairModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace cwrepair;
using namespace repairtest;

namespace {

shellcheck::Mesh asChecked(const _s_mesh_data& d)
{
    return {d.vertices, d.indices};
}

// Repairs the mesh and judges the result shell by shell: every sound shell comes out with
// its faces and winding, every closed shell faces outward by its nesting, and the shells
// parted out of one enclose together what it enclosed (within 1 %).
void expectShellsRespected(const char* name, const Mesh& mesh, bool allSoundAfter = true)
{
    const _s_mesh_data in = mesh.data();
    _s_mesh_data out = in;
    RepairModel model(in);
    ASSERT_EQ(model.repairAuto(out, nullptr, nullptr), 0) << name;
    const auto before = shellcheck::shellsOf(asChecked(in));
    const auto after = shellcheck::shellsOf(asChecked(out));
    const std::string shells = "\nbefore:\n" + shellcheck::describe(before) + "after:\n" + shellcheck::describe(after);
    EXPECT_EQ(shellcheck::soundShellsLost(before, after), "") << name << shells;
    EXPECT_EQ(shellcheck::closedShellsFacingWrong(after), "") << name << shells;
    for (const shellcheck::Parted& p : shellcheck::partedVolumes(asChecked(in), asChecked(out), 1e-3))
        EXPECT_NEAR(p.after, p.before, 0.01 * std::fabs(p.before)) << name << ": " << p.faces << " faces" << shells;
    if (allSoundAfter) {
        for (const shellcheck::Shell& s : after)
            EXPECT_TRUE(s.sound()) << name << shells;
    }
}

// Repairs the mesh and expects every shell after it sound, enclosing the volumes listed
// (a cavity's negative), in any order.
void expectVolumes(const std::string& name, const Mesh& mesh, std::vector<double> expected)
{
    const _s_mesh_data in = mesh.data();
    _s_mesh_data out = in;
    RepairModel model(in);
    ASSERT_EQ(model.repairAuto(out, nullptr, nullptr), 0) << name;
    const auto after = shellcheck::shellsOf(asChecked(out));
    std::vector<double> volumes;
    for (const shellcheck::Shell& s : after) {
        volumes.push_back(s.volume);
        EXPECT_TRUE(s.sound()) << name << "\n" << shellcheck::describe(after);
    }
    std::sort(volumes.begin(), volumes.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(volumes.size(), expected.size()) << name << "\n" << shellcheck::describe(after);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(volumes[i], expected[i], 1e-4 * std::fabs(expected[i])) << name << "\n" << shellcheck::describe(after);
}

Mesh flipped(Mesh m, std::initializer_list<std::size_t> triangles)
{
    for (std::size_t t : triangles)
        flipTriangle(m, t);
    return m;
}

Mesh inverted(Mesh m)
{
    for (std::size_t t = 0; t < m.triangles.size(); ++t)
        flipTriangle(m, t);
    return m;
}

Mesh joined(Mesh a, const Mesh& b)
{
    append(a, b);
    return a;
}

// Turned about z, then about x (degrees): faces in one plane before lie in one plane
// after only up to the rounding of their corners.
Mesh turned(Mesh m, double aboutZ, double aboutX)
{
    const double z = aboutZ * 3.14159265358979323846 / 180, x = aboutX * 3.14159265358979323846 / 180;
    for (Vector3& p : m.points) {
        const double px = std::cos(z) * p.x - std::sin(z) * p.y, py = std::sin(z) * p.x + std::cos(z) * p.y;
        p = Vector3(float(px), float(std::cos(x) * py - std::sin(x) * p.z), float(std::sin(x) * py + std::cos(x) * p.z));
    }
    return m;
}

} // namespace

TEST(RepairShells, SoundShellsKeepTheirFacesAndOutwardSide)
{
    const Mesh outer = cube(Vector3(0, 0, 0), 30.0f);
    const Mesh cavity = inverted(cube(Vector3(10, 10, 10), 10.0f));
    const Mesh holed = withoutTriangles(gridBox(3), [](std::size_t t) { return t == 7 || t == 8; });
    // Two boxes sharing one edge, which thus has four faces.
    const Mesh edgeTouching = welded(joined(cells({{0, 0, 0}}, 10.0f), moved(cells({{0, 0, 0}}, 10.0f), Vector3(10, 10, 0))));
    // A sound tetrahedron whose corner is the end of the edge those boxes share: parting
    // the edge parts the boxes' faces at that corner, never the sound shell's.
    Mesh corner;
    const Vector3 tip(10, 10, 10);
    for (const Vector3& p : {tip, tip + Vector3(-2, 8, 2), tip + Vector3(-8, 2, 2), tip + Vector3(-2, 2, 8)})
        corner.add(p);
    corner.triangles = tetrahedron().triangles;
    struct Case
    {
        const char* name;
        Mesh mesh;
    };
    const Case cases[] = {
        {"box in a box as a cavity", joined(outer, cavity)},
        {"box in a box, cavity with faces reversed", joined(outer, flipped(cavity, {0, 5, 9}))},
        {"box in a box, outer box with faces reversed", joined(flipped(outer, {2, 7}), cavity)},
        {"two boxes sharing one edge", edgeTouching},
        {"two boxes sharing one edge, faces reversed", flipped(edgeTouching, {3, 16})},
        {"sound tetrahedron on the end of the edge two boxes share", welded(joined(edgeTouching, corner))},
        {"sound box beside a box with a hole", joined(cube(Vector3(-20, 0, 0), 10.0f), holed)},
        {"sound box beside a box with a hole and reversed faces",
         joined(cube(Vector3(-20, 0, 0), 10.0f), flipped(holed, {0, 20, 21, 40}))},
        // A sound box most of which lies inside a box with faults: crossing shells do not
        // nest, so neither becomes a cavity of the other.
        {"sound box crossing a box with reversed faces",
         joined(cube(Vector3(1, 1, 1), 10.0f), flipped(cube(Vector3(0, 0, 0), 10.0f), {1, 6}))},
        // Within the box of an L-shaped shell with faults, a quarter of it in the notch.
        {"sound box crossing an L-shaped shell with reversed faces",
         joined(cube(Vector3(12, 5, 12), 16.0f),
                flipped(cells(boxCells(4, 3, 4, [](int x, int, int z) { return x >= 2 && z >= 2; }), 10.0f), {3, 30}))},
    };
    for (const Case& c : cases)
        expectShellsRespected(c.name, c.mesh);
}

TEST(RepairShells, ASoundShellNeverTurnsWhateverItCrosses)
{
    // Sound spheres partly inside a large box with faults and inside each other.
    Mesh m = flipped(gridBox(20), {5, 100, 1000});
    append(m, moved(uvSphere(12, 16, 6.0f), Vector3(2, 2, 2)));
    append(m, moved(uvSphere(12, 16, 6.0f), Vector3(18, 10, 10)));
    append(m, moved(uvSphere(10, 12, 5.0f), Vector3(22, 10, 10)));
    expectShellsRespected("spheres crossing a box", m);
}

TEST(RepairShells, SolidsLyingFaceToFaceBecomeOneSolid)
{
    // Each box keeps its side of the wall they share: two copies of each wall face,
    // wound opposite ways. Both copies go and the boxes close into one solid.
    const Mesh touching = welded(joined(cube(Vector3(0, 0, 0), 10.0f), cube(Vector3(10, 0, 0), 10.0f)));
    expectShellsRespected("two boxes face to face", touching);
    const _s_mesh_data in = touching.data();
    _s_mesh_data out = in;
    RepairModel model(in);
    ASSERT_EQ(model.repairAuto(out, nullptr, nullptr), 0);
    const auto after = shellcheck::shellsOf(asChecked(out));
    ASSERT_EQ(after.size(), 1u) << shellcheck::describe(after);
    EXPECT_TRUE(after[0].sound()) << shellcheck::describe(after);
    EXPECT_EQ(after[0].faces, 20u);
    EXPECT_NEAR(after[0].volume, 2000.0, 1e-6);
}

// Every shell of each fixture comes out as the solid it is: a row lists the volume
// every shell after the repair must enclose, a cavity's negative (it faces inward).
TEST(RepairShells, EveryShellComesOutAsTheSolidItIs)
{
    const auto holed = [](const Mesh& m) { return withoutTriangles(m, [](std::size_t t) { return t == 0; }); };
    const Mesh box = cube(Vector3(0, 0, 0), 10.0f);
    // A 6 mm cavity wound like the outside, as exports often have it.
    const Mesh cavity = block(Vector3(2, 2, 2), Vector3(6, 6, 6));
    const Mesh bigCavity = block(Vector3(1, 1, 1), Vector3(8, 8, 8));
    const Mesh island = block(Vector3(4, 4, 4), Vector3(2, 2, 2));
    // Pockets lying on the outer skin, on its floor, a side and its top.
    const Mesh onFloor = block(Vector3(2, 2, 0), Vector3(6, 6, 5));
    const Mesh onSide = block(Vector3(0, 2, 2), Vector3(5, 6, 6));
    const Mesh onTop = block(Vector3(2, 2, 5), Vector3(6, 6, 5));
    // A box that needs repair: a hole and a face wound the wrong way.
    const Mesh faulty = flipped(holed(box), {4});
    const Mesh pyramid20 = pyramid(Vector3(-30, 0, 0), 20.0f, 15.0f);
    const Mesh gusset = wedge(Vector3(0, -20, 0), 10.0f, 10.0f, 5.0f);
    Mesh stray;
    stray.add({0, 30, 0});
    stray.add({1, 30, 0});
    stray.add({0, 31, 0});
    stray.tri(0, 1, 2);
    // A box standing on a taller one's wall, sharing the wall's bottom edge: round that
    // edge two of the four faces lie one on the other.
    const Mesh tall = block(Vector3(10, 0, 0), Vector3(10, 10, 20));
    struct Row
    {
        const char* name;
        Mesh mesh;
        std::vector<double> volumes;
    };
    const Row rows[] = {
        {"holed cube, cavity wound like the outside", joined(holed(box), cavity), {1000, -216}},
        {"holed cube, cavity wound inward", joined(holed(box), inverted(cavity)), {1000, -216}},
        {"sound cube, cavity wound like the outside", joined(box, cavity), {1000, -216}},
        {"sound cube, holed cavity wound like the outside", joined(box, holed(cavity)), {1000, -216}},
        {"cube missing a side's two faces, cavity wound like the outside",
         joined(withoutTriangles(box, [](std::size_t t) { return t == 2 || t == 3; }), cavity), {1000, -216}},
        {"cavity wound like the outside in one of two boxes sharing an edge",
         welded(joined(joined(box, moved(box, Vector3(10, 10, 0))), cavity)), {1000, 1000, -216}},
        {"holed cube, island wound inward in a cavity wound inward",
         joined(joined(holed(box), inverted(bigCavity)), inverted(island)), {1000, -512, 8}},
        {"holed cube, island and cavity wound like the outside", joined(joined(holed(box), bigCavity), island),
         {1000, -512, 8}},
        {"pocket on the floor", joined(box, inverted(onFloor)), {1000, -180}},
        {"pocket on a side", joined(box, inverted(onSide)), {1000, -180}},
        {"pocket under the top", joined(box, inverted(onTop)), {1000, -180}},
        {"pocket on the floor wound like the outside", joined(box, onFloor), {1000, -180}},
        {"holed cube, pocket on the floor", joined(holed(box), inverted(onFloor)), {1000, -180}},
        {"pocket on the floor, all turned", turned(joined(box, inverted(onFloor)), 30, 20), {1000, -180}},
        {"pocket on a side, all turned", turned(joined(box, inverted(onSide)), 50, 35), {1000, -180}},
        {"pocket under the top, all turned", turned(joined(box, inverted(onTop)), 10, 70), {1000, -180}},
        {"pocket on the floor wound like the outside, all turned", turned(joined(box, onFloor), 25, 45), {1000, -180}},
        {"pocket in a corner, on the floor and two sides", joined(box, inverted(block(Vector3(0, 0, 0), Vector3(5, 5, 5)))),
         {1000, -125}},
        {"box standing on the cube's top", joined(box, block(Vector3(2, 2, 10), Vector3(6, 6, 5))), {1000, 180}},
        {"box against a taller box's wall", welded(joined(box, tall)), {1000, 2000}},
        {"taller box against a box's wall", welded(joined(tall, box)), {1000, 2000}},
        {"sound pyramid", pyramid20, {2000}},
        {"sound wedge", gusset, {250}},
        {"sound pyramid beside a faulty box", joined(faulty, pyramid20), {1000, 2000}},
        {"sound wedge beside a faulty box", joined(faulty, gusset), {1000, 250}},
        {"pyramid wound inward in the cavity of a holed cube",
         joined(joined(holed(box), inverted(bigCavity)), inverted(pyramid(Vector3(3, 3, 3), 4.0f, 3.0f))),
         {1000, -512, 16}},
        {"sound tetrahedron beside a faulty box", joined(faulty, tetrahedron(Vector3(0, 0, 20))), {1000, 1.0 / 6}},
        {"faulty box, an open strip and a stray triangle", joined(joined(faulty, moved(strip(5), Vector3(0, 20, 0))), stray),
         {1000}},
        // Closed but with a face wound the wrong way: a solid all the same, and mended.
        {"tetrahedron wound two ways beside a faulty box", joined(faulty, flipped(tetrahedron(Vector3(0, 0, 20)), {1})),
         {1000, 1.0 / 6}},
        {"faulty box, a tetrahedron missing a face and two faces back to back",
         joined(joined(faulty, withoutTriangles(tetrahedron(Vector3(0, 0, 20)), [](std::size_t t) { return t == 1; })),
                moved(twinPair(), Vector3(0, 0, -20))),
         {1000}},
    };
    for (const Row& row : rows)
        expectVolumes(row.name, row.mesh, row.volumes);
}

// Bodies that cross each other, as exported models often hold them, stay solids each,
// whatever the order of the faces and corners in the file; a body wholly inside another
// is a cavity of it. Each row is repaired as made and in several shuffled orders.
TEST(RepairShells, CrossingBodiesStaySolidInAnyOrder)
{
    for (const Bodies& row : crossingBodies()) {
        expectShellsRespected(row.name, row.mesh);
        expectVolumes(row.name, row.mesh, row.volumes);
        for (uint32_t seed = 1; seed <= 6; ++seed)
            expectVolumes(std::string(row.name) + ", shuffled under seed " + std::to_string(seed),
                          shuffled(row.mesh, seed), row.volumes);
    }
}

// The shell check nests a shell only in one that wholly holds it: bodies crossing each
// other, wound outward, are sound solids each; a body wholly inside another and wound
// like it faces the wrong way for a cavity.
TEST(RepairShells, TheShellCheckNestsOnlyWhatLiesWhollyInside)
{
    for (const Bodies& row : crossingBodies()) {
        const auto shells = shellcheck::shellsOf(asChecked(row.mesh.data()));
        const auto sound = std::count_if(shells.begin(), shells.end(), [](const shellcheck::Shell& s) { return s.sound(); });
        const auto solids = std::count_if(row.volumes.begin(), row.volumes.end(), [](double v) { return v > 0.0; });
        EXPECT_EQ(sound, solids) << row.name << "\n" << shellcheck::describe(shells);
    }
}
