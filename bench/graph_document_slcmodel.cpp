// Contour models: building a tall stack's display lists and polygon sets bounds how fast a
// loaded SLC file appears; the hover pick runs on every mouse move (goal: under 5 ms) and a
// selection rectangle must answer within 50 ms.
#include "BenchGlContext.h"
#include "RenderSlcData.h"
#include "SlcModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{

std::vector<cwmesh::Vector2> ring(float r, int n, bool clockwise)
{
    std::vector<cwmesh::Vector2> c;
    for (int i = 0; i < n; ++i)
    {
        const float a = (clockwise ? -1.0f : 1.0f) * 6.2831853f * float(i) / float(n);
        // A little wobble, so that the contours are not perfect circles.
        const float rr = r * (1.0f + 0.05f * std::sin(7.0f * a));
        c.emplace_back(rr * std::cos(a), rr * std::sin(a));
    }
    c.push_back(c.front());
    return c;
}

// 1,000 layers of a 200-point outer contour with a 200-point hole, 0.1 mm apart.
std::shared_ptr<cwmesh::slc_data_t> tallStack()
{
    auto d = std::make_shared<cwmesh::slc_data_t>();
    d->layerThickness = 0.1f;
    for (int k = 0; k < 1000; ++k)
    {
        const float r = 30.0f + 5.0f * std::sin(float(k) * 0.01f);
        d->layers.push_back({ring(r, 200, false), ring(r * 0.5f, 200, true)});
    }
    return d;
}

const std::shared_ptr<cwmesh::slc_data_t>& stack()
{
    static const auto d = tallStack();
    return d;
}

std::shared_ptr<graph::SlcModel>& model()
{
    static std::shared_ptr<graph::SlcModel> m;
    if (!m && context().ok())
    {
        m = std::make_shared<graph::SlcModel>();
        m->setData(std::make_shared<graph::RenderSlcData>(stack()));
    }
    return m;
}

void BM_BuildListsAndPolygonSets(benchmark::State& state)
{
    if (!context().ok())
    {
        state.SkipWithError("no OpenGL context (run under an X server)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_shared<graph::RenderSlcData>(stack()));
}
BENCHMARK(BM_BuildListsAndPolygonSets)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PolygonSetsOnly(benchmark::State& state)
{
    if (!model())
    {
        state.SkipWithError("no OpenGL context (run under an X server)");
        return;
    }
    for (auto _ : state)
        model()->data()->makePolygons();
}
BENCHMARK(BM_PolygonSetsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HoverPick(benchmark::State& state)
{
    if (!model())
    {
        state.SkipWithError("no OpenGL context (run under an X server)");
        return;
    }
    float x = -40.0f;
    for (auto _ : state)
    {
        graph::PickInfo info;
        const cwmesh::Ray ray({x, 3.0f, 300.0f}, cwmesh::Vector3(0.1f, 0.05f, -1.0f).normalisedCopy());
        benchmark::DoNotOptimize(model()->pointPick(info, ray));
        x = x > 40.0f ? -40.0f : x + 1.3f;
    }
}
BENCHMARK(BM_HoverPick)->Unit(benchmark::kMillisecond);

// A rectangle inside the hole of every layer: every layer and polygon is tested and none hits.
void BM_RectanglePickMiss(benchmark::State& state)
{
    if (!model())
    {
        state.SkipWithError("no OpenGL context (run under an X server)");
        return;
    }
    const int viewport[4] = {0, 0, 1000, 1000};
    const double projection[16] = {0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, -0.001, 0, 0, 0, 0, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(model()->rectanglePick({495, 495}, {505, 505}, {}, projection, viewport));
}
BENCHMARK(BM_RectanglePickMiss)->Unit(benchmark::kMillisecond);

} // namespace
