// Slicing through a running task thread with the real slicer engine.
#include "TaskRunSupport.h"
#include "../EngineProcesses.h"

#include "back/PrintFileLimits.h"
#include "back/tasks/TaskSlice.h"
#include "settings/DataMgr.h"

#include "SliceFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using slice_fixtures::u32At;

int enginesRunning() { return static_cast<int>(runningEngines().size()); }

QImage picture(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TaskSliceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = slice_fixtures::realProfile(path("work"), QStringLiteral(ENGINE_DIR));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    TaskMgr& running = taskMgr(); // before the task, which lives in its thread
    engine::SliceProfile profile;
    TaskSlice task;

private:
    QTemporaryDir m_dir;
};

TEST_F(TaskSliceTest, AnswersAsASlicingTask)
{
    EXPECT_EQ(task.description(), text(202));
    EXPECT_TRUE(task.canAbort());
    EXPECT_TRUE(task.usesDocument());
    EXPECT_FALSE(task.changesScene());
}

// The pictures change hands both ways, and a thumbnail left out of a later run stays out
// of its file even though the task still holds the earlier one.
TEST_F(TaskSliceTest, WritesThePrinterFileWithTheThumbnailsItWasGiven)
{
    graph::ModelPtr cube = slice_fixtures::cubeModel();
    QImage small = picture(80, 60, Qt::green), large = picture(800, 600, Qt::blue);
    task.setArgs({cube}, profile, path("a.gx"), &small, &large);
    EXPECT_TRUE(small.isNull());
    EXPECT_TRUE(large.isNull());

    TaskRun first;
    EXPECT_EQ(first(task), endedWith("finished"));
    ASSERT_FALSE(first.progress.isEmpty());
    EXPECT_EQ(first.progress.first().percent, 0);
    EXPECT_EQ(first.progress.first().text, text(202));
    EXPECT_EQ(first.progress.last().percent, 100);
    EXPECT_EQ(cube.use_count(), 1) << "the task let go of the models";
    const QByteArray a = bytesOf(path("a.gx"));
    EXPECT_GT(u32At(a, 20), 58u) << "the first thumbnail is in";
    EXPECT_GT(u32At(a, 24), u32At(a, 20)) << "the second thumbnail is in";

    QImage small2 = picture(80, 60, Qt::red), unused = picture(800, 600, Qt::yellow);
    task.setArgs({cube}, profile, path("b.gx"), &small2, nullptr);
    EXPECT_EQ(small2.size(), QSize(80, 60));
    EXPECT_EQ(small2.pixel(0, 0), QColor(Qt::green).rgb()) << "the caller holds the previous picture";
    EXPECT_EQ(unused.pixel(0, 0), QColor(Qt::yellow).rgb());

    TaskRun second;
    EXPECT_EQ(second(task), endedWith("finished"));
    const QByteArray b = bytesOf(path("b.gx"));
    EXPECT_GT(u32At(b, 20), 58u);
    EXPECT_EQ(u32At(b, 24), u32At(b, 20)) << "no second thumbnail";
}

// Where the lines of the G-code of `bytes` from `start` end, but for the last: each a place where
// a copy may have been cut short of the file's end, though whole lines.
QList<int> lineEnds(const QByteArray& bytes, int start)
{
    QList<int> ends;
    for (int at = bytes.indexOf('\n', start); at >= 0 && at + 1 < bytes.size(); at = bytes.indexOf('\n', at + 1))
        ends << at + 1;
    return ends;
}

// The program's own files, as the engine writes them for each kind and either machine, go to
// the printer without a question: read whole, every command known, every move placed and within
// the machine's limits. A copy of one cut at a line end lacks the engine's end code and is
// asked about as cut off: at each line of the end code and at lines spread over the rest.
TEST_F(TaskSliceTest, TheProgramsOwnFilesPassTheCheckBeforeSending)
{
    const struct
    {
        const char* name;
        int machine;
    } kinds[] = {{"kiv.gx", 6}, {"kiv.gcode", 6}, {"oskar.gx", 9}, {"oskar.gcode", 9}, {"own.x3g", 9}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString name = QString::fromLatin1(kind.name);
        const DatMachine& machine = DataMgr::machine(kind.machine);
        profile.x3gOutput = name.endsWith(QLatin1String(".x3g"));
        profile.machineId = kind.machine;
        profile.machineName = machine.name;
        profile.maxSizeX = machine.frameSizeX;
        profile.maxSizeY = machine.frameSizeY;
        profile.maxSizeZ = machine.frameSizeZ;
        profile.config.startEndFlavor = machine.startEndFlavor;
        task.setArgs({slice_fixtures::cubeModel()}, profile, path(name), nullptr, nullptr);
        TaskRun run;
        ASSERT_EQ(run(task), endedWith("finished"));
        const auto found = PrintFileLimits::beyond(path(name), machine);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->unread, QString());
        EXPECT_EQ(found->beyond, QStringList());
        if (profile.x3gOutput)
            continue;
        const QByteArray bytes = bytesOf(path(name));
        const QList<int> ends = lineEnds(bytes, int(PrintFileLimits::gcodeStart(path(name))));
        ASSERT_GT(ends.size(), 40);
        QList<int> cuts = ends.mid(ends.size() - 12);
        for (int i = 1; i <= 10; ++i)
            cuts << ends[ends.size() * i / 12];
        const QString cut = path(QStringLiteral("cut.") + QFileInfo(name).suffix());
        for (const int at : cuts) {
            SCOPED_TRACE(at);
            QFile out(cut);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes.left(at)), at);
            out.close();
            const auto cutFound = PrintFileLimits::beyond(cut, machine);
            ASSERT_TRUE(cutFound.has_value());
            EXPECT_EQ(cutFound->unread, text(831));
        }
    }
}

TEST_F(TaskSliceTest, StoppedAfterTheFirstProgress)
{
    task.setArgs({slice_fixtures::meshModel(slice_fixtures::bigSphereMesh())}, profile,
                 path("sphere.gx"), nullptr, nullptr);
    TaskRun run;
    ASSERT_TRUE(run.start(task));
    // The engine's own first report, while the engine runs.
    ASSERT_TRUE(waitUntil([&] { return run.stopped || (run.progress.size() > 1 && enginesRunning() > 0); }, 120000));
    ASSERT_FALSE(run.stopped) << run.events.join(", ").toStdString();
    EXPECT_TRUE(taskMgr().canAbortTask());
    taskMgr().abortTask();
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.events, endedWith("aborted"));
    EXPECT_FALSE(QFile::exists(path("sphere.gx")));
    EXPECT_TRUE(waitUntil([] { return enginesRunning() == 0; }));
}

// A failure shows the general text and then the engine's own cause in its words, without the
// name of the result code; a refusal of the backend in the backend's words.
TEST_F(TaskSliceTest, FailureCarriesTheEnginesCause)
{
    const struct {
        const char* what;
        float cubeSize;
        QString slicerPath;
        float layerHeight;
        QString cause; // the start of the engine's text
    } cases[] = {
        {"model larger than the build volume", 400.0f, profile.slicerPath, 0.0f, "model "},
        {"missing engine", 20.0f, path("none/cwslicer.exe"), 0.0f,
         "the slicer engine " + path("none/cwslicer.exe") + " does not exist"},
        {"layers the backend refuses", 20.0f, profile.slicerPath, 0.4f,
         "slicing failed: extrusion_width=0.4 mm is too low to be printable at a layer height 0.4 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::SliceProfile changed = profile;
        changed.slicerPath = c.slicerPath;
        if (c.layerHeight > 0.0f) {
            changed.config.layerHeight = c.layerHeight;
            changed.config.firstLayerHeight = c.layerHeight;
        }
        task.setArgs({slice_fixtures::cubeModel(c.cubeSize)}, changed, path("out.gx"), nullptr, nullptr);
        TaskRun run;
        const QStringList events = run(task);
        ASSERT_EQ(events.size(), 3);
        EXPECT_EQ(events[0], "started");
        EXPECT_TRUE(events[1].startsWith(QStringLiteral("errored 8 ") + text(586) + '\n' + c.cause))
            << events[1].toStdString();
        EXPECT_EQ(events[1].count('\n'), 1) << "one line of the engine";
        EXPECT_EQ(events[2], "stoped");
        EXPECT_FALSE(QFile::exists(path("out.gx")));
    }
}

} // namespace
