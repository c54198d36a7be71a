// Writing built-in presets as readable files on the desktop of the test's own home.
#include "TaskRunSupport.h"

#include "back/tasks/TaskExportPref.h"
#include "settings/DataMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString desktopPref()
{
    testApp();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        .filePath(QStringLiteral("DefaultPref"));
}

// The export folders of all runs so far, removed first so each test sees only its own.
QStringList exportFolders()
{
    // A folder that does not exist lists as empty, so this also works before the first export.
    return QDir(desktopPref()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

QString readUtf8(const QString& path)
{
    QFile in(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a string.
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(in.readAll());
}

SlicePref standard(float layerHeight)
{
    SlicePref p;
    p.layerHeight = layerHeight;
    return p;
}

// A machine with every kind of preset on one nozzle; the materials are named "PLA",
// "ABS" and "PVA" by the catalogue, and "Wood" on a second nozzle.
DatMachine benchMachine()
{
    DatMachine m;
    m.name = QStringLiteral("Bench Ü");
    DatSolution& s = m.solutions[0.4f];
    // The order of the pairs matters: the test below takes single[0] as PLA (id 1) and single[1]
    // as ABS (id 0). Three presets under one material become the files 0.4_PLA_0 to 0.4_PLA_2.
    s.single = {{1, {standard(0.1f), standard(0.2f), standard(0.3f)}}, {0, {standard(0.25f)}}};
    SlicePrefExpert fine;
    fine.layerHeight = 0.12f;
    // Expert presets are keyed by a name where the basic ones have a material id, so this one
    // becomes 0.4_Fine_0.
    s.expert = {{QStringLiteral("Fine"), {fine}}};
    // A pair of materials puts both names in the file name: ids 0 and 8 give 0.4_ABS_PVA_0 and
    // 0.4_ABS_PVA_1.
    s.mixed = {{{0, 8}, {standard(0.15f), standard(0.35f)}}};
    m.solutions[0.6f].single = {{10, {standard(0.4f)}}};
    return m;
}

} // namespace

TEST(TaskExportPref, WritesEveryPresetAsReadableFile)
{
    // The desktop of the test program's own home, not the user's; a fresh home has none yet.
    ASSERT_TRUE(desktopPref().startsWith(QDir::homePath() + QLatin1Char('/')));
    QDir desktop(QFileInfo(desktopPref()).path());
    // This deletes the whole desktop folder, so the assertion on the home path must stay ahead of
    // it. With the folder gone, the task has to create the full path itself, and the single run
    // folder counted below can only be its own.
    desktop.removeRecursively();
    ASSERT_FALSE(desktop.exists());
    // Exported along with the bench machine, a machine without presets must leave no folder: the
    // listing further down allows "Bench Ü" alone.
    DatMachine empty;
    empty.name = QStringLiteral("No Presets");
    const DatMachine bench = benchMachine();
    TaskExportPref task;
    task.setMachines({empty, bench});
    EXPECT_FALSE(task.canAbort());
    EXPECT_EQ(task.description(), QStringLiteral("Exporting Default Preference..."));
    TaskRun run;
    EXPECT_EQ(run(task), endedWith("finished"));
    EXPECT_TRUE(run.progress.isEmpty());

    const QStringList runs = exportFolders();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}(_\\d\\d){5}$")).match(runs[0]).hasMatch())
        << runs[0].toStdString();
    const QDir out(QDir(desktopPref()).filePath(runs[0]));
    EXPECT_EQ(out.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Bench Ü"});

    const DatSolution& s = bench.solutions.at(0.4f);
    // The expected contents come from the same presets through toReadableString(), so the table
    // pins down which preset lands in which file and not the wording inside.
    const struct {
        const char* file;
        QString content;
    } files[] = {
        {"basic/0.4_PLA_0", s.single[0].second[0].toReadableString()},
        {"basic/0.4_PLA_1", s.single[0].second[1].toReadableString()},
        {"basic/0.4_PLA_2", s.single[0].second[2].toReadableString()},
        {"basic/0.4_ABS_0", s.single[1].second[0].toReadableString()},
        {"basic/0.6_Wood_0", bench.solutions.at(0.6f).single[0].second[0].toReadableString()},
        {"expert/0.4_Fine_0", s.expert[0].second[0].toReadableString()},
        {"mixed/0.4_ABS_PVA_0", s.mixed[0].second[0].toReadableString()},
        {"mixed/0.4_ABS_PVA_1", s.mixed[0].second[1].toReadableString()},
    };
    QStringList expected;
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        expected << QString::fromUtf8(f.file);
        EXPECT_EQ(readUtf8(out.filePath(QStringLiteral("Bench Ü/") + f.file)), f.content);
    }
    QStringList written;
    for (const char* kind : {"basic", "expert", "mixed"})
        for (const QString& name : QDir(out.filePath(QStringLiteral("Bench Ü/") + kind)).entryList(QDir::Files))
            written << QString::fromLatin1(kind) + QLatin1Char('/') + name;
    // Directory listings and the table have different orders, so both are sorted. Comparing the
    // full lists also catches a surplus file, which the loop over the table would miss.
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected);
}

TEST(TaskExportPref, UnknownMaterialIsAnError)
{
    DatMachine machine;
    machine.name = QStringLiteral("Stranger");
    // An id without a name in the catalogue cannot form a file name, so the run must end with the
    // error and no "finished".
    machine.solutions[0.4f].single = {{9999, {SlicePref()}}};
    TaskExportPref task;
    task.setMachines({machine});
    TaskRun run;
    EXPECT_EQ(run(task), endedWith("errored 2 invalid material id"));
}
