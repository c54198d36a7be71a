// Picking runs on every mouse move over the view and must stay interactive on large
// meshes; display-list compilation bounds how fast a loaded model appears.
#include "BenchGlContext.h"
#include "RenderMesh.h"
#include "TriangleBvh.h"
#include "base/Mesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{

// A bumpy square sheet of 2 n^2 triangles, so that rays meet varying depths.
std::shared_ptr<cwmesh::Mesh> makeSheet(int n)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    mesh->vertices.reserve(static_cast<std::size_t>(n + 1) * (n + 1));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh->vertices.emplace_back(static_cast<float>(x), static_cast<float>(y),
                                        std::sin(x * 0.05f) * std::cos(y * 0.05f) * 10.0f);
    const auto at = [n](int x, int y) { return static_cast<std::uint32_t>(y * (n + 1) + x); };
    mesh->indices.reserve(static_cast<std::size_t>(n) * n * 6);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            mesh->indices.insert(mesh->indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y),
                                                       at(x + 1, y + 1), at(x, y + 1)});
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

// The holder of a mesh whose lists already exist, so that setup compiles nothing.
graph::RenderMesh pickOnly(const std::shared_ptr<cwmesh::Mesh>& mesh)
{
    mesh->displayLists = {0};
    return graph::RenderMesh(mesh);
}

const std::shared_ptr<cwmesh::Mesh>& millionTriangles()
{
    static const auto mesh = makeSheet(708); // 1,002,528 triangles
    return mesh;
}

// Picks after the first: the mesh's pick index already exists. Argument 0 looks straight
// down; 1 slants across the sheet, through many more boxes.
void BM_PointPickMillionTriangles(benchmark::State& state)
{
    const auto& mesh = millionTriangles();
    const graph::RenderMesh renderMesh = pickOnly(mesh);
    const bool slanted = state.range(0) != 0;
    const cwmesh::Vector3 direction = slanted ? cwmesh::Vector3(0.3f, 1.0f, -0.2f) : cwmesh::Vector3(0, 0, -1);
    std::vector<graph::RenderMesh::PickResult> hits;
    renderMesh.pointPick({{1.5f, 1.5f, 100.0f}, direction}, hits);
    float x = 1.5f;
    for (auto _ : state)
    {
        renderMesh.pointPick({{x, slanted ? -50.0f : 353.3f, slanted ? 60.0f : 100.0f}, direction}, hits);
        benchmark::DoNotOptimize(hits.data());
        x = x > 700.0f ? 1.5f : x + 7.0f;
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_PointPickMillionTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first pick of a mesh builds its index; this is the pause a user may notice.
void BM_BuildPickIndexMillionTriangles(benchmark::State& state)
{
    const auto& mesh = millionTriangles();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        graph::TriangleBvh::invalidate(mesh.get());
        bytes = graph::TriangleBvh::forMesh(mesh)->memoryBytes();
    }
    state.counters["bytes/triangle"] = static_cast<double>(bytes) / static_cast<double>(mesh->triangleCount());
}
BENCHMARK(BM_BuildPickIndexMillionTriangles)->Unit(benchmark::kMillisecond);

void BM_CompileDisplayLists(benchmark::State& state)
{
    if (!context().ok())
    {
        state.SkipWithError("no OpenGL context (run under an X server)");
        return;
    }
    const auto mesh = makeSheet(static_cast<int>(state.range(0)));
    graph::RenderMesh renderMesh;
    renderMesh.setMesh(mesh);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderMesh.generateDisplayList());
    state.counters["triangles"] = static_cast<double>(mesh->triangleCount());
}
// 2 M triangles is the target size; the small size keeps a default run short.
BENCHMARK(BM_CompileDisplayLists)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
