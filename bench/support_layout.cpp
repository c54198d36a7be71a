// Support areas and points (SupportLayout::makeLayout) against the slicing they start from.
//
// Torus: a 200,000-triangle torus (ring 30 mm, tube 10 mm) tilted 45 degrees and resting on
// the plate. SliceTorus slices it through a cold slice cache; LayoutTorus runs makeLayout on
// those slices. Goal: the layout at most 2x the slicing time.
// FlatOverhang: a 100 x 100 mm slab hanging free above a small post (about 800 points).
// ThinLattice: a 100 x 100 mm grid of 1 mm strips 5 mm apart hanging free: one part with
// hundreds of holes, whose points come from its skeleton (the Voronoi diagram's cost).
#include "SupportScenes.h"
#include "ModelSliceData.h"
#include "Simple3DObject.h"
#include "SupportLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

namespace
{

// The one torus of this program, built once.
const support::ModelInfo& tiltedTorus()
{
    static const support::ModelInfo info = benchscene::tiltedTorus();
    return info;
}

using benchscene::Clock;
using benchscene::millisecondsSince;

// The slices, and the best of three slicing times of this run in milliseconds.
const std::pair<support::SliceData, double>& torusSlices()
{
    static const std::pair<support::SliceData, double> sliced = []
    {
        std::pair<support::SliceData, double> out{{}, 1e300};
        for (int k = 0; k < 3; ++k)
        {
            support::ModelSliceData cache;
            const Clock::time_point start = Clock::now();
            cache.sliceModel(tiltedTorus(), support::SupportParam(), nullptr, nullptr, 0, 100);
            out.second = std::min(out.second, millisecondsSince(start));
            out.first = cache.sliceData();
        }
        return out;
    }();
    return sliced;
}

ClipperLib::Path rect(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt x1, ClipperLib::cInt y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Ten layers of a 4 mm post, then the given outline hanging over it.
support::SliceData overPost(const ClipperLib::Paths& top)
{
    support::SliceData s;
    support::ModelData post;
    post.polygons = {rect(48000, 48000, 52000, 52000)};
    for (int i = 0; i < 10; ++i)
        s.layers.push_back(support::LayerData{{post}});
    support::ModelData slab;
    slab.polygons = top;
    s.layers.push_back(support::LayerData{{slab}});
    return s;
}

ClipperLib::Paths lattice()
{
    ClipperLib::Paths polys{rect(0, 0, 100000, 100000)};
    // Holes 4 mm square, leaving strips 1 mm wide between them.
    for (ClipperLib::cInt x = 1000; x + 4000 <= 99000; x += 5000)
        for (ClipperLib::cInt y = 1000; y + 4000 <= 99000; y += 5000)
        {
            ClipperLib::Path hole = rect(x, y, x + 4000, y + 4000);
            ClipperLib::ReversePath(hole);
            polys.push_back(hole);
        }
    return polys;
}

// Returns the best wall time of one run in milliseconds.
double runLayout(benchmark::State& state, const support::SliceData& slices,
                 const std::vector<cwmesh::AABB>& boxes)
{
    std::size_t points = 0;
    double best = 1e300;
    for (auto _ : state)
    {
        std::vector<support::SupportPath> out;
        const Clock::time_point start = Clock::now();
        support::SupportLayout().makeLayout(slices, support::SupportParam(), boxes, out);
        best = std::min(best, millisecondsSince(start));
        points = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["layers"] = static_cast<double>(slices.layers.size());
    return best;
}

void BM_SliceTorus(benchmark::State& state)
{
    const support::ModelInfo info = tiltedTorus();
    for (auto _ : state)
    {
        support::ModelSliceData cache;
        cache.sliceModel(info, support::SupportParam(), nullptr, nullptr, 0, 100);
        benchmark::DoNotOptimize(cache.sliceData().layers.size());
    }
    state.counters["triangles"] = static_cast<double>(info.models[0].mesh->indices.size() / 3);
}

void BM_LayoutTorus(benchmark::State& state)
{
    const auto& sliced = torusSlices();
    const double layout = runLayout(state, sliced.first, {tiltedTorus().models[0].aabb});
    // Best against best, both wall times of this run; the goal is at most 2.
    state.counters["timesSlicing"] = layout / sliced.second;
}

void BM_FlatOverhang(benchmark::State& state)
{
    runLayout(state, overPost({rect(0, 0, 100000, 100000)}), {});
}

void BM_ThinLattice(benchmark::State& state)
{
    runLayout(state, overPost(lattice()), {});
}

} // namespace

BENCHMARK(BM_SliceTorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutTorus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatOverhang)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinLattice)->Unit(benchmark::kMillisecond);
