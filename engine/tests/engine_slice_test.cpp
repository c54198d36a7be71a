#include "engine_slice_support.h"
#include "engine_test_support.h"

#include "config/Refusal.h"

#include "front/CWEngine.h"
#include "front/GXFileHeader.h"
#include "front/SlicerImpl.h"

#include "GcodeParser.h"
#include "LayerCommand.h"

#include <QFileInfo>
#include <QImage>

#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        static_cast<SliceTest*>(user)->percents.push_back(percent);
    }

    std::vector<int> percents;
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

// A TMPDIR naming a folder that is gone must not stop slicing: the engine works in the
// system's temporary folder instead and leaves nothing there.
TEST_F(SliceTest, TmpdirNamingAMissingFolderStillSlices)
{
    const auto engineFolders = [] {
        return QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("cwslicer-*")}, QDir::Dirs | QDir::Hidden);
    };
    const QStringList before = engineFolders();
    const QString out = path("cube.gx");
    SlicerImpl slicer;
    {
        const ScopedEnv tmpdir("TMPDIR", path("missing"));
        ASSERT_EQ(run(slicer, {cubeModel()}, realProfile(path("work")), out), 0)
            << slicer.getErrorString(-1).toStdString();
    }
    EXPECT_GT(QFileInfo(out).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    // Engines of other programs may work in /tmp meanwhile: a folder left behind is one whose
    // engine has ended, as this test's has by now.
    for (const QString& folder : engineFolders()) {
        const int pid = folder.section(QLatin1Char('-'), 1, 1).toInt();
        const bool running = pid > 0 && ::kill(pid, 0) == 0;
        EXPECT_TRUE(before.contains(folder) || running) << "left behind: /tmp/" << folder.toStdString();
    }
    EXPECT_EQ(ownTempFiles(path("work")), QStringList());
    EXPECT_EQ(childrenLeft(), std::vector<int>());
}

// The folders the engine of that process id keeps its intermediate files in.
QStringList engineWorkFolders(int pid)
{
    const QByteArray tmp = qgetenv("TMPDIR");
    return QDir(tmp.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(tmp))
        .entryList({QStringLiteral("cwslicer-%1-*").arg(pid)}, QDir::Dirs);
}

// A meeting point between the test and a stand-in program: the program writes a process id
// into a named pipe when it reaches the point the test chose and then waits there until it is
// killed, so the test acts at that point however fast or slow the machine is.
class Rendezvous {
public:
    explicit Rendezvous(const QString& dir)
        : m_pipe(dir + QStringLiteral("/at")), m_hold(dir + QStringLiteral("/hold"))
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(m_pipe).constData(), 0600), 0);
        EXPECT_EQ(::mkfifo(QFile::encodeName(m_hold).constData(), 0600), 0);
        // Held open for writing too, so a read waits for a line and never meets an end.
        m_fd = ::open(QFile::encodeName(m_pipe).constData(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(m_fd, 0);
    }
    ~Rendezvous() { ::close(m_fd); }

    // Shell lines that report the process id in pidVariable and then wait: nothing ever
    // writes into the hold pipe, so opening it blocks until the process is killed.
    QString stopLines(const char* pidVariable) const
    {
        return QStringLiteral("echo %1 > '%2'\nread -r _ < '%3'\n")
            .arg(QLatin1String(pidVariable), m_pipe, m_hold);
    }
    // The process id written at the point; 0 once release() was called instead.
    int await()
    {
        std::string line;
        char c = 0;
        while (::read(m_fd, &c, 1) == 1 && c != '\n')
            line += c;
        return std::atoi(line.c_str());
    }
    // Ends an await() whose program never reached its point.
    void release() { EXPECT_EQ(::write(m_fd, "0\n", 2), 2); }

private:
    QString m_pipe, m_hold;
    int m_fd = -1;
};

void writeScript(const QString& path, const QString& text)
{
    writeBytes(path, text.toUtf8());
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Where a stand-in program stops, and how.
enum class Stop { None, Wait, ExitZero };

// A stand-in slicing backend for the real engine: it reports a first step and stops there.
QString standInBackend(const Rendezvous& meet)
{
    return QStringLiteral("#!/bin/sh\necho '10 => Processing'\n") + meet.stopLines("$PPID");
}

// A stand-in engine that names its files as the real one does: the output is written beside
// its final name as "<output>.cwslicer-<pid>-XXXXXX.part" and moved into place as the last step, the
// intermediate files go to "cwslicer-<pid>-*" in $TMPDIR. It stops at one of three points:
// before its first progress line, in the middle, or with half its output written.
QString standInEngine(const Rendezvous& meet, int stopPoint, Stop how)
{
    const auto at = [&](int point) {
        if (point != stopPoint || how == Stop::None)
            return QString();
        return how == Stop::Wait ? meet.stopLines("$$") : QStringLiteral("exit 0\n");
    };
    return QStringLiteral("#!/bin/sh\n"
                          "out=\"$2\"\n"
                          "part=$(mktemp \"$out.cwslicer-$$-XXXXXX.part\") || exit 1\n"
                          "work=$(mktemp -d \"${TMPDIR:-/tmp}/cwslicer-$$-XXXXXX\") || exit 1\n")
           + at(0)
           + QStringLiteral("echo progress:0.000\n"
                            "echo 'reading input finished'\n"
                            "echo intermediate > \"$work/backend.gcode\"\n"
                            "echo progress:0.500\n")
           + at(1) + QStringLiteral("printf 'G28\\nG1 Z0.3 F600\\n' > \"$part\"\n") + at(2)
           + QStringLiteral("printf 'G1 X10 Y10 E1\\n' >> \"$part\"\n"
                            "mv \"$part\" \"$out\"\n"
                            "rm -rf \"$work\"\n"
                            "echo progress:1.000\n");
}

// A stop from another thread at a point the slicer's backend reaches and holds.
TEST_F(SliceTest, AbortStopsTheEngineAndLeavesNothing)
{
    const QString out = path("sphere.gx");
    writeBytes(out, "the user's earlier print");
    Rendezvous meet(path("."));
    writeScript(path("backend"), standInBackend(meet));
    const ScopedEnv backend("CWSLICER_BACKEND", path("backend"));
    SlicerImpl slicer;
    int enginePid = 0;
    std::thread stopper([&] {
        if ((enginePid = meet.await()) != 0) {
            EXPECT_EQ(slicer.stopSlice(), 0);
        }
    });

    const int code = run(slicer, {meshModel(bigSphereMesh())}, realProfile(path("work")), out);
    meet.release();
    stopper.join();

    ASSERT_NE(enginePid, 0) << "the backend was reached";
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

// An engine that ends before its output is in place failed, however it ended: the run gives
// the user's earlier file back untouched and leaves nothing of that engine behind at once.
TEST_F(SliceTest, EngineThatDoesNotFinishFailsAtEveryPoint)
{
    const QString work = path("work");
    const QString killed = "Unknown Fail\nthe slicer engine was ended by signal 9";
    const struct {
        const char* what;
        bool realEngine; // else the stand-in engine
        int point;
        Stop how;
        QString text; // the start of the error text
        int firstPercents; // the percentages reported at least
    } cases[] = {
        {"killed before its first progress line", false, 0, Stop::Wait, killed, 1},
        {"killed in the middle", false, 1, Stop::Wait, killed, 50},
        {"killed while it writes its output", false, 2, Stop::Wait, killed, 50},
        {"real engine killed while its backend slices", true, 0, Stop::Wait, killed, 1},
        {"exit code 0 with half its output written", false, 2, Stop::ExitZero,
         "Unknown Fail\nthe slicer engine ended without writing its output " + work + "/CWTemp_", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = path(QString::number(&c - cases));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString out = folder + "/out.gx";
        writeBytes(out, "the user's earlier print");
        Rendezvous meet(folder);
        SliceProfile profile = realProfile(work);
        const QString program = folder + (c.realEngine ? "/backend" : "/engine");
        writeScript(program, c.realEngine ? standInBackend(meet) : standInEngine(meet, c.point, c.how));
        if (!c.realEngine)
            profile.slicerPath = program;
        const ScopedEnv backend("CWSLICER_BACKEND", program);
        int enginePid = 0;
        QStringList partsAtStop, foldersAtStop;
        std::thread killer([&] {
            if ((enginePid = meet.await()) == 0)
                return;
            partsAtStop = QDir(work).entryList({"*.part"});
            foldersAtStop = engineWorkFolders(enginePid);
            ::kill(enginePid, SIGKILL);
        });
        SlicerImpl slicer;

        const int code = run(slicer, {cubeModel()}, profile, out);
        meet.release();
        killer.join();

        EXPECT_EQ(code, -1);
        const QString text = slicer.getErrorString(code);
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        EXPECT_EQ(text.count('\n'), 1) << text.toStdString();
        EXPECT_GE(percents.back(), c.firstPercents);
        EXPECT_LT(percents.back(), 99);
        if (c.how == Stop::Wait) {
            EXPECT_NE(enginePid, 0) << "the point was reached";
            EXPECT_EQ(partsAtStop.size(), 1) << "the engine had begun its output";
            EXPECT_EQ(foldersAtStop.size(), 1) << "the engine had its work folder";
        }
        EXPECT_EQ(readBytes(out), "the user's earlier print");
        EXPECT_FALSE(QFile::exists(out + ".tmp"));
        EXPECT_EQ(ownTempFiles(work), QStringList());
        EXPECT_EQ(QDir(work).entryList({"*.part"}), QStringList()) << "the engine's unfinished output";
        EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(engineWorkFolders(enginePid), QStringList());
        EXPECT_EQ(childrenLeft(), std::vector<int>());
    }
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

// A slab as wide and deep as the plate leaves the prime pad no room: the engine's refusal reaches
// the caller by its reason and the models, by their names and themselves, for the program to tell in its own words;
// a run that slices, or fails otherwise, carries no refusal.
TEST_F(SliceTest, RefusalReachesTheCallerWithTheModelsNames)
{
    const QString work = path("work");
    auto named = [](const std::shared_ptr<cwmesh::Mesh>& mesh, const char* name) {
        mesh->name = name;
        return slice_fixtures::meshModel(mesh);
    };
    const struct {
        const char* what;
        graph::ModelPtrs models;
        int code;
        QString reason;
        QStringList names;
    } cases[] = {
        {"slab as wide and deep as the plate", {named(slice_fixtures::boxMesh(0, 0, 276, 248, 0.6f), "deep slab")}, -1,
         QString::fromLatin1(cwslicer::kNoPadRoom), {"deep slab"}},
        // Named by its size, as the window names a model that came from no named file.
        {"slab without a name", {named(slice_fixtures::boxMesh(0, 0, 276, 248, 0.6f), "")}, -1,
         QString::fromLatin1(cwslicer::kNoPadRoom), {QString::fromUtf8("unnamed model of 276.00 \u00D7 248.00 \u00D7 0.60 mm")}},
        {"slab as deep as the plate, room beside it", {named(slice_fixtures::boxMesh(0, 0, 200, 248, 0.6f), "slab")}, 0,
         QString(), {}},
        {"slab with room in front", {named(slice_fixtures::boxMesh(0, 0, 200, 200, 0.6f), "slab")}, 0, QString(), {}},
        {"model larger than the build volume", {named(slice_fixtures::boxMesh(0, 0, 400, 10, 1), "long")}, -1, QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlicerImpl slicer;
        EXPECT_EQ(run(slicer, c.models, realProfile(work), path("out.gx")), c.code)
            << slicer.getErrorString(-1).toStdString();
        EXPECT_EQ(slicer.lastRefusal().reason, c.reason);
        EXPECT_EQ(slicer.lastRefusal().models, c.names);
        EXPECT_EQ(slicer.lastRefusal().modelList.size(), std::size_t(c.names.size()));
        if (!c.reason.isEmpty()) {
            const QString text = slicer.getErrorString(c.code);
            EXPECT_TRUE(text.contains("the prime pad of the models in " + c.names.join(", "))) << text.toStdString();
            EXPECT_FALSE(text.contains("refusal:")) << text.toStdString();
        }
    }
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
