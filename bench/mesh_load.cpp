// Model loading as the user sees it: read + weld + normals + box, on files this program
// generates itself. Peak memory is reported as the maximum resident size.
//
// The 2 M-triangle binary STL is also loaded in a fresh child process per iteration (a cold
// load, as when the user opens one large model), and the command-line mesh tool `admesh`
// loads and checks the same file as a child process, so both are timed side by side in one
// run. The goal is a cold load in at most half of admesh's time, under 200 MiB.
#include "BinaryStl2M.h"
#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cwmesh;

namespace
{
std::string benchFile(const std::string& name)
{
    return "/tmp/cwmesh_bench_" + std::to_string(getpid()) + "_" + name;
}

// ring x tube steps x 2 triangles.
std::shared_ptr<Mesh> torus(int tubeSteps, int ringSteps)
{
    return Simple3DObject::makeTorus(50.0f, 10.0f, tubeSteps, ringSteps);
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void loadFile(benchmark::State& state, const std::string& path)
{
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        const auto mesh = MeshLoader::loadMesh(path, nullptr, nullptr);
        if (!mesh)
        {
            state.SkipWithError("load failed");
            break;
        }
        triangles = mesh->triangleCount();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peakMiB"] = peakMiB();
}

struct ChildRun
{
    bool ok = false;
    double seconds = 0.0;
    double peakMiB = 0.0;
};

// Waits for the child and takes its own peak resident size from the kernel.
ChildRun waitChild(pid_t pid, std::chrono::steady_clock::time_point start)
{
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

ChildRun loadInChild(const std::string& path)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The loader's messages would interleave with the table.
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        const auto mesh = MeshLoader::loadMesh(path, nullptr, nullptr);
        std::fflush(stdout);
        _exit(mesh && mesh->triangleCount() == 2000000 ? 0 : 1);
    }
    return waitChild(pid, start);
}

ChildRun runAdmesh(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "admesh";
    std::string file = path;
    char* argv[] = {&program[0], &file[0], nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, "admesh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return waitChild(spawned == 0 ? pid : -1, start);
}

void timeChildRuns(benchmark::State& state, ChildRun (*run)(const std::string&), const char* failure)
{
    const std::string& path = BinaryStl2M::path();
    double peak = 0.0;
    for (auto _ : state)
    {
        const ChildRun result = run(path);
        if (!result.ok)
        {
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(result.seconds);
        peak = std::max(peak, result.peakMiB);
    }
    state.counters["peakMiB"] = peak;
}
} // namespace

static void BM_LoadBinaryStl2M(benchmark::State& state)
{
    loadFile(state, BinaryStl2M::path());
}
BENCHMARK(BM_LoadBinaryStl2M)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_LoadBinaryStl2MFreshProcess(benchmark::State& state)
{
    timeChildRuns(state, loadInChild, "load failed");
}
BENCHMARK(BM_LoadBinaryStl2MFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

static void BM_AdmeshBinaryStl2M(benchmark::State& state)
{
    timeChildRuns(state, runAdmesh, "admesh failed or is not installed");
}
BENCHMARK(BM_AdmeshBinaryStl2M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

static void BM_LoadAsciiStl500k(benchmark::State& state)
{
    const std::string path = benchFile("ascii.stl");
    MeshLoader::saveMesh(path, {{torus(500, 500), Matrix4::identity}}, false, nullptr, nullptr);
    loadFile(state, path);
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadAsciiStl500k)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_WriteCwm2M(benchmark::State& state)
{
    const auto mesh = torus(1000, 1000);
    const std::string path = benchFile("slice.cwm");
    for (auto _ : state)
    {
        if (MeshLoader::saveMesh(path, {{mesh, Matrix4::identity}}, true, nullptr, nullptr) != 0)
        {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.counters["triangles"] = static_cast<double>(mesh->triangleCount());
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteCwm2M)->Unit(benchmark::kMillisecond)->Iterations(3);
