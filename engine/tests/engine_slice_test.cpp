#include "engine_slice_support.h"
#include "engine_test_support.h"

#include "front/CWEngine.h"
#include "front/GXFileHeader.h"
#include "front/SlicerImpl.h"

#include "GcodeParser.h"
#include "LayerCommand.h"

#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <csignal>
#include <fstream>
#include <future>
#include <thread>

using namespace engine;
using namespace engine_test;

namespace {

// The input writers alone, without starting the slicer.
class WriterEngine : public CWEngine {
public:
    void write(const graph::ModelPtrs& models, const SliceProfile& profile)
    {
        setTempFolder(profile.tempDir);
        saveTempModel(models, profile);
    }
};

struct Entry {
    QString base; // file name up to "_<pid>"
    CWModelType type;
    int extruder;
    int sequence;
    bool operator==(const Entry& o) const
    {
        return base == o.base && type == o.type && extruder == o.extruder && sequence == o.sequence;
    }
};

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << e.base.toStdString() << "/" << e.type << "/" << e.extruder << "/" << e.sequence;
}

class SliceTest : public TempDirTest {
protected:
    void SetUp() override { becomeSubreaper(); }

    std::vector<Entry> writtenList(const graph::ModelPtrs& models, bool sequential, int supportExtruder)
    {
        SliceProfile profile = realProfile(path("work"));
        profile.sequentialPrint = sequential;
        profile.supportExtruder = supportExtruder;
        WriterEngine engine;
        engine.write(models, profile);
        std::vector<Entry> entries;
        for (const CWModel& m : engine.modelList()) {
            EXPECT_GT(QFileInfo(m.file).size(), 0) << m.file.toStdString();
            const QString name = QFileInfo(m.file).fileName();
            entries.push_back({name.left(name.indexOf('_')), m.type, m.extruder, m.sequence});
        }
        return entries;
    }

    // Runs one slice on this thread, records the percentages reported.
    int run(SlicerImpl& slicer, const graph::ModelPtrs& models, const SliceProfile& profile,
            const QString& out, const QImage* thumb1 = nullptr, const QImage* thumb2 = nullptr)
    {
        percents.clear();
        return slicer.slice(out, models, profile, thumb1, thumb2, &SliceTest::record, this);
    }

    static void record(int percent, void* user)
    {
        auto* self = static_cast<SliceTest*>(user);
        self->percents.push_back(percent);
        if (self->onProgress)
            self->onProgress(percent);
    }

    std::vector<int> percents;
    std::function<void(int)> onProgress;
};

TEST_F(SliceTest, ModelListsOfBothWriters)
{
    const auto twoRightOneLeft = [] {
        graph::ModelPtrs models = {cubeModel(10, -40), cubeModel(10, 0, graph::ET_LEFT),
                                   cubeModel(10, 40, graph::ET_RIGHT)};
        addSupport(models[2]);
        return models;
    };
    const auto threeSequential = [] {
        graph::ModelPtrs models = {cubeModel(10, -40), cubeModel(10, 0, graph::ET_LEFT), cubeModel(10, 40)};
        addSupport(models[0]);
        addSupport(models[2]);
        return models;
    };
    const struct {
        const char* what;
        graph::ModelPtrs models;
        bool sequential;
        int supportExtruder;
        std::vector<Entry> expected;
    } cases[] = {
        {"one file per head, one support file", twoRightOneLeft(), false, 2,
         {{"CWTemp0", Model, 0, 0}, {"CWTemp1", Model, 1, 0}, {"CWTempSup0", Support, 0, 0}}},
        {"no supports handed over", twoRightOneLeft(), false, 0,
         {{"CWTemp0", Model, 0, 0}, {"CWTemp1", Model, 1, 0}}},
        {"supports by the left head", twoRightOneLeft(), false, 3,
         {{"CWTemp0", Model, 0, 0}, {"CWTemp1", Model, 1, 0}, {"CWTempSup1", Support, 1, 0}}},
        {"one after another", threeSequential(), true, 2,
         {{"CWTemp00", Model, 0, 0}, {"CWTempSup00", Support, 0, 0}, {"CWTemp11", Model, 1, 1},
          {"CWTemp02", Model, 0, 2}, {"CWTempSup02", Support, 0, 2}}},
        {"one after another, supports left", threeSequential(), true, 3,
         {{"CWTemp00", Model, 0, 0}, {"CWTempSup10", Support, 1, 0}, {"CWTemp11", Model, 1, 1},
          {"CWTemp02", Model, 0, 2}, {"CWTempSup12", Support, 1, 2}}},
        {"one after another, no supports", threeSequential(), true, 0,
         {{"CWTemp00", Model, 0, 0}, {"CWTemp11", Model, 1, 1}, {"CWTemp02", Model, 0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(writtenList(c.models, c.sequential, c.supportExtruder), c.expected);
    }
}

TEST_F(SliceTest, CubeBecomesAPrinterFileThePreviewReads)
{
    QImage small(80, 60, QImage::Format_RGB32);
    small.fill(Qt::red);
    QImage large(800, 600, QImage::Format_RGB32);
    large.fill(Qt::blue);
    const QString out = path("cube.gx");
    writeBytes(out, "an earlier print, replaced"); // callers no longer delete it first
    SlicerImpl slicer;

    ASSERT_EQ(run(slicer, {cubeModel()}, realProfile(path("work")), out, &small, &large), 0)
        << slicer.getErrorString(-1).toStdString();

    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.front(), 1);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end() - 1));
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end() - 2), percents.end() - 2)
        << "each percentage once while the slicer runs";
    EXPECT_EQ(percents[percents.size() - 2], 99);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(slicer.getErrorString(0), "");

    std::vector<graph::LayerCommand> layers;
    graph::GcodeParser parser;
    ASSERT_EQ(parser.loadGcode(out.toStdString(), layers, nullptr, nullptr), 0);
    EXPECT_GT(layers.size(), 50u) << "20 mm in layers of at most 0.4 mm";
    const QByteArray file = readBytes(out);
    EXPECT_GT(u32At(file, 28), 0u) << "print time in the header";
    EXPECT_NEAR(parser.printTime() * 60.0f, float(u32At(file, 28)), 1.0f);
    EXPECT_EQ(u32At(file, 40) & 0xFFFF, 0x1u) << "right head only, no supports";

    const quint32 thumb1 = u32At(file, 16), thumb2 = u32At(file, 20), gcode = u32At(file, 24);
    EXPECT_EQ(thumb1, 58u);
    const QImage first = QImage::fromData(file.mid(int(thumb1), int(thumb2 - thumb1)), "BMP");
    const QImage second = QImage::fromData(file.mid(int(thumb2), int(gcode - thumb2)), "BMP");
    EXPECT_EQ(first.size(), small.size());
    EXPECT_EQ(first.pixel(5, 5), small.pixel(5, 5));
    EXPECT_EQ(second.size(), large.size());
    EXPECT_EQ(second.pixel(5, 5), large.pixel(5, 5));

    EXPECT_EQ(ownTempFiles(path("work")), QStringList());
    EXPECT_FALSE(QFile::exists(out + ".tmp"));
    EXPECT_EQ(childrenLeft(), std::vector<int>());
}

// The engine the run started, found in the process table.
int engineChild()
{
    for (int pid : liveChildren()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "cwslicer.exe")
            return pid;
    }
    return 0;
}

// The folders the engine of that process id keeps its intermediate files in.
QStringList engineWorkFolders(int pid)
{
    const QByteArray tmp = qgetenv("TMPDIR");
    return QDir(tmp.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(tmp))
        .entryList({QStringLiteral("cwslicer-%1-*").arg(pid)}, QDir::Dirs);
}

// A big model and a stop from another thread once the slicer reports.
TEST_F(SliceTest, AbortStopsTheEngineAndLeavesNothing)
{
    const QString out = path("sphere.gx");
    writeBytes(out, "the user's earlier print");
    SlicerImpl slicer;
    std::promise<void> started;
    int enginePid = 0;
    onProgress = [&](int) {
        if (enginePid == 0 && (enginePid = engineChild()) != 0)
            started.set_value();
    };
    std::thread stopper([&] {
        started.get_future().wait();
        EXPECT_EQ(slicer.stopSlice(), 0);
    });

    const int code = run(slicer, {meshModel(bigSphereMesh())}, realProfile(path("work")), out);
    stopper.join();

    EXPECT_EQ(code, 1);
    EXPECT_EQ(slicer.getErrorString(code), "");
    EXPECT_LT(percents.back(), 99);
    EXPECT_EQ(readBytes(out), "the user's earlier print");
    EXPECT_FALSE(QFile::exists(out + ".tmp"));
    EXPECT_EQ(ownTempFiles(path("work")), QStringList());
    EXPECT_EQ(QDir(path("work")).entryList({"*.part"}), QStringList()) << "the engine's unfinished output";
    EXPECT_EQ(engineWorkFolders(enginePid), QStringList());
    EXPECT_EQ(childrenLeft(), std::vector<int>());
}

TEST_F(SliceTest, StopBeforeTheRunBeginsStillCounts)
{
    CWEngine engine;
    engine.terminal();
    EXPECT_EQ(engine.slice(path("o.gx"), {cubeModel()}, realProfile(path("work")), nullptr, nullptr), 1);
    EXPECT_EQ(ownTempFiles(path("work")), QStringList());
    EXPECT_EQ(childrenLeft(), std::vector<int>()) << "the slicer was never started";
}

TEST_F(SliceTest, FailuresNameTheirCauseAndLeaveNothing)
{
    writeBytes(path("file"), "a regular file");
    const QString lockedEngine = path("cwslicer.exe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ENGINE_SLICER_EXE), lockedEngine));
    ASSERT_TRUE(QFile::setPermissions(lockedEngine, QFile::ReadOwner | QFile::WriteOwner));
    const QString work = path("work");

    const struct {
        const char* what;
        std::function<void(SliceProfile&)> change;
        graph::ModelPtrs models;
        int code;
        QString text; // the start of the error text
        const char* outName = "out.gx";
        bool killEngine = false;
    } cases[] = {
        {"missing engine", [&](SliceProfile& p) { p.slicerPath = path("none/cwslicer.exe"); },
         {cubeModel()}, 4, "Process Operation Fail\nthe slicer engine " + path("none/cwslicer.exe") + " does not exist"},
        {"engine without execute permission", [&](SliceProfile& p) { p.slicerPath = lockedEngine; },
         {cubeModel()}, 4, "Process Operation Fail\nthe slicer engine " + lockedEngine + " is not an executable file"},
        {"model larger than the build volume", [](SliceProfile&) {}, {cubeModel(400.0f)}, -1,
         "Unknown Fail\nmodel "},
        {"no models", [](SliceProfile&) {}, {}, -1, "Unknown Fail\nnothing to print"},
        {"resin output is asked of the engine as .svg", [](SliceProfile&) {}, {cubeModel()}, -1,
         "Unknown Fail\nresin slice output (.svg)", "out.SVGX"},
        {"engine killed", [](SliceProfile&) {}, {meshModel(bigSphereMesh())}, -1,
         "Unknown Fail\nthe slicer engine was ended by signal 9", "out.gx", true},
        {"temporary folder cannot be made", [&](SliceProfile& p) { p.tempDir = path("file/work"); },
         {cubeModel()}, 3, "File Operation Fail\nthe temporary folder " + path("file/work")},
        {"temporary folder holding the option separator",
         [&](SliceProfile& p) { p.tempDir = path("a*b"); }, {cubeModel()}, 3,
         "File Operation Fail\nthe temporary folder " + path("a*b") + " cannot be used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = path(c.outName);
        writeBytes(out, "the user's earlier print");
        SliceProfile profile = realProfile(work);
        c.change(profile);
        onProgress = [&](int) {
            if (c.killEngine && engineChild() != 0)
                ::kill(engineChild(), SIGKILL);
        };
        SlicerImpl slicer;

        EXPECT_EQ(run(slicer, c.models, profile, out), c.code);
        const QString text = slicer.getErrorString(c.code);
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        EXPECT_EQ(text.count('\n'), 1) << text.toStdString();
        EXPECT_EQ(readBytes(out), "the user's earlier print");
        EXPECT_FALSE(QFile::exists(out + ".tmp"));
        EXPECT_EQ(ownTempFiles(work), QStringList());
        EXPECT_EQ(QDir(work).entryList({"*.part"}), QStringList());
        EXPECT_EQ(childrenLeft(), std::vector<int>());
    }
    EXPECT_FALSE(QFile::exists(path("a*b"))) << "refused before anything was made";
}

TEST_F(SliceTest, PrinterFileThatCannotBeWrittenFailsTheConversion)
{
    writeBytes(path("file"), "a regular file");
    SlicerImpl slicer;
    EXPECT_EQ(run(slicer, {cubeModel(10.0f)}, realProfile(path("work")), path("file/out.gx")), 2);
    EXPECT_EQ(slicer.getErrorString(2), "Gcode Converter Fail\ncannot write " + path("file/out.gx"));
    EXPECT_EQ(percents.back(), 99) << "no 100 without the printer file";
    EXPECT_EQ(readBytes(path("file")), "a regular file");
    EXPECT_EQ(ownTempFiles(path("work")), QStringList());
    EXPECT_EQ(childrenLeft(), std::vector<int>());
}

TEST_F(SliceTest, EachRunHasItsOwnEngine)
{
    SlicerImpl slicer;
    EXPECT_EQ(slicer.stopSlice(), 0) << "before any run";
    const SliceProfile profile = realProfile(path("work"));
    EXPECT_EQ(run(slicer, {cubeModel(10.0f)}, profile, path("a.gcode")), 0);
    EXPECT_EQ(run(slicer, {cubeModel(10.0f)}, profile, path("b.gcode")), 0);
    EXPECT_EQ(slicer.stopSlice(), 0) << "after the runs";
    EXPECT_EQ(percents.front(), 1) << "the second run reports from the start";
    EXPECT_GT(QFileInfo(path("a.gcode")).size(), 0);
    EXPECT_EQ(readBytes(path("a.gcode")).left(200), readBytes(path("b.gcode")).left(200));
    EXPECT_EQ(ownTempFiles(path("work")), QStringList());
}

TEST(SlicerErrorTable, TextsByCode)
{
    SlicerImpl slicer;
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, ""}, {-1, "Unknown Fail"}, {2, "Gcode Converter Fail"}, {3, "File Operation Fail"},
                 {4, "Process Operation Fail"}, {5, "Parse Config File Fail"}, {1, ""}, {7, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(slicer.getErrorString(c.code), c.text) << c.code;
    SlicerImpl second; // refilling the table changes nothing
    EXPECT_EQ(second.getErrorString(4), "Process Operation Fail");
}

} // namespace
