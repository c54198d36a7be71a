// A settings file of any content read at the start, and written after a change: the time must
// grow with the file's size alone, so even a file of tens of MiB of garbage (a disk fault,
// another program's data under the name) is read in seconds and the window comes. Goals: time
// per MiB no worse for 48 MiB than for 8 MiB by more than the memory's own slowing; a 48 MiB
// file read in under 10 s, and with every key of it removed (as a reset to the defaults does)
// and written back in under 30 s.
//
// The garbage: lines of keys with '=' and values of every kind the reader knows or drops,
// sections, comments, quotes and bytes of no meaning, from a fixed seed.
//
// SETTINGS_BENCH_DIR  folder for the files (default: the system temporary folder)
#include "settings/WholeIniFile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> benchFolder()
{
    const char* dir = std::getenv("SETTINGS_BENCH_DIR");
    return dir ? std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(dir) + QStringLiteral("/settings-XXXXXX"))
               : std::make_unique<QTemporaryDir>();
}

QByteArray garbage(qint64 bytes)
{
    static const char* const kinds[] = {"=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x2\\x1)", "=true", "=\"quoted, with; all\"",
                                        "=@Rect(1 2 3 4)", "=a, b, c", "=@DateTime(\\0\\0\\0\\x10)"};
    QByteArray text;
    text.reserve(int(bytes) + 256);
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    while (text.size() < bytes) {
        const std::uint32_t r = next();
        switch (r % 8) {
        case 0: text += "[section" + QByteArray::number(r % 97) + "]\n"; break;
        case 1: text += "; a comment " + QByteArray::number(r) + "\n"; break;
        case 2:
            for (int i = 0; i < 40; ++i)
                text += char(next() >> 24);
            text += '\n';
            break;
        default: text += "key" + QByteArray::number(r % 1000003) + kinds[r % 6] + '\n'; break;
        }
    }
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void BM_ReadGarbage(benchmark::State& state)
{
    const auto folder = benchFolder();
    const QString path = folder->filePath(QStringLiteral("config"));
    const QByteArray bytes = garbage(state.range(0) << 20);
    writeFile(path, bytes);
    for (auto _ : state) {
        WholeIniFile file(path);
        benchmark::DoNotOptimize(file.allKeys().size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetLabel("read at the start");
}

void BM_ResetGarbage(benchmark::State& state)
{
    const auto folder = benchFolder();
    const QString path = folder->filePath(QStringLiteral("config"));
    const QByteArray bytes = garbage(state.range(0) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(path, bytes);
        state.ResumeTiming();
        WholeIniFile file(path);
        file.clear();
        file.setValue(QStringLiteral("version"), QStringLiteral("4.2.1"));
        if (file.write() != WholeIniFile::kWritten)
            state.SkipWithError("the settings file was not written");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetLabel("read, every key removed, written");
}

} // namespace

BENCHMARK(BM_ReadGarbage)->Arg(1)->Arg(8)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetGarbage)->Arg(1)->Arg(8)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(2);
