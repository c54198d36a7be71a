// The engine against its slicing backend alone, on the same ~100k-triangle mesh and the same
// backend settings: the engine's own work (reading, the input file, the G-code rewrite) should
// add at most a tenth to the backend's time. Each case slices once per iteration.
#include "BackendSettings.h"
#include "CWMParser.h"
#include "ChildProcess.h"
#include "StlParser.h"
#include "config/ConfigParser.h"
#include "config/DiskFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// A sphere of about 100k triangles, radius 20 mm, standing on the plate.
std::shared_ptr<cwmesh::Mesh> sphere()
{
    auto mesh = std::make_shared<cwmesh::Mesh>("sphere");
    const int rings = 158, segments = 316;
    for (int r = 0; r <= rings; ++r)
    {
        const double phi = M_PI * r / rings;
        for (int s = 0; s < segments; ++s)
        {
            const double theta = 2 * M_PI * s / segments;
            mesh->vertices.emplace_back(float(20 * std::sin(phi) * std::cos(theta)),
                                        float(20 * std::sin(phi) * std::sin(theta)), float(20 - 20 * std::cos(phi)));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const auto a = std::uint32_t(r * segments + s), b = std::uint32_t(r * segments + (s + 1) % segments);
            const auto c = a + segments, d = b + segments;
            if (r > 0)
                mesh->indices.insert(mesh->indices.end(), {a, c, b});
            if (r < rings - 1)
                mesh->indices.insert(mesh->indices.end(), {b, c, d});
        }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

struct Fixture
{
    std::string dir, engineDir;
    Fixture()
    {
        dir = (fs::temp_directory_path() / ("cwslicer-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(dir);
        engineDir = (fs::path(fs::read_symlink("/proc/self/exe")).parent_path().parent_path() / "engine").string();
        const auto mesh = sphere();
        cwmesh::CWMParser().save(dir + "/sphere.cwm", {{mesh, cwmesh::Matrix4()}}, nullptr, nullptr);
        cwmesh::STLParser().saveMesh(dir + "/sphere.stl", {{mesh, cwmesh::Matrix4()}}, true, nullptr);
        cwslicer::slicer_config_t config;
        cwslicer::ConfigParser().load(std::make_shared<cwslicer::DiskFile>(engineDir + "/default-fdm.cfg"), config);
        cwslicer::BackendSetup setup;
        setup.sizeX = 280;
        setup.sizeY = 250;
        setup.sizeZ = 300;
        std::ofstream(dir + "/backend.ini") << cwslicer::backendConfigText(config, setup);
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void quietRun(const std::string& program, const std::vector<std::string>& args)
{
    cwslicer::ChildProcess::run("benchmark run", program, args, [](const std::string&) {});
}

void BM_EngineSlicesSphere(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        quietRun(f.engineDir + "/cwslicer.exe",
                 {"-G", f.dir + "/engine.gcode", "--config", f.engineDir + "/default-fdm.cfg", "--maxsize",
                  "280x250x300", "--model",
                  "file:" + f.dir + "/sphere.cwm*extruder:0*type:model*format:cwm*sequence:0*preExtrudeLen:120"});
}

void BM_BackendAloneSlicesSphere(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        quietRun(cwslicer::ChildProcess::backendProgram(),
                 {"--export-gcode", "--dont-arrange", "--loglevel=1", "--load", f.dir + "/backend.ini", "-o",
                  f.dir + "/backend.gcode", f.dir + "/sphere.stl"});
}

} // namespace

BENCHMARK(BM_BackendAloneSlicesSphere)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EngineSlicesSphere)->Unit(benchmark::kMillisecond)->Iterations(2);
