// One change of the settings put in place on the disk, as the program does after every change a
// user makes: the whole file made and renamed over the old one (with its flush to the disk),
// beside the toolkit's own writer, which writes the file in place and may leave it cut. A change
// should stay well under the time a user notices (goal: under 20 ms for a file of 500 keys).
//
// Beside files of generated keys, a user profile as the program writes it: every field of the
// expert settings, saved again as a user saves a changed profile.
//
// SETTINGS_BENCH_DIR  folder for the files (default: the system temporary folder)
#include "settings/CustomPrefMgr.h"
#include "settings/SlicePrefExpert.h"
#include "settings/WholeIniFile.h"

#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> benchFolder()
{
    const char* dir = std::getenv("SETTINGS_BENCH_DIR");
    auto folder = dir ? std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(dir) + QStringLiteral("/settings-XXXXXX"))
                      : std::make_unique<QTemporaryDir>();
    return folder;
}

template <class Settings>
void fill(Settings& settings, int keys)
{
    for (int i = 0; i < keys; ++i)
        settings.setValue(QStringLiteral("group%1/key%2").arg(i % 12).arg(i), QStringLiteral("value %1").arg(i * 7));
}

void BM_WholeWrite(benchmark::State& state)
{
    const auto folder = benchFolder();
    WholeIniFile file(folder->filePath(QStringLiteral("config")));
    fill(file, int(state.range(0)));
    file.write();
    int change = 0;
    for (auto _ : state) {
        file.setValue(QStringLiteral("group0/changed"), ++change);
        if (file.write() != WholeIniFile::kWritten)
            state.SkipWithError("the settings file was not written");
    }
    state.SetLabel("whole file renamed in place");
}

void BM_ToolkitSync(benchmark::State& state)
{
    const auto folder = benchFolder();
    QSettings settings(folder->filePath(QStringLiteral("config")), QSettings::IniFormat);
    fill(settings, int(state.range(0)));
    settings.sync();
    int change = 0;
    for (auto _ : state) {
        settings.setValue(QStringLiteral("group0/changed"), ++change);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            state.SkipWithError("the settings file was not written");
    }
    state.SetLabel("toolkit writing in place");
}

// The catalogue's KIV II and its nozzle.
constexpr int kKivII = 6;
constexpr float kNozzle = 0.4f;

void BM_ProfileSave(benchmark::State& state)
{
    const auto folder = benchFolder();
    CustomPrefMgr profiles(folder->path());
    const QString name = QStringLiteral("Draft 0.3");
    SlicePrefExpert pref;
    if (!profiles.saveNew(kKivII, kNozzle, name, pref))
        state.SkipWithError("the profile was not made");
    for (auto _ : state) {
        if (!profiles.saveNew(kKivII, kNozzle, name, pref))
            state.SkipWithError("the profile was not written");
    }
    state.SetLabel("a whole user profile");
}

} // namespace

BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WholeWrite)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitSync)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
