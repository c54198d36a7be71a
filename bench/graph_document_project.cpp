// Saving and opening a project of one 2 M-triangle mesh (about 100 MB) beside the plain cwm
// writer and reader of the same mesh in the same run. The goals: the project save within 1.5
// times the cwm write, the open, less the making of the model with its display lists
// (BM_MeshModelLists, timed on its own), within 1.5 times the cwm read.
// The counter "reports" shows that progress advances during the blocks.
#include "CWMParser.h"
#include "MeshModel.h"
#include "ProjectManagerImpl.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace graph;

namespace
{

const std::shared_ptr<cwmesh::Mesh>& torus()
{
    static const auto mesh = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, 1000, 1000);
    return mesh;
}

std::string file(const char* ext)
{
    return "/tmp/cwbench_" + std::to_string(getpid()) + "_project." + ext;
}

void count(int, void* user)
{
    ++*static_cast<int*>(user);
}

void putIntoScene()
{
    ScaffoldInfo level;
    level.models = {std::make_shared<MeshModel>(torus())};
    Singleton<Scene>::instance()->resetScaffold({level});
}

void BM_CwmWrite(benchmark::State& state)
{
    cwmesh::CWMParser parser;
    for (auto _ : state)
        parser.save(file("cwm"), {{torus(), cwmesh::Matrix4::identity}}, nullptr, nullptr);
}

void BM_CwmRead(benchmark::State& state)
{
    cwmesh::CWMParser parser;
    parser.save(file("cwm"), {{torus(), cwmesh::Matrix4::identity}}, nullptr, nullptr);
    for (auto _ : state)
    {
        cwmesh::Mesh mesh;
        parser.load(mesh, file("cwm"), nullptr, nullptr);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    std::remove(file("cwm").c_str());
}

void BM_ProjectSave(benchmark::State& state)
{
    putIntoScene();
    ProjectManagerImpl manager;
    int reports = 0;
    for (auto _ : state)
        if (manager.saveProject(QString::fromStdString(file("vxp")), QImage(), QImage(), count, &reports) !=
            0)
            state.SkipWithError("save failed");
    state.counters["reports"] = reports / static_cast<double>(state.iterations());
}

void BM_ProjectOpen(benchmark::State& state)
{
    putIntoScene();
    ProjectManagerImpl manager;
    manager.saveProject(QString::fromStdString(file("vxp")), QImage(), QImage(), nullptr, nullptr);
    int reports = 0;
    for (auto _ : state)
    {
        ProjectPtr project;
        if (manager.openProject(project, QString::fromStdString(file("vxp")), count, &reports) != 0)
            state.SkipWithError("open failed");
    }
    state.counters["reports"] = reports / static_cast<double>(state.iterations());
    std::remove(file("vxp").c_str());
}

// What the open spends making the model of the mesh (its display lists), to be taken out.
void BM_MeshModelLists(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto mesh = std::make_shared<cwmesh::Mesh>(*torus());
        mesh->displayLists.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(std::make_shared<MeshModel>(mesh));
    }
}

} // namespace

BENCHMARK(BM_CwmWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CwmRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshModelLists)->Unit(benchmark::kMillisecond)->Iterations(3);
