// Converting the slicer's G-code into a .gx printer file, side by side with a plain `cp` of
// the same file: the conversion should stay disk-bound (goal: within 1.5x of cp) and use
// constant memory whatever the size.
//
// ENGINE_BENCH_MB  size of the G-code file in MB (default 64; e.g. 500 for the full check)
// ENGINE_BENCH_DIR folder for the files (default: the system temporary folder)
#include "BenchFiles.h"

#include "front/CWConverter.h"
#include "front/SliceProfile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Files {
    std::unique_ptr<QTemporaryDir> dir;
    QString gcode;
    QString thumb;
    qint64 size = 0;
};

// Made once per run: writing 500 MB is not what is measured.
const Files& files()
{
    static const Files f = [] {
        Files f;
        f.dir = benchDir("ENGINE_BENCH_DIR", "engine_bench");
        f.gcode = f.dir->filePath("slicer.gcode");
        f.thumb = f.dir->filePath("thumb.bmp");
        f.size = benchBytes("ENGINE_BENCH_MB", 64);
        QFile out(f.gcode);
        out.open(QIODevice::WriteOnly);
        const QByteArray line("G1 X101.250 Y87.125 E1234.56789 F1800\n");
        QByteArray chunk;
        while (chunk.size() < (1 << 20))
            chunk += line;
        for (qint64 left = f.size; left > 0; left -= chunk.size())
            out.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
        QFile thumb(f.thumb);
        thumb.open(QIODevice::WriteOnly);
        thumb.write(QByteArray(14454, 'b'));
        return f;
    }();
    return f;
}

void report(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * files().size);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxRssMB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_ConvertToGx(benchmark::State& state)
{
    const Files& f = files();
    const QString out = f.dir->filePath("out.gx");
    engine::CWConverter converter;
    for (auto _ : state) {
        QFile::remove(out); // the target must not exist
        if (!converter.convertGcode(out, f.gcode, engine::GHeaderFlags(), engine::SliceProfile(),
                                    f.thumb, QString()))
            state.SkipWithError("conversion failed");
    }
    QFile::remove(out);
    report(state);
}

void BM_PlainCp(benchmark::State& state)
{
    const Files& f = files();
    const QByteArray src = QFile::encodeName(f.gcode);
    const QByteArray dst = QFile::encodeName(f.dir->filePath("copy.gcode"));
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(src.constData()),
                    const_cast<char*>(dst.constData()), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0
            || waitpid(pid, &status, 0) != pid || status != 0)
            state.SkipWithError("cp failed");
    }
    QFile::remove(QFile::decodeName(dst));
    report(state);
}

BENCHMARK(BM_PlainCp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToGx)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
