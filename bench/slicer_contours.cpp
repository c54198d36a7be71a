// Meshing one contour layer of many separate contours: the nesting of 20,000 contours should
// take well under a second, growing about linearly with the number of contours.
#include "SlcMesher.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

cwmesh::slc_data_t gridLayer(int contours)
{
    cwmesh::slc_data_t stack;
    stack.layerThickness = 0.2f;
    stack.layers.emplace_back();
    const int side = static_cast<int>(std::ceil(std::sqrt(double(contours))));
    for (int i = 0; i < contours; ++i)
    {
        const float x = 3.0f * float(i % side), y = 3.0f * float(i / side);
        stack.layers[0].push_back({{x, y}, {x + 2, y}, {x + 2, y + 2}, {x, y + 2}});
    }
    return stack;
}

void BM_SeparateContours(benchmark::State& state)
{
    const cwmesh::slc_data_t stack = gridLayer(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        cwmesh::Mesh mesh;
        benchmark::DoNotOptimize(cwslicer::meshFromContours(stack, mesh));
    }
}
BENCHMARK(BM_SeparateContours)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
