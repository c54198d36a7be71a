// The engine against its slicing backend alone, on a real shape (the bunny that ships with the
// backend) and on the very settings file and model file the engine hands the backend: the
// engine's own work (reading, the input file, the G-code rewrite) should add at most a tenth
// to the backend's time. A second case times the G-code rewrite alone on the backend's output.
#include "CWMParser.h"
#include "ChildProcess.h"
#include "GcodeWriter.h"
#include "SliceJob.h"
#include "SliceRequest.h"
#include "StlParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

const char* const kShape = "/usr/share/PrusaSlicer/shapes/bunny.stl";

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void quietRun(const std::string& program, const std::vector<std::string>& args)
{
    cwslicer::ChildProcess::run("benchmark run", program, args, [](const std::string&) {});
}

struct Fixture
{
    std::string dir, engineDir;
    std::vector<std::string> engineArgs;
    cwslicer::SliceRequest request;
    cwslicer::slicer_config_t config;
    std::map<int, float> primeLengths;

    Fixture()
    {
        dir = (fs::temp_directory_path() / ("cwslicer-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(dir);
        engineDir = (fs::path(fs::read_symlink("/proc/self/exe")).parent_path().parent_path() / "engine").string();
        auto mesh = std::make_shared<cwmesh::Mesh>("bunny");
        if (cwmesh::STLParser().loadMesh(*mesh, kShape, nullptr) != 0)
            throw std::runtime_error(std::string("cannot read ") + kShape);
        mesh->updateBoundingBox();
        mesh->centerMesh();
        mesh->updateBoundingBox();
        mesh->platformMesh();
        mesh->updateBoundingBox();
        cwmesh::CWMParser().save(dir + "/bunny.cwm", {{mesh, cwmesh::Matrix4()}}, nullptr, nullptr);

        engineArgs = {"-G", dir + "/engine.gcode", "--config", engineDir + "/default-fdm.cfg", "--maxsize",
                      "280x250x300", "--model",
                      "file:" + dir + "/bunny.cwm*extruder:0*type:model*format:cwm*sequence:0*preExtrudeLen:120"};
        std::vector<const char*> argv = {"cwslicer.exe"};
        for (const std::string& arg : engineArgs)
            argv.push_back(arg.c_str());
        request = cwslicer::parseCommandLine(static_cast<int>(argv.size()), argv.data());
        config = cwslicer::loadConfig(request.configPath);
        const auto models = cwslicer::readModels(request, config, nullptr);
        primeLengths = cwslicer::writeBackendInput(request, config, models, amf(), settings());
        runBackend();
    }
    ~Fixture() { fs::remove_all(dir); }

    std::string amf() const { return dir + "/input.amf"; }
    std::string settings() const { return dir + "/backend.ini"; }
    std::string backendGcode() const { return dir + "/backend.gcode"; }

    void runBackend() const
    {
        quietRun(cwslicer::ChildProcess::backendProgram(),
                 cwslicer::backendArguments(settings(), amf(), backendGcode()));
    }
    void runEngine() const
    {
        fs::remove(dir + "/engine.gcode");
        quietRun(engineDir + "/cwslicer.exe", engineArgs);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Both are run in turn in every iteration, so a busy machine slows both alike; the time shown
// is the engine's, "ratio" the engine's total over the backend's.
void BM_EngineAgainstBackendBunny(benchmark::State& state)
{
    Fixture& f = fixture();
    double engine = 0.0, backend = 0.0;
    for (auto _ : state)
    {
        backend += secondsOf([&] { f.runBackend(); });
        const double once = secondsOf([&] { f.runEngine(); });
        engine += once;
        state.SetIterationTime(once);
    }
    state.counters["backend_s"] = benchmark::Counter(backend, benchmark::Counter::kAvgIterations);
    state.counters["engine_s"] = benchmark::Counter(engine, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = engine / backend;
}

void BM_RewriteBunnyGcode(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto bytes = static_cast<std::int64_t>(fs::file_size(f.backendGcode()));
    for (auto _ : state)
        cwslicer::GcodeWriter(f.config, f.request, f.primeLengths)
            .translate(f.backendGcode(), f.dir + "/rewritten.gcode", nullptr);
    // The rate counts the backend's bytes read; the printer's file written is larger.
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["input_MB"] = double(bytes) / 1e6;
    state.counters["output_MB"] = double(fs::file_size(f.dir + "/rewritten.gcode")) / 1e6;
}

} // namespace

BENCHMARK(BM_EngineAgainstBackendBunny)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RewriteBunnyGcode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
