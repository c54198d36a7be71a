// The slicing service against the slicer engine alone, on a sphere of about 100 000
// triangles: the service's own work (temporary files, configuration file, polling the
// engine's progress, the printer file with its thumbnail and estimate) should add less than
// a twentieth to the engine's time.
#include "config/ConfigParser.h"
#include "config/DiskFile.h"
#include "front/SliceProfile.h"
#include "front/SlicerImpl.h"

#include "ModelManagerImpl.h"
#include "SliceFixtures.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace
{

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture
{
    QTemporaryDir dir;
    engine::SliceProfile profile;
    graph::ModelPtrs models;
    QStringList engineArgs;
    QImage thumb{80, 60, QImage::Format_RGB32};
    std::size_t triangles = 0;

    Fixture()
    {
        const QString engineDir =
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -3) + "/engine";
        profile = slice_fixtures::realProfile(dir.filePath("work"), engineDir);
        auto mesh = slice_fixtures::bigSphereMesh();
        triangles = mesh->indices.size() / 3;
        models = {std::make_shared<graph::MeshModel>(mesh)};
        thumb.fill(Qt::gray);

        // The very input files a run hands the engine.
        const QString cwm = dir.filePath("sphere.cwm"), cfg = dir.filePath("sphere.cfg");
        if (graph::ModelManagerImpl().saveMesh(cwm, models, false, true, nullptr, nullptr) != 0)
            throw std::runtime_error("cannot write the model");
        cwslicer::ConfigParser().save(std::make_shared<cwslicer::DiskFile>(cfg.toStdString()), profile.config);
        engineArgs = QStringList{"-G", dir.filePath("alone.gcode"), "--config", cfg, "--maxsize", "280x250x300", "--model",
                      "file:" + cwm + "*extruder:0*type:model*format:cwm*sequence:0*preExtrudeLen:120"};
    }

    void runEngineAlone() const
    {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(profile.slicerPath, engineArgs);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            throw std::runtime_error("the engine failed");
    }

    void runService() const
    {
        engine::SlicerImpl slicer;
        if (slicer.slice(dir.filePath("sphere.gx"), models, profile, &thumb, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error(slicer.getErrorString(-1).toStdString());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_EngineAlone(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        state.SetIterationTime(secondsOf([&] { f.runEngineAlone(); }));
    state.counters["triangles"] = double(f.triangles);
}

// The engine alone runs in every iteration too, so a busy machine slows both alike; the
// time shown is the service's, "ratio" the service's total over the engine's.
void BM_SlicingService(benchmark::State& state)
{
    Fixture& f = fixture();
    double service = 0.0, alone = 0.0;
    for (auto _ : state)
    {
        alone += secondsOf([&] { f.runEngineAlone(); });
        const double once = secondsOf([&] { f.runService(); });
        service += once;
        state.SetIterationTime(once);
    }
    state.counters["engine_s"] = benchmark::Counter(alone, benchmark::Counter::kAvgIterations);
    state.counters["service_s"] = benchmark::Counter(service, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = service / alone;
}

} // namespace

BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SlicingService)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
