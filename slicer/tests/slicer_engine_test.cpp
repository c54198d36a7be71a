// End-to-end runs of the engine executable. Each slicing run costs the backend's start-up, so
// the cases share runs where they can and use small boxes.
#include "SlcParser.h"
#include "BackendSettings.h"
#include "CWMParser.h"
#include "MeshLoader.h"
#include "ChildProcess.h"
#include "ReplacingFile.h"
#include "SliceJob.h"
#include "config/PrintRoom.h"
#include "config/Refusal.h"
#include "SlicerTestSupport.h"
#include "support/PrinterFileCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <set>
#include <tuple>
#include <thread>
#include <utility>

using namespace slicertest;

namespace
{

const std::string kSize = "120x100x60";

struct Move
{
    float x, y, z;
    bool extrudes;
    bool support;
};

// The moves of a dialect file, as the preview reads them (absolute E per head).
std::vector<Move> movesOf(const std::vector<std::string>& ls)
{
    std::vector<Move> moves;
    float x = 0, y = 0, z = 0;
    double e[2] = {0, 0};
    int head = 0;
    bool support = false;
    for (std::string l : ls)
    {
        if (l.rfind("N", 0) == 0)
            l = l.substr(l.find(' ') + 1);
        if (l == ";support-start:")
            support = true;
        else if (l == ";support-end:")
            support = false;
        else if (l.rfind("M108 T", 0) == 0)
            head = l[6] == '1';
        else if (l.rfind("G1 ", 0) == 0)
        {
            auto value = [&](char axis, float current) {
                const std::size_t at = l.find(std::string(" ") + axis);
                return at == std::string::npos ? current : std::strtof(l.c_str() + at + 2, nullptr);
            };
            x = value('X', x);
            y = value('Y', y);
            z = value('Z', z);
            const double newE = value('E', static_cast<float>(e[head]));
            const bool moved = l.find(" X") != std::string::npos || l.find(" Y") != std::string::npos;
            moves.push_back({x, y, z, moved && newE > e[head] + 1e-6, support});
            e[head] = newE;
        }
    }
    return moves;
}

std::vector<double> progressOf(const std::string& out)
{
    std::vector<double> values;
    for (const std::string& l : lines(out))
        if (l.rfind("progress:", 0) == 0)
            values.push_back(std::strtod(l.c_str() + 9, nullptr));
    return values;
}

// Sets an environment variable while it lives.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

class SlicerEngine : public ::testing::Test
{
protected:
    std::vector<std::string> baseArgs(const std::string& output)
    {
        return {"-G", output, "--config", CWSLICER_DEFAULT_CFG, "--maxsize", kSize};
    }
    TempDir m_dir;
};

// Filament the settings ask for: per mm of the prime pad, and per mm³ of line laid.
double filamentSection(const cwslicer::slicer_config_t& config)
{
    return M_PI * config.filamentDiameter * config.filamentDiameter / 4.0;
}
// The pad's bead, as thick as the layer it lies on, expected by the check.
void expectPad(printercheck::Expectations& want, const cwslicer::slicer_config_t& config)
{
    want.padBead = config.preExtrude.pathWidth;
    want.filamentArea = filamentSection(config);
    want.padRatio = config.extrusionRatio;
}
double filamentPerMm3(const cwslicer::slicer_config_t& config)
{
    return config.extrusionRatio / filamentSection(config);
}

} // namespace

TEST_F(SlicerEngine, SlicesACubeIntoTheDialect)
{
    writeBoxCwm(m_dir.file("cube.cwm"), -10, -10, 0, 20, 20, 20);
    std::vector<std::string> args = baseArgs(m_dir.file("out.gcode"));
    args.insert(args.end(), {"--model", modelArg(m_dir.file("cube.cwm"), 0, "model", 0)});
    const EngineRun run = runEngine(m_dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty());

    const std::vector<double> progress = progressOf(run.out);
    ASSERT_GE(progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_LT(lines(run.out).size(), 300u);
    EXPECT_NE(run.out.find("slicing finished"), std::string::npos);

    const std::string text = readFile(m_dir.file("out.gcode"));
    const std::vector<std::string> ls = lines(text);
    // First layer 0.27, then 0.18 (the base profile) up to 20 mm.
    const long layers = std::count_if(ls.begin(), ls.end(), [](const std::string& l) { return l.rfind(";layer:", 0) == 0; });
    EXPECT_EQ(layers, 1 + static_cast<long>(std::ceil((20.0 - 0.27) / 0.18 - 1e-6)));
    for (const char* key : {";perimeter_shells:", ";top_solid_layers:", ";bottom_solid_layers:", ";base_print_speed:",
                            ";travel_speed:", ";right_extruder_temperature:", ";left_extruder_temperature:",
                            ";platform_temperature:", ";layer_height:0.18", ";fill_density:15", ";fill_pattern:hexagon"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    EXPECT_NE(text.find("M118 X"), std::string::npos);
    EXPECT_EQ(text.find("M109"), std::string::npos);
    const std::vector<Move> moves = movesOf(ls);
    ASSERT_FALSE(moves.empty());
    float top = 0;
    for (const Move& m : moves)
    {
        EXPECT_LE(std::fabs(m.x), 60.0f);
        EXPECT_LE(std::fabs(m.y), 50.0f);
        EXPECT_GE(m.z, 0.0f);
        EXPECT_LE(m.z, 60.0f);
        if (m.extrudes)
            top = std::max(top, m.z);
    }
    EXPECT_NEAR(top, 20.0f, 0.2f);
    for (const std::string& l : ls)
        ASSERT_LT(l.size(), 1024u);
    // Only the output is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 4); // cube, out, engine.out/err
}

TEST_F(SlicerEngine, TwoHeadsTreeSupportPausesAndHeights)
{
    writeBoxCwm(m_dir.file("a.cwm"), -30, -10, 0, 15, 15, 12);
    writeBoxCwm(m_dir.file("b.cwm"), 10, -10, 0, 15, 15, 12);
    writeBoxCwm(m_dir.file("tree.cwm"), -5, 20, 0, 5, 5, 8);
    std::vector<std::string> args = baseArgs(m_dir.file("out.gcode"));
    args.insert(args.end(), {"--model", modelArg(m_dir.file("a.cwm"), 0, "model", 0), "--model",
                             modelArg(m_dir.file("b.cwm"), 1, "model", 0), "--model",
                             modelArg(m_dir.file("tree.cwm"), 0, "tree-support", 0), "--pause-heights", "5,",
                             "--reset-tempsL", "6,230;", "--gradual-heights", "9,0.3;"});
    const EngineRun run = runEngine(m_dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> ls = lines(readFile(m_dir.file("out.gcode")));

    int switches = 0;
    for (const std::string& l : ls)
        switches += l.find("M108 T1") != std::string::npos;
    EXPECT_GT(switches, 10);

    // Support paths are the tree mesh's and nothing else.
    int supportMoves = 0;
    for (const Move& m : movesOf(ls))
    {
        if (!m.extrudes)
            continue;
        const bool inTree = m.x > -5.5f && m.x < 0.5f && m.y > 19.5f && m.y < 25.5f;
        if (m.support)
        {
            ++supportMoves;
            EXPECT_TRUE(inTree) << m.x << " " << m.y;
        }
        else if (m.z > 0.3f)
        {
            EXPECT_FALSE(inTree) << m.x << " " << m.y;
        }
    }
    EXPECT_GT(supportMoves, 20);

    // The pause and the temperature come at the first layer at or above their heights: the
    // layer's own Z move follows them.
    auto nextZ = [&](std::size_t from) {
        for (std::size_t i = from; i < ls.size(); ++i)
            if (ls[i].find("G1 Z") != std::string::npos)
                return std::strtof(ls[i].c_str() + ls[i].find(" Z") + 2, nullptr);
        return -1.0f;
    };
    auto previousZ = [&](std::size_t from) {
        for (std::size_t i = from; i-- > 0;)
            if (ls[i].find("G1 Z") != std::string::npos)
                return std::strtof(ls[i].c_str() + ls[i].find(" Z") + 2, nullptr);
        return -1.0f;
    };
    for (const auto& [command, height] : {std::pair<std::string, float>{"M25", 5.0f}, {"M104 S230 T1", 6.0f}})
    {
        const auto at = std::find_if(ls.begin(), ls.end(), [&](const std::string& l) {
            return l.size() >= command.size() && l.compare(l.size() - command.size(), command.size(), command) == 0;
        });
        ASSERT_NE(at, ls.end()) << command;
        const std::size_t i = static_cast<std::size_t>(at - ls.begin());
        EXPECT_GE(nextZ(i), height - 1e-3f) << command;
        EXPECT_LT(previousZ(i), height) << command;
    }
    // Layers of 0.3 from 9 mm on.
    EXPECT_NE(std::find(ls.begin(), ls.end(), ";layer:0.3"), ls.end());
}

TEST_F(SlicerEngine, SequencesPrintOneAfterAnother)
{
    writeBoxCwm(m_dir.file("a.cwm"), -30, -10, 0, 10, 10, 5);
    writeBoxCwm(m_dir.file("b.cwm"), 10, -10, 0, 10, 10, 5);
    std::vector<std::string> args = baseArgs(m_dir.file("out.gcode"));
    args.insert(args.end(), {"--model", modelArg(m_dir.file("a.cwm"), 0, "model", 0), "--model",
                             modelArg(m_dir.file("b.cwm"), 0, "model", 1)});
    const EngineRun run = runEngine(m_dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    bool secondStarted = false;
    int firstMoves = 0, secondMoves = 0;
    for (const Move& m : movesOf(lines(readFile(m_dir.file("out.gcode")))))
    {
        if (!m.extrudes || m.z < 0.2f)
            continue;
        if (m.x > 5)
        {
            secondStarted = true;
            ++secondMoves;
        }
        else if (m.x < -5 && m.x > -30.5f)
        {
            ++firstMoves;
            EXPECT_FALSE(secondStarted) << "first object printed after the second began";
        }
    }
    EXPECT_GT(firstMoves, 50);
    EXPECT_GT(secondMoves, 50);
}

TEST_F(SlicerEngine, WritesX3g)
{
    writeBoxCwm(m_dir.file("cube.cwm"), -5, -5, 0, 10, 10, 3);
    std::vector<std::string> args = baseArgs(m_dir.file("out.x3g"));
    args[0] = "-X";
    args.insert(args.end(), {"--model", modelArg(m_dir.file("cube.cwm"), 0, "model", 0), "--pause-heights", "1,"});
    const EngineRun run = runEngine(m_dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string x3g = readFile(m_dir.file("out.x3g"));
    ASSERT_GT(x3g.size(), 100u);
    EXPECT_EQ(x3g.find(";layer"), std::string::npos); // binary commands, not text
}

// A link at the output's name stays and the file it leads to gets the output, keeping its mode,
// also when a helper program writes it (x3g).
TEST_F(SlicerEngine, ALinkAtTheOutputStaysAndItsFileGetsTheOutput)
{
    namespace fs = std::filesystem;
    writeBoxCwm(m_dir.file("cube.cwm"), -5, -5, 0, 10, 10, 3);
    for (const char* kind : {"-G", "-X"})
    {
        SCOPED_TRACE(kind);
        const std::string out = m_dir.file(std::string("linked") + kind);
        const std::string file = m_dir.file(std::string("kept") + kind);
        std::ofstream(file) << "the user's own file";
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(file, out);
        std::vector<std::string> args = baseArgs(out);
        args[0] = kind;
        args.insert(args.end(), {"--model", modelArg(m_dir.file("cube.cwm"), 0, "model", 0)});
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(out));
        EXPECT_GT(readFile(file).size(), 100u);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(SlicerEngine, BadInputFailsWithOneLineAndNoOutput)
{
    writeBoxCwm(m_dir.file("ok.cwm"), -5, -5, 0, 10, 10, 10);
    writeBoxCwm(m_dir.file("big.cwm"), -5, -5, 0, 10, 10, 90);
    writeBoxCwm(m_dir.file("off.cwm"), 55, -5, 0, 10, 10, 10);
    std::ofstream(m_dir.file("empty.cwm")).flush();
    std::ofstream(m_dir.file("corrupt.cwm")) << "#Valdemarix100 and then nothing useful";
    std::ofstream(m_dir.file("bad.cfg")) << "[shell\ncount = 2\n";
    std::ofstream(m_dir.file("garbage.slc")) << "not a contour file";
    std::filesystem::create_directory(m_dir.file("folder.cfg"));
    std::ofstream(m_dir.file("plain")) << "a regular file";
    const std::string selfKilling = m_dir.file("self-killing.sh"), hanging = m_dir.file("hanging.sh");
    std::ofstream(selfKilling) << "#!/bin/sh\necho '10 => Processing'\nkill -9 $$\n";
    std::ofstream(hanging) << "#!/bin/sh\nexec sleep 30\n";
    for (const std::string& script : {selfKilling, hanging})
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // A backend that neither writes nor works is given up after a second here.
    const ScopedEnv idle("CWSLICER_IDLE_LIMIT", "1");
    // Work folders go here too, so that whatever a failed run leaves is seen.
    const ScopedEnv tmp("TMPDIR", m_dir.path().string());
    const std::string out = m_dir.file("out.gcode");
    const std::string ok = modelArg(m_dir.file("ok.cwm"), 0, "model", 0);
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = baseArgs(out);
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string backend;
    };
    const std::vector<Case> cases = {
        {"missing config", {"-G", out, "--config", m_dir.file("none.cfg"), "--maxsize", kSize, "--model", ok}, ""},
        {"malformed config", {"-G", out, "--config", m_dir.file("bad.cfg"), "--maxsize", kSize, "--model", ok}, ""},
        {"config is a folder", {"-G", out, "--config", m_dir.file("folder.cfg"), "--maxsize", kSize, "--model", ok}, ""},
        {"unknown option", with({"--model", ok, "--colour", "red"}), ""},
        {"malformed model token", with({"--model", "file:x.cwm*extruder:0"}), ""},
        {"missing input", with({"--model", modelArg(m_dir.file("none.cwm"), 0, "model", 0)}), ""},
        {"empty input", with({"--model", modelArg(m_dir.file("empty.cwm"), 0, "model", 0)}), ""},
        {"corrupt input", with({"--model", modelArg(m_dir.file("corrupt.cwm"), 0, "model", 0)}), ""},
        {"corrupt contours", with({"--model", modelArg(m_dir.file("garbage.slc"), 0, "model", 0, "slc")}), ""},
        {"too tall", with({"--model", modelArg(m_dir.file("big.cwm"), 0, "model", 0)}), ""},
        {"off the plate", with({"--model", modelArg(m_dir.file("off.cwm"), 0, "model", 0)}), ""},
        {"no model", with({}), ""},
        {"resin output", {"-G", m_dir.file("out.svg"), "--config", CWSLICER_DEFAULT_CFG, "--maxsize", kSize,
                          "--model", ok}, ""},
        {"unwritable output", {"-G", m_dir.file("no/such/dir/out.gcode"), "--config", CWSLICER_DEFAULT_CFG,
                               "--maxsize", kSize, "--model", ok}, ""},
        {"output under a regular file", {"-G", m_dir.file("plain/out.gcode"), "--config", CWSLICER_DEFAULT_CFG,
                                         "--maxsize", kSize, "--model", ok}, ""},
        {"backend missing", with({"--model", ok}), m_dir.file("no-such-backend")},
        {"backend failing", with({"--model", ok}), "/bin/false"},
        {"backend killed", with({"--model", ok}), selfKilling},
        {"backend hanging", with({"--model", ok}), hanging},
    };
    for (const Case& c : cases)
    {
        const EngineRun run = runEngine(m_dir, c.args, c.backend);
        EXPECT_NE(run.exitCode, 0) << c.name;
        const std::vector<std::string> errLines = lines(run.err);
        ASSERT_EQ(errLines.size(), 1u) << c.name << ": " << run.err;
        EXPECT_FALSE(errLines[0].empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(m_dir.file("out.svg"))) << c.name;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        {
            EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << c.name;
            EXPECT_NE(entry.path().filename().string().rfind("cwslicer-", 0), 0u) << c.name;
        }
    }
}

// Runs the engine with its standard output on a pipe, read as it comes, as the front end
// reads it; each progress value is kept with the time it arrived.
struct LiveRun
{
    int exitCode = -1;
    double seconds = 0.0;
    std::vector<std::pair<double, double>> progress; // seconds since the start, value
    std::string err;
};

LiveRun runEngineLive(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {CWSLICER_ENGINE_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    LiveRun run;
    if (::pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("live.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string pending;
    char buffer[4096];
    ssize_t n;
    while (spawned && (n = ::read(out[0], buffer, sizeof(buffer))) != 0)
    {
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        pending.append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos)
        {
            if (pending.rfind("progress:", 0) == 0)
                run.progress.emplace_back(now(), std::strtod(pending.c_str() + 9, nullptr));
            pending.erase(0, end + 1);
        }
    }
    ::close(out[0]);
    int status = 0;
    if (spawned && ::waitpid(pid, &status, 0) == pid)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.seconds = now();
    run.err = readFile(dir.file("live.err"));
    return run;
}

// The backend buffers its output when it goes to a pipe; the user must see the bar move
// while it works, not jump at its end.
TEST_F(SlicerEngine, ProgressArrivesWhileTheBackendWorks)
{
    writeSphereCwm(m_dir.file("sphere.cwm"), 30.0f, 200, 400);
    std::vector<std::string> args = {"-G", m_dir.file("out.gcode"), "--config", CWSLICER_DEFAULT_CFG,
                                     "--maxsize", "120x100x70", "--model",
                                     modelArg(m_dir.file("sphere.cwm"), 0, "model", 0)};
    const LiveRun run = runEngineLive(m_dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A buffered backend shows as two bursts: the engine's own first steps, then everything at
    // the end. Count the moments, well apart, at which a new value arrived; a machine under load
    // slows the whole run alike, so the spacing is taken relative to the run's length.
    const double apart = 0.05 * run.seconds;
    std::set<double> values;
    std::size_t moments = 0;
    double last = -apart;
    std::string seen;
    for (const auto& [at, value] : run.progress)
    {
        if (values.insert(value).second && at - last >= apart)
        {
            ++moments;
            last = at;
        }
        seen += " " + std::to_string(value) + "@" + std::to_string(at);
    }
    EXPECT_GE(moments, 4u) << "run of " << run.seconds << " s:" << seen;
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back().second, 1.0);
}

// Only a backend that neither writes nor works is taken for hung: one that works in silence,
// even in a child process of its own and in the short-lived commands that child runs (gone
// from the process tree by the next look, their time counted only with their parent's), is
// waited for.
TEST_F(SlicerEngine, SilentBusyBackendIsWaitedFor)
{
    const std::string backend = m_dir.file("busy-backend.sh");
    std::ofstream(backend) << "#!/bin/sh\n"
                              "while [ $# -gt 1 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                              "(end=$(($(date +%s) + 3)); while [ $(date +%s) -lt $end ]; do :; done)\n"
                              "printf ';CW_TOOL -1 0\\n;CW_LAYER 0.3\\nG1 Z.3\\nG1 X1 Y1 E0.5\\n' > \"$out\"\n";
    std::filesystem::permissions(backend, std::filesystem::perms::owner_all);
    writeBoxCwm(m_dir.file("ok.cwm"), -5, -5, 0, 10, 10, 10);
    const ScopedEnv idle("CWSLICER_IDLE_LIMIT", "1");
    std::vector<std::string> args = baseArgs(m_dir.file("out.gcode"));
    args.insert(args.end(), {"--model", modelArg(m_dir.file("ok.cwm"), 0, "model", 0)});
    const EngineRun run = runEngine(m_dir, args, backend);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(readFile(m_dir.file("out.gcode")).find("G1 X1 Y1 E"), std::string::npos);
}

// An engine run in the background whose stand-in backend reports its process id and then
// works for a long time.
class BackgroundEngine
{
public:
    BackgroundEngine(const TempDir& dir, const std::string& name)
        : m_pidFile(dir.file(name + ".backend-pid"))
    {
        const std::string backend = dir.file(name + "-backend.sh");
        std::ofstream(backend) << "#!/bin/sh\necho $$ > " << m_pidFile << "\necho '10 => Processing'\nexec sleep 60\n";
        std::filesystem::permissions(backend, std::filesystem::perms::owner_all);
        writeBoxCwm(dir.file("ok.cwm"), -5, -5, 0, 10, 10, 10);
        std::vector<std::string> all = {CWSLICER_ENGINE_EXE, "-G", dir.file(name + ".gcode"), "--config",
                                        CWSLICER_DEFAULT_CFG, "--maxsize", kSize, "--model",
                                        modelArg(dir.file("ok.cwm"), 0, "model", 0)};
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A killed engine cannot remove its work folder: keep it inside the test's folder.
        const ScopedEnv tmp("TMPDIR", dir.path().string());
        const ScopedEnv chosen("CWSLICER_BACKEND", backend);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_engine, argv[0], &quiet, nullptr, argv.data(), environ) != 0)
            m_engine = 0;
        posix_spawn_file_actions_destroy(&quiet);
        // Until the backend reports or the engine has ended, however long a busy machine takes.
        while (m_engine > 0 && m_backend == 0)
        {
            if (::waitpid(m_engine, nullptr, WNOHANG) != 0)
                m_engine = 0; // ended (and reaped) without reaching its backend
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            m_backend = std::atoi(readFile(m_pidFile).c_str());
        }
    }
    ~BackgroundEngine() { kill(); }

    pid_t engine() const { return m_engine; }
    pid_t backend() const { return m_backend; }
    void kill()
    {
        if (m_engine <= 0)
            return;
        ::kill(m_engine, SIGKILL);
        ::waitpid(m_engine, nullptr, 0);
        m_engine = 0;
    }

private:
    std::string m_pidFile;
    pid_t m_engine = 0, m_backend = 0;
};

// Waits for the process to be gone; a killed process may take a while on a busy machine, so
// only a process that stays for half a minute counts as left behind.
bool processGone(pid_t pid)
{
    for (int i = 0; i < 3000; ++i)
    {
        if (::kill(pid, 0) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The front end stops a run by killing the engine: nothing of that run may stay, neither its
// backend nor, after the next run, its work folder and partial output. A run that is still
// going keeps its files, and so do other programs.
TEST_F(SlicerEngine, KilledEngineLeavesNothingBehind)
{
    BackgroundEngine killed(m_dir, "killed");
    ASSERT_GT(killed.backend(), 0);
    const pid_t killedPid = killed.engine();
    const auto partOf = [&](const std::string& output, pid_t pid) {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            if (cwmesh::ReplacingFile::isTemporaryOf(entry.path().filename().string(), output,
                                                     "cwslicer-" + std::to_string(pid) + "-"))
                return entry.path().string();
        return std::string();
    };
    const std::string killedPart = partOf("killed.gcode", killedPid);
    ASSERT_TRUE(std::filesystem::exists(killedPart));
    killed.kill();
    EXPECT_TRUE(processGone(killed.backend()));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("killed.gcode")));

    auto workFoldersOf = [&](pid_t pid) {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            count += entry.is_directory() &&
                     entry.path().filename().string().rfind("cwslicer-" + std::to_string(pid) + "-", 0) == 0;
        return count;
    };
    EXPECT_EQ(workFoldersOf(killedPid), 1);
    const std::vector<std::string> others = {m_dir.file("killed.gcode.part"), m_dir.file("film.part123"),
                                             m_dir.file("x.cwslicer-.part"), m_dir.file("x.cwslicer-12ab.part"),
                                             m_dir.file("x.cwslicer-" + std::to_string(killedPid) + "-ab.part"),
                                             m_dir.file("x.cwslicer-" + std::to_string(killedPid) + ".part")};
    for (const std::string& other : others)
        std::ofstream(other) << "another program's";

    // The next run cleans up in the temporary folder and beside its output.
    BackgroundEngine running(m_dir, "running");
    ASSERT_GT(running.backend(), 0);
    EXPECT_EQ(workFoldersOf(killedPid), 0);
    EXPECT_FALSE(std::filesystem::exists(killedPart));

    // A run beside it, even one that fails early, leaves the running engine's files alone.
    const std::string runningPart = partOf("running.gcode", running.engine());
    EXPECT_TRUE(std::filesystem::exists(runningPart));
    const ScopedEnv tmp("TMPDIR", m_dir.path().string());
    std::vector<std::string> args = baseArgs(m_dir.file("running.gcode"));
    args.insert(args.end(), {"--model", modelArg(m_dir.file("none.cwm"), 0, "model", 0)});
    EXPECT_NE(runEngine(m_dir, args).exitCode, 0);
    EXPECT_EQ(workFoldersOf(running.engine()), 1);
    EXPECT_TRUE(std::filesystem::exists(runningPart));
    for (const std::string& other : others)
        EXPECT_TRUE(std::filesystem::exists(other)) << other;
}

TEST_F(SlicerEngine, SlicesAContourStack)
{
    cwmesh::slc_data_t stack;
    stack.minZ = 0.0f;
    stack.layerThickness = 0.25f;
    const std::vector<cwmesh::Vector2> outer = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    const std::vector<cwmesh::Vector2> hole = {{-3, -3}, {-3, 3}, {3, 3}, {3, -3}};
    stack.layers.assign(16, {outer, hole});
    ASSERT_EQ(cwmesh::SlcParser().saveSlc(m_dir.file("ring.slc"), stack, cwmesh::Matrix4(), nullptr, nullptr), 0);
    std::vector<std::string> args = baseArgs(m_dir.file("out.gcode"));
    args.insert(args.end(), {"--model", modelArg(m_dir.file("ring.slc"), 0, "model", 0, "slc")});
    const EngineRun run = runEngine(m_dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    float top = 0;
    int inHole = 0;
    for (const Move& m : movesOf(lines(readFile(m_dir.file("out.gcode")))))
    {
        if (!m.extrudes)
            continue;
        top = std::max(top, m.z);
        inHole += std::fabs(m.x) < 2.5f && std::fabs(m.y) < 2.5f;
    }
    EXPECT_NEAR(top, 4.0f, 0.2f);
    EXPECT_EQ(inHole, 0);
}

namespace
{

struct Square
{
    float x0, y0, x1, y1;
    bool holds(float x, float y, float margin = 0.0f) const
    {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};

// Where the head stands at each head change after the first, which selects the head to start
// with.
std::vector<Move> headChangesOf(const std::vector<std::string>& ls)
{
    std::vector<Move> changes;
    std::vector<std::string> before;
    bool first = true;
    for (std::string l : ls)
    {
        if (l.rfind("N", 0) == 0)
            l = l.substr(l.find(' ') + 1);
        if (l.rfind("M108 T", 0) == 0 && !std::exchange(first, false))
        {
            const std::vector<Move> moves = movesOf(before);
            if (!moves.empty())
                changes.push_back(moves.back());
        }
        before.push_back(l);
    }
    return changes;
}

} // namespace

// With the tower shown, the tower stands in the placed square on every layer of the models, every
// head change happens over it, and nothing else is printed there: with models on both heads
// (the backend's tower) and on one (this program's own).
TEST_F(SlicerEngine, PrimeTowerStandsWherePlacedAndTakesTheHeadChanges)
{
    writeBoxCwm(m_dir.file("a.cwm"), -40, -20, 0, 15, 15, 6);
    writeBoxCwm(m_dir.file("b.cwm"), -10, -20, 0, 15, 15, 6);
    // Tree supports on both heads put up to three head changes on a layer, thin layers make the
    // backend's tower deeper: it still fits its square.
    writeBoxCwm(m_dir.file("post0.cwm"), -24, -3, 0, 3, 3, 4);
    writeBoxCwm(m_dir.file("post1.cwm"), -19, -3, 0, 3, 3, 4);
    const struct
    {
        float x, y, size, wall;
        int secondHead;
        bool treesAndThinLayers;
    } towers[] = {{30, 20, 20, 4, 1, false}, {-35, 30, 10, 1, 1, false}, {30, 20, 20, 4, 0, false},
                  {0, 30, 12, 6, 0, false},  {30, 20, 10, 1, 1, true}};
    for (const auto& tower : towers)
    {
        SCOPED_TRACE(std::to_string(tower.size) + (tower.secondHead ? " two heads" : " one head") +
                     (tower.treesAndThinLayers ? " trees" : ""));
        const std::string config = configWith(
            m_dir, "tower.cfg",
            {{"primeTower", "enable", "true"}, {"primeTower", "posX", std::to_string(tower.x)},
             {"primeTower", "posY", std::to_string(tower.y)}, {"primeTower", "outerSize", std::to_string(tower.size)},
             {"primeTower", "innerSize", std::to_string(tower.size - 2 * tower.wall)}});
        std::vector<std::string> args = {"-G", m_dir.file("out.gcode"), "--config", config, "--maxsize", kSize};
        args.insert(args.end(), {"--model", modelArg(m_dir.file("a.cwm"), 0, "model", 0), "--model",
                                 modelArg(m_dir.file("b.cwm"), tower.secondHead, "model", 0)});
        if (tower.treesAndThinLayers)
            args.insert(args.end(), {"--model", modelArg(m_dir.file("post0.cwm"), 0, "tree-support", 0), "--model",
                                     modelArg(m_dir.file("post1.cwm"), 1, "tree-support", 0), "--gradual-heights",
                                     "2,0.08;"});
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> ls = lines(readFile(m_dir.file("out.gcode")));
        const float h = tower.size / 2;
        const Square box{tower.x - h, tower.y - h, tower.x + h, tower.y + h};
        const Square models{-40.5f, -20.5f, 5.5f, -4.5f};
        std::set<int> towerLayers, modelLayers;
        int outside = 0;
        for (const Move& m : movesOf(ls))
        {
            if (!m.extrudes)
                continue;
            const int layer = static_cast<int>(std::lround(m.z * 100));
            if (box.holds(m.x, m.y, 0.01f))
                towerLayers.insert(layer);
            else if (models.holds(m.x, m.y, 5.0f))
                modelLayers.insert(layer);
            else if (m.z > 0.3f) // the prime pad lies in front on the first layer
                ++outside;
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(towerLayers, modelLayers);
        EXPECT_GT(towerLayers.size(), 20u);
        const std::vector<Move> changes = headChangesOf(ls);
        EXPECT_EQ(changes.size() > 20u, tower.secondHead == 1) << changes.size();
        for (const Move& m : changes)
            EXPECT_TRUE(box.holds(m.x, m.y, 0.01f)) << m.x << " " << m.y << " " << m.z;
    }
}

// The backend writes a dialect with a tower for every run; for a print without a tower the
// printer file must stay what the printers got before, which the backend wrote in their dialect.
TEST_F(SlicerEngine, WithoutTowerThePrinterDialectIsUnchanged)
{
    writeBoxCwm(m_dir.file("a.cwm"), -30, -10, 0, 15, 15, 8);
    writeBoxCwm(m_dir.file("b.cwm"), 10, -10, 0, 15, 15, 8);
    writeBoxCwm(m_dir.file("tree.cwm"), -5, 20, 0, 5, 5, 6);
    const std::string printersDialect = m_dir.file("printers-dialect.sh");
    std::ofstream(printersDialect) << "#!/bin/sh\nsed -i 's/^gcode_flavor = .*/gcode_flavor = sailfish/' \"$5\"\n"
                                   << "exec " << cwslicer::ChildProcess::backendProgram() << " \"$@\"\n";
    std::filesystem::permissions(printersDialect, std::filesystem::perms::owner_all);
    std::vector<std::string> models = {"--model", modelArg(m_dir.file("a.cwm"), 0, "model", 0), "--model",
                                       modelArg(m_dir.file("b.cwm"), 1, "model", 0), "--model",
                                       modelArg(m_dir.file("tree.cwm"), 1, "tree-support", 0)};
    std::vector<std::string> ours = baseArgs(m_dir.file("ours.gcode")), before = baseArgs(m_dir.file("before.gcode"));
    ours.insert(ours.end(), models.begin(), models.end());
    before.insert(before.end(), models.begin(), models.end());
    ASSERT_EQ(runEngine(m_dir, ours).exitCode, 0);
    ASSERT_EQ(runEngine(m_dir, before, printersDialect).exitCode, 0);
    const std::string text = readFile(m_dir.file("ours.gcode"));
    EXPECT_EQ(text, readFile(m_dir.file("before.gcode")));

    // What the printers read of it: their fan commands, progress, head changes and nothing of
    // the backend's own selections, heating and dwells.
    const std::vector<std::string> ls = lines(text);
    auto count = [&](const std::string& prefix) {
        return std::count_if(ls.begin(), ls.end(), [&](std::string l) {
            if (l.rfind("N", 0) == 0)
                l = l.substr(l.find(' ') + 1);
            return l.rfind(prefix, 0) == 0;
        });
    };
    EXPECT_GT(count("M126"), 0);
    EXPECT_GT(count("M127"), 0);
    EXPECT_GT(count("M108 T1"), 5);
    EXPECT_EQ(count("M73 P"), count(";layer:") + 1);
    EXPECT_EQ(count("M73 P100"), 1);
    for (const char* absent : {"M106", "M109", "M83", "T0", "T1", "G4 S0", "M220", "M572"})
        EXPECT_EQ(count(absent), 0) << absent;
}

// A refusal of the backend reaches the caller in the backend's words; a backend that only leaves
// trace lines on its output gives the last lines of its error stream, never a trace line.
TEST_F(SlicerEngine, BackendRefusalsNameTheirCause)
{
    writeBoxCwm(m_dir.file("cube.cwm"), -5, -5, 0, 10, 10, 5);
    const std::string trace = "[2026-12-12 23:00:54.193179] [0x00007f658f1b5d80] [trace]   Initializing StaticPrintConfigs";
    const std::string wordsOnly = m_dir.file("words.sh"), traceOnly = m_dir.file("trace.sh");
    std::ofstream(wordsOnly) << "#!/bin/sh\necho '" << trace << "'\necho 'the plate is' >&2\necho 'too cold today' >&2\n"
                             << "exit 1\n";
    std::ofstream(traceOnly) << "#!/bin/sh\necho '" << trace << "'\necho '10 => Processing triangulated mesh'\n"
                             << "exit 3\n";
    for (const std::string& script : {wordsOnly, traceOnly})
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string thick = configWith(m_dir, "thick.cfg", {{"", "layerHeight", "0.4"}, {"", "firstLayerHeight", "0.4"}});
    const std::string model = modelArg(m_dir.file("cube.cwm"), 0, "model", 0);
    const struct
    {
        const char* name;
        std::string config, backend, line;
    } cases[] = {
        {"layers as thick as the nozzle", thick, "",
         "slicing failed: extrusion_width=0.4 mm is too low to be printable at a layer height 0.4 mm"},
        {"unknown words on the error stream", CWSLICER_DEFAULT_CFG, wordsOnly,
         "slicing failed: the plate is / too cold today"},
        {"trace lines only", CWSLICER_DEFAULT_CFG, traceOnly, "slicing failed: exit code 3"},
    };
    for (const auto& c : cases)
    {
        const EngineRun run = runEngine(
            m_dir, {"-G", m_dir.file("out.gcode"), "--config", c.config, "--maxsize", kSize, "--model", model}, c.backend);
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_EQ(run.err, c.line + "\n") << c.name;
    }
}

// Raft, line support and one sequence after another are combinations the backend's own tower
// refuses as the backend would be asked by default; with the tower shown they slice, with the
// tower in its square.
TEST_F(SlicerEngine, PrimeTowerGoesWithRaftSupportAndSequences)
{
    writeBoxCwm(m_dir.file("a.cwm"), -40, -20, 0, 15, 15, 5);
    writeBoxCwm(m_dir.file("b.cwm"), -10, -20, 0, 15, 15, 5);
    writeBoxCwm(m_dir.file("post.cwm"), -35, 10, 0, 4, 4, 3);
    const std::vector<std::array<std::string, 3>> tower = {
        {"primeTower", "enable", "true"}, {"primeTower", "posX", "30"}, {"primeTower", "posY", "20"},
        {"primeTower", "outerSize", "20"}, {"primeTower", "innerSize", "12"}};
    std::vector<std::array<std::string, 3>> withRaft = tower;
    withRaft.push_back({"raft", "enable", "true"});
    const std::string a = modelArg(m_dir.file("a.cwm"), 0, "model", 0);
    const struct
    {
        const char* name;
        std::string config;
        std::vector<std::string> models;
    } cases[] = {
        {"raft", configWith(m_dir, "raft.cfg", withRaft),
         {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 0)}},
        {"line support", configWith(m_dir, "tower.cfg", tower),
         {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 0), "--model",
          modelArg(m_dir.file("post.cwm"), 1, "line-support", 0)}},
        {"sequences", configWith(m_dir, "tower.cfg", tower),
         {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 1)}},
    };
    const Square box{20, 10, 40, 30};
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {"-G", m_dir.file("out.gcode"), "--config", c.config, "--maxsize", kSize};
        args.insert(args.end(), c.models.begin(), c.models.end());
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        std::set<int> towerLayers;
        for (const Move& m : movesOf(lines(readFile(m_dir.file("out.gcode")))))
            if (m.extrudes && box.holds(m.x, m.y, 0.01f))
                towerLayers.insert(static_cast<int>(std::lround(m.z * 100)));
        EXPECT_GT(towerLayers.size(), 15u) << c.name;
    }
}

// With the tower shown, the printer file prints it as a tower, checked as the slicing matrix
// checks it: with one head and tree supports (a second tool of the same head), with travels
// lifted, where the prime pad would go, and with two heads.
TEST_F(SlicerEngine, PrimeTowerPrintsAsATower)
{
    writeBoxCwm(m_dir.file("a.cwm"), -30, -10, 0, 15, 15, 6);
    writeBoxCwm(m_dir.file("b.cwm"), 0, -10, 0, 15, 15, 6);
    writeBoxCwm(m_dir.file("post.cwm"), -10, 10, 0, 3, 3, 4);
    const std::string a = modelArg(m_dir.file("a.cwm"), 0, "model", 0);
    auto towerAt = [](float x, float y) {
        return std::vector<std::array<std::string, 3>>{{"primeTower", "enable", "true"},
                                                       {"primeTower", "posX", std::to_string(x)},
                                                       {"primeTower", "posY", std::to_string(y)},
                                                       {"primeTower", "outerSize", "20"},
                                                       {"primeTower", "innerSize", "12"}};
    };
    auto with = [](std::vector<std::array<std::string, 3>> changes, const std::array<std::string, 3>& change) {
        changes.push_back(change);
        return changes;
    };
    const auto behind = towerAt(30, 20);
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::vector<std::string> models;
        float x, y;
    } cases[] = {
        {"one head, tree supports", behind,
         {"--model", a, "--model", modelArg(m_dir.file("post.cwm"), 0, "tree-support", 0)}, 30, 20},
        {"travels lifted", with(behind, {"travel", "travelLift", "alwaysOn"}), {"--model", a}, 30, 20},
        // The step onto the raft holds its gap of air: the rings carry the layer's flow there too.
        {"raft", with(behind, {"raft", "enable", "true"}), {"--model", a}, 30, 20},
        {"two heads, raft", with(towerAt(38, 30), {"raft", "enable", "true"}),
         {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 0)}, 38, 30},
        // The pad's rows in front of the box reach down to y -26.
        {"tower where the pad would go", towerAt(-22.5f, -27), {"--model", a}, -22.5f, -27},
        {"two heads", behind, {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 0)}, 30, 20},
        // Switches between the model's and the support's tool of one head go to no tower.
        {"two heads, tree supports", behind,
         {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 0), "--model",
          modelArg(m_dir.file("post.cwm"), 0, "tree-support", 0)},
         30, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string configPath = configWith(m_dir, "tower.cfg", c.config);
        std::vector<std::string> args = {"-G", m_dir.file("out.gcode"), "--config", configPath, "--maxsize", kSize};
        args.insert(args.end(), c.models.begin(), c.models.end());
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
        printercheck::Expectations want;
        want.tower = {c.x - 10, c.y - 10, c.x + 10, c.y + 10};
        want.pathWidth = config.pathWidth;
        const bool twoHeads = std::string(c.name).rfind("two heads", 0) == 0;
        want.towerLineWidth = twoHeads ? 0.5f : config.pathWidth; // the backend's own tower
        want.liftHeight = cwslicer::travelLiftHeight(config);
        expectPad(want, config);
        want.filamentPerMm3 = filamentPerMm3(config);
        want.raftLayers = config.raft.enable ? cwslicer::raftLayerCount(config) : 0;
        want.raftGap = config.raft.liftHeight;
        const printercheck::Report report = printercheck::check(readFile(m_dir.file("out.gcode")), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        if (config.raft.enable)
            EXPECT_NEAR(report.overRaftFlow, 1.0, want.flowTolerance) << "compared with the backend's lines";
        EXPECT_GT(report.towerLayers, 20);
        EXPECT_GT(report.towerTravels, 20);
        EXPECT_EQ(report.comparedLayers, report.towerLayers);
        EXPECT_EQ(report.foreignArea, 0.0);
        std::printf("%-30s %s\n%-30s %s\n", c.name, report.summary().c_str(), "", report.balanceSummary().c_str());
    }
}

// Without the tower too, every line starts from a nozzle pushed again as far as it was drawn
// back, across switches to supports of either kind and head changes; the pad primes while
// moving, beyond a brim where there is one, and is reached and left drawn back (and lifted where
// travels lift), in front of each of the sequences printed one after another too.
TEST_F(SlicerEngine, EveryLineStartsPrimed)
{
    writeBoxCwm(m_dir.file("a.cwm"), -30, -10, 0, 15, 15, 6);
    writeBoxCwm(m_dir.file("b.cwm"), 0, -10, 0, 15, 15, 6);
    writeBoxCwm(m_dir.file("post.cwm"), -10, 10, 0, 3, 3, 4);
    writeBoxCwm(m_dir.file("roof.cwm"), -36, -10, 6, 27, 15, 2); // overhangs the box on three sides
    const std::string a = modelArg(m_dir.file("a.cwm"), 0, "model", 0);
    const std::string tree = modelArg(m_dir.file("post.cwm"), 0, "tree-support", 0);
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::vector<std::string> models;
        bool supports;
    } cases[] = {
        {"one head, tree supports", {}, {"--model", a, "--model", tree}, true},
        {"one head, the backend's supports", {{"fullSupport", "enable", "true"}},
         {"--model", a, "--model", modelArg(m_dir.file("roof.cwm"), 0, "model", 0)}, true},
        {"two heads, tree supports", {},
         {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 0), "--model", tree}, true},
        {"brim", {{"brim", "enable", "true"}}, {"--model", a}, false},
        {"travels lifted", {{"travel", "travelLift", "alwaysOn"}}, {"--model", a}, false},
        {"sequences", {}, {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 0, "model", 1)}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string configPath = configWith(m_dir, "primed.cfg", c.config);
        std::vector<std::string> args = {"-G", m_dir.file("out.gcode"), "--config", configPath, "--maxsize", kSize};
        args.insert(args.end(), c.models.begin(), c.models.end());
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
        printercheck::Expectations want;
        want.towerExpected = false;
        expectPad(want, config);
        want.liftHeight = cwslicer::travelLiftHeight(config);
        want.plateX = 120, want.plateY = 100;
        const printercheck::Report report = printercheck::check(readFile(m_dir.file("out.gcode")), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        const int pads = std::string(c.name) == "sequences" ? 2 : 1;
        EXPECT_GE(report.padLength, 120.0 * pads);
        EXPECT_EQ(report.padTravels, 2 * pads);
        EXPECT_EQ(report.retractedPadTravels, report.padTravels);
        const auto switches = report.balance.find("support switch");
        EXPECT_EQ(switches != report.balance.end() && switches->second.count > 0, c.supports)
            << report.balanceSummary();
        std::printf("%-34s %s; %s; %s\n", c.name, report.balanceSummary().c_str(), report.padSummary().c_str(),
                    report.plateSummary().c_str());
    }
}

// The pad hands the printer back as the backend left it: the first line after each pad, of the
// first model and of each one printed after another, runs at the backend's first-layer feed,
// and no filament is pushed standing on the model's start only to be drawn back for the pad.
TEST_F(SlicerEngine, ThePrimePadLeavesTheFeedAndFilamentAsTheBackendSetThem)
{
    writeBoxCwm(m_dir.file("a.cwm"), -30, -10, 0, 15, 15, 2);
    writeBoxCwm(m_dir.file("b.cwm"), 0, -10, 0, 15, 15, 2);
    const std::string a = modelArg(m_dir.file("a.cwm"), 0, "model", 0);
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::vector<std::string> models;
        std::size_t pads;
    } cases[] = {
        {"one model", {}, {"--model", a}, 1},
        {"travels lifted", {{"travel", "travelLift", "alwaysOn"}}, {"--model", a}, 1},
        {"one after another", {}, {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 0, "model", 1)}, 2},
        {"two heads", {}, {"--model", a, "--model", modelArg(m_dir.file("b.cwm"), 1, "model", 0)}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pad faster than the first layer, as on the machines.
        std::vector<std::array<std::string, 3>> changes = c.config;
        changes.push_back({"preExtrude", "speed", "25"});
        const std::string configPath = configWith(m_dir, "feed.cfg", changes);
        std::vector<std::string> args = {"-G", m_dir.file("out.gcode"), "--config", configPath, "--maxsize", kSize};
        args.insert(args.end(), c.models.begin(), c.models.end());
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
        printercheck::Expectations want;
        want.towerExpected = false;
        expectPad(want, config);
        want.liftHeight = cwslicer::travelLiftHeight(config);
        want.plateX = 120, want.plateY = 100;
        const printercheck::Report report = printercheck::check(readFile(m_dir.file("out.gcode")), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        ASSERT_EQ(report.feedsAfterPad.size(), c.pads) << report.padSummary();
        for (const double feed : report.feedsAfterPad)
            EXPECT_EQ(feed, config.speed.firstLayerMax * 60.0);
        EXPECT_EQ(report.pushedAndDrawnBack, 0);
    }
}

// The pad's rows carry their section as thick as the first layer they lie on, times the extrusion
// ratio, for every first layer the dialogs allow, and lie side by side as the backend lays its
// perimeters.
TEST_F(SlicerEngine, ThePrimePadsFlowFollowsTheFirstLayer)
{
    writeBoxCwm(m_dir.file("a.cwm"), -7.5f, -7.5f, 0, 15, 15, 1);
    for (const float height : {0.05f, 0.1f, 0.2f, 0.3f, 0.4f})
    {
        SCOPED_TRACE(height);
        const std::string configPath =
            configWith(m_dir, "first.cfg", {{"", "firstLayerHeight", std::to_string(height)}});
        const EngineRun run = runEngine(m_dir, {"-G", m_dir.file("out.gcode"), "--config", configPath, "--maxsize", kSize,
                                                "--model", modelArg(m_dir.file("a.cwm"), 0, "model", 0)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
        const float bead = config.preExtrude.pathWidth;
        printercheck::Expectations want;
        want.towerExpected = false;
        // The extrusion ratio of the backend's own lines too: as much as it would lay there.
        want.padPerMm = cwslicer::lineSection(bead, height) / filamentSection(config) * config.extrusionRatio;
        want.plateX = 120, want.plateY = 100;
        const printercheck::Report report = printercheck::check(readFile(m_dir.file("out.gcode")), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        ASSERT_EQ(report.pads.size(), 1u) << report.padSummary();
        // 120 mm in rows as wide as the box's lines, a perimeter's spacing apart.
        const printercheck::Square& pad = report.pads.front();
        EXPECT_NEAR(pad.x1 - pad.x0, 14.6f, 0.01f);
        const double steps = std::ceil(120.0 / (pad.x1 - pad.x0)) - 1;
        EXPECT_NEAR(pad.y1 - pad.y0, steps * (bead - height * (1 - M_PI / 4)), 0.01) << report.padSummary();
    }
}

namespace
{

// Whether two pads' beads, a bead wide round their rows' centre lines, keep clear of each other.
bool padsApart(const printercheck::Square& a, const printercheck::Square& b, float bead)
{
    return a.x1 + bead / 2 < b.x0 - bead / 2 || b.x1 + bead / 2 < a.x0 - bead / 2 || a.y1 + bead / 2 < b.y0 - bead / 2 ||
           b.y1 + bead / 2 < a.y0 - bead / 2;
}

} // namespace

// The pad goes wherever the plate has room, nearest its model, beside any side of it or along any
// edge, inside the wall's loop round the models, in rows along X or Y, its beads clear of every
// other pad and line; a later model's pad reached over a model printed before it is reached above
// it; and where models are left without room, one refusal names them all.
TEST_F(SlicerEngine, PrimePadsFindTheRoomThePlateHasOrNameEveryModelWithout)
{
    const float bead = cwslicer::loadConfig(CWSLICER_DEFAULT_CFG).preExtrude.pathWidth;
    const std::string plate = "150x150x150";
    struct Box
    {
        float x0, y0, sx, sy;
    };
    const struct
    {
        const char* name;
        std::vector<Box> models;
        bool oneAfterAnother;
        std::vector<std::array<std::string, 3>> config;
        std::vector<int> refused; // the models named in the refusal, by their place in the list
        // Where the pad of one model (by its place in the list) must lie: beside it, where the
        // plate has room, not in the first free row in front of it or behind it.
        int padOf = -1;
        Box padWithin{};
    } cases[] = {
        // In the front left corner, the tower behind it and a model behind that: neither in front
        // nor behind nor along the front or back edge, but beside it on the right.
        {"a corner, the tower behind it",
         {{-72, -72, 60, 60}, {-72, 14, 60, 58}},
         false,
         {{"primeTower", "enable", "true"}, {"primeTower", "posX", "-42"}, {"primeTower", "posY", "0"},
          {"primeTower", "outerSize", "20"}, {"primeTower", "innerSize", "16"}},
         {}},
        // Five models side by side, printed one after another: five pads, none on another.
        {"five in a row", {{-70, -8, 20, 16}, {-40, -8, 20, 16}, {-10, -8, 20, 16}, {20, -8, 20, 16}, {50, -8, 20, 16}},
         true, {}, {}},
        // The only room for the later model's pad lies beyond the one printed before it: the head
        // goes above that one on its way.
        {"only beyond a printed model", {{-73, -20, 146, 20}, {-73, 2, 146, 71}}, true, {}, {}},
        // Blocks in front of the model and behind it, room beside it: the pad beside it, between
        // the blocks, not behind the block at the back.
        {"beside the model, blocks in front and behind", {{-10, -10, 20, 20}, {-40, -74, 80, 60}, {-40, 14, 80, 46}},
         true, {}, {}, 0, {-75, -14, 150, 28}},
        // A strip of 11 mm along the right edge: rows along Y, as a strip along the back takes
        // rows along X.
        {"a strip along the right edge", {{-74, -74, 138, 148}}, false, {}, {}, 0, {64, -75, 11, 150}},
        // The wall round one model is no part of it: rows as wide as the model, beside it.
        {"the wall round one model", {{-10, -10, 20, 20}}, false, {{"wall", "enable", "true"}}, {}, 0,
         {-11, -26.5f, 22, 53}},
        // The wall round both models: the later pad inside its loop, between the models.
        {"inside the wall's loop", {{-30, -10, 20, 20}, {10, -10, 20, 20}}, true, {{"wall", "enable", "true"}}, {}, 1,
         {-32.5f, -12.5f, 65, 25}},
        // No room anywhere for either: both named at once.
        {"none for both", {{-74, -74, 148, 73}, {-74, 1, 148, 73}}, true, {}, {0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        std::vector<std::string> args = {"-G", out, "--config", configWith(m_dir, "room.cfg", c.config), "--maxsize", plate};
        std::vector<std::string> files;
        for (std::size_t i = 0; i < c.models.size(); ++i)
        {
            const Box& b = c.models[i];
            files.push_back(m_dir.file("m" + std::to_string(i) + ".cwm"));
            writeBoxCwm(files.back(), b.x0, b.y0, 0, b.sx, b.sy, 1);
            args.insert(args.end(), {"--model", modelArg(files.back(), 0, "model", c.oneAfterAnother ? int(i) : 0)});
        }
        const EngineRun run = runEngine(m_dir, args);
        if (!c.refused.empty())
        {
            EXPECT_NE(run.exitCode, 0);
            ASSERT_FALSE(lines(run.err).empty()) << run.err;
            cwslicer::Refusal refusal;
            ASSERT_TRUE(cwslicer::readRefusalLine(lines(run.err)[0], refusal)) << run.err;
            EXPECT_EQ(refusal.reason, cwslicer::kNoPadRoom);
            std::vector<std::string> named;
            for (const int i : c.refused)
                named.push_back(files[static_cast<std::size_t>(i)]);
            EXPECT_EQ(refusal.files, named) << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        printercheck::Expectations want;
        want.towerExpected = false;
        want.plateX = want.plateY = 150;
        expectPad(want, cwslicer::loadConfig(CWSLICER_DEFAULT_CFG));
        const printercheck::Report report = printercheck::check(readFile(out), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        EXPECT_EQ(report.pads.size(), c.oneAfterAnother ? c.models.size() : 1u) << report.padSummary();
        if (c.padOf >= 0 && std::size_t(c.padOf) < report.pads.size())
        {
            const printercheck::Square& pad = report.pads[std::size_t(c.padOf)];
            const Box& within = c.padWithin;
            EXPECT_TRUE(pad.x0 - bead / 2 >= within.x0 && pad.x1 + bead / 2 <= within.x0 + within.sx &&
                        pad.y0 - bead / 2 >= within.y0 && pad.y1 + bead / 2 <= within.y0 + within.sy)
                << "pad " << c.padOf << " at x " << pad.x0 << ".." << pad.x1 << " y " << pad.y0 << ".." << pad.y1;
        }
        for (std::size_t i = 0; i < report.pads.size(); ++i)
        {
            for (std::size_t j = i + 1; j < report.pads.size(); ++j)
                EXPECT_TRUE(padsApart(report.pads[i], report.pads[j], bead)) << "pads " << i << " and " << j;
            for (const Box& b : c.models)
                EXPECT_TRUE(padsApart(report.pads[i], {b.x0, b.y0, b.x0 + b.sx, b.y0 + b.sy}, bead))
                    << "pad " << i << " on a model: " << report.padSummary();
        }
    }
}

// One model after another: the head never travels lower than anything printed before, on its
// way to a later model's pad, back, and to the tower, and never rises from a finished model, nor
// anywhere else higher than a layer, with the filament pushed: with the wall round the models,
// the tower, a raft and a brim, with and without pads, on the plates of both machines. The first
// model stands taller than the second, whose first layer is laid low beside it.
TEST_F(SlicerEngine, OneModelAfterAnotherTravelsAboveWhatIsPrinted)
{
    writeBoxCwm(m_dir.file("tall.cwm"), -30, -10, 0, 20, 20, 8);
    writeBoxCwm(m_dir.file("low.cwm"), 10, -10, 0, 20, 20, 3);
    const std::vector<std::array<std::string, 3>> tower = {
        {"primeTower", "enable", "true"}, {"primeTower", "posX", "0"}, {"primeTower", "posY", "-30"}};
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
    } settings[] = {
        {"wall", {{"wall", "enable", "true"}}},
        {"tower", tower},
        {"raft", {{"raft", "enable", "true"}}},
        {"brim and wall", {{"brim", "enable", "true"}, {"wall", "enable", "true"}}},
        {"lifted travels and wall", {{"travel", "travelLift", "alwaysOn"}, {"wall", "enable", "true"}}},
        {"no pads", {{"preExtrude", "enable", "false"}}},
        {"no pads, raft and tower", {{"preExtrude", "enable", "false"}, {"raft", "enable", "true"}, tower[0],
                                     tower[1], {"primeTower", "posY", "-50"}}},
        {"brim, long retraction", {{"brim", "enable", "true"}, {"retract", "lengthT0", "6"}}},
    };
    for (const std::string plate : {"150x150x150", "280x250x300"})
        for (const auto& setting : settings)
        {
            SCOPED_TRACE(plate + " " + setting.name);
            const std::string out = m_dir.file("out.gcode");
            std::filesystem::remove(out);
            const std::string configPath = configWith(m_dir, "after.cfg", setting.config);
            const EngineRun run = runEngine(
                m_dir, {"-G", out, "--config", configPath, "--maxsize", plate, "--model",
                        modelArg(m_dir.file("tall.cwm"), 0, "model", 0), "--model", modelArg(m_dir.file("low.cwm"), 0, "model", 1)});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
            printercheck::Expectations want;
            want.towerExpected = false;
            want.plateX = std::stof(plate);
            want.plateY = std::stof(plate.substr(plate.find('x') + 1));
            if (config.preExtrude.enable)
                expectPad(want, config);
            const printercheck::Report report = printercheck::check(readFile(out), want);
            EXPECT_EQ(report.lowTravels, 0) << report.firstLowTravel;
            EXPECT_EQ(report.pushedLifts, 0) << report.firstPushedLift;
            EXPECT_TRUE(report.faults.empty()) << report.faultText();
            EXPECT_EQ(report.pads.size(), config.preExtrude.enable ? 2u : 0u) << report.padSummary();
            std::printf("%-12s %-24s %s\n", plate.c_str(), setting.name, report.plateSummary().c_str());
        }
}

// One model after another with the travels lifted: from the tall first model's last line to the
// next line laid, no move goes lower than the first model's top (the backend's own lift coming
// back down is no way to the next model), and nothing in the file goes above the machine's height,
// on both machines, with and without pads and tower, with a small and a large lift.
TEST_F(SlicerEngine, OneModelAfterAnotherWithLiftedTravelsKeepsAboveWhatIsPrinted)
{
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
    } settings[] = {
        {"lift 1", {{"travel", "travelLift", "alwaysOn"}}},
        {"lift 3, no pads", {{"travel", "travelLift", "alwaysOn"}, {"travel", "liftHeight", "3"},
                             {"preExtrude", "enable", "false"}}},
        {"lift 1, tower", {{"travel", "travelLift", "alwaysOn"}, {"primeTower", "enable", "true"},
                           {"primeTower", "posX", "0"}, {"primeTower", "posY", "-40"}}},
    };
    const struct
    {
        std::string plate;
        float tall;
    } plates[] = {{"150x150x150", 40.0f}, {"280x250x300", 51.1f}};
    writeBoxCwm(m_dir.file("low.cwm"), 10, -10, 0, 20, 20, 14.2f);
    for (const auto& plate : plates)
        for (const auto& setting : settings)
        {
            SCOPED_TRACE(plate.plate + " " + setting.name);
            writeBoxCwm(m_dir.file("tall.cwm"), -30, -10, 0, 20, 20, plate.tall);
            const std::string out = m_dir.file("out.gcode");
            std::filesystem::remove(out);
            const std::string configPath = configWith(m_dir, "lifted.cfg", setting.config);
            const EngineRun run = runEngine(m_dir, {"-G", out, "--config", configPath, "--maxsize", plate.plate,
                                                    "--model", modelArg(m_dir.file("tall.cwm"), 0, "model", 0),
                                                    "--model", modelArg(m_dir.file("low.cwm"), 0, "model", 1)});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::vector<Move> moves = movesOf(lines(readFile(out)));
            const float sizeZ = std::stof(plate.plate.substr(plate.plate.rfind('x') + 1));
            std::size_t last = 0;
            float top = 0.0f;
            for (std::size_t i = 0; i < moves.size(); ++i)
            {
                EXPECT_LE(moves[i].z, sizeZ) << "move " << i;
                if (moves[i].extrudes && moves[i].z > plate.tall - 1.0f)
                    last = i, top = std::max(top, moves[i].z);
            }
            ASSERT_GT(last, 0u);
            // The head comes down only where the next line starts.
            std::size_t next = last + 1;
            for (; next < moves.size() && !moves[next].extrudes; ++next)
            {
                const bool travels = moves[next].x != moves[next - 1].x || moves[next].y != moves[next - 1].y;
                EXPECT_TRUE(!travels || moves[next].z >= top)
                    << "move " << next << " to X " << moves[next].x << " Y " << moves[next].y << " at Z " << moves[next].z;
            }
            EXPECT_LT(next, moves.size());
            printercheck::Expectations want;
            want.towerExpected = false;
            want.plateX = std::stof(plate.plate);
            want.plateY = std::stof(plate.plate.substr(plate.plate.find('x') + 1));
            const printercheck::Report report = printercheck::check(readFile(out), want);
            EXPECT_EQ(report.lowTravels, 0) << report.firstLowTravel;
        }
}

// A model as tall as the machine leaves no room over it: printed first, one after another, the
// head could not pass over it, and the engine refuses, naming it and no other; printed last, it
// slices, with the travels lifted, and no move goes above the machine's height.
TEST_F(SlicerEngine, NoMoveAboveTheMachineOrARefusalNamingTheModel)
{
    const std::string lifted = configWith(m_dir, "lifted.cfg", {{"travel", "travelLift", "alwaysOn"}});
    const float room = cwslicer::printHeightRoom(cwslicer::loadConfig(lifted));
    writeBoxCwm(m_dir.file("tall.cwm"), -30, -10, 0, 20, 20, 150 - room);
    writeBoxCwm(m_dir.file("low.cwm"), 10, -10, 0, 20, 20, 5);
    const struct
    {
        const char* name;
        std::vector<std::string> order;
        bool refused;
    } cases[] = {
        {"alone", {"tall.cwm"}, false},
        {"printed last", {"low.cwm", "tall.cwm"}, false},
        {"printed first", {"tall.cwm", "low.cwm"}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        std::vector<std::string> args = {"-G", out, "--config", lifted, "--maxsize", "150x150x150"};
        for (std::size_t i = 0; i < c.order.size(); ++i)
            args.insert(args.end(), {"--model", modelArg(m_dir.file(c.order[i]), 0, "model", int(i))});
        const EngineRun run = runEngine(m_dir, args);
        if (c.refused)
        {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_FALSE(std::filesystem::exists(out));
            const std::string told = lines(run.err).empty() ? std::string() : lines(run.err).back();
            EXPECT_EQ(told.rfind("printed one after another, the head cannot pass over " + m_dir.file("tall.cwm") +
                                     " on its way",
                                 0),
                      0u)
                << told;
            EXPECT_EQ(told.find(m_dir.file("low.cwm")), std::string::npos) << told;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        float highest = 0.0f;
        for (const Move& move : movesOf(lines(readFile(out))))
            highest = std::max(highest, move.z);
        EXPECT_LE(highest, 150.0f);
        EXPECT_GT(highest, 150 - room - 0.5f);
    }
}

namespace
{
// A backend that only writes the G-code given (defined below).
std::string backendWriting(const TempDir& dir, const std::string& name, const std::string& gcode);
} // namespace

// Printed one after another, models whose rafts or brims reach under each other would be printed
// into each other: the engine refuses them, naming those models and no other, and writes
// nothing; far enough apart, the same models slice. A brim beyond the plate names only the
// model it goes round, though the backend lays the brims of all at the start.
TEST_F(SlicerEngine, ModelsPrintedIntoEachOtherOneAfterAnotherAreRefusedByName)
{
    const std::vector<std::array<std::string, 3>> raft = {{"raft", "enable", "true"}};
    const std::vector<std::array<std::string, 3>> brim = {{"brim", "enable", "true"}};
    const std::string meet = "printed one after another, the models in ";
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::vector<float> x0; // of 20 x 20 boxes at Y -10, printed in this order
        std::vector<int> named; // by their place in the list; none: it slices
        std::string refusal;    // the start of the engine's words
    } cases[] = {
        {"rafts 4 mm apart", raft, {-40, -16, 40}, {0, 1}, meet},
        {"rafts 14 mm apart", raft, {-40, -6, 40}, {0, 1}, meet},
        {"rafts 30 mm apart", raft, {-40, 10}, {}, ""},
        {"the later raft under the earlier model", raft, {40, -40, -16}, {1, 2}, meet},
        // The backend keeps each brim off the other models.
        {"brims 4 mm apart", brim, {-40, -16}, {}, ""},
        {"a brim beyond the plate", brim, {-40, 54}, {1}, "the brim round "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        std::vector<std::string> args = {"-G", out, "--config", configWith(m_dir, "meet.cfg", c.config), "--maxsize",
                                         "150x150x150"};
        std::vector<std::string> files;
        for (std::size_t i = 0; i < c.x0.size(); ++i)
        {
            files.push_back(m_dir.file("m" + std::to_string(i) + ".cwm"));
            writeBoxCwm(files.back(), c.x0[i], -10, 0, 20, 20, 3);
            args.insert(args.end(), {"--model", modelArg(files.back(), 0, "model", int(i))});
        }
        const EngineRun run = runEngine(m_dir, args);
        if (c.named.empty())
        {
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists(out));
        const std::string told = lines(run.err).empty() ? std::string() : lines(run.err).back();
        EXPECT_EQ(told.rfind(c.refusal, 0), 0u) << run.err;
        for (std::size_t i = 0; i < files.size(); ++i)
        {
            const bool named = std::find(c.named.begin(), c.named.end(), int(i)) != c.named.end();
            EXPECT_EQ(told.find(files[i]) != std::string::npos, named) << files[i] << " in: " << told;
        }
        std::printf("%-40s refused: %s\n", c.name, told.c_str());
    }
    // A backend that lays the brims at the start, the first model's reaching under the second.
    const std::string brimConfig = configWith(m_dir, "brim.cfg", brim);
    const std::string layer = std::string(cwslicer::kLayerMarker) + "0.3\n" + cwslicer::kToolMarker + "-1 0\n";
    const std::string models = "; printing object seq0 id:0 copy 0\n;TYPE:Perimeter\nG1 X-30 Y-10\nG1 X-10 Y-10 E1\n"
                               "G1 X-10 Y10 E1\n; stop printing object seq0 id:0 copy 0\n"
                               "; printing object seq1 id:0 copy 0\n;TYPE:Perimeter\nG1 X4 Y-10\nG1 X24 Y-10 E1\n"
                               "G1 X24 Y10 E1\n; stop printing object seq1 id:0 copy 0\n";
    for (const float reach : {-4.5f, 6.0f})
    {
        SCOPED_TRACE(testing::Message() << "the first brim to X " << reach);
        char brimLine[96];
        std::snprintf(brimLine, sizeof(brimLine), ";TYPE:Skirt/Brim\nG1 X-35 Y-15\nG1 X%.1f Y-15 E1\nG1 X%.1f Y15 E1\n",
                      double(reach), double(reach));
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        const EngineRun run =
            runEngine(m_dir,
                      {"-G", out, "--config", brimConfig, "--maxsize", "150x150x150", "--model",
                       modelArg(m_dir.file("m0.cwm"), 0, "model", 0), "--model", modelArg(m_dir.file("m1.cwm"), 0, "model", 1)},
                      backendWriting(m_dir, "brims", layer + brimLine + models));
        const std::string told = lines(run.err).empty() ? std::string() : lines(run.err).back();
        if (reach < 0.0f)
        {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(told.rfind(meet + m_dir.file("m0.cwm") + ", " + m_dir.file("m1.cwm") + " would", 0), 0u) << told;
    }
}

// Printed one after another, lines of two models whose widths meet are printed into each other,
// wherever the plate's cells divide them: two rafts 0.08 mm apart across a cell border, and a
// brim laid at the start round the first model under the second model's support base (the brim
// is the first model's, though the second's printed area lies nearer). The engine refuses,
// naming both; half a millimetre clear, the rafts slice.
TEST_F(SlicerEngine, LinesOfTwoModelsThatMeetAreRefusedWhereverTheCellsDivideThem)
{
    const std::string layer = std::string(cwslicer::kLayerMarker) + "0.3\n" + cwslicer::kToolMarker + "-1 0\n";
    const auto object = [](int sequence, const std::string& body) {
        const std::string name = "seq" + std::to_string(sequence) + " id:0 copy 0\n";
        return "; printing object " + name + body + "; stop printing object " + name;
    };
    const auto raftAt = [&](float x0, float x1) {
        char raft[256];
        std::snprintf(raft, sizeof(raft),
                      ";TYPE:Support material\nG1 X%.2f Y-10\nG1 X%.2f Y10 E1\n;TYPE:Perimeter\nG1 X-30 Y-10\n"
                      "G1 X-10 Y-10 E1\n",
                      double(x0), double(x0));
        char second[256];
        std::snprintf(second, sizeof(second),
                      ";TYPE:Support material\nG1 X%.2f Y-10\nG1 X%.2f Y10 E1\n;TYPE:Perimeter\nG1 X10 Y-10\n"
                      "G1 X30 Y-10 E1\n",
                      double(x1), double(x1));
        return layer + object(0, raft) + layer + object(1, second);
    };
    const std::string brimUnderSupport =
        layer + ";TYPE:Skirt/Brim\nG1 X-35 Y-15\nG1 X-4.5 Y-15 E1\nG1 X-4.5 Y15 E1\nG1 X-35 Y15 E1\nG1 X-35 Y-15 E1\n" +
        object(0, ";TYPE:Perimeter\nG1 X-30 Y-10\nG1 X-10 Y-10 E1\nG1 X-10 Y10 E1\nG1 X-30 Y10 E1\n") +
        object(1, ";TYPE:Support material\nG1 X3 Y-12\nG1 X-6 Y-12 E1\n;TYPE:Perimeter\nG1 X4 Y-10\n"
                  "G1 X24 Y-10 E1\nG1 X24 Y10 E1\n");
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::string gcode;
        bool refused;
    } cases[] = {
        {"rafts 0.08 mm apart across a cell border", {{"raft", "enable", "true"}}, raftAt(-0.03f, 0.05f), true},
        {"rafts half a millimetre clear", {{"raft", "enable", "true"}}, raftAt(-0.45f, 0.45f), false},
        {"a brim under another model's support base", {{"brim", "enable", "true"}}, brimUnderSupport, true},
    };
    writeBoxCwm(m_dir.file("m0.cwm"), -30, -10, 0, 20, 20, 3);
    writeBoxCwm(m_dir.file("m1.cwm"), 10, -10, 0, 20, 20, 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        const EngineRun run = runEngine(m_dir,
                                        {"-G", out, "--config", configWith(m_dir, "meet.cfg", c.config), "--maxsize",
                                         "150x150x150", "--model", modelArg(m_dir.file("m0.cwm"), 0, "model", 0),
                                         "--model", modelArg(m_dir.file("m1.cwm"), 0, "model", 1)},
                                        backendWriting(m_dir, "meet", c.gcode));
        if (!c.refused)
        {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists(out));
        const std::string told = lines(run.err).empty() ? std::string() : lines(run.err).back();
        EXPECT_EQ(told.rfind("printed one after another, the models in " + m_dir.file("m0.cwm") + ", " +
                                 m_dir.file("m1.cwm") + " would",
                             0),
                  0u)
            << run.err;
    }
}

// A refusal names the models concerned and no other, printed all at once or one after another:
// the one as tall as the machine, or the wall round it, not the low one beside it; the one whose
// brim reaches beyond the plate; two models closer than the backend's clearance (told in the
// engine's words), or one in a ring's hole, not a third one far off; a later model's raft beyond
// the plate as its raft.
TEST_F(SlicerEngine, RefusalsNameTheModelsConcernedAndNoOther)
{
    const std::vector<std::array<std::string, 3>> noPads = {{"preExtrude", "enable", "false"}};
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::vector<std::array<float, 6>> boxes; // x0, y0, sx, sy, height, sequence
        std::string refusal;                     // the start of the engine's words
        std::vector<int> named;                  // by place in the list
    } cases[] = {
        {"all at once, one as tall as the machine", noPads,
         {{-2, -2, 4, 4, 150, 0}, {20, -10, 20, 20, 5, 0}}, "a model of ", {0}},
        {"all at once, the wall round one as tall as the machine",
         {{"wall", "enable", "true"}, {"preExtrude", "enable", "false"}},
         {{-2, -2, 4, 4, 150, 0}, {20, -10, 20, 20, 5, 0}, {-40, -10, 10, 10, 30, 0}}, "the wall of ", {0}},
        {"all at once, a brim beyond the plate", {{"brim", "enable", "true"}, {"preExtrude", "enable", "false"}},
         {{52, -10, 20, 20, 3, 0}, {-20, -10, 20, 20, 3, 0}}, "the brim round ", {0}},
        {"one after another, half a millimetre apart", noPads,
         {{-30, -10, 20, 20, 3, 0}, {-9.5f, -10, 20, 20, 3, 1}, {40, -10, 20, 20, 3, 2}},
         "printed one after another, the models in ", {0, 1}},
        {"one after another, one in a ring's hole", noPads,
         {{-20, -20, 40, 5, 3, 0}, {-20, 15, 40, 5, 3, 0}, {-20, -15, 5, 30, 3, 0}, {15, -15, 5, 30, 3, 0},
          {-5, -5, 10, 10, 3, 1}, {40, -10, 20, 20, 3, 2}},
         "printed one after another, the models in ", {0, 1, 2, 3, 4}},
        {"one after another, the later model's raft beyond the plate",
         {{"raft", "enable", "true"}, {"preExtrude", "enable", "false"}},
         {{-30, -10, 20, 20, 3, 0}, {52, -10, 20, 20, 3, 1}}, "the raft round ", {1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        std::vector<std::string> args = {"-G", out, "--config", configWith(m_dir, "named.cfg", c.config),
                                         "--maxsize", "150x150x150"};
        std::vector<std::string> files;
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
        {
            const auto& [x0, y0, sx, sy, height, sequence] = c.boxes[i];
            files.push_back(m_dir.file("n" + std::to_string(i) + ".cwm"));
            writeBoxCwm(files.back(), x0, y0, 0, sx, sy, height);
            args.insert(args.end(), {"--model", modelArg(files.back(), 0, "model", int(sequence))});
        }
        const EngineRun run = runEngine(m_dir, args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists(out));
        const std::string told = lines(run.err).empty() ? std::string() : lines(run.err).back();
        EXPECT_EQ(told.rfind(c.refusal, 0), 0u) << told;
        for (std::size_t i = 0; i < files.size(); ++i)
        {
            const bool named = std::find(c.named.begin(), c.named.end(), int(i)) != c.named.end();
            EXPECT_EQ(told.find(files[i]) != std::string::npos, named) << files[i] << " in: " << told;
        }
        std::printf("%-60s refused: %s\n", c.name, told.c_str());
    }
}

namespace
{

// The bunny that ships with the slicing backend, scaled, centred on the plate and standing on it,
// as a cwm file; its box's half sides go to halfX, halfY.
void writeBunnyCwm(const std::string& path, float scale, float& halfX, float& halfY)
{
    const std::shared_ptr<cwmesh::Mesh> mesh =
        cwmesh::MeshLoader::loadMesh("/usr/share/PrusaSlicer/shapes/bunny.stl", nullptr, nullptr);
    ASSERT_TRUE(mesh && !mesh->indices.empty());
    mesh->updateBoundingBox();
    const cwmesh::Vector3 centre = mesh->aabb.getCenter();
    for (cwmesh::Vector3& v : mesh->vertices)
        v = cwmesh::Vector3((v.x - centre.x) * scale, (v.y - centre.y) * scale, (v.z - mesh->aabb.min.z) * scale);
    mesh->updateBoundingBox();
    halfX = mesh->aabb.max.x;
    halfY = mesh->aabb.max.y;
    ASSERT_EQ(cwmesh::CWMParser().save(path, {{mesh, cwmesh::Matrix4()}}, nullptr, nullptr), 0);
}

// An L-shaped prism 6 mm high in a 40 mm square centred on the plate: bars 15 mm wide along its
// front and its left side, so that the back right corner of its box, 25 mm square, is free.
void writeLShapeCwm(const std::string& path)
{
    const float outline[6][2] = {{-20, -20}, {20, -20}, {20, -5}, {-5, -5}, {-5, 20}, {-20, 20}};
    auto mesh = std::make_shared<cwmesh::Mesh>("L");
    for (float z : {0.0f, 6.0f})
        for (const auto& p : outline)
            mesh->vertices.emplace_back(p[0], p[1], z);
    // The outline's first corner sees every other: a fan from it covers the top and bottom.
    for (std::uint32_t i = 1; i + 1 < 6; ++i)
        mesh->indices.insert(mesh->indices.end(), {0, i + 1, i, 6, 6 + i, 6 + i + 1});
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        const std::uint32_t j = (i + 1) % 6;
        mesh->indices.insert(mesh->indices.end(), {i, j, 6 + j, i, 6 + j, 6 + i});
    }
    ASSERT_EQ(cwmesh::CWMParser().save(path, {{mesh, cwmesh::Matrix4()}}, nullptr, nullptr), 0);
}

} // namespace

// A tower placed over what the print lays on the plate is refused with the reason and nothing is
// written: 2.1 mm in front of a cube with a brim, a raft or a wall round it. Where the plate is clear under the
// square the print slices with no line of it in the square: the same tower without brim or raft,
// a tower in the free corner of an L-shaped part (inside its box, clear of its outline and brim)
// and one in the empty corner beside the bunny's back, with and without raft.
TEST_F(SlicerEngine, PrimeTowerKeepsClearOfWhatThePrintLays)
{
    writeBoxCwm(m_dir.file("cube.cwm"), -10, -10, 0, 20, 20, 6);
    writeLShapeCwm(m_dir.file("l.cwm"));
    float bunnyX = 0, bunnyY = 0;
    writeBunnyCwm(m_dir.file("bunny.cwm"), 0.7f, bunnyX, bunnyY);
    ASSERT_FALSE(HasFatalFailure());
    const auto model = [&](const char* file) { return modelArg(m_dir.file(file), 0, "model", 0); };
    const std::vector<std::string> cube = {"--model", model("cube.cwm")};
    const std::vector<std::string> lShape = {"--model", model("l.cwm")};
    const std::vector<std::string> bunny = {"--model", model("bunny.cwm")};
    const std::array<std::string, 3> brim{"brim", "enable", "true"}, raft{"raft", "enable", "true"};
    const struct
    {
        const char* name;
        std::vector<std::string> models;
        std::vector<std::array<std::string, 3>> base;
        float x, y, size;
        const char* refusal; // what the tower would stand over; nullptr: it slices
    } cases[] = {
        {"2.1 mm in front of a cube with brim", cube, {brim}, 0, -22.1f, 20, "the brim"},
        {"2.1 mm in front of a cube with raft", cube, {raft}, 0, -22.1f, 20, "the raft"},
        {"2.1 mm in front of a cube with a wall", cube, {{"wall", "enable", "true"}}, 0, -22.1f, 20, "the wall"},
        {"2.1 mm in front of a cube", cube, {}, 0, -22.1f, 20, nullptr},
        {"free corner of an L with brim", lShape, {brim}, 11, 11, 12, nullptr},
        {"empty corner beside the bunny's back", bunny, {}, bunnyX - 5.5f, bunnyY - 5.5f, 10, nullptr},
        {"empty corner beside the bunny's back with raft", bunny, {raft}, bunnyX - 5.5f, bunnyY - 5.5f, 10, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::array<std::string, 3>> changes = {
            {"primeTower", "enable", "true"},
            {"primeTower", "posX", std::to_string(c.x)},
            {"primeTower", "posY", std::to_string(c.y)},
            {"primeTower", "outerSize", std::to_string(c.size)},
            {"primeTower", "innerSize", std::to_string(c.size - 4)}};
        changes.insert(changes.end(), c.base.begin(), c.base.end());
        const std::string configPath = configWith(m_dir, "tower.cfg", changes);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        std::vector<std::string> args = {"-G", out, "--config", configPath, "--maxsize", "160x160x100"};
        args.insert(args.end(), c.models.begin(), c.models.end());
        const EngineRun run = runEngine(m_dir, args);
        if (c.refusal)
        {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_EQ(run.err.rfind(std::string("the prime tower stands over ") + c.refusal + " ", 0), 0u) << run.err;
            EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
        printercheck::Expectations want;
        const float half = c.size / 2;
        want.tower = {c.x - half, c.y - half, c.x + half, c.y + half};
        want.pathWidth = config.pathWidth;
        want.towerLineWidth = config.pathWidth;
        want.liftHeight = cwslicer::travelLiftHeight(config);
        expectPad(want, config);
        // The bunny's last layer lays only dots: there the rings are measured against their own
        // section. The layer over a raft is as thick as its step less the raft's gap of air.
        want.filamentPerMm3 = filamentPerMm3(config);
        want.raftLayers = config.raft.enable ? cwslicer::raftLayerCount(config) : 0;
        want.raftGap = config.raft.liftHeight;
        want.maxForeignArea = 0.0;
        const printercheck::Report report = printercheck::check(readFile(out), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        EXPECT_EQ(report.foreignArea, 0.0);
        EXPECT_GT(report.towerLayers, 20);
        EXPECT_EQ(report.comparedLayers, report.towerLayers);
        std::printf("%-48s %s\n", c.name, report.summary().c_str());
    }
}

namespace
{

// A backend that leaves the given file as its G-code, whatever it is asked.
std::string backendWriting(const TempDir& dir, const std::string& name, const std::string& gcode)
{
    std::ofstream(dir.file(name + ".gcode")) << gcode;
    const std::string script = dir.file(name + ".sh");
    std::ofstream(script) << "#!/bin/sh\ncp '" << dir.file(name + ".gcode") << "' \"$7\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

printercheck::FanRule fromLayer(int layer)
{
    printercheck::FanRule rule;
    rule.layer = layer;
    return rule;
}

std::vector<std::array<std::string, 3>> towerAt(float x, float y, float size)
{
    return {{"primeTower", "enable", "true"},
            {"primeTower", "posX", std::to_string(x)},
            {"primeTower", "posY", std::to_string(y)},
            {"primeTower", "outerSize", std::to_string(size)},
            {"primeTower", "innerSize", std::to_string(size - 4)}};
}

} // namespace

// The pad's rows, drawn from a backend's file that fills the plate but a strip along its front
// edge, stay within the widest row set: in a strip of 4 mm, which takes one row, a pad of 120 mm
// has no room, and the refusal names its model; in a strip of 8 mm it lies in rows of 60 mm.
// Lines laid just in front of a model and behind it (a skirt, a support) keep the pad's
// clearance from their edges, wherever they lie within a cell of the plate.
TEST_F(SlicerEngine, PrimePadRowsAndClearanceAsSet)
{
    const cwslicer::slicer_config_t config = cwslicer::loadConfig(CWSLICER_DEFAULT_CFG);
    const float bead = config.preExtrude.pathWidth, widest = cwslicer::primePadWidestRow(config);
    writeBoxCwm(m_dir.file("cube.cwm"), -5, -5, 0, 10, 10, 1);
    const std::string start = std::string(cwslicer::kLayerMarker) + "0.3\n" + cwslicer::kToolMarker +
                              "-1 0\n; printing object seq0 id:0 copy 0\n;TYPE:Perimeter\n";
    auto slice = [&](const std::string& gcode) {
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        const std::vector<std::string> args = {"-G", out, "--config", CWSLICER_DEFAULT_CFG, "--maxsize", "150x150x150",
                                               "--model", modelArg(m_dir.file("cube.cwm"), 0, "model", 0)};
        const EngineRun run = runEngine(m_dir, args, backendWriting(m_dir, "pads", gcode));
        printercheck::Expectations want;
        want.towerExpected = false;
        want.plateX = want.plateY = 150;
        expectPad(want, config);
        return std::make_pair(run, run.exitCode == 0 ? printercheck::check(readFile(out), want) : printercheck::Report());
    };
    for (const float strip : {4.0f, 8.0f})
    {
        SCOPED_TRACE(testing::Message() << "a strip of " << strip << " mm");
        std::string gcode = start;
        char line[96];
        for (float y = -75 + strip + 0.5f; y < 75; y += 1.0f)
        {
            std::snprintf(line, sizeof(line), "G1 X-74.5 Y%.2f\nG1 X74.5 Y%.2f E1\n", double(y), double(y));
            gcode += line;
        }
        const auto [run, report] = slice(gcode);
        if (strip < 5.0f)
        {
            EXPECT_NE(run.exitCode, 0) << report.padSummary();
            cwslicer::Refusal refusal;
            ASSERT_FALSE(lines(run.err).empty());
            ASSERT_TRUE(cwslicer::readRefusalLine(lines(run.err).front(), refusal)) << run.err;
            EXPECT_EQ(refusal.reason, cwslicer::kNoPadRoom);
            EXPECT_EQ(refusal.files, std::vector<std::string>{m_dir.file("cube.cwm")});
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(report.pads.size(), 1u) << report.padSummary();
        EXPECT_LE(report.pads[0].x1 - report.pads[0].x0, widest + 1e-3f) << report.padSummary();
        EXPECT_LE(report.pads[0].y1 + bead / 2 + cwslicer::kPrimePadClearance, -75 + strip + 0.3f + 1e-3f);
    }
    // The model's edge and the lines at fractions of a cell, the lines about as far from the model
    // as the pad's clearance from its nearest place leaves.
    const float half = config.pathWidth / 2;
    for (const float edge : {4.9f, 5.0f, 5.3f})
        for (int step = 0; step <= 10; ++step)
        {
            const float y = edge + 2.8f + 0.05f * float(step);
            SCOPED_TRACE(testing::Message() << "model to " << edge << ", lines at Y -" << y << " and " << y);
            char lines[320];
            std::snprintf(lines, sizeof(lines),
                          "G1 X%.2f Y%.2f\nG1 X%.2f Y%.2f E1\nG1 X%.2f Y%.2f E1\nG1 X%.2f Y%.2f E1\nG1 X%.2f Y%.2f E1\n"
                          "; stop printing object seq0 id:0 copy 0\n;TYPE:Skirt\nG1 X-30 Y%.2f\nG1 X30 Y%.2f E1\n"
                          "G1 X-30 Y%.2f\nG1 X30 Y%.2f E1\n",
                          double(-edge), double(-edge), double(edge), double(-edge), double(edge), double(edge),
                          double(-edge), double(edge), double(-edge), double(-edge), double(-y), double(-y), double(y),
                          double(y));
            const auto [run, report] = slice(start + lines);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            ASSERT_EQ(report.pads.size(), 1u) << report.padSummary();
            const printercheck::Square& pad = report.pads[0];
            for (const float lineY : {-y, y})
            {
                // From the pad's beads to the line's edge.
                const double dx = std::max({0.0f, -30 - (pad.x1 + bead / 2), (pad.x0 - bead / 2) - 30});
                const double dy = std::max({0.0f, (pad.y0 - bead / 2) - lineY, lineY - (pad.y1 + bead / 2)});
                EXPECT_GE(std::hypot(dx, dy) - half, cwslicer::kPrimePadClearance - 1e-3) << report.padSummary();
            }
        }
}

// The backend lays its last layer at the layer nearest the model's top, and a raft lifts the model:
// a model as tall as the machine, or a little lower on a raft, would be printed above it. The
// engine refuses it, naming the model and how high it would go, and writes nothing; lower by the
// room the shared rules keep at the top, the model slices within the machine's height.
TEST_F(SlicerEngine, NothingIsPrintedAboveTheMachinesHeight)
{
    const std::string raft = configWith(m_dir, "raft.cfg", {{"raft", "enable", "true"}});
    const float plainRoom = cwslicer::printHeightRoom(cwslicer::loadConfig(CWSLICER_DEFAULT_CFG));
    const float raftRoom = cwslicer::printHeightRoom(cwslicer::loadConfig(raft));
    const struct
    {
        const char* name;
        std::string config;
        float height;
        std::string refusal; // the end of the engine's words; empty: it slices
    } cases[] = {
        {"as tall as the machine", CWSLICER_DEFAULT_CFG, 150, " lower"},
        {"a raft's height lower, on a raft", raft, 149, " lower or turn the raft off"},
        {"the room lower", CWSLICER_DEFAULT_CFG, 150 - plainRoom, ""},
        {"the room lower, on a raft", raft, 150 - raftRoom, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeBoxCwm(m_dir.file("bar.cwm"), -2, -2, 0, 4, 4, c.height);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        const EngineRun run = runEngine(m_dir, {"-G", out, "--config", c.config, "--maxsize", "150x150x150", "--model",
                                                modelArg(m_dir.file("bar.cwm"), 0, "model", 0)});
        if (!c.refusal.empty())
        {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_FALSE(std::filesystem::exists(out));
            const std::string told = lines(run.err).empty() ? std::string() : lines(run.err).back();
            EXPECT_EQ(told.rfind("a model of " + m_dir.file("bar.cwm") + " would be printed up to Z 15", 0), 0u) << told;
            EXPECT_NE(told.find("and the machine reaches 150.0 mm"), std::string::npos) << told;
            EXPECT_EQ(told.size() - std::min(told.size(), c.refusal.size()), told.rfind(c.refusal)) << told;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        float highest = 0.0f;
        for (const Move& move : movesOf(lines(readFile(out))))
            highest = std::max(highest, move.z);
        EXPECT_LE(highest, 150.0f);
        EXPECT_GT(highest, c.height - 0.5f);
    }
}

// Nothing is printed where the machine cannot go, and a vase is not broken by tower visits: the
// engine refuses with one line that names what lies beyond the plate of 150 mm (the tower before
// slicing, the brim, raft or wall the backend lays round a model at the edge) and writes nothing.
// One step aside, the same prints slice: the tower just inside the plate, the model away from the
// edge, the vase without the tower; and no move of them lies beyond the plate.
TEST_F(SlicerEngine, RefusesWhatWouldBePrintedBeyondThePlateOrAcrossAVase)
{
    writeBoxCwm(m_dir.file("middle.cwm"), -10, -10, 0, 20, 20, 5);
    writeBoxCwm(m_dir.file("edge.cwm"), 54, -10, 0, 20, 20, 5); // 1 mm from the plate's right edge
    const std::string middle = modelArg(m_dir.file("middle.cwm"), 0, "model", 0);
    const std::string edge = modelArg(m_dir.file("edge.cwm"), 0, "model", 0);
    auto with = [](std::vector<std::array<std::string, 3>> changes, const std::array<std::string, 3>& change) {
        changes.push_back(change);
        return changes;
    };
    const std::array<std::string, 3> vase{"spiralize", "vaseMode", "true"};
    const std::string towerBeyond = "the prime tower would be printed beyond the plate,";
    const std::string roundEdge = " round " + m_dir.file("edge.cwm") + " would be printed beyond the plate";
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::string model;
        std::string refusal; // the start of the engine's one line; empty: it slices
    } cases[] = {
        {"tower at X 100", towerAt(100, 40, 20), middle, towerBeyond + " at X 110.0 Y 50.0,"},
        {"tower over the right edge", towerAt(70, -40, 20), middle, towerBeyond + " at X 80.0 Y -50.0,"},
        {"tower over the front edge", towerAt(0, -70, 20), middle, towerBeyond + " at X 10.0 Y -80.0,"},
        {"tower just inside the plate", towerAt(64.9f, -40, 20), middle, ""},
        {"brim at the edge", {{"brim", "enable", "true"}}, edge, "the brim" + roundEdge},
        {"raft at the edge", {{"raft", "enable", "true"}}, edge, "the raft" + roundEdge},
        {"wall at the edge", {{"wall", "enable", "true"}}, edge, "the wall" + roundEdge},
        {"brim away from the edge", {{"brim", "enable", "true"}}, middle, ""},
        {"vase with the tower", with(towerAt(30, 30, 20), vase), middle,
         "vase mode prints the model as one unbroken spiral"},
        {"vase without the tower", {vase}, middle, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string configPath = configWith(m_dir, "plate.cfg", c.config);
        const std::string out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        const EngineRun run =
            runEngine(m_dir, {"-G", out, "--config", configPath, "--maxsize", "150x150x150", "--model", c.model});
        if (!c.refusal.empty())
        {
            EXPECT_NE(run.exitCode, 0);
            // One line of words, after the line that tells the program the reason where there is one.
            const std::vector<std::string> told = lines(run.err);
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back().rfind(c.refusal, 0), 0u) << run.err;
            EXPECT_LE(told.size(), 2u) << run.err;
            cwslicer::Refusal refusal;
            EXPECT_TRUE(told.size() == 1 || cwslicer::readRefusalLine(told.front(), refusal)) << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
            std::printf("%-28s refused: %s", c.name, run.err.c_str());
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        printercheck::Expectations want;
        want.towerExpected = false;
        want.plateX = want.plateY = 150;
        const printercheck::Report report = printercheck::check(readFile(out), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        std::printf("%-28s %s\n", c.name, report.plateSummary().c_str());
    }
}

// A model as wide as the plate leaves the prime pad no room: the engine refuses it with a
// refusal line a front end reads, naming the model's file, before its own words. A model that
// keeps the room the shared pad rules give free on each side of the plate slices, its pad laid,
// and so does one as deep as the plate with room beside it.
TEST_F(SlicerEngine, PrimePadRoomOrARefusalNamingTheModel)
{
    const float plate = 150.0f, room = cwslicer::printRoom(cwslicer::slicer_config_t());
    ASSERT_GT(room, 0.0f);
    const struct
    {
        const char* name;
        float width, depth;
        bool refused;
    } cases[] = {
        {"as wide and deep as the plate", plate - 2.0f, plate - 2.0f, true},
        {"deep as the plate, half as wide", plate / 2, plate - 2.0f, false},
        {"the pad's room left on each side", plate - 2 * room, plate - 2 * room, false},
        {"the pad's room left in front and behind", plate - 2.0f, plate - 2 * room, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string model = m_dir.file("wide.cwm"), out = m_dir.file("out.gcode");
        std::filesystem::remove(out);
        writeBoxCwm(model, -c.width / 2, -c.depth / 2, 0, c.width, c.depth, 0.6f);
        const EngineRun run = runEngine(m_dir, {"-G", out, "--config", CWSLICER_DEFAULT_CFG, "--maxsize",
                                                "150x150x150", "--model", modelArg(model, 0, "model", 0)});
        if (c.refused)
        {
            EXPECT_NE(run.exitCode, 0);
            ASSERT_EQ(lines(run.err).size(), 2u) << run.err;
            cwslicer::Refusal refusal;
            ASSERT_TRUE(cwslicer::readRefusalLine(lines(run.err)[0], refusal)) << run.err;
            EXPECT_EQ(refusal.reason, cwslicer::kNoPadRoom);
            EXPECT_EQ(refusal.files, std::vector<std::string>{model});
            EXPECT_EQ(lines(run.err)[1].rfind("no free room on the plate for the prime pad of the models in " + model, 0),
                      0u)
                << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        printercheck::Expectations want;
        want.towerExpected = false;
        want.plateX = want.plateY = plate;
        expectPad(want, cwslicer::loadConfig(CWSLICER_DEFAULT_CFG));
        const printercheck::Report report = printercheck::check(readFile(out), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        // The rows and the short steps between them.
        EXPECT_GE(report.padLength, 120.0) << report.padSummary();
        EXPECT_LE(report.padLength, 130.0) << report.padSummary();
        EXPECT_TRUE(report.padY1 < -c.depth / 2 || report.padY0 > c.depth / 2 || report.padX1 < -c.width / 2 ||
                    report.padX0 > c.width / 2)
            << "the pad lies off the model: " << report.padSummary();
        std::printf("%-42s %s, %s\n", c.name, report.plateSummary().c_str(), report.padSummary().c_str());
    }
}

// Whatever the backend lays beyond the plate is refused by its part, before a line is written:
// a backend's file with one line beyond the plate of 120 x 100, in each of its roles.
TEST_F(SlicerEngine, NamesWhatTheBackendWouldLayBeyondThePlate)
{
    writeBoxCwm(m_dir.file("cube.cwm"), -5, -5, 0, 10, 10, 5);
    const std::string raft = configWith(m_dir, "raft.cfg", {{"raft", "enable", "true"}});
    const std::string wall = configWith(m_dir, "wall.cfg", {{"wall", "enable", "true"}});
    const std::string brim = configWith(m_dir, "brim.cfg", {{"brim", "enable", "true"}});
    const std::string layer = std::string(cwslicer::kLayerMarker);
    const std::string start =
        layer + "0.3\n" + cwslicer::kToolMarker + "-1 0\n; printing object cube.cwm id:0 copy 0\n";
    const struct
    {
        const char* name;
        std::string config, gcode, part;
    } cases[] = {
        {"a model's line", CWSLICER_DEFAULT_CFG, start + ";TYPE:External perimeter\nG1 X0 Y0\nG1 X61 Y0 E1\n",
         "a model"},
        {"a travel of the model", CWSLICER_DEFAULT_CFG, start + ";TYPE:Perimeter\nG1 X0 Y-50.5\n", "a model"},
        {"supports", CWSLICER_DEFAULT_CFG, start + ";TYPE:Support material\nG1 X0 Y51 E1\n", "a support"},
        {"a tree support's tool", CWSLICER_DEFAULT_CFG,
         start + cwslicer::kToolMarker + "0 2\n;TYPE:Perimeter\nG1 X-61 Y0 E1\n", "a support"},
        {"the raft's first layer", raft, start + ";TYPE:Support material\nG1 X-61 Y0 E1\n", "the raft"},
        {"supports over the raft", raft,
         start + layer + "0.6\n" + layer + "0.9\n" + layer + "1.2\n" + layer +
             "1.5\n;TYPE:Support material\nG1 X-61 Y0 E1\n",
         "a support"},
        {"the brim", brim, start + ";TYPE:Skirt/Brim\nG1 X61 Y0 E1\n", "the brim"},
        {"the wall", wall, start + ";TYPE:Skirt/Brim\nG1 X61 Y0 E1\n", "the wall"},
        {"the wall above the first layer", brim, start + layer + "0.6\n;TYPE:Skirt/Brim\nG1 X61 Y0 E1\n", "the wall"},
        {"the backend's tower", CWSLICER_DEFAULT_CFG, start + ";TYPE:Wipe tower\nG1 X0 Y55 E1\n", "the prime tower"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = m_dir.file("out.gcode");
        std::vector<std::string> args = {"-G", out, "--config", c.config, "--maxsize", kSize, "--model",
                                         modelArg(m_dir.file("cube.cwm"), 0, "model", 0)};
        const EngineRun run = runEngine(m_dir, args, backendWriting(m_dir, "beyond", c.gcode));
        EXPECT_NE(run.exitCode, 0);
        // The words follow the line that gives the program the refusal's reason, where it has one.
        const std::string told = lines(run.err).empty() ? std::string() : lines(run.err).back();
        EXPECT_EQ(told.rfind(c.part + " ", 0), 0u) << run.err;
        EXPECT_NE(told.find(m_dir.file("cube.cwm") + " would be printed beyond the plate"), std::string::npos)
            << run.err;
        EXPECT_NE(told.find("the plate spans X -60.0..60.0, Y -50.0..50.0 mm"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The fan runs as its rule says, on a slab of 100 x 100 x 3 whose layers take longer than the
// backend's cooling minute: on from the first layer, never, from the raft's base or its top to
// the end, from a height; with two heads too, never switched off between.
TEST_F(SlicerEngine, TheFanRunsAsItsRuleSays)
{
    writeBoxCwm(m_dir.file("slab.cwm"), -50, -50, 0, 100, 100, 3);
    writeBoxCwm(m_dir.file("left.cwm"), -50, -50, 0, 48, 100, 3);
    writeBoxCwm(m_dir.file("right.cwm"), 2, -50, 0, 48, 100, 3);
    const std::vector<std::string> slab = {"--model", modelArg(m_dir.file("slab.cwm"), 0, "model", 0)};
    const std::vector<std::string> twoHeads = {"--model", modelArg(m_dir.file("left.cwm"), 0, "model", 0), "--model",
                                               modelArg(m_dir.file("right.cwm"), 1, "model", 0)};
    // Two layers of each part of the raft: its base is printed after two, its top starts after four.
    const std::vector<std::array<std::string, 3>> raft = {{"raft", "enable", "true"},
                                                          {"raft", "bottomLayerCnt", "2"},
                                                          {"raft", "middleLayerCnt", "2"},
                                                          {"raft", "topLayerCnt", "2"}};
    auto rule = [](const char* state, std::vector<std::array<std::string, 3>> changes = {}) {
        changes.push_back({"fan", "state", state});
        changes.push_back({"fan", "turnOnHeight", "2"});
        return changes;
    };
    printercheck::FanRule never, fromHeight;
    never.never = true;
    fromHeight.height = 2.0f;
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        std::vector<std::string> models;
        printercheck::FanRule fan;
        int fanLayer; // of the file, from 1; 0 for never
        bool offAtStart; // switched off before the first line: the rule keeps it off on the first layer
    } cases[] = {
        {"always on", rule("alwaysOn"), slab, fromLayer(1), 1, false},
        {"always off", rule("alwaysOff"), slab, never, 0, true},
        {"raft's base printed", rule("raftBasePrinted", raft), slab, fromLayer(3), 3, true},
        {"raft's top", rule("printingRaftTop", raft), slab, fromLayer(5), 5, true},
        {"raft's base printed, no raft", rule("raftBasePrinted"), slab, fromLayer(1), 1, false},
        // 0.27, then 0.18: the tenth layer after the first reaches 2.07.
        {"from 2 mm", rule("toPresetHeight"), slab, fromHeight, 11, true},
        {"always on, two heads", rule("alwaysOn"), twoHeads, fromLayer(1), 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string configPath = configWith(m_dir, "fan.cfg", c.config);
        const std::string out = m_dir.file("out.gcode");
        std::vector<std::string> args = {"-G", out, "--config", configPath, "--maxsize", "160x160x60"};
        args.insert(args.end(), c.models.begin(), c.models.end());
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
        printercheck::Expectations want;
        want.towerExpected = false;
        want.plateX = want.plateY = 160;
        expectPad(want, config);
        want.fan = c.fan;
        want.fan.checked = true;
        const printercheck::Report report = printercheck::check(readFile(out), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        EXPECT_EQ(report.fanOnLayer, c.fanLayer);
        EXPECT_EQ(report.fanOffAtStart, c.offAtStart);
        EXPECT_EQ(report.fanSwitchedOff, 0);
        std::printf("%-30s %s\n", c.name, report.plateSummary().c_str());
    }
}

// Line supports made as the support generator makes them, columns whose tops reach 0.1 mm into
// the underside they carry, are printed up to the contact gap under a flat overhang: a T's arm,
// at the layers of either machine's low quality and of a finer one, and under a roof whose
// underside lies on a layer's middle plane.
TEST_F(SlicerEngine, LineSupportsHoldAFlatOverhang)
{
    writeBoxCwm(m_dir.file("stem.cwm"), -5, -5, 0, 10, 10, 20);
    writeBoxCwm(m_dir.file("arm.cwm"), -20, -5, 20, 40, 10, 5);
    const std::string stem = modelArg(m_dir.file("stem.cwm"), 0, "model", 0);
    const std::string arm = modelArg(m_dir.file("arm.cwm"), 0, "model", 0);
    // 2 mm columns a millimetre apart under both ends of the arm, as the generator places them.
    auto columns = [&](const std::string& name, float top) {
        std::vector<std::array<float, 6>> boxes;
        for (const float x : {-19.0f, -16.0f, -13.0f, -10.0f, 7.0f, 10.0f, 13.0f, 16.0f})
            for (const float y : {-4.0f, -1.0f, 2.0f})
                boxes.push_back({x, y, 0.0f, 2.0f, 2.0f, top});
        writeBoxesCwm(m_dir.file(name), boxes);
        return modelArg(m_dir.file(name), 0, "line-support", 0);
    };
    const struct
    {
        const char* name;
        std::vector<std::array<std::string, 3>> config;
        float top; // of the columns
    } cases[] = {
        {"layers of 0.3 over 0.3", {{"", "layerHeight", "0.3"}, {"", "firstLayerHeight", "0.3"}}, 20.1f},
        {"layers of 0.25 over 0.3", {{"", "layerHeight", "0.25"}, {"", "firstLayerHeight", "0.3"}}, 20.1f},
        {"layers of 0.18 over 0.27", {}, 20.1f},
        {"columns ending at the underside", {{"", "layerHeight", "0.3"}, {"", "firstLayerHeight", "0.3"}}, 20.0f},
        // Supports stand on a raft with no gap of air: only the models' step onto it holds the gap.
        {"layers of 0.3 over a raft",
         {{"", "layerHeight", "0.3"}, {"", "firstLayerHeight", "0.3"}, {"raft", "enable", "true"}}, 20.1f},
        {"the backend's own supports over a raft",
         {{"", "layerHeight", "0.3"}, {"", "firstLayerHeight", "0.3"}, {"raft", "enable", "true"},
          {"fullSupport", "enable", "true"}},
         20.1f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string configPath = configWith(m_dir, "line.cfg", c.config);
        const std::string out = m_dir.file("out.gcode");
        std::vector<std::string> args = {"-G", out, "--config", configPath, "--maxsize", kSize,
                                         "--model", stem, "--model", arm, "--model", columns("columns.cwm", c.top)};
        const EngineRun run = runEngine(m_dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cwslicer::slicer_config_t config = cwslicer::loadConfig(configPath);
        const std::string text = readFile(out);
        // A raft lifts the models by its layers, as the file gives them, and its gap of air.
        float underside = 20.0f + (config.raft.enable ? config.raft.liftHeight : 0.0f);
        std::size_t at = text.find(";layer:");
        for (int layer = 0; config.raft.enable && layer < cwslicer::raftLayerCount(config) && at != std::string::npos;
             ++layer, at = text.find(";layer:", at + 1))
            underside += std::strtof(text.c_str() + at + 7, nullptr);
        for (const auto& [side, x0, x1] : {std::tuple{"left", -20.0f, -5.0f}, std::tuple{"right", 5.0f, 20.0f}})
        {
            printercheck::Expectations want;
            want.towerExpected = false;
            want.supportArea = {x0, -5, x1, 5};
            // Support layers of their own no thicker than the models' layers: a nozzle lays no more.
            want.maxLayerStep = std::max(config.layerHeight, config.firstLayerHeight);
            want.raftLayers = config.raft.enable ? cwslicer::raftLayerCount(config) : 0;
            want.raftGap = config.raft.liftHeight;
            const printercheck::Report report = printercheck::check(text, want);
            EXPECT_TRUE(report.faults.empty()) << report.faultText();
            EXPECT_GT(report.supportLines, 100) << side;
            // Up to the contact gap: the last support layer lies within a layer of it.
            EXPECT_GT(report.supportTopZ, underside - config.lineSupport.deltaZ - config.layerHeight - 0.01f) << side;
            EXPECT_LT(report.supportTopZ, underside) << side;
            std::printf("%-32s %-5s %s\n", c.name, side, report.supportSummary().c_str());
        }
    }
}
