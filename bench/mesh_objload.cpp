// The OBJ reader on large files as modelling programs write them: faces of three, four and five
// corners over a grid of vertices, about a million triangles each. Convex faces are the common
// case and must read about as fast as triangles; concave ones cost more per face. Real meshes
// too: scans and parts from Debian's occt-misc, written as OBJ by the program's own writer.
#include "MeshLoader.h"
#include "ObjParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace cwmesh;

namespace
{
const int kColumns = 1000;
const int kRows = 500;

std::string benchFile(const std::string& name)
{
    return "/tmp/cwmesh_bench_" + std::to_string(getpid()) + "_" + name;
}

enum class Faces
{
    triangles,
    quads,
    convexPentagons,
    concavePentagons,
};

// Each cell of the grid holds vertices (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1) and an
// extra one, (x + 0.5, y + 1.2) for a house-like convex pentagon or (x + 0.5, y + 0.3) for a
// deeply notched concave one, whose first corner does not see the whole face. Neighbouring
// cells share no vertex, as in files that are not welded.
void writeGrid(const std::string& path, Faces faces)
{
    std::ofstream out(path);
    const double apex = faces == Faces::concavePentagons ? 0.3 : 1.2;
    for (int row = 0; row < kRows; ++row)
    {
        for (int column = 0; column < kColumns; ++column)
        {
            const double x = 2.0 * column, y = 2.0 * row;
            out << "v " << x << ' ' << y << " 0\nv " << x + 1 << ' ' << y << " 0\nv " << x + 1 << ' ' << y + 1
                << " 0\nv " << x << ' ' << y + 1 << " 0\nv " << x + 0.5 << ' ' << y + apex << " 0.25\n";
        }
    }
    for (long cell = 0; cell < long(kColumns) * kRows; ++cell)
    {
        const long v = 5 * cell + 1;
        switch (faces)
        {
        case Faces::triangles:
            out << "f " << v << ' ' << v + 1 << ' ' << v + 2 << "\nf " << v << ' ' << v + 2 << ' ' << v + 3 << '\n';
            break;
        case Faces::quads:
            out << "f " << v << "//1 " << v + 1 << "//1 " << v + 2 << "//1 " << v + 3 << "//1\n";
            break;
        default:
            out << "f " << v << ' ' << v + 1 << ' ' << v + 2 << ' ' << v + 4 << ' ' << v + 3 << '\n';
        }
    }
}

void loadGrid(benchmark::State& state, Faces faces)
{
    const std::string path = benchFile("grid.obj");
    writeGrid(path, faces);
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        Mesh mesh;
        if (ObjParser().loadMesh(path, mesh, nullptr) != 0)
        {
            state.SkipWithError("load failed");
            break;
        }
        triangles = mesh.triangleCount();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    std::remove(path.c_str());
}
// `stl` as the program exports it to OBJ, its path; empty where the mesh is not installed.
std::string realObj(const std::string& stl)
{
    const std::shared_ptr<Mesh> mesh = MeshLoader::loadMesh(stl, nullptr, nullptr);
    if (!mesh)
        return {};
    const std::string path = benchFile("real.obj");
    return MeshLoader::saveMesh(path, {{mesh, Matrix4()}}, false, nullptr, nullptr) == 0 ? path : std::string();
}

void loadReal(benchmark::State& state, const std::string& stl)
{
    const std::string path = realObj(stl);
    if (path.empty())
    {
        state.SkipWithError(("not readable: " + stl).c_str());
        return;
    }
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        Mesh mesh;
        if (ObjParser().loadMesh(path, mesh, nullptr) != 0)
        {
            state.SkipWithError("load failed");
            break;
        }
        triangles = mesh.triangleCount();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    std::remove(path.c_str());
}
} // namespace

static void BM_LoadObjOfARealMesh(benchmark::State& state, const char* stl)
{
    loadReal(state, stl);
}
BENCHMARK_CAPTURE(BM_LoadObjOfARealMesh, head_scan, "/usr/share/opencascade/data/stl/head.stl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadObjOfARealMesh, motor, "/usr/share/opencascade/data/stl/motor.stl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

static void BM_LoadObjTriangles(benchmark::State& state)
{
    loadGrid(state, Faces::triangles);
}
BENCHMARK(BM_LoadObjTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_LoadObjQuads(benchmark::State& state)
{
    loadGrid(state, Faces::quads);
}
BENCHMARK(BM_LoadObjQuads)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_LoadObjConvexPentagons(benchmark::State& state)
{
    loadGrid(state, Faces::convexPentagons);
}
BENCHMARK(BM_LoadObjConvexPentagons)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_LoadObjConcavePentagons(benchmark::State& state)
{
    loadGrid(state, Faces::concavePentagons);
}
BENCHMARK(BM_LoadObjConcavePentagons)->Unit(benchmark::kMillisecond)->Iterations(3);
