// Loading a print preview is the user's wait after every slice or file open: reading the
// G-code, the print-time estimate and building the preview's segments. The file is G-code as
// other slicers write it: made at benchmark time by prusa-slicer from tori of our own
// primitive meshes, in fine layers, several copies, with z-hops and relative extrusion.
// Goals: the whole load at 150 MB/s or more, under 100 bytes of preview per drawn segment.
//
// GRAPH_BENCH_GCODE_COPIES  copies of the torus on the plate (default 9, about 50 MB)
#include "GcodeConsume.h"
#include "GcodeModel.h"
#include "GcodeParser.h"
#include "Simple3DObject.h"
#include "StlParser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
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
};

int copies()
{
    const char* n = std::getenv("GRAPH_BENCH_GCODE_COPIES");
    const int value = n ? std::atoi(n) : 0;
    return value > 0 ? value : 9;
}

const Gcode& gcode()
{
    static const Gcode g = []
    {
        Gcode g;
        g.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/graph_bench_XXXXXX");
        const QString stl = g.dir->filePath("torus.stl");
        const auto torus = cwmesh::Simple3DObject::makeTorus(18.0f, 7.0f, 48, 160);
        if (cwmesh::STLParser().saveMesh(stl.toStdString(), {{torus, cwmesh::Matrix4()}}, true, nullptr) != 0)
            std::abort();
        g.path = g.dir->filePath("print.gcode").toStdString();
        QProcess slicer;
        slicer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        slicer.start("prusa-slicer",
                     {"--datadir", g.dir->filePath("config"), "--export-gcode", "--layer-height", "0.06",
                      "--first-layer-height", "0.2", "--retract-lift", "0.4", "--use-relative-e-distances",
                      "--duplicate", QString::number(copies()), "--output", QString::fromStdString(g.path),
                      stl});
        if (!slicer.waitForFinished(-1) || slicer.exitCode() != 0)
        {
            std::fprintf(stderr, "prusa-slicer failed to slice the benchmark's model\n");
            std::abort();
        }
        g.bytes = QFileInfo(QString::fromStdString(g.path)).size();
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

std::size_t moveCount(const std::vector<graph::LayerCommand>& layers)
{
    std::size_t n = 0;
    for (const graph::LayerCommand& l : layers)
        for (const graph::PathCommand& p : l.paths)
            n += p.moves.size();
    return n;
}

// Preview bytes: the segments as stored plus their path sets and layers, over the drawn
// segments.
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
    state.counters["layers"] = static_cast<double>(model.layerCount());
    state.counters["drawnSegments"] = static_cast<double>(drawn);
    state.counters["bytesPerDrawnSegment"] =
        drawn ? static_cast<double>(bytes) / static_cast<double>(drawn) : 0.0;
    state.counters["minutes"] = model.getTimeConsume();
    state.counters["filamentM"] = model.getExtrusionConsume(graph::ET_RIGHT);
}

// First, so that the peak memory it reports is that of one whole load.
void BM_LoadPreview(benchmark::State& state)
{
    gcode(); // sliced before the clock runs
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
BENCHMARK(BM_LoadPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadGcode(benchmark::State& state)
{
    gcode();
    std::size_t moves = 0;
    for (auto _ : state)
    {
        const std::vector<graph::LayerCommand> layers = readLayers();
        moves = moveCount(layers);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gcode().bytes);
    state.counters["moves"] = static_cast<double>(moves);
}
BENCHMARK(BM_ReadGcode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The height split and the segments, on a file read once; bytes are the file's.
void BM_BuildPreview(benchmark::State& state)
{
    const std::vector<graph::LayerCommand> layers = readLayers();
    for (auto _ : state)
    {
        graph::GcodeModel model(gcode().path);
        model.setCommands(layers, false, 0, 0, 0);
        benchmark::DoNotOptimize(model.layerCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gcode().bytes);
}
BENCHMARK(BM_BuildPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Estimate(benchmark::State& state)
{
    const std::vector<graph::LayerCommand> layers = readLayers();
    for (auto _ : state)
        benchmark::DoNotOptimize(graph::GcodeConsume(layers).getTimeConsume());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * gcode().bytes);
}
BENCHMARK(BM_Estimate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
