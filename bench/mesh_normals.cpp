// Normals and bounding box, run on every model load: must stay linear in the triangle count.
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

using namespace cwmesh;

namespace
{
// 1000 tube steps x range ring steps x 2 triangles: 250 -> 0.5 M, 1000 -> 2 M.
std::shared_ptr<Mesh> torusFor(const benchmark::State& state)
{
    return Simple3DObject::makeTorus(50.0f, 10.0f, 1000, static_cast<int>(state.range(0)));
}
} // namespace

static void BM_GenerateNormal(benchmark::State& state)
{
    const auto mesh = torusFor(state);
    for (auto _ : state)
    {
        mesh->generateNormal();
        benchmark::DoNotOptimize(mesh->normals.data());
    }
    state.SetComplexityN(static_cast<int64_t>(mesh->triangleCount()));
    state.counters["triangles"] = static_cast<double>(mesh->triangleCount());
}
BENCHMARK(BM_GenerateNormal)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

static void BM_UpdateBoundingBox(benchmark::State& state)
{
    const auto mesh = torusFor(state);
    for (auto _ : state)
    {
        mesh->updateBoundingBox();
        benchmark::DoNotOptimize(mesh->aabb);
    }
    state.SetComplexityN(static_cast<int64_t>(mesh->triangleCount()));
    state.counters["triangles"] = static_cast<double>(mesh->triangleCount());
}
BENCHMARK(BM_UpdateBoundingBox)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
