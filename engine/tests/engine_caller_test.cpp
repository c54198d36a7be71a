/*
 * Tests how a slicing run is described to the slicer program and how its output is followed.
 * CWCaller turns a profile and a list of models into command line arguments and writes the
 * settings file those arguments name; the tests compare both exactly. Further tests cover counting
 * print sequences, reading progress lines and cutting the program's output into lines with
 * LineBuffer. TableCaller supplies a profile directly, so these checks need no running process.
 */
#include "engine_slice_support.h"
#include "engine_test_support.h"

#include "front/CWCaller.h"
#include "front/LineBuffer.h"

#include <QFile>

using namespace engine;
using namespace engine_test;

namespace {

// A caller whose profile is set without starting anything.
class TableCaller : public CWCaller {
public:
    explicit TableCaller(const SliceProfile& profile) { m_profile = profile; }
};

// The plate sizes reappear in the arguments as 280x250x300. The prime length of 120 and the layer
// height of 0.2 are the basis for the numbers expected in the table below.
SliceProfile tableProfile(const QString& configPath)
{
    SliceProfile profile;
    profile.configPath = configPath;
    profile.maxSizeX = 280.0f;
    profile.maxSizeY = 250.0f;
    profile.maxSizeZ = 300.0f;
    profile.config.preExtrude.length = 120.0f;
    profile.config.layerHeight = 0.2f;
    return profile;
}

// Builds one expected --model value. The prime length is passed as text because its printed form
// matters: 120, not 120.0.
QString modelArg(const QString& file, int extruder, const char* type, const char* format,
                 int sequence, const char* preExtrude)
{
    return QStringLiteral("file:%1*extruder:%2*type:%3*format:%4*sequence:%5*preExtrudeLen:%6")
        .arg(file)
        .arg(extruder)
        .arg(QLatin1String(type), QLatin1String(format))
        .arg(sequence)
        .arg(QLatin1String(preExtrude));
}

class CommandLineTest : public TempDirTest {};

TEST_F(CommandLineTest, ArgumentListTable)
{
    // The model files are never created, as the argument list is built from their names alone. The
    // configuration file is written by the call, so its folder has to exist.
    const QString out = path("CWTemp_42.gcode");
    const QString cfg = path("CWTempConf_42.cfg");
    const QString mesh0 = path("CWTemp0_42.cwm");
    const QString sup0 = path("CWTempSup0_42.cwm");
    const QString slc = path("CWTempSlcR0_42.slc");
    // These six items open each expected list, except that x3g output replaces the leading -G with
    // -X.
    const QStringList head = {"-G", out, "--config", cfg, "--maxsize", "280x250x300"};
    // The fields after the file are its type, its extruder and its sequence. Both entries belong
    // to sequence 0, so this counts as a single run.
    const std::vector<CWModel> treeRun = {{mesh0, Model, 0, 0}, {sup0, Support, 0, 0}};

    // With one sequence, each model gets the full prime length. With several, the first entry
    // keeps it and the others get at most 50, even one in the first sequence; a length of 40 is
    // already shorter and stays. An entry without a file produces no argument but still takes the
    // first place and counts as a sequence, so the model after it gets 50. A gradual height of 50
    // percent with 0.2 layers is written as 0.1.
    const struct {
        const char* what;
        std::function<void(SliceProfile&)> change;
        std::vector<CWModel> models;
        support::SupportType supportType;
        QStringList expected; // after the first two items when it starts with "--model"
    } cases[] = {
        {"the documented example", [](SliceProfile&) {}, treeRun, support::Tree,
         head + QStringList{"--model", modelArg(mesh0, 0, "model", "cwm", 0, "120"), "--model",
                            modelArg(sup0, 0, "tree-support", "cwm", 0, "120")}},
        {"x3g output", [](SliceProfile& p) { p.x3gOutput = true; }, {}, support::Tree,
         QStringList{"-X"} + head.mid(1)},
        {"line supports follow the support kind", [](SliceProfile&) {}, treeRun, support::Line,
         head + QStringList{"--model", modelArg(mesh0, 0, "model", "cwm", 0, "120"), "--model",
                            modelArg(sup0, 0, "line-support", "cwm", 0, "120")}},
        {"pillar supports are named as trees", [](SliceProfile&) {}, {{sup0, Support, 1, 0}},
         support::Pillar, head + QStringList{"--model", modelArg(sup0, 1, "tree-support", "cwm", 0, "120")}},
        {"contours", [](SliceProfile&) {}, {{slc, Slc, 0, 0}}, support::Tree,
         head + QStringList{"--model", modelArg(slc, 0, "model", "slc", 0, "120")}},
        {"later models of a sequential run prime less", [](SliceProfile&) {},
         {{mesh0, Model, 0, 0}, {sup0, Support, 0, 0}, {mesh0, Model, 1, 1}}, support::Tree,
         head + QStringList{"--model", modelArg(mesh0, 0, "model", "cwm", 0, "120"), "--model",
                            modelArg(sup0, 0, "tree-support", "cwm", 0, "50"), "--model",
                            modelArg(mesh0, 1, "model", "cwm", 1, "50")}},
        {"a short prime stays", [](SliceProfile& p) { p.config.preExtrude.length = 40.0f; },
         {{mesh0, Model, 0, 0}, {mesh0, Model, 0, 1}}, support::Tree,
         head + QStringList{"--model", modelArg(mesh0, 0, "model", "cwm", 0, "40"), "--model",
                            modelArg(mesh0, 0, "model", "cwm", 1, "40")}},
        {"an entry without a file counts for position and sequence", [](SliceProfile&) {},
         {{QString(), Model, 0, 0}, {mesh0, Model, 0, 1}}, support::Tree,
         head + QStringList{"--model", modelArg(mesh0, 0, "model", "cwm", 1, "50")}},
        {"pause heights end in a comma",
         [](SliceProfile& p) { p.pauseHeights = {10.0f, 20.5f}; }, {}, support::Tree,
         head + QStringList{"--pause-heights", "10,20.5,"}},
        {"gradual heights are heights of the layer",
         [](SliceProfile& p) { p.gradualHeights = {{5.0f, 50.0f}}; }, {}, support::Tree,
         head + QStringList{"--gradual-heights", "5,0.1;"}},
        {"both temperature lists, in order",
         [](SliceProfile& p) {
             // The lists are filled in a different order from the one expected: pause heights come
             // first, then R, then L. Large numbers switch to exponent form, so 1e6 is written as
             // 1e+06.
             p.resetTempsR = {{10.0f, 200.0f}, {20.5f, 210.0f}};
             p.resetTempsL = {{1e6f, 195.0f}};
             p.pauseHeights = {3.0f};
         },
         {}, support::Tree,
         head + QStringList{"--pause-heights", "3,", "--reset-tempsR", "10,200;20.5,210;",
                            "--reset-tempsL", "1e+06,195;"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh profile, because its change would otherwise carry over into the
        // next.
        SliceProfile profile = tableProfile(cfg);
        c.change(profile);
        TableCaller caller(profile);
        EXPECT_EQ(caller.getGcodeCommandParameter(c.models, out, c.supportType), c.expected);
    }
}

// The file is written where the argument names it, byte for byte as the parser writes the
// profile's settings, in a folder whose name is not plain ASCII.
TEST_F(CommandLineTest, ConfigurationFileIsTheProfilesSettingsAtTheNamedPath)
{
    // The name is given as UTF-8 bytes, so it does not depend on the encoding of this source file.
    const QString folder = path(QString::fromUtf8("caf\xC3\xA9")); // precomposed e-acute
    ASSERT_TRUE(QDir().mkpath(folder));
    SliceProfile profile = tableProfile(folder + QStringLiteral("/CWTempConf_1.cfg"));
    // These settings differ from the table profile, so a file written from anything but this
    // profile would not match.
    profile.config.layerHeight = 0.15f;
    profile.config.shell.count = 4;

    const QStringList args = TableCaller(profile).getGcodeCommandParameter({}, path("o.gcode"),
                                                                          support::Tree);
    // Index 3 is the path that follows --config. value() gives an empty string for a list that is
    // too short, so the check fails instead of reading past the end.
    ASSERT_EQ(args.value(3), profile.configPath);
    const QString expected = path("expected.cfg");
    cwslicer::ConfigParser().save(std::make_shared<cwslicer::DiskFile>(expected.toStdString()),
                                  profile.config);
    EXPECT_EQ(readBytes(profile.configPath), readBytes(expected));
    // Two empty results would also compare equal above, so this makes sure that there was
    // something to compare.
    EXPECT_FALSE(readBytes(expected).isEmpty());
}

TEST_F(CommandLineTest, UnwritableConfigurationFileStartsNothing)
{
    // A plain file stands where the path needs a folder, so the configuration file cannot be
    // created there.
    writeBytes(path("file"), "x");
    SliceProfile profile = tableProfile(path("file/CWTempConf_1.cfg"));
    // A real program path is set, so a process could start if the failed write did not prevent it.
    // A process id of 0 shows that none did.
    profile.slicerPath = QStringLiteral(ENGINE_SLICER_EXE);
    CWCaller caller;
    EXPECT_THROW(caller.start(path("o.gcode"), {}, profile, support::Tree), std::runtime_error);
    EXPECT_EQ(caller.lastProcessId(), 0);
}

// Sequence numbers are counted once each, whatever their values: 0, 2 and 0 make two. Entries
// without a file count as well.
TEST(CWCallerTest, SequenceCountIsDistinctSequences)
{
    EXPECT_EQ(CWCaller::getSequenceCnt({}), 0);
    EXPECT_EQ(CWCaller::getSequenceCnt({{"a", Model, 0, 3}, {"", Support, 0, 3}}), 1);
    EXPECT_EQ(CWCaller::getSequenceCnt({{"a", Model, 0, 0}, {"b", Model, 1, 2}, {"", Model, 0, 0}}), 2);
}

// A line that starts with progress: sets the value from its last piece, limited to 0 to 1. Text
// that is no finite number gives 0, while other lines leave the value alone.
TEST(CWCallerTest, ProgressLines)
{
    const struct {
        const char* line;
        float expected; // after a progress of 0.7
    } cases[] = {
        {"progress: 0.25 ", 0.25f},
        {"progress:0.5", 0.5f},
        {"progress:", 0.0f},
        {"progress: abc", 0.0f},
        {"progress: 1.5", 1.0f},
        {"progress: -0.2", 0.0f},
        {"progress: nan", 0.0f},
        {"progress: inf", 0.0f},
        {"stage:progress: 0.3", 0.7f}, // not at the start of the line
        {"layer slicing finished", 0.7f},
        {"", 0.7f},
        {"progress: 0.9 finished", 0.0f}, // the last piece is no number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TableCaller caller{SliceProfile()};
        caller.beginParseProgress();
        // Starting from 0.7 separates an ignored line, which keeps 0.7, from one that was read as
        // 0.
        caller.parseProgress("progress: 0.7");
        caller.parseProgress(c.line);
        EXPECT_FLOAT_EQ(caller.progress(), c.expected);
    }
}

TEST(LineBufferTest, LongLinesAreCutAndLinesSplitAnywhere)
{
    LineBuffer buffer;
    // This is longer than the buffer's limit for one line. The excess must be dropped, not handed
    // out as a second line, so the next take() has to return the progress line.
    buffer.append(QByteArray(100 * 1024, 'x'));
    QByteArray line;
    EXPECT_FALSE(buffer.take(line)) << "no line feed yet";
    buffer.append("\nprogr");
    // Completes a line begun in the previous append. Its carriage return is removed, and the words
    // after the line feed wait as an unfinished line.
    buffer.append("ess: 0.5\r\nlast words");
    ASSERT_TRUE(buffer.take(line));
    EXPECT_EQ(line, QByteArray(LineBuffer::maxLine, 'x'));
    ASSERT_TRUE(buffer.take(line));
    EXPECT_EQ(line, "progress: 0.5");
    EXPECT_FALSE(buffer.take(line));
    // Text without a line feed is not returned by take(). takeRest() hands it over and empties the
    // buffer, so a second call returns nothing.
    EXPECT_EQ(buffer.takeRest(), "last words");
    EXPECT_EQ(buffer.takeRest(), "");
}

} // namespace
