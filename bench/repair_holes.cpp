// The automatic repair on meshes with holes. By default only short runs; set
// CWREPAIR_BENCH_FULL=1 to add the one-million-triangle sphere side by side with the
// admesh program (which must be installed) on the same binary STL file.
#include "../repair/tests/RepairFixtures.h"

#include "core/RepairModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace cwrepair;
using namespace repairtest;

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

// Spherical cap: the north fan and three rings of quads, open along a ring of n edges.
Mesh cap(int n)
{
    const std::size_t fans = 2 * std::size_t(n);
    const std::size_t body = 3 * fans;
    // The two pole fans interleave: even triangles belong to the north pole.
    return withoutTriangles(uvSphere(16, n, 50.0f),
                            [&](std::size_t t) { return t < fans ? t % 2 == 1 : t >= fans + body; });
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

void BM_RepairPunchedSphere(benchmark::State& state)
{
    repair(state, punchedSphere(int(state.range(0)), 2 * int(state.range(0)), 20));
}
BENCHMARK(BM_RepairPunchedSphere)->Arg(100)->Unit(benchmark::kMillisecond);

// One long open boundary: the time per boundary edge must stay flat as it grows.
void BM_RepairLongBoundary(benchmark::State& state)
{
    repair(state, cap(int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RepairLongBoundary)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

void writeBinaryStl(const Mesh& m, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    char header[80] = {};
    out.write(header, sizeof header);
    const uint32_t count = uint32_t(m.triangles.size());
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : m.triangles) {
        const Vector3& a = m.points[t[0]];
        const Vector3 n = (m.points[t[1]] - a).crossProduct(m.points[t[2]] - a).normalisedCopy();
        float record[12] = {n.x, n.y, n.z};
        for (int k = 0; k < 3; ++k) {
            record[3 + 3 * k] = m.points[t[k]].x;
            record[4 + 3 * k] = m.points[t[k]].y;
            record[5 + 3 * k] = m.points[t[k]].z;
        }
        out.write(reinterpret_cast<const char*>(record), sizeof record);
        out.write("\0\0", 2);
    }
}

// The large case: about one million triangles, 100 holes (about 7,000 missing quads).
// The measured time is our repair; admesh_s is admesh on the same mesh as binary STL.
void BM_SideBySideMillion(benchmark::State& state)
{
    const Mesh mesh = punchedSphere(500, 1000, 100);
    const std::string in = "/tmp/cwrepair_bench_in.stl";
    const std::string out = "/tmp/cwrepair_bench_admesh.stl";
    writeBinaryStl(mesh, in);
    double admeshSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(("admesh -b " + out + " " + in + " > /dev/null").c_str()) != 0)
            state.SkipWithError("admesh failed");
        admeshSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        _s_mesh_data data = mesh.data();
        start = std::chrono::steady_clock::now();
        RepairModel model(data);
        benchmark::DoNotOptimize(model.repairAuto(data, nullptr, nullptr));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["admesh_s"] = admeshSeconds;
    state.counters["triangles"] = double(mesh.triangles.size());
    std::remove(in.c_str());
    std::remove(out.c_str());
}

const bool s_fullRegistered = [] {
    const char* full = std::getenv("CWREPAIR_BENCH_FULL");
    if (full && std::string(full) == "1")
        benchmark::RegisterBenchmark("BM_SideBySideMillion", BM_SideBySideMillion)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    return true;
}();
} // namespace
