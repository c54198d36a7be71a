// Resting-plane search as run on every model load.
#include "MeshLevel.h"
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

using namespace cwmesh;

static void BM_GetLevelPlaneTorus(benchmark::State& state)
{
    const int ringSegments = static_cast<int>(state.range(0));
    // 500 tube steps x ring steps x 2 triangles.
    const auto torus = Simple3DObject::makeTorus(50.0f, 10.0f, 500, ringSegments);
    for (auto _ : state)
    {
        Plane plane;
        benchmark::DoNotOptimize(MeshLevel::getLevelPlane(*torus, plane));
    }
    state.SetComplexityN(static_cast<int64_t>(torus->triangleCount()));
    state.counters["triangles"] = static_cast<double>(torus->triangleCount());
}
BENCHMARK(BM_GetLevelPlaneTorus)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
