// Support picks run on every hover while supports are edited: a model with a few hundred
// tree supports, whose parts share the generator's unit shapes, must answer quickly.
#include "MeshModel.h"
#include "Simple3DObject.h"
#include "Support.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Marks the lists as made: the benchmark draws nothing and needs no OpenGL context.
std::shared_ptr<cwmesh::Mesh> shape(std::shared_ptr<cwmesh::Mesh> mesh)
{
    mesh->displayLists = {0};
    return mesh;
}

// A grid of n x n supports, each a post with a tip and a base sharing three unit shapes,
// every fourth one carrying a branch.
std::shared_ptr<graph::MeshModel> supportedModel(int n)
{
    auto model = std::make_shared<graph::MeshModel>(shape(cwmesh::Simple3DObject::makeCube(1.0f)));
    const auto post = shape(cwmesh::Simple3DObject::makeCylinder(1.0f, 1.0f, 16));
    const auto tip = shape(cwmesh::Simple3DObject::makeCylinder(0.3f, 1.0f, 16));
    const auto base = shape(cwmesh::Simple3DObject::makeCylinder(1.8f, 1.0f, 16));
    for (int i = 0; i < n * n; ++i)
    {
        const cwmesh::Vector3 top(float(i % n) * 5.0f, float(i / n) * 5.0f, 20.0f);
        const cwmesh::Vector3 bottom(top.x, top.y, 0.0f);
        auto s = std::make_shared<graph::Support>();
        s->addRenderMesh(tip, graph::Support::makeTransformMatrix(top, top - cwmesh::Vector3(0, 0, 1), true));
        s->addRenderMesh(post, graph::Support::makeTransformMatrix(top - cwmesh::Vector3(0, 0, 1),
                                                                   bottom + cwmesh::Vector3(0, 0, 1), true));
        s->addRenderMesh(base, graph::Support::makeTransformMatrix(bottom + cwmesh::Vector3(0, 0, 1), bottom, true));
        if (i % 4 == 0)
        {
            auto branch = std::make_shared<graph::Support>();
            branch->addRenderMesh(post, graph::Support::makeTransformMatrix(top + cwmesh::Vector3(2, 0, 5), top, true));
            s->addChild(branch);
        }
        model->addSupport(s);
    }
    return model;
}

void BM_SupportHoverPick(benchmark::State& state)
{
    const auto model = supportedModel(static_cast<int>(state.range(0)));
    int k = 0;
    for (auto _ : state)
    {
        graph::PickInfo info;
        const float x = float(k++ % 40) * 1.3f;
        const cwmesh::Ray ray({x, x * 0.7f, 50.0f}, cwmesh::Vector3(0.05f, 0.02f, -1.0f).normalisedCopy());
        benchmark::DoNotOptimize(model->pointPickSupport(info, ray));
    }
    state.SetLabel(std::to_string(model->getAllSupportCount()) + " supports");
}
BENCHMARK(BM_SupportHoverPick)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace
