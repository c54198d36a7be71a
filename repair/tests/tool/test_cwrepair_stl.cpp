// Runs the command-line STL repair as a user would and reads its output back with the
// mesh library.
#include "../RepairFixtures.h"
#include "../ShellCheck.h"

#include "StlParser.h"
#include "base/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace repairtest;
namespace fs = std::filesystem;

namespace {

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

shellcheck::Mesh read(const std::string& file)
{
    cwmesh::Mesh mesh;
    EXPECT_EQ(cwmesh::STLParser().loadMesh(mesh, file, nullptr), 0) << file;
    shellcheck::Mesh out;
    for (const cwmesh::Vector3& p : mesh.vertices)
        out.vertices.insert(out.vertices.end(), {p.x, p.y, p.z});
    out.indices = mesh.indices;
    return out;
}

class CwrepairStl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::path(::testing::TempDir()) / ("cwrepair_stl_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // The files a write leaves beside its target until it takes the target's place.
    int partFiles() const
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(m_dir))
            count += entry.path().extension() == ".part";
        return count;
    }

    Outcome run(const std::string& arguments) const
    {
        const std::string command = std::string(CWREPAIR_STL_PROGRAM) + " " + arguments + " >" + path("out.txt")
                                  + " 2>" + path("err.txt");
        const int raw = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(m_dir / "out.txt");
        r.err = slurp(m_dir / "err.txt");
        return r;
    }

    fs::path m_dir;
};

TEST_F(CwrepairStl, FillsTheHolesOfAPunchedSphere)
{
    const Mesh sphere = uvSphere(12, 16);
    // A two-quad hole, a single missing triangle elsewhere, and a gap at the pole fan.
    const Mesh punched = withoutTriangles(sphere, [](std::size_t t) { return t == 2 || t == 40 || t == 41 || t == 42 || t == 43 || t == 120; });
    ASSERT_TRUE(writeBinaryStl(punched, path("in.stl")));

    const Outcome r = run(path("in.stl") + " " + path("out.stl"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("repairing: 100%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::to_string(punched.triangles.size()) + " triangles in, "
                         + std::to_string(sphere.triangles.size()) + " triangles out"),
              std::string::npos)
        << r.out;

    EXPECT_EQ(partFiles(), 0);
    cwmesh::Mesh repaired;
    ASSERT_EQ(cwmesh::STLParser().loadMesh(repaired, path("out.stl"), nullptr), 0);
    EXPECT_EQ(repaired.triangleCount(), sphere.triangles.size());
    EXPECT_EQ(repaired.vertices.size(), sphere.points.size());
    cwrepair::_s_mesh_data written;
    written.indices = repaired.indices;
    EXPECT_TRUE(closedAndConsistent(written));

    // Repairing a file in place replaces it only once the result is complete.
    ASSERT_EQ(run(path("in.stl") + " " + path("in.stl")).status, 0);
    cwmesh::Mesh inPlace;
    ASSERT_EQ(cwmesh::STLParser().loadMesh(inPlace, path("in.stl"), nullptr), 0);
    EXPECT_EQ(inPlace.triangleCount(), sphere.triangles.size());

    // A link at the output (as a user keeps files elsewhere) stays and the file it leads to
    // takes the result; a link where earlier versions wrote first is never written through.
    std::ofstream(path("kept.stl")) << "kept";
    std::ofstream(path("sentinel")) << "sentinel";
    fs::create_symlink(path("kept.stl"), path("linked.stl"));
    fs::create_symlink(path("sentinel"), path("linked.stl.part.stl"));
    ASSERT_EQ(run(path("in.stl") + " " + path("linked.stl")).status, 0);
    EXPECT_TRUE(fs::is_symlink(path("linked.stl")));
    cwmesh::Mesh linked;
    ASSERT_EQ(cwmesh::STLParser().loadMesh(linked, path("kept.stl"), nullptr), 0);
    EXPECT_EQ(linked.triangleCount(), sphere.triangles.size());
    std::ifstream sentinel(path("sentinel"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sentinel), {}), "sentinel");
}

TEST_F(CwrepairStl, ReportsFailuresWithoutWriting)
{
    // Debris only: a tetrahedron open where a face is missing.
    ASSERT_TRUE(writeBinaryStl(withoutTriangles(tetrahedron(), [](std::size_t t) { return t == 0; }), path("small.stl")));
    ASSERT_TRUE(writeBinaryStl(uvSphere(6, 8), path("sphere.stl")));
    std::ofstream(path("garbage.stl")) << "solid x\nfacet nonsense\n";
    std::ofstream(path("model.obj")) << "v 0 0 0\n";
    struct Case
    {
        std::string arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"", 2, "usage: cwrepair_stl <input.stl> <output.stl>"},
        {path("sphere.stl"), 2, "usage:"},
        {path("missing.stl") + " " + path("out.stl"), 1, "cannot open " + path("missing.stl")},
        {path("model.obj") + " " + path("out.stl"), 1, "extension .stl"},
        {path("sphere.stl") + " " + path("out.obj"), 1, "extension .stl"},
        {path("garbage.stl") + " " + path("out.stl"), 1, "cannot read " + path("garbage.stl")},
        // Open faces fewer than a part must have: the repair drops them all.
        {path("small.stl") + " " + path("out.stl"), 1, "left no triangle"},
        {path("sphere.stl") + " " + path("no/such/dir/out.stl"), 1, "cannot write"},
        // A directory in the way of the output: the write fails, the part file goes.
        {path("sphere.stl") + " " + path("taken.stl"), 1, "cannot write " + path("taken.stl")},
    };
    fs::create_directories(m_dir / "taken.stl" / "inside");
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        EXPECT_FALSE(fs::exists(path("out.stl"))) << c.arguments;
        EXPECT_EQ(partFiles(), 0) << c.arguments;
    }
}

// The mesh samples Debian ships (the package list installs them): CAD parts of several
// shells that touch and cross, a scan open at the neck, and sound parts, among them the
// slicing backend's shapes (a pyramid of six faces, symbols of several small shells).
// A shell whose nesting is not worked out within its share of the time (a cavity that
// touches its skin, beside a hollow cube) keeps its winding, and the program says so on
// its error output with the shell's size; the file is still repaired and written.
TEST_F(CwrepairStl, WarnsOfAShellLeftAsWound)
{
    const Mesh m = hollowBallBesideHollowCube(true, false);
    ASSERT_TRUE(writeBinaryStl(m, path("in.stl")));
    const Outcome r = run(path("in.stl") + " " + path("out.stl"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cwrepair_stl: warning: a shell of 159200 triangles keeps its winding: whether it lies inside "
                     "another shell was not worked out within its share of the time\n");
    EXPECT_NE(r.out.find("shell of 159200 faces keeps its winding"), std::string::npos) << r.out;
    // The cube's cavity was judged all the same: it faces inward.
    const shellcheck::Mesh out = read(path("out.stl"));
    double cavity = 0.0;
    for (std::size_t t = 0; t < out.triangles(); ++t) {
        const auto a = out.at(out.indices[3 * t]), b = out.at(out.indices[3 * t + 1]), c = out.at(out.indices[3 * t + 2]);
        if (a[0] > 40.5 && b[0] > 40.5 && c[0] > 40.5 && a[0] < 49.5 && b[0] < 49.5 && c[0] < 49.5)
            cavity += shellcheck::detail::dot(a, shellcheck::detail::cross(b, c)) / 6.0;
    }
    EXPECT_NEAR(cavity, -512.0, 1e-3);
}

// Repaired by the program, each keeps its sound shells as they were, every closed shell
// faces outward by its nesting, and shells parted out of one enclose what it enclosed.
TEST_F(CwrepairStl, SampleMeshesKeepTheirSoundShells)
{
    const struct
    {
        fs::path folder;
        std::size_t files;
    } samples[] = {{"/usr/share/opencascade/data/stl", 10}, {"/usr/share/PrusaSlicer/shapes", 13}};
    std::vector<fs::path> files;
    for (const auto& sample : samples) {
        ASSERT_TRUE(fs::is_directory(sample.folder)) << "the package list installs the mesh samples";
        std::size_t found = 0;
        for (const auto& entry : fs::directory_iterator(sample.folder))
            if (entry.path().extension() == ".stl") {
                files.push_back(entry.path());
                ++found;
            }
        ASSERT_GE(found, sample.files) << sample.folder;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const Outcome r = run(file.string() + " " + path("out.stl"));
        ASSERT_EQ(r.status, 0) << file << ": " << r.err;
        const shellcheck::Mesh in = read(file.string()), out = read(path("out.stl"));
        const auto before = shellcheck::shellsOf(in);
        const auto after = shellcheck::shellsOf(out);
        const std::string shells = "\nbefore:\n" + shellcheck::describe(before) + "after:\n" + shellcheck::describe(after);
        EXPECT_EQ(shellcheck::soundShellsLost(before, after), "") << file << shells;
        EXPECT_EQ(shellcheck::closedShellsFacingWrong(after), "") << file << shells;
        for (const shellcheck::Parted& p : shellcheck::partedVolumes(in, out, 5e-3))
            EXPECT_NEAR(p.after, p.before, 0.01 * std::fabs(p.before)) << file << ": " << p.faces << " faces" << shells;
    }
}

// The motor's body is two solids lying face to face at two walls, each with its own
// copy of the wall faces. The body comes out facing the way it came in: no face of it
// is found only reversed in the result.
TEST_F(CwrepairStl, TheMotorBodyKeepsItsOutwardSide)
{
    const std::string motor = "/usr/share/opencascade/data/stl/motor.stl";
    ASSERT_TRUE(fs::exists(motor)) << "the package list installs the mesh samples";
    const Outcome r = run(motor + " " + path("out.stl"));
    ASSERT_EQ(r.status, 0) << r.err;
    const shellcheck::Mesh in = read(motor), out = read(path("out.stl"));
    shellcheck::Mesh reversed = in;
    for (std::size_t t = 0; t < reversed.triangles(); ++t)
        std::swap(reversed.indices[3 * t + 1], reversed.indices[3 * t + 2]);
    std::vector<shellcheck::Corners> written;
    for (std::size_t t = 0; t < out.triangles(); ++t)
        written.push_back(shellcheck::detail::cornersOf(out, t));
    std::sort(written.begin(), written.end());
    const auto has = [&written](const shellcheck::Corners& c) { return std::binary_search(written.begin(), written.end(), c); };
    const auto before = shellcheck::shellsOf(in);
    const auto body = std::max_element(before.begin(), before.end(),
                                       [](const shellcheck::Shell& a, const shellcheck::Shell& b) { return a.faces < b.faces; });
    ASSERT_GT(body->faces, 7000u);
    std::size_t kept = 0, turned = 0;
    for (std::size_t t : body->members) {
        kept += has(shellcheck::detail::cornersOf(in, t));
        turned += !has(shellcheck::detail::cornersOf(in, t)) && has(shellcheck::detail::cornersOf(reversed, t));
    }
    EXPECT_EQ(turned, 0u) << kept << " faces of the body kept as they were";
    EXPECT_GT(kept, 7000u);
}

} // namespace
