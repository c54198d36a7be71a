// The automatic repair on meshes with holes. By default only short runs; set
// CWREPAIR_BENCH_FULL=1 to add the one-million-triangle sphere, in process and as our
// command-line program side by side with the admesh program (left out where it is not
// installed) on the same binary STL file, with the ratios of time and peak memory. The
// quality of the results beside admesh's is bench_repair_peer's table.
#include "../repair/tests/RepairFixtures.h"

#include "core/RepairModel.h"
#include "RepairPrograms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace cwrepair;
using namespace repairtest;
using namespace repairbench;

namespace {
// UV sphere with `holes` rectangular holes of 3 to 14 quads a side, placed by a fixed
// pseudo-random sequence (holes may overlap and merge).
Mesh punchedSphere(int rings, int segments, int holes)
{
    const Mesh sphere = uvSphere(rings, segments, 50.0f);
    std::vector<char> drop(sphere.triangles.size(), 0);
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % 100000u);
    };
    for (int h = 0; h < holes; ++h) {
        const int ring = 5 + next() % (rings - 15);
        const int column = next() % (segments - 20);
        const int width = 3 + next() % 12;
        const int height = 3 + next() % 12;
        for (int i = ring; i < ring + height && i < rings - 2; ++i)
            for (int j = column; j < column + width; ++j) {
                const std::size_t t = 2 * std::size_t(segments) * std::size_t(i) + 2 * std::size_t(j);
                drop[t] = drop[t + 1] = 1;
            }
    }
    return withoutTriangles(sphere, [&](std::size_t t) { return drop[t] != 0; });
}

void repair(benchmark::State& state, const Mesh& mesh)
{
    const _s_mesh_data in = mesh.data();
    for (auto _ : state) {
        _s_mesh_data out = in;
        RepairModel model(in);
        benchmark::DoNotOptimize(model.repairAuto(out, nullptr, nullptr));
    }
    state.counters["triangles"] = double(mesh.triangles.size());
}

// About one million triangles, 100 holes (about 7,000 missing quads).
Mesh millionSphere()
{
    return punchedSphere(500, 1000, 100);
}

// Made and written by a child of its own, so that the big mesh never lives in this
// process and cannot count towards the peaks measured of the programs forked later.
bool writeMillionSphere(const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(writeBinaryStl(millionSphere(), path) ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The middle of the values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

const int kSideBySideRuns = 9;

// The large case side by side: our command-line program and admesh on the same binary
// STL file, each timed as a whole process with its peak memory. The two take turns,
// nine runs each, so that a busy moment of the machine does not fall on one of them
// alone; the medians are compared. Without admesh only ours is measured.
void BM_SideBySideMillion(benchmark::State& state)
{
    const std::string in = "/tmp/cwrepair_bench_in.stl";
    const std::string ours = "/tmp/cwrepair_bench_ours.stl";
    const std::string theirs = "/tmp/cwrepair_bench_admesh.stl";
    if (!writeMillionSphere(in)) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    const bool peer = onPath("admesh");
    std::vector<double> oursSeconds, oursMiB, admeshSeconds, admeshMiB;
    for (auto _ : state) {
        for (int run = 0; run < kSideBySideRuns; ++run) {
            double seconds = 0, peak = 0;
            if (peer) {
                if (!runMeasured({"admesh", "-b", theirs, in}, seconds, peak)) {
                    state.SkipWithError("admesh failed");
                    break;
                }
                admeshSeconds.push_back(seconds);
                admeshMiB.push_back(peak);
            }
            if (!runMeasured({repairProgram(), in, ours}, seconds, peak)) {
                state.SkipWithError("cwrepair_stl failed");
                break;
            }
            oursSeconds.push_back(seconds);
            oursMiB.push_back(peak);
        }
        state.SetIterationTime(median(oursSeconds));
    }
    std::error_code error;
    // Binary STL: an 84-byte head, then 50 bytes per triangle.
    const double triangles = double((std::filesystem::file_size(in, error) - 84) / 50);
    state.counters["triangles"] = triangles;
    state.counters["ours_s"] = median(oursSeconds);
    state.counters["ours_MiB"] = median(oursMiB);
    if (peer && !admeshSeconds.empty()) {
        state.counters["admesh_s"] = median(admeshSeconds);
        state.counters["admesh_MiB"] = median(admeshMiB);
        state.counters["time_ratio"] = median(oursSeconds) / median(admeshSeconds);
        state.counters["memory_ratio"] = median(oursMiB) / median(admeshMiB);
        std::printf("\ncwrepair_stl against admesh -b, %.0f triangles, medians of %d runs each:\n"
                    "  time   %.2f x  (%.3f s against %.3f s)\n  memory %.2f x  (%.0f MiB against %.0f MiB)\n",
                    triangles, kSideBySideRuns, median(oursSeconds) / median(admeshSeconds), median(oursSeconds),
                    median(admeshSeconds), median(oursMiB) / median(admeshMiB), median(oursMiB), median(admeshMiB));
    } else {
        std::printf("\nadmesh is not installed: cwrepair_stl alone, %.3f s and %.0f MiB\n", median(oursSeconds),
                    median(oursMiB));
    }
    for (const std::string& file : {in, ours, theirs})
        std::remove(file.c_str());
}

// The large case in process, without reading and writing files.
void BM_RepairMillionInProcess(benchmark::State& state)
{
    repair(state, millionSphere());
}

// Registered ahead of the short runs: the peak memory of a forked program counts what
// this process holds at the fork, so these run before anything has grown it.
const bool s_fullRegistered = [] {
    const char* full = std::getenv("CWREPAIR_BENCH_FULL");
    if (full && std::string(full) == "1") {
        benchmark::RegisterBenchmark("BM_SideBySideMillion", BM_SideBySideMillion)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_RepairMillionInProcess", BM_RepairMillionInProcess)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

void BM_RepairPunchedSphere(benchmark::State& state)
{
    repair(state, punchedSphere(int(state.range(0)), 2 * int(state.range(0)), 20));
}
BENCHMARK(BM_RepairPunchedSphere)->Arg(100)->Unit(benchmark::kMillisecond);

// A sphere of radius 50 in 2 * segments * (rings - 1) faces inside 4,000 boxes of 12
// faces that cross each other: boxes of one size, each shifted a little from the
// others, every one round the sphere. The sphere is tested against each box, and the
// nesting pass must cost about as much round a sphere of 89,400 faces as round one of
// 840.
Mesh boxesAroundSphere(int rings, int segments)
{
    Mesh m = uvSphere(rings, segments, 50.0f);
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 10.0f - 5.0f;
    };
    for (int box = 0; box < 4000; ++box)
        append(m, cube(Vector3(-65.0f + next(), -65.0f + next(), -65.0f + next()), 130.0f));
    return m;
}

void BM_RepairBoxesAroundSphere(benchmark::State& state)
{
    const int rings = int(state.range(0));
    repair(state, boxesAroundSphere(rings, 2 * rings));
}
BENCHMARK(BM_RepairBoxesAroundSphere)->Arg(15)->Arg(150)->Unit(benchmark::kMillisecond);

// One long open boundary: the time per boundary edge must stay flat as it grows.
void BM_RepairLongBoundary(benchmark::State& state)
{
    repair(state, cap(int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RepairLongBoundary)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
