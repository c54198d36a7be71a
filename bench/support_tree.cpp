// Tree support planning.
//
// TiltedTorus: a 200,000-triangle torus tilted by 30 degrees, 20 mm above the plate; the
// cold slicing of the model (SliceTorus) and the planning of its contacts (PlanTorus) run
// side by side. Goal: planning at most 1.5x the slicing time.
// FlatOverhang: a 100 x 100 mm slab at 30 mm, its about 800 contacts on one layer. Goal:
// under 1 s.
// ManyContacts: 5,000 contacts spread over 300 layers above an empty plate, where the
// pairing search (quadratic per chunk of 250) dominates; reports the peak heap of a run and
// the heap left over after 20 runs in a row (goal: flat, 0).
//
// The contacts come from the test scenes' overhang sampler: every stationSpace along and
// inside each layer's overhang, as the support layout hands them over.
#include "../support/tests/TreePlanTestSupport.h"

#include "HeapCounter.h"
#include "ModelSliceData.h"
#include "PathPlanning.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
using support::PathPlanning;
using support::SupportParam;
using support::SupportPath;

support::ModelInfo tiltedTorus()
{
    // 2 x 200 x 500 triangles.
    auto mesh = cwmesh::Simple3DObject::makeTorus(30.0f, 10.0f, 200, 500);
    const float a = 30.0f * 0.017453292f;
    cwmesh::Matrix4 m;
    m[1][1] = std::cos(a);
    m[1][2] = -std::sin(a);
    m[2][1] = std::sin(a);
    m[2][2] = std::cos(a);
    m[0][3] = 60.0f;
    m[1][3] = 60.0f;
    m[2][3] = 45.0f;
    support::ModelInfo info;
    support::MeshInfo placed;
    placed.mesh = mesh;
    placed.matrix = m;
    info.models.push_back(placed);
    return info;
}

struct Planned
{
    support::ModelInfo info;
    support::ModelSliceData cache;
    std::vector<SupportPath> contacts;

    explicit Planned(support::ModelInfo models)
        : info(std::move(models))
    {
        cache.sliceModel(info, SupportParam(), nullptr, nullptr, 0, 10);
        contacts = treeplan::contactsOf(cache, SupportParam());
    }
};

void plan(benchmark::State& state, Planned& scene)
{
    std::size_t roots = 0;
    for (auto _ : state)
    {
        PathPlanning planner(&scene.cache);
        planner.setSupportParam(SupportParam());
        PathPlanning::NodeList out;
        planner.generatePaths(scene.contacts, out, nullptr, nullptr, 22, 95);
        roots = out.size();
    }
    state.counters["contacts"] = static_cast<double>(scene.contacts.size());
    state.counters["roots"] = static_cast<double>(roots);
}

void BM_SliceTorus(benchmark::State& state)
{
    const support::ModelInfo info = tiltedTorus();
    for (auto _ : state)
    {
        support::ModelSliceData cache;
        cache.sliceModel(info, SupportParam(), nullptr, nullptr, 0, 10);
        benchmark::DoNotOptimize(cache.layerPolygons().size());
    }
}
BENCHMARK(BM_SliceTorus)->Unit(benchmark::kMillisecond);

void BM_PlanTorus(benchmark::State& state)
{
    static Planned scene(tiltedTorus());
    plan(state, scene);
}
BENCHMARK(BM_PlanTorus)->Unit(benchmark::kMillisecond);

void BM_FlatOverhang(benchmark::State& state)
{
    static Planned scene(treeplan::sceneOf({treeplan::box(0, 0, 30, 100, 100, 31)}));
    plan(state, scene);
}
BENCHMARK(BM_FlatOverhang)->Unit(benchmark::kMillisecond);

std::vector<SupportPath> scattered(int count, int layers)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<ClipperLib::cInt> across(0, 200000);
    std::uniform_int_distribution<int> up(1, layers);
    std::vector<SupportPath> out(count);
    for (SupportPath& path : out)
    {
        path.points.push_back({across(random), across(random), up(random)});
        path.normal[2] = -1.0f;
        path.modelIndex = 0;
    }
    return out;
}

void BM_ManyContacts(benchmark::State& state)
{
    support::ModelSliceData empty;
    const std::vector<SupportPath> contacts = scattered(5000, 300);
    long long peak = 0, leftOver = 0;
    for (auto _ : state)
    {
        const long long before = g_heapNow.load();
        g_heapPeak = before;
        for (int run = 0; run < 20; ++run)
        {
            PathPlanning planner(&empty);
            planner.setSupportParam(SupportParam());
            PathPlanning::NodeList roots;
            planner.generatePaths(contacts, roots, nullptr, nullptr, 22, 95);
            benchmark::DoNotOptimize(roots.size());
        }
        peak = g_heapPeak.load() - before;
        leftOver = g_heapNow.load() - before;
    }
    state.counters["runs"] = 20;
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["left_after_20_B"] = static_cast<double>(leftOver);
}
BENCHMARK(BM_ManyContacts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
