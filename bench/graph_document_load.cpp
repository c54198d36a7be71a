// Opening a large model as the user does: read, resting plane, mesh check and the model with
// its display lists (ModelManagerImpl::loadModel), beside the plain read of the same file
// (MeshLoader::loadMesh) in the same run. The goal is loadModel without the display lists
// within 1.5 times the plain read. The lists are compiled on an offscreen context and timed
// on their own ("lists"), so that the software renderer's compile time can be taken out.
#include "BenchGlContext.h"
#include "BinaryStl2M.h"
#include "MeshLevel.h"
#include "MeshLoader.h"
#include "MeshModel.h"
#include "ModelManagerImpl.h"
#include "RenderMesh.h"
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace graph;

namespace
{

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

// A 3MF file as another program writes it: a 500 k-triangle torus saved as STL and exported
// to 3MF by prusa-slicer, opened through the model manager beside the same mesh as STL.
class Exported3mf
{
public:
    static const Exported3mf& get()
    {
        static Exported3mf files;
        return files;
    }
    std::string stl, threeMf;
    bool ok = false;

private:
    Exported3mf()
        : stl("/tmp/cwbench_" + std::to_string(getpid()) + "_500k.stl"),
          threeMf("/tmp/cwbench_" + std::to_string(getpid()) + "_500k.3mf")
    {
        const auto torus = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, 500, 500);
        cwmesh::MeshLoader::saveMesh(stl, {{torus, cwmesh::Matrix4::identity}}, true, nullptr, nullptr);
        const std::string command = "prusa-slicer --export-3mf -o '" + threeMf + "' '" + stl + "' >/dev/null 2>&1";
        ok = std::system(command.c_str()) == 0;
    }
    ~Exported3mf()
    {
        std::remove(stl.c_str());
        std::remove(threeMf.c_str());
    }
};

void loadThroughManager(benchmark::State& state, const std::string& path)
{
    if (!context().ok() || !Exported3mf::get().ok)
    {
        state.SkipWithError("no OpenGL context or prusa-slicer could not export the 3MF file");
        return;
    }
    ModelManagerImpl manager;
    for (auto _ : state)
    {
        ModelPtrs out;
        bool hasError = false;
        if (manager.loadModel(out, hasError, QString::fromStdString(path), nullptr, nullptr) != 0 || out.empty())
        {
            state.SkipWithError("load failed");
            break;
        }
    }
}

void BM_ModelManagerLoadExported3mf(benchmark::State& state)
{
    loadThroughManager(state, Exported3mf::get().threeMf);
}

void BM_ModelManagerLoadSameAsStl(benchmark::State& state)
{
    loadThroughManager(state, Exported3mf::get().stl);
}

BENCHMARK(BM_MeshLoaderLoadMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelManagerLoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelManagerLoadExported3mf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelManagerLoadSameAsStl)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
