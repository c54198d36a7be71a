// Placing supports by hand runs on the GUI thread at every pointer move: with a warm slice
// cache one hover (pillar and line kinds) and one drag step with its release (tree kind)
// on a 500,000-triangle model must each stay under 30 ms. The first hover after entering
// support editing slices the model and is reported on its own.
#include "BaseFrame.h"
#include "Camera.h"
#include "CommandManager.h"
#include "EditManagerImpl.h"
#include "MeshModel.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "SupportCache.h"
#include "SupportGenerator.h"

#include "BenchGlContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{

graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}

struct Pixel
{
    int x;
    int y;
};

// A sphere of radius 20 mm resting on the plate, seen orthographically at 0.1 mm per pixel
// from the front and a little above, so that the underside's front is in view.
struct Bench
{
    Bench()
    {
        graph::Scene* s = scene();
        s->addFrame(new graph::BaseFrame({200, 200, 200}, s));
        s->setCamera(new graph::Camera({0, -500, 100}, cwmesh::Vector3::zero, {0, 0, 1}));
        const int viewport[4] = {0, 0, 2000, 2000};
        std::copy(viewport, viewport + 4, s->m_viewport);
        const double n = 1.0, f = 5000.0;
        const double projection[16] = {1.0 / 100, 0, 0, 0, 0, 1.0 / 100, 0, 0, 0, 0, -2.0 / (f - n), 0,
                                       0,         0, -(f + n) / (f - n), 1};
        std::copy(projection, projection + 16, s->m_projection);

        auto mesh = cwmesh::Simple3DObject::makeSphere(20.0f, 500, 500);
        // Never drawn here: its lists count as made.
        mesh->displayLists = {0};
        model = std::make_shared<graph::MeshModel>(mesh);
        model->translate({0, 0, 20}, false);
        s->addModel(model);
        s->setRenderMode(graph::RM_SUPPORT_EDIT, true);
        graph::Singleton<graph::SupportCache>::instance()->initCachedSupport();

        // 30 degrees below the equator on the front, and the plate in front of it.
        under = pixel({0, -20 * std::cos(0.5236f), 20 - 20 * std::sin(0.5236f)});
        plate = pixel({0, -22, 0});
    }

    static Pixel pixel(const cwmesh::Vector3& p)
    {
        const cwmesh::Vector3 w = scene()->sceneToViewport(p);
        return {static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))};
    }

    std::size_t triangles() const { return model->mesh()->indices.size() / 3; }

    // The normal's z under the hover point: below 0 on the underside.
    float underNormalZ()
    {
        graph::PickInfo info;
        editor.pointPickModel(info, {static_cast<float>(under.x), static_cast<float>(under.y)}, false);
        return info.normal.z;
    }

    graph::EditManagerImpl editor;
    std::shared_ptr<graph::MeshModel> model;
    Pixel under{};
    Pixel plate{};
};

Bench& bench()
{
    static Bench b;
    return b;
}

support::SupportParam kind(support::SupportType type)
{
    support::SupportParam p;
    p.type = type;
    return p;
}

bool ready(benchmark::State& state)
{
    if (context().ok())
        return true;
    state.SkipWithError("no OpenGL context");
    return false;
}

// One hover over the underside, the pointer moving by a pixel each time.
void hover(benchmark::State& state, support::SupportType type)
{
    if (!ready(state))
        return;
    Bench& b = bench();
    const support::SupportParam param = kind(type);
    // Warms the slice cache.
    b.editor.mouseMoveForSupport(b.under.x, b.under.y, param, true, true);
    int k = 0;
    for (auto _ : state)
    {
        const int d = k++ % 5;
        benchmark::DoNotOptimize(b.editor.mouseMoveForSupport(b.under.x + d, b.under.y, param, true, true));
    }
    state.SetLabel(std::to_string(b.triangles()) + " triangles, normal z " + std::to_string(b.underNormalZ()) +
                   ", preview " + (scene()->previewSupport() ? "shown" : "none"));
}

void BM_HoverPillar(benchmark::State& state)
{
    hover(state, support::Pillar);
}
BENCHMARK(BM_HoverPillar)->Unit(benchmark::kMillisecond);

void BM_HoverLine(benchmark::State& state)
{
    hover(state, support::Line);
}
BENCHMARK(BM_HoverLine)->Unit(benchmark::kMillisecond);

// Press on the underside, one drag step to the plate and the release, which records the
// support; its undo is not timed.
void BM_DragTreeStepAndRelease(benchmark::State& state)
{
    if (!ready(state))
        return;
    Bench& b = bench();
    const support::SupportParam param = kind(support::Tree);
    graph::CommandManager* commands = graph::Singleton<graph::CommandManager>::instance();
    b.editor.mouseMoveForSupport(b.under.x, b.under.y, param, true, true);
    std::size_t made = 0;
    for (auto _ : state)
    {
        b.editor.beginAddSupport(b.under.x, b.under.y);
        b.editor.dragPreviewSupport(b.plate.x, b.plate.y, param);
        b.editor.endAddSupport(b.plate.x, b.plate.y, param);
        state.PauseTiming();
        made += b.model->supports().size();
        commands->undo();
        state.ResumeTiming();
    }
    state.counters["made"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DragTreeStepAndRelease)->Unit(benchmark::kMillisecond);

// The first hover after entering support editing: the model is sliced first.
void BM_FirstHoverColdSlice(benchmark::State& state)
{
    if (!ready(state))
        return;
    Bench& b = bench();
    const support::SupportParam param = kind(support::Pillar);
    for (auto _ : state)
    {
        state.PauseTiming();
        support::SupportGenerator().clearCachedData();
        state.ResumeTiming();
        b.editor.mouseMoveForSupport(b.under.x, b.under.y, param, true, true);
    }
}
BENCHMARK(BM_FirstHoverColdSlice)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
