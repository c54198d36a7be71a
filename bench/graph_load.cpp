// Opening a large model as the user does: read, resting plane, mesh check and the model with
// its display lists (ModelManagerImpl::loadModel), beside the plain read of the same file
// (MeshLoader::loadMesh) in the same run. The goal is loadModel without the display lists
// within 1.5 times the plain read. The lists are compiled on an offscreen context and timed
// on their own ("lists"), so that the software renderer's compile time can be taken out.
#include "BenchGlContext.h"
#include "MeshLevel.h"
#include "MeshLoader.h"
#include "MeshModel.h"
#include "ModelManagerImpl.h"
#include "RenderMesh.h"
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace graph;

namespace
{

// A 2 M-triangle torus as a binary STL file, removed at exit.
class BinaryStl2M
{
public:
    static const std::string& path()
    {
        static BinaryStl2M file;
        return file.m_path;
    }

private:
    BinaryStl2M() : m_path("/tmp/graph_bench_" + std::to_string(getpid()) + "_load.stl")
    {
        const auto torus = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, 1000, 1000);
        cwmesh::MeshLoader::saveMesh(m_path, {{torus, cwmesh::Matrix4::identity}}, true, nullptr, nullptr);
    }
    ~BinaryStl2M() { std::remove(m_path.c_str()); }
    std::string m_path;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_MeshLoaderLoadMesh(benchmark::State& state)
{
    const std::string& path = BinaryStl2M::path();
    for (auto _ : state)
        benchmark::DoNotOptimize(cwmesh::MeshLoader::loadMesh(path, nullptr, nullptr));
}

// The whole load, and per iteration the share of each step run alone on the same file.
void BM_ModelManagerLoadModel(benchmark::State& state)
{
    if (!context().ok())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const QString path = QString::fromStdString(BinaryStl2M::path());
    ModelManagerImpl manager;
    double level = 0, check = 0, lists = 0;
    for (auto _ : state)
    {
        ModelPtrs out;
        bool hasError = false;
        if (manager.loadModel(out, hasError, path, nullptr, nullptr) != 0 || hasError)
        {
            state.SkipWithError("load failed or found errors");
            break;
        }
        state.PauseTiming();
        const auto mesh = std::static_pointer_cast<MeshModel>(out[0])->mesh();
        auto start = std::chrono::steady_clock::now();
        cwmesh::Plane plane;
        cwmesh::MeshLevel::getLevelPlane(*mesh, plane);
        level += seconds(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(manager.isMeshError(mesh));
        check += seconds(start);
        start = std::chrono::steady_clock::now();
        RenderMesh(mesh).generateDisplayList();
        lists += seconds(start);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["level_s"] = level / n;
    state.counters["check_s"] = check / n;
    state.counters["lists_s"] = lists / n;
}

BENCHMARK(BM_MeshLoaderLoadMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelManagerLoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
