// Every repaint draws the whole document and every mouse move over the view picks it, so
// both must stay interactive with many large models.
#include "BenchGlContext.h"
#include "MeshModel.h"
#include "PublicFunc.h"
#include "SceneManagerImpl.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QOpenGLFramebufferObject>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

constexpr int viewWidth = 800;
constexpr int viewHeight = 600;
constexpr int modelCount = 20;

// Twenty spheres of about 100,000 triangles each (2 M in all) on a 5 x 4 grid, drawn once
// so that their display lists exist.
struct SceneFixture
{
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    graph::SceneManagerImpl manager;
    std::vector<std::shared_ptr<graph::MeshModel>> models;
    std::size_t triangles = 0;

    SceneFixture()
    {
        fbo = std::make_unique<QOpenGLFramebufferObject>(viewWidth, viewHeight,
                                                         QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo->bind();
        manager.initialize(300, 300, 300);
        manager.setViewport(0, 0, viewWidth, viewHeight);
        for (int i = 0; i < modelCount; ++i)
        {
            auto model = std::make_shared<graph::MeshModel>(cwmesh::Simple3DObject::makeSphere(20.0f, 250, 201));
            model->translate({-100.0f + 50.0f * (i % 5), -75.0f + 50.0f * (i / 5), 0.0f}, false);
            triangles += model->mesh()->indices.size() / 3;
            graph::Singleton<graph::Scene>::instance()->addModel(model);
            models.push_back(model);
        }
        manager.render();
        glFinish();
    }
};

SceneFixture& fixture()
{
    static SceneFixture f;
    return f;
}

bool ready(benchmark::State& state)
{
    if (!context().ok())
    {
        state.SkipWithError("no OpenGL context");
        return false;
    }
    fixture();
    return true;
}

void BM_SceneFrame(benchmark::State& state)
{
    if (!ready(state))
        return;
    SceneFixture& f = fixture();
    for (auto _ : state)
    {
        f.manager.render();
        glFinish();
    }
    state.counters["triangles"] = static_cast<double>(f.triangles);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same display lists called directly under the same matrices: what a frame costs at least.
void BM_DisplayListsAlone(benchmark::State& state)
{
    if (!ready(state))
        return;
    SceneFixture& f = fixture();
    graph::Scene* scene = graph::Singleton<graph::Scene>::instance();
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->setFrustum();
        glMatrixMode(GL_MODELVIEW);
        double view[16];
        graph::PublicFunc::toGLMatrix(scene->getCameraViewMatrix(), view);
        glLoadMatrixd(view);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        for (const auto& model : f.models)
        {
            glPushMatrix();
            model->transform(model->fullTransformedMatrix(false));
            for (unsigned int list : model->mesh()->displayLists)
                glCallList(list);
            glPopMatrix();
        }
        glFinish();
    }
    state.counters["triangles"] = static_cast<double>(f.triangles);
}
BENCHMARK(BM_DisplayListsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hover pick of model edit, over each model in turn (a hit) and then beside it (a miss).
void BM_HoverPick(benchmark::State& state)
{
    if (!ready(state))
        return;
    SceneFixture& f = fixture();
    graph::Scene* scene = graph::Singleton<graph::Scene>::instance();
    std::vector<cwmesh::Vector3> targets;
    for (const auto& model : f.models)
    {
        const cwmesh::Vector3 c = model->aabb().getCenter();
        targets.push_back(scene->sceneToViewport(c));
        targets.push_back(scene->sceneToViewport(c + cwmesh::Vector3(24.0f, 0.0f, 0.0f)));
    }
    graph::UpdateType update = graph::UT_NONE;
    std::size_t i = 0;
    int hits = 0;
    int picks = 0;
    for (auto _ : state)
    {
        const cwmesh::Vector3& t = targets[i];
        hits += f.manager.pointPick(update, static_cast<int>(t.x), static_cast<int>(t.y), true) ? 1 : 0;
        ++picks;
        i = (i + 1) % targets.size();
    }
    state.counters["hit_share"] = picks ? static_cast<double>(hits) / picks : 0.0;
}
BENCHMARK(BM_HoverPick)->Unit(benchmark::kMicrosecond);

} // namespace

// The shader programs leave wrapper contexts behind that cannot be torn down after the
// benchmark's own context at exit, so the program ends without running exit handlers.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
}
