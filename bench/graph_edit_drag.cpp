// The view redraws on every mouse move of a drag, so one drag step on a large model must stay
// well under a frame (16 ms); the ring under the pointer is asked on every hover.
#include "BaseFrame.h"
#include "Camera.h"
#include "CommandManager.h"
#include "MeshModel.h"
#include "ModelManipulation.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include "BenchGlContext.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}

// An orthographic view of one millimetre per pixel from the front and above.
void fixView()
{
    graph::Scene* s = scene();
    if (!s->m_baseFrame)
        s->addFrame(new graph::BaseFrame({200, 200, 200}, s));
    s->setCamera(new graph::Camera({0, -500, 500}, cwmesh::Vector3::zero, {0, 0, 1}));
    const int viewport[4] = {0, 0, 800, 600};
    std::copy(viewport, viewport + 4, s->m_viewport);
    const double n = 1.0, f = 5000.0;
    const double projection[16] = {1.0 / 400, 0, 0, 0, 0, 1.0 / 300, 0, 0, 0, 0, -2.0 / (f - n), 0,
                                   0,         0, -(f + n) / (f - n), 1};
    std::copy(projection, projection + 16, s->m_projection);
}

// A picked sphere of about two million vertices; its lists are marked as made, as it is
// never drawn here.
std::shared_ptr<graph::MeshModel> pickedSphere()
{
    static std::shared_ptr<graph::MeshModel> model;
    if (!model)
    {
        auto mesh = cwmesh::Simple3DObject::makeSphere(40.0f, 1415, 1415);
        mesh->displayLists = {0};
        model = std::make_shared<graph::MeshModel>(mesh);
        scene()->addModel(model);
        graph::Singleton<graph::PickContainer>::instance()->addModel(model);
    }
    fixView();
    return model;
}

// One step of a drag of the mode, the pointer going back and forth so that the model does
// not run away; a step is the undo of the last one, the new one, the box and the texts.
void dragSteps(benchmark::State& state, graph::DraggingMode mode)
{
    const auto model = pickedSphere();
    graph::ModelManipulation gizmo;
    gizmo.setDraggingMode(mode);
    gizmo.beginDrag({400, 300});
    int k = 0;
    for (auto _ : state)
    {
        const float d = float(k++ % 40);
        gizmo.drag({400 + d, 300 + d}, false);
        benchmark::DoNotOptimize(gizmo.m_textX.text);
    }
    gizmo.endDrag();
    graph::Singleton<graph::CommandManager>::instance()->undo();
    state.SetLabel(std::to_string(model->mesh()->vertices.size()) + " vertices");
}

void BM_TranslateStep(benchmark::State& state)
{
    dragSteps(state, graph::DM_TRANSLATE);
}
BENCHMARK(BM_TranslateStep)->Unit(benchmark::kMillisecond);

void BM_ScaleStep(benchmark::State& state)
{
    dragSteps(state, graph::DM_SCALE);
}
BENCHMARK(BM_ScaleStep)->Unit(benchmark::kMillisecond);

// The hover pick of the rings around the large model, over and off the rings.
void BM_PickRotateAxis(benchmark::State& state)
{
    if (!context().ok())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    pickedSphere();
    graph::ModelManipulation gizmo;
    scene()->setModelManipulation(&gizmo);
    gizmo.setDraggingMode(graph::DM_ROTATE);
    // The rings' meshes are made when they are first drawn.
    gizmo.render();
    int k = 0;
    for (auto _ : state)
    {
        const float x = 250.0f + float(k++ % 300);
        benchmark::DoNotOptimize(gizmo.pickRotateAxis({x, 330.0f}));
    }
    scene()->setModelManipulation(nullptr);
}
BENCHMARK(BM_PickRotateAxis)->Unit(benchmark::kMicrosecond);

} // namespace
