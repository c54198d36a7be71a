// Support slicing of a closed 1 M-triangle sphere 50 mm across, standing on the plate.
//
// FindAndCut: finding and cutting the facets that every layer plane crosses, through the
// per-layer facet index (Indexed) and by testing every facet on every layer (Reference);
// the two are checked once to give the same segments. DoSlice: the whole mesh pass with
// outlines. SliceModelCold: the slice cache from placed meshes, reporting its peak heap
// growth per triangle (operator new is counted below). SliceModelHit: an unchanged second
// call. Goals: Indexed at least 10x faster than Reference; 0.05 mm at most 2.2x the
// 0.1 mm time; under 64 bytes per triangle; a hit in microseconds.
//
// RealMesh runs the same comparison on meshes shipped with the slicer package installed
// beside this program (a screw and a scanned animal).
#include "FacetLayerIndex.h"
#include "MeshLoader.h"
#include "ModelSliceData.h"
#include "Simple3DObject.h"
#include "StlSlicer.h"
#include "TriMesh.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};

void* counted(void* p)
{
    if (!p)
        throw std::bad_alloc();
    const long long now = g_heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now))
    {
    }
    return p;
}

void uncounted(void* p)
{
    if (p)
    {
        g_heapNow -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}
} // namespace

void* operator new(std::size_t n)
{
    return counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n)
{
    return counted(std::malloc(n ? n : 1));
}
void operator delete(void* p) noexcept
{
    uncounted(p);
}
void operator delete[](void* p) noexcept
{
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    uncounted(p);
}

namespace
{
using Placed = std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>;

Placed sphere()
{
    // 1000 slices x 500 bands: 2 x 1000 x 500 triangles.
    static const Placed placed = [] {
        cwmesh::Matrix4 m;
        m[2][3] = 25.0f;
        return Placed{cwmesh::Simple3DObject::makeSphere(25.0f, 1000, 501), m};
    }();
    return placed;
}

const support::TriMesh& sphereTriMesh()
{
    static const support::TriMesh mesh(sphere(), 0);
    return mesh;
}

int layerCount(const support::TriMesh& mesh, float layerHeight)
{
    const int d = support::StlSlicer::layerMicrons(layerHeight);
    return static_cast<int>((static_cast<float>(mesh.aabb.maxZ) + 0.5f * d) / d);
}

// Segments of all layers, the crossed facets found through the index or by testing every
// facet on every layer.
std::size_t cutAll(const support::TriMesh& mesh, float layerHeight, bool indexed,
                   std::vector<support::StlSlicer::Segment>* all)
{
    const int d = support::StlSlicer::layerMicrons(layerHeight);
    const int n = layerCount(mesh, layerHeight);
    support::FacetLayerIndex index(mesh, d, indexed ? n : 0);
    std::vector<support::StlSlicer::Segment> segments;
    std::unordered_map<int, int> facetSegment;
    std::size_t total = 0;
    for (int i = 0; i < n; ++i)
    {
        segments.clear();
        facetSegment.clear();
        const int z = d / 2 + d * i;
        if (indexed)
            support::StlSlicer::intersectFacets(mesh.vertices, mesh.facets, index.next(), z, segments, facetSegment);
        else
            support::StlSlicer::intersectFacets(mesh.vertices, mesh.facets, z, segments, facetSegment);
        total += segments.size();
        if (all)
            all->insert(all->end(), segments.begin(), segments.end());
    }
    return total;
}

bool sameSegments(const support::TriMesh& mesh, float layerHeight)
{
    std::vector<support::StlSlicer::Segment> a, b;
    cutAll(mesh, layerHeight, true, &a);
    cutAll(mesh, layerHeight, false, &b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].facet != b[i].facet || !(a[i].from == b[i].from) || !(a[i].to == b[i].to))
            return false;
    return true;
}

float heightOf(const benchmark::State& state)
{
    return static_cast<float>(state.range(0)) / 1000.0f;
}

void findAndCut(benchmark::State& state, const support::TriMesh& mesh, bool indexed)
{
    const float h = heightOf(state);
    if (!sameSegments(mesh, h))
    {
        state.SkipWithError("indexed and reference segments differ");
        return;
    }
    std::size_t segments = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(segments = cutAll(mesh, h, indexed, nullptr));
    state.counters["layers"] = layerCount(mesh, h);
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["triangles"] = static_cast<double>(mesh.facets.size());
}

void BM_FindAndCut_Indexed(benchmark::State& state)
{
    findAndCut(state, sphereTriMesh(), true);
}

void BM_FindAndCut_Reference(benchmark::State& state)
{
    findAndCut(state, sphereTriMesh(), false);
}

void BM_DoSlice(benchmark::State& state)
{
    const std::vector<support::TriMesh> meshes{sphereTriMesh()};
    std::size_t rings = 0;
    for (auto _ : state)
    {
        support::SliceData out;
        support::StlSlicer().doSlice(meshes, heightOf(state), out);
        rings = 0;
        for (const support::LayerData& layer : out.layers)
            rings += layer.models[0].polygons.size();
        benchmark::DoNotOptimize(rings);
    }
    state.counters["rings"] = static_cast<double>(rings);
}

support::ModelInfo sphereInfo()
{
    support::ModelInfo info;
    support::MeshInfo m;
    std::tie(m.mesh, m.matrix) = sphere();
    info.models.push_back(m);
    return info;
}

void BM_SliceModelCold(benchmark::State& state)
{
    const support::ModelInfo info = sphereInfo();
    support::SupportParam param;
    param.layerHeight = heightOf(state);
    double perTriangle = 0.0;
    for (auto _ : state)
    {
        support::ModelSliceData cache;
        const long long before = g_heapNow.load();
        g_heapPeak = before;
        cache.sliceModel(info, param, nullptr, nullptr, 0, 100);
        perTriangle = static_cast<double>(g_heapPeak.load() - before) / (info.models[0].mesh->indices.size() / 3);
        benchmark::DoNotOptimize(cache.sliceData().layers.size());
    }
    state.counters["peakBytesPerTriangle"] = perTriangle;
}

void BM_SliceModelHit(benchmark::State& state)
{
    const support::ModelInfo info = sphereInfo();
    support::SupportParam param;
    param.layerHeight = heightOf(state);
    support::ModelSliceData cache;
    cache.sliceModel(info, param, nullptr, nullptr, 0, 100);
    for (auto _ : state)
    {
        cache.sliceModel(info, param, nullptr, nullptr, 0, 100);
        benchmark::DoNotOptimize(cache.sliceData().layers.size());
    }
}

const char* const kRealMeshes[] = {
    "/usr/share/PrusaSlicer/shapes/M3x10_screw.stl",
    "/usr/share/PrusaSlicer/shapes/bunny.stl",
};

// Loaded once, standing on the plate; the loader's messages would interleave with the table.
const support::TriMesh* realTriMesh(int which)
{
    static std::map<int, std::unique_ptr<support::TriMesh>> loaded;
    auto& slot = loaded[which];
    if (!slot)
    {
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        const auto mesh = cwmesh::MeshLoader::loadMesh(kRealMeshes[which], nullptr, nullptr);
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        close(devNull);
        if (!mesh)
            return nullptr;
        cwmesh::Matrix4 m;
        m[2][3] = -mesh->aabb.min.z;
        slot = std::make_unique<support::TriMesh>(Placed{mesh, m}, 0);
    }
    return slot.get();
}

void realMesh(benchmark::State& state, bool indexed)
{
    const int which = static_cast<int>(state.range(1));
    const support::TriMesh* tri = realTriMesh(which);
    if (!tri)
    {
        state.SkipWithError(kRealMeshes[which]);
        return;
    }
    state.SetLabel(kRealMeshes[which]);
    findAndCut(state, *tri, indexed);
}

void BM_RealMesh_Indexed(benchmark::State& state)
{
    realMesh(state, true);
}

void BM_RealMesh_Reference(benchmark::State& state)
{
    realMesh(state, false);
}

} // namespace

// Layer heights in micrometres.
BENCHMARK(BM_FindAndCut_Indexed)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAndCut_Reference)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoSlice)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliceModelCold)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SliceModelHit)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealMesh_Indexed)->Args({100, 0})->Args({50, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealMesh_Reference)->Args({100, 0})->Args({50, 1})->Unit(benchmark::kMillisecond);
