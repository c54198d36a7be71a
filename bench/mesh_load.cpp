// Model loading as the user sees it: read + weld + normals + box, on files this program
// generates itself. Peak memory is reported as the process's maximum resident size.
#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace cwmesh;

namespace
{
std::string benchFile(const std::string& name)
{
    return "/tmp/cwmesh_bench_" + std::to_string(getpid()) + "_" + name;
}

// ring x tube steps x 2 triangles.
std::shared_ptr<Mesh> torus(int tubeSteps, int ringSteps)
{
    return Simple3DObject::makeTorus(50.0f, 10.0f, tubeSteps, ringSteps);
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void loadFile(benchmark::State& state, const std::string& path)
{
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        const auto mesh = MeshLoader::loadMesh(path, nullptr, nullptr);
        if (!mesh)
        {
            state.SkipWithError("load failed");
            break;
        }
        triangles = mesh->triangleCount();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peakMiB"] = peakMiB();
    std::remove(path.c_str());
}
} // namespace

static void BM_LoadBinaryStl2M(benchmark::State& state)
{
    const std::string path = benchFile("binary.stl");
    MeshLoader::saveMesh(path, {{torus(1000, 1000), Matrix4::identity}}, true, nullptr, nullptr);
    loadFile(state, path);
}
BENCHMARK(BM_LoadBinaryStl2M)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_LoadAsciiStl500k(benchmark::State& state)
{
    const std::string path = benchFile("ascii.stl");
    MeshLoader::saveMesh(path, {{torus(500, 500), Matrix4::identity}}, false, nullptr, nullptr);
    loadFile(state, path);
}
BENCHMARK(BM_LoadAsciiStl500k)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_WriteCwm2M(benchmark::State& state)
{
    const auto mesh = torus(1000, 1000);
    const std::string path = benchFile("slice.cwm");
    for (auto _ : state)
    {
        if (MeshLoader::saveMesh(path, {{mesh, Matrix4::identity}}, true, nullptr, nullptr) != 0)
        {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.counters["triangles"] = static_cast<double>(mesh->triangleCount());
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteCwm2M)->Unit(benchmark::kMillisecond)->Iterations(3);
