// Tessellating one contour of 2,001 points: a clean one, and a star whose edges cross some
// two million times. The tangled one is refused after its crossings are counted and should
// cost a small multiple of the clean one, not the minute the full tessellation takes.
#include "GluPoly2Tri.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

std::vector<double> starContour(int n, int step)
{
    std::vector<double> coords;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * double((i * step) % n) / double(n);
        coords.insert(coords.end(), {100.0 * std::cos(a), 100.0 * std::sin(a), 0.0});
    }
    return coords;
}

void BM_Tessellate(benchmark::State& state)
{
    const int n = 2001;
    const std::vector<double> coords = starContour(n, static_cast<int>(state.range(0)));
    const std::vector<std::int32_t> ends = {n};
    for (auto _ : state)
    {
        std::vector<double> added;
        std::vector<std::int32_t> triangles;
        cwmesh::GluPoly2Tri tessellator;
        benchmark::DoNotOptimize(tessellator.getIndex(coords.data(), n, ends, added, triangles));
    }
}
BENCHMARK(BM_Tessellate)->ArgName("step")->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
