// Peer check of the automatic repair: the same broken STL files repaired by our
// command-line program and by the admesh program (its columns stay empty where it is
// not installed). The files are made here, and real ones follow: CAD and scan exports
// a Debian package ships (left out where it is not installed). Both results are read
// back with corners welded where their coordinates are equal, and their open,
// over-shared and misoriented edges are counted and printed as a table, with the
// wall time of each program. The goal: ours never worse than admesh on any file.
#include "../repair/tests/RepairFixtures.h"
#include "../repair/tests/ShellCheck.h"

#include "RepairPrograms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace repairtest;
using namespace repairbench;

namespace {

struct Broken
{
    std::string name;
    Mesh mesh;
    // A real file, taken as it is, in place of the mesh.
    std::string path;
};

// Real exports with defects: a head scanned open at the neck, CAD parts of several
// touching shells.
const char* const kRealFiles[][2] = {
    {"head scan (real)", "/usr/share/opencascade/data/stl/head.stl"},
    {"ball bearing (real)", "/usr/share/opencascade/data/stl/bearing.stl"},
    {"motor (real)", "/usr/share/opencascade/data/stl/motor.stl"},
    {"TR12J part (real)", "/usr/share/opencascade/data/stl/TR12J_OCC64K.stl"},
    {"propeller (real)", "/usr/share/opencascade/data/stl/propeller.stl"},
};

std::vector<Broken> brokenFiles()
{
    const Mesh lProfile = cells(boxCells(6, 2, 8, [](int x, int, int z) { return x >= 2 && z >= 2; }), 4.0f);
    const Mesh holedBox = cells(boxCells(5, 5, 3, [](int x, int y, int) { return x == 2 && y == 2; }), 3.0f);
    const Mesh rod = threadedRod(6.0f, 1.0f, 3.0f, 20, 96, 24);
    const Mesh block = gridBox(20);
    Mesh all = moved(block, Vector3(-40, 0, 0));
    append(all, moved(lProfile, Vector3(30, 0, 0)));
    append(all, moved(holedBox, Vector3(0, 40, 0)));
    append(all, moved(rod, Vector3(0, 0, 40)));

    Mesh cube3 = cube(Vector3(0, 0, 0), 25.0f);
    for (std::size_t t : {0, 5, 9})
        flipTriangle(cube3, t);
    Mesh touching = cells({{0, 0, 0}}, 25.0f);
    append(touching, moved(cells({{0, 0, 0}}, 25.0f), Vector3(25, 25, 0)));
    touching = welded(touching);
    Mesh ball = uvSphere(48, 64, 20.0f);
    append(ball, uvSphere(40, 48, 10.0f));
    for (std::size_t t = 0; t < ball.triangles.size(); t += 37)
        flipTriangle(ball, t);
    Mesh inverted = uvSphere(64, 96, 30.0f);
    for (std::size_t t = 0; t < inverted.triangles.size(); ++t)
        flipTriangle(inverted, t);
    inverted = damaged(inverted, 11, 200);

    // Shells standing corner to corner share chains of edges and vertex fans.
    const Mesh columns = cells({{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {1, -1, 0}, {1, -1, 1}}, 10.0f);
    const Mesh checker = cells({{0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {0, 2, 0}, {1, 2, 1}}, 10.0f);

    return {
        {"cube, 3 faces flipped", cube3},
        {"columns touching, damaged", damaged(columns, 43, 12)},
        {"cells touching, damaged", damaged(checker, 23, 12)},
        {"cubes touching on an edge", touching},
        {"hollow ball, faces flipped", ball},
        {"inside-out sphere, damaged", inverted},
        {"gridded cube, damaged", damaged(block, 1, 40)},
        {"L-profile, damaged", damaged(lProfile, 2, 15)},
        {"box with a hole, damaged", damaged(holedBox, 3, 15)},
        {"threaded rod, damaged", damaged(rod, 4, 40)},
        {"four pieces, damaged", damaged(all, 5, 40)},
    };
}

std::vector<Broken> realFiles()
{
    std::vector<Broken> files;
    for (const auto& real : kRealFiles)
        if (std::ifstream(real[1]))
            files.push_back({real[0], Mesh(), real[1]});
    return files;
}

// Triangles of a binary or ASCII STL file, corners welded where equal; false when
// unreadable. A file is binary when its size is that its triangle count gives.
bool readStl(const std::string& path, shellcheck::Mesh& mesh)
{
    std::vector<uint32_t>& indices = mesh.indices;
    mesh.vertices.clear();
    std::ifstream in(path, std::ios::binary);
    char header[80];
    uint32_t count = 0;
    if (!in.read(header, 80) || !in.read(reinterpret_cast<char*>(&count), 4))
        return false;
    std::map<std::array<float, 3>, uint32_t> at;
    auto corner = [&](const std::array<float, 3>& p) {
        const auto found = at.find(p);
        if (found != at.end()) {
            indices.push_back(found->second);
            return;
        }
        indices.push_back(at[p] = uint32_t(at.size()));
        mesh.vertices.insert(mesh.vertices.end(), p.begin(), p.end());
    };
    indices.clear();
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size == 84 + 50 * std::uint64_t(count)) {
        in.seekg(84);
        for (uint32_t t = 0; t < count; ++t) {
            char record[50];
            if (!in.read(record, 50))
                return false;
            for (int k = 0; k < 3; ++k) {
                std::array<float, 3> p;
                std::memcpy(p.data(), record + 12 + 12 * k, 12);
                corner(p);
            }
        }
        return true;
    }
    in.clear();
    in.seekg(0);
    std::string word;
    while (in >> word) {
        if (word != "vertex")
            continue;
        std::array<float, 3> p;
        if (!(in >> p[0] >> p[1] >> p[2]))
            return false;
        corner(p);
    }
    return indices.size() % 3 == 0 && !indices.empty();
}

std::string cell(const EdgeCounts& c)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6d %6d %6d", c.open, c.overShared, c.misoriented);
    return text;
}

bool notWorse(const EdgeCounts& ours, const EdgeCounts& theirs)
{
    return ours.open <= theirs.open && ours.overShared <= theirs.overShared && ours.misoriented <= theirs.misoriented;
}

void BM_PeerCheck(benchmark::State& state)
{
    const std::string in = "/tmp/cwrepair_peer_in.stl";
    const std::string ours = "/tmp/cwrepair_peer_ours.stl";
    const std::string theirs = "/tmp/cwrepair_peer_admesh.stl";
    const bool peer = onPath("admesh");
    int worse = 0, better = 0;
    std::string table = "\nfile                          triangles |  input: open  over  misor |"
                        " admesh: open  over  misor |   ours: open  over  misor | verdict | admesh s   ours s\n";
    std::vector<Broken> files = brokenFiles();
    for (Broken& real : realFiles())
        files.push_back(std::move(real));
    for (auto _ : state) {
        for (const Broken& b : files) {
            double theirSeconds = 0, ourSeconds = 0, peak = 0;
            shellcheck::Mesh before, mine, other;
            const std::string& source = b.path.empty() ? in : b.path;
            if ((b.path.empty() && !writeBinaryStl(b.mesh, in)) || !readStl(source, before)) {
                state.SkipWithError("cannot write or read the input file");
                return;
            }
            if (peer && (!runMeasured({"admesh", "-b", theirs, source}, theirSeconds, peak) || !readStl(theirs, other))) {
                state.SkipWithError("admesh failed");
                return;
            }
            if (!runMeasured({repairProgram(), source, ours}, ourSeconds, peak) || !readStl(ours, mine)) {
                state.SkipWithError("cwrepair_stl failed");
                return;
            }
            const EdgeCounts o = countEdges(mine.indices), p = countEdges(other.indices);
            const bool ok = notWorse(o, p);
            worse += peer && !ok;
            better += peer && ok && !(o == p);
            char line[256];
            std::snprintf(line, sizeof line, "%-28s %9zu | %s | %s | %s | %-7s | %8.3f %8.3f\n", b.name.c_str(),
                          before.triangles(), cell(countEdges(before.indices)).c_str(),
                          peer ? cell(p).c_str() : "     -      -      -", cell(o).c_str(),
                          !peer ? "-" : ok ? (o == p ? "same" : "better") : "WORSE", theirSeconds, ourSeconds);
            table += line;
        }
    }
    std::fputs(table.c_str(), stdout);
    state.counters["files_worse"] = worse;
    state.counters["files_better"] = better;
    for (const std::string& file : {in, ours, theirs})
        std::remove(file.c_str());
}
BENCHMARK(BM_PeerCheck)->Unit(benchmark::kMillisecond)->Iterations(1);

// The volumes, largest first, to a tenth of a mm3; a dash for none.
std::string listed(std::vector<double> each)
{
    std::sort(each.begin(), each.end(), [](double a, double b) { return std::fabs(a) > std::fabs(b); });
    std::string text;
    for (double v : each) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.1f", text.empty() ? "" : " ", v);
        text += number;
    }
    return text.empty() ? "-" : text;
}

// The volume of each shell of the mesh.
std::string volumes(const shellcheck::Mesh& mesh)
{
    std::vector<double> each;
    for (const shellcheck::Shell& s : shellcheck::shellsOf(mesh))
        each.push_back(s.volume);
    return listed(each);
}

// Bodies crossing each other or lying one inside another: the volume each shell
// encloses before the repair, after admesh and after ours, beside what a solid of each
// encloses (a cavity's negative). Our program is the one CWREPAIR_STL names, when it
// does, so that two builds can be set side by side.
void BM_CrossingVolumes(benchmark::State& state)
{
    const std::string in = "/tmp/cwrepair_crossing_in.stl";
    const std::string ours = "/tmp/cwrepair_crossing_ours.stl";
    const std::string theirs = "/tmp/cwrepair_crossing_admesh.stl";
    const bool peer = onPath("admesh");
    int wrong = 0;
    std::string table = "\n";
    for (auto _ : state) {
        for (const Bodies& b : crossingBodies()) {
            double seconds = 0, peak = 0;
            shellcheck::Mesh before, mine, other;
            if (!writeBinaryStl(b.mesh, in) || !readStl(in, before)) {
                state.SkipWithError("cannot write or read the input file");
                return;
            }
            if (peer && (!runMeasured({"admesh", "-b", theirs, in}, seconds, peak) || !readStl(theirs, other))) {
                state.SkipWithError("admesh failed");
                return;
            }
            if (!runMeasured({repairProgram(), in, ours}, seconds, peak) || !readStl(ours, mine)) {
                state.SkipWithError("cwrepair_stl failed");
                return;
            }
            const std::string solid = listed(b.volumes);
            const bool right = volumes(mine) == solid;
            wrong += !right;
            table += std::string(b.name) + "\n    as solids " + solid + " | input " + volumes(before) + " | admesh "
                   + (peer ? volumes(other) : "-") + " | ours " + volumes(mine) + (right ? "" : "  WRONG") + "\n";
        }
    }
    std::fputs(table.c_str(), stdout);
    state.counters["bodies_wrong"] = wrong;
    for (const std::string& file : {in, ours, theirs})
        std::remove(file.c_str());
}
BENCHMARK(BM_CrossingVolumes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
