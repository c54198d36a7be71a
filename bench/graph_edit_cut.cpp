// Plane cut of a closed torus written as binary STL, next to the load of the same file.
//
// LoadStl reads the file as the user opens it; CutMesh cuts the loaded mesh by an oblique plane
// through its centre into two capped halves. Both run at 250 k and 1 M triangles, so one run
// shows the ratio of cut to load (goal: at most 2x) and whether the cut grows linearly. The
// heap the cut holds at its peak, beyond the source mesh, is reported per run (operator new
// is counted below). RealMesh cuts meshes shipped with the slicer package installed beside
// this program (a screw and a scanned animal) through their box centres.
#include "HeapCounter.h"
#include "MeshLoader.h"
#include "PlaneCut.h"
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// Tube steps x ring steps x 2 triangles.
std::string torusFile(int tubeSteps, int ringSteps)
{
    static std::map<int, std::string> files;
    const int key = tubeSteps * 100000 + ringSteps;
    auto found = files.find(key);
    if (found != files.end())
        return found->second;
    const std::string path =
        "/tmp/cwgraph_cut_bench_" + std::to_string(getpid()) + "_" + std::to_string(key) + ".stl";
    cwmesh::MeshLoader::saveMesh(
        path,
        {{cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, tubeSteps, ringSteps), cwmesh::Matrix4::identity}},
        true, nullptr, nullptr);
    files[key] = path;
    return path;
}

struct RemoveFiles
{
    ~RemoveFiles()
    {
        for (const int tube : {250, 500})
            std::remove(("/tmp/cwgraph_cut_bench_" + std::to_string(getpid()) + "_" +
                         std::to_string(tube * 100000 + 2 * tube) + ".stl")
                            .c_str());
    }
} g_removeFiles;

std::shared_ptr<cwmesh::Mesh> loadTorus(benchmark::State& state)
{
    const int tube = static_cast<int>(state.range(0));
    return cwmesh::MeshLoader::loadMesh(torusFile(tube, 2 * tube), nullptr, nullptr);
}

void report(benchmark::State& state, const cwmesh::Mesh& mesh)
{
    state.counters["triangles"] = static_cast<double>(mesh.triangleCount());
    state.counters["nsPerTriangle"] =
        benchmark::Counter(static_cast<double>(mesh.triangleCount()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadStl(benchmark::State& state)
{
    std::shared_ptr<cwmesh::Mesh> mesh = loadTorus(state);
    for (auto _ : state)
    {
        mesh.reset();
        mesh = loadTorus(state);
    }
    if (!mesh)
    {
        state.SkipWithError("load failed");
        return;
    }
    report(state, *mesh);
}

// Cuts through the box centre by an oblique plane; reports the halves and the cut's peak heap.
void cutThroughCentre(benchmark::State& state, const cwmesh::Mesh& mesh)
{
    const cwmesh::Vector3 centre = mesh.aabb.getCenter();
    const cwmesh::Vector3 normal = cwmesh::Vector3(0.3f, -0.5f, 0.8f).normalisedCopy();
    long long peak = 0;
    std::size_t capped = 0;
    for (auto _ : state)
    {
        const long long before = g_heapNow.load();
        g_heapPeak = before;
        cwmesh::Mesh above, below;
        graph::PlaneCut().cutMesh(mesh, centre, normal, above, below);
        peak = std::max(peak, g_heapPeak.load() - before);
        capped = above.triangleCount() + below.triangleCount();
        benchmark::DoNotOptimize(above.indices.data());
    }
    report(state, mesh);
    state.counters["halvesTriangles"] = static_cast<double>(capped);
    state.counters["cutPeakMiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

void BM_CutMesh(benchmark::State& state)
{
    const std::shared_ptr<cwmesh::Mesh> mesh = loadTorus(state);
    if (!mesh)
    {
        state.SkipWithError("load failed");
        return;
    }
    cutThroughCentre(state, *mesh);
}

const char* const kRealMeshes[] = {
    "/usr/share/PrusaSlicer/shapes/M3x10_screw.stl",
    "/usr/share/PrusaSlicer/shapes/bunny.stl",
};

void BM_RealMesh(benchmark::State& state)
{
    const char* path = kRealMeshes[state.range(0)];
    const auto mesh = cwmesh::MeshLoader::loadMesh(path, nullptr, nullptr);
    if (!mesh)
    {
        state.SkipWithError(path);
        return;
    }
    state.SetLabel(path);
    cutThroughCentre(state, *mesh);
}
} // namespace

BENCHMARK(BM_LoadStl)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutMesh)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
