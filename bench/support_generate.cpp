// Tree support generation end to end, as the editor asks for it.
//
// TreeTorus200k: a 200,000-triangle torus (ring 30 mm, tube 10 mm) tilted 45 degrees and
// resting on the plate, through SupportGenerator::generateSupport (the generator alone:
// the editor's conversion of the document around it is not timed). Counters: slice_ms
// (the model's slicing alone, through a fresh slice cache), cold_ms (one run after
// clearCachedData), warm_ms (the same run again on the warm caches), peak_mib (the
// program's peak resident memory), supports (roots made). Goals: cold_ms at most 2000 and
// at most 5x slice_ms; the warm run gives the same output (otherwise the benchmark fails).
#include "SupportScenes.h"
#include "ModelSliceData.h"
#include "Simple3DObject.h"
#include "SupportGenerator.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>

namespace
{

using benchscene::Clock;
using benchscene::millisecondsSince;

std::string digest(const support::SupportLists& lists, std::size_t& roots)
{
    std::ostringstream out;
    std::function<void(const support::SupportStructure&)> walk = [&](const support::SupportStructure& s) {
        out << '(' << s.meshes.size();
        for (const cwmesh::Vector3& p : s.points)
            out << ' ' << p.x << ',' << p.y << ',' << p.z;
        for (const auto& child : s.children)
            walk(*child);
        out << ')';
    };
    roots = 0;
    for (const auto& list : lists)
    {
        roots += list.size();
        for (const auto& root : list)
            walk(*root);
    }
    return out.str();
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_TreeTorus200k(benchmark::State& state)
{
    const support::ModelInfo models = benchscene::tiltedTorus();
    const support::SupportParam param;
    double slice = 0, cold = 0, warm = 0;
    std::size_t roots = 0;
    for (auto _ : state)
    {
        slice += benchscene::sliceMilliseconds(models, param);
        auto start = Clock::now();

        support::SupportGenerator generator;
        generator.clearCachedData();
        support::SupportLists first, second;
        start = Clock::now();
        generator.generateSupport(first, {0}, models, param, nullptr, nullptr);
        cold += millisecondsSince(start);
        start = Clock::now();
        generator.generateSupport(second, {0}, models, param, nullptr, nullptr);
        warm += millisecondsSince(start);

        std::size_t again = 0;
        if (digest(first, roots) != digest(second, again))
            state.SkipWithError("the warm run differs from the cold run");
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["slice_ms"] = slice / runs;
    state.counters["cold_ms"] = cold / runs;
    state.counters["warm_ms"] = warm / runs;
    state.counters["peak_mib"] = peakResidentMiB();
    state.counters["supports"] = static_cast<double>(roots);
}
BENCHMARK(BM_TreeTorus200k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
