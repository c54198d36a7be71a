// Loading a print preview is the user's wait after every slice: reading the G-code, the
// print-time estimate and building the preview's segments. Goals: read + estimate at 150 MB/s
// or more, and under 100 bytes of preview per drawn segment.
//
// GRAPH_BENCH_GCODE_MOVES  moves in the generated G-code (default 50000, about 2.4 MB;
//                          1000000 gives the ~47 MB full check)
#include "GcodeConsume.h"
#include "GcodeModel.h"
#include "GcodeParser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

struct Gcode
{
    std::unique_ptr<QTemporaryDir> dir;
    std::string path;
    long long bytes = 0;
    long long moves = 0;
};

long long benchMoves()
{
    const char* n = std::getenv("GRAPH_BENCH_GCODE_MOVES");
    const long long value = n ? std::atoll(n) : 0;
    return value > 0 ? value : 50000;
}

// Layers of 0.2 mm, each a perimeter loop then a zigzag infill of a 60 mm square, with
// travels, retractions, support parts and extrusion-ratio changes as the slicer engine
// writes them. Coordinates vary from layer to layer so no number repeats too often.
void writeGcode(std::FILE* out, long long moves)
{
    std::fprintf(out, ";perimeter_shells:2\n;layer_height:0.2\n;fill_density:20\n;fill_pattern:line\n"
                      "M109 S210\nG28\nG1 Z5 F5000\nG92 E0\n");
    double e = 0.0;
    long long written = 0;
    for (int layer = 0; written < moves; ++layer)
    {
        const double z = 0.2 * (layer + 1);
        const double shift = (layer % 7) * 0.137;
        std::fprintf(out, ";layer:0.2\nG1 X%.3f Y%.3f Z%.3f F7800\n", 70.0 + shift, 70.0 + shift, z);
        if (layer % 5 == 2)
            std::fprintf(out, ";support-start:\n");
        for (int i = 0; i < 400 && written < moves; ++i, ++written)
        {
            const double x = 70.0 + shift + (i % 2 ? 60.0 : 0.0) + (i % 13) * 0.011;
            const double y = 70.0 + shift + i * 0.15;
            e += 2.4 + (i % 11) * 0.0137;
            if (i == 200)
                std::fprintf(out, ";support-end:\n;extrude_ratio:0.9\n");
            if (i % 50 == 49)
                std::fprintf(out, "G1 E%.5f F2400\nG1 X%.3f Y%.3f F7800\nG1 E%.5f F2400\n", e - 1.0, x, y, e);
            std::fprintf(out, "G1 X%.3f Y%.3f Z%.3f E%.5f F1800\n", x, y, z, e);
        }
        if (layer % 10 == 9)
            std::fprintf(out, "G92 E0\n");
        if (layer % 10 == 9)
            e = 0.0;
    }
}

const Gcode& gcode()
{
    static const Gcode g = []
    {
        Gcode g;
        g.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/graph_bench_XXXXXX");
        g.path = g.dir->filePath("print.gcode").toStdString();
        g.moves = benchMoves();
        std::FILE* out = std::fopen(g.path.c_str(), "wb");
        writeGcode(out, g.moves);
        g.bytes = std::ftell(out);
        std::fclose(out);
        return g;
    }();
    return g;
}

double maxRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::vector<graph::LayerCommand> readLayers()
{
    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    if (parser.loadGcode(gcode().path, layers, nullptr, nullptr) != 0)
        std::abort();
    return layers;
}

// Preview bytes: the segments as stored plus their path sets, over the drawn segments.
void previewCounters(benchmark::State& state, const graph::GcodeModel& model)
{
    std::size_t drawn = 0;
    std::size_t bytes = sizeof(graph::GcodeModel) + model.layerCount() * sizeof(graph::GcodeLayer);
    for (std::size_t i = 0; i < model.layerCount(); ++i)
        for (const auto* sets : {&model.layer(i).modelPaths(), &model.layer(i).supportPaths()})
        {
            bytes += sets->capacity() * sizeof(graph::GcodeLayer::PathSet);
            for (const graph::GcodeLayer::PathSet& set : *sets)
            {
                bytes += set.paths.capacity() * sizeof(graph::GcodePath);
                for (const graph::GcodePath& p : set.paths)
                    drawn += p.isHidden() ? 0 : 1;
            }
        }
    state.counters["drawnSegments"] = static_cast<double>(drawn);
    state.counters["bytesPerDrawnSegment"] =
        drawn ? static_cast<double>(bytes) / static_cast<double>(drawn) : 0.0;
}

// First, so that the peak memory it reports is that of one whole load.
void BM_LoadPreview(benchmark::State& state)
{
    gcode(); // written before the clock runs
    for (auto _ : state)
    {
        std::vector<graph::LayerCommand> layers = readLayers();
        graph::GcodeModel model(gcode().path);
        model.setCommands(layers, true, 0, 0, 0);
        benchmark::DoNotOptimize(model.getTimeConsume());
        state.PauseTiming();
        previewCounters(state, model);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gcode().bytes);
    state.counters["fileMB"] = static_cast<double>(gcode().bytes) / (1024.0 * 1024.0);
    state.counters["maxRssMB"] = maxRssMB();
}
BENCHMARK(BM_LoadPreview)->Unit(benchmark::kMillisecond);

void BM_ReadGcode(benchmark::State& state)
{
    gcode();
    for (auto _ : state)
        benchmark::DoNotOptimize(readLayers());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gcode().bytes);
}
BENCHMARK(BM_ReadGcode)->Unit(benchmark::kMillisecond);

void BM_ReadAndEstimate(benchmark::State& state)
{
    gcode();
    for (auto _ : state)
    {
        const std::vector<graph::LayerCommand> layers = readLayers();
        benchmark::DoNotOptimize(graph::GcodeConsume(layers).getTimeConsume());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gcode().bytes);
    state.counters["moves"] = static_cast<double>(gcode().moves);
}
BENCHMARK(BM_ReadAndEstimate)->Unit(benchmark::kMillisecond);

void BM_Estimate(benchmark::State& state)
{
    const std::vector<graph::LayerCommand> layers = readLayers();
    for (auto _ : state)
        benchmark::DoNotOptimize(graph::GcodeConsume(layers).getTimeConsume());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * gcode().moves);
}
BENCHMARK(BM_Estimate)->Unit(benchmark::kMillisecond);

void BM_BuildPreview(benchmark::State& state)
{
    const std::vector<graph::LayerCommand> layers = readLayers();
    for (auto _ : state)
    {
        graph::GcodeModel model(gcode().path);
        model.setCommands(layers, false, 0, 0, 0);
        benchmark::DoNotOptimize(model.layerCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * gcode().moves);
}
BENCHMARK(BM_BuildPreview)->Unit(benchmark::kMillisecond);

} // namespace
