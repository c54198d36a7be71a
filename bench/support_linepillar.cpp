// Line and pillar support generation.
//
// LineTorus200k, PillarTorus200k: the tilted 200,000-triangle torus of the tree benchmark
// through SupportGenerator::generateSupport (line record of the settings: station space
// 0.2 mm, post 1.5 mm; pillar record with links), after clearCachedData, beside the
// model's slicing in the same run (slice_ms). Goal: gen_ms at most 5x slice_ms.
// PathNormal1M: generatePathNormal for 2,000 contacts under a 1,000,000-triangle torus.
// Link3000: linkSupports for 3,000 pillars on a 3 mm grid above an empty scene.
#include "SupportScenes.h"
#include "ModelSliceData.h"
#include "PathNode.h"
#include "Simple3DObject.h"
#include "SupportGenerator.h"
#include "SupportLink.h"
#include "SupportNormal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

namespace
{

using benchscene::Clock;
using benchscene::millisecondsSince;

// Shared body of the line and pillar benchmarks, which differ only in the param they pass. Slicing
// and generation are timed separately in each iteration, so their ratio comes from the same run.
void generate(benchmark::State& state, const support::SupportParam& param)
{
    // Static, so the mesh is built on the first call and reused by both benchmarks: 2 x 200 x 500
    // = 200,000 triangles.
    static const support::ModelInfo models = benchscene::tiltedTorus(200, 500);
    double slice = 0, gen = 0;
    std::size_t supports = 0;
    for (auto _ : state)
    {
        slice += benchscene::sliceMilliseconds(models, param);
        auto start = Clock::now();
        support::SupportGenerator generator;
        generator.clearCachedData();
        support::SupportLists lists;
        // Restarting the clock here keeps constructing the generator and clearing its caches out
        // of gen_ms.
        start = Clock::now();
        generator.generateSupport(lists, {0}, models, param, nullptr, nullptr);
        gen += millisecondsSince(start);
        // Overwritten in each iteration, so the counter reports the last run; an empty result must
        // not be indexed.
        supports = lists.empty() ? 0 : lists[0].size();
    }
    // The times are sums over the iterations, so dividing by the count gives the mean per run.
    const auto runs = static_cast<double>(state.iterations());
    state.counters["slice_ms"] = slice / runs;
    state.counters["gen_ms"] = gen / runs;
    state.counters["supports"] = static_cast<double>(supports);
}

void BM_LineTorus200k(benchmark::State& state)
{
    support::SupportParam param;
    param.type = support::Line;
    param.stationSpace = 0.2f;
    param.postDiameter = 1.5f;
    generate(state, param);
}
BENCHMARK(BM_LineTorus200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PillarTorus200k(benchmark::State& state)
{
    support::SupportParam param;
    param.type = support::Pillar;
    param.linkPillars = true;
    generate(state, param);
}
BENCHMARK(BM_PillarTorus200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PathNormal1M(benchmark::State& state)
{
    // 2 x 500 x 1000 triangles.
    static const support::ModelInfo models = benchscene::tiltedTorus(500, 1000);
    const cwmesh::AABB box = models.models[0].aabb;
    // The fixed seed gives the same contacts in every run, which keeps timings comparable.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(box.min.x, box.max.x), y(box.min.y, box.max.y), z(box.min.z, box.max.z);
    std::vector<support::SupportPath> contacts(2000);
    for (support::SupportPath& p : contacts)
    {
        // x and y go from millimetres to micrometres, z to a layer number at 0.2 mm per layer,
        // both truncated: x = 12.5 becomes 12500, z = 7.1 becomes 35.
        p.points.push_back({static_cast<ClipperLib::cInt>(x(random) * 1000), static_cast<ClipperLib::cInt>(y(random) * 1000),
                            static_cast<int>(z(random) / 0.2f)});
        p.normal[2] = -1.0f;
        p.modelIndex = 0;
    }
    for (auto _ : state)
    {
        // Each iteration starts from untouched contacts, because the call takes the paths by
        // mutable reference. The copy is part of the measured time.
        std::vector<support::SupportPath> paths = contacts;
        support::SupportNormal::generatePathNormal(paths, models, support::SupportParam());
        benchmark::DoNotOptimize(paths.data());
    }
    state.counters["contacts"] = 2000;
}
BENCHMARK(BM_PathNormal1M)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Link3000(benchmark::State& state)
{
    // Never sliced, so it holds no model; the link gets its address, so it must outlive the loop.
    support::ModelSliceData empty;
    std::vector<std::shared_ptr<support::PathNode>> pillars;
    for (int i = 0; i < 3000; ++i)
    {
        auto node = std::make_shared<support::PathNode>();
        // 60 pillars per row, 50 rows: i = 61 lands at column 1, row 1, so (3000, 3000).
        const ClipperLib::cInt px = (i % 60) * 3000, py = (i / 60) * 3000;
        // Tops range from layer 100 to 299 and differ between neighbours in a row: i = 6 gives 100
        // + 222 % 200 = 122.
        const int top = 100 + (i * 37) % 200;
        // Ordered from the tip down to the plate; with top at least 100, the middle point stays
        // above layer 0.
        node->points = {{px, py, top}, {px, py, top - 3}, {px, py, 0}};
        node->modelIndex = 0;
        pillars.push_back(node);
    }
    std::size_t out = 0;
    for (auto _ : state)
    {
        support::SupportLink link;
        link.init(&empty, support::SupportParam());
        std::vector<std::shared_ptr<support::PathNode>> linked;
        link.linkSupports(pillars, linked);
        // Counts only the nodes in the result beyond the number of pillars passed in.
        out = linked.size() - pillars.size();
    }
    state.counters["segments"] = static_cast<double>(out);
}
BENCHMARK(BM_Link3000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
