// A grid of one-model-after-another jobs through the real engine program, each printer file read
// by the printer-file check: how many jobs travel below something printed, how many are refused
// for want of room for a prime pad (and which), how many fail otherwise. Not a timed test: a tool
// to count before and after a change to the pad's placement or ways.
//
//   grid_slicer_pads <engine program> <its default-fdm.cfg> [workers]
//
// Both machines' plates; one, two and five models in a row along X; small, large, and as large as
// the room kept round models for what is laid round them and the pad allows (centred only);
// centred, in the front left corner, against the right edge; first layers of 0.05 and 0.4;
// no base, raft, brim, wall; the tower off and on. Earlier models stand taller than later ones.
#include "../../slicer/tests/support/PrinterFileCheck.h"
#include "config/PrintRoom.h"
#include "config/Refusal.h"
#include "SliceJob.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

struct Job
{
    float plateX, plateY, plateZ;
    int models;
    const char* size; // small, large, or the largest the program's room rule leaves
    const char* place;
    float firstLayer;
    const char* base;
    bool tower;
    std::string name() const
    {
        char text[160];
        std::snprintf(text, sizeof(text), "%gx%g %d %s %s first %.2f %s tower %s", double(plateX), double(plateY),
                      models, size, place, double(firstLayer), base, tower ? "on" : "off");
        return text;
    }
};

enum class Outcome
{
    Clean,
    LowTravel,
    OtherFault,
    PadRefusal,
    OtherRefusal
};

struct Result
{
    Outcome outcome = Outcome::Clean;
    std::string detail;
};

void writeBox(const std::string& path, float x0, float y0, float sx, float sy, float sz)
{
    std::vector<float> v;
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                v.insert(v.end(), {x0 + float(dx) * sx, y0 + float(dy) * sy, float(dz) * sz});
    const std::uint32_t f[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    std::ofstream out(path, std::ios::binary);
    char magic[16] = "#Valdemarix100";
    const std::uint32_t counts[2] = {std::uint32_t(v.size() / 3), std::uint32_t(std::size(f))};
    out.write(magic, 16);
    out.write(reinterpret_cast<const char*>(counts), sizeof(counts));
    out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    out.write(reinterpret_cast<const char*>(f), sizeof(f));
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default configuration with the job's settings.
void writeConfig(const std::string& from, const std::string& to, const Job& job, float towerX, float towerY)
{
    std::istringstream in(readAll(from));
    std::ofstream out(to);
    std::string line, section;
    const auto set = [&](const char* inSection, const char* key, const std::string& value) {
        if (section == inSection && line.rfind(std::string(key) + " = ", 0) == 0)
            line = std::string(key) + " = " + value;
    };
    const std::string base = job.base;
    while (std::getline(in, line))
    {
        if (!line.empty() && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        set("", "firstLayerHeight", std::to_string(job.firstLayer));
        set("raft", "enable", base == "raft" ? "true" : "false");
        set("brim", "enable", base == "brim" ? "true" : "false");
        set("wall", "enable", base == "wall" ? "true" : "false");
        set("primeTower", "enable", job.tower ? "true" : "false");
        set("primeTower", "posX", std::to_string(towerX));
        set("primeTower", "posY", std::to_string(towerY));
        out << line << '\n';
    }
}

int spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath)
{
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result run(const Job& job, const std::string& engine, const std::string& config, const std::string& dir)
{
    fs::create_directories(dir);
    // The tower in the back left corner, clear of the row where the row leaves it room.
    const float towerX = -job.plateX / 2 + 15.0f, towerY = job.plateY / 2 - 15.0f;
    writeConfig(config, dir + "/job.cfg", job, towerX, towerY);
    // The row of models: small ones 10 mm wide, large ones filling most of the plate, as far from
    // its edges as the raft, brim or wall round them reach, as the program keeps them.
    // The largest leave the room the program keeps round a model for what is laid round it and
    // the pad: only strips along the plate's edges.
    const cwslicer::slicer_config_t settings = cwslicer::loadConfig(dir + "/job.cfg");
    // Models apart by what is laid round each of them and a head's width: a raft of a later model
    // never lies over an earlier one's.
    const float edge = 2.0f + cwslicer::layRoom(settings), room = cwslicer::printRoom(settings);
    const float gap = 12.0f + 2.0f * cwslicer::layRoom(settings);
    const int n = job.models;
    const std::string size = job.size;
    const float side = size == "small" ? 10.0f
                       : size == "large"
                           ? std::min((0.85f * job.plateX - 2 * edge - gap * float(n - 1)) / float(n),
                                      0.85f * job.plateY - 2 * edge)
                           : (job.plateX - 2 * room - gap * float(n - 1)) / float(n);
    const float depth = size == "largest" ? job.plateY - 2 * room : side;
    const float rowX = side * float(n) + gap * float(n - 1);
    const std::string place = job.place;
    const float left = place == "centre" ? -rowX / 2 : place == "corner" ? -job.plateX / 2 + edge : job.plateX / 2 - edge - rowX;
    const float front = place == "corner" ? -job.plateY / 2 + edge : -depth / 2;
    std::vector<std::string> args = {engine, "-G", dir + "/out.gcode", "--config", dir + "/job.cfg", "--maxsize",
                                     std::to_string(int(job.plateX)) + "x" + std::to_string(int(job.plateY)) + "x" +
                                         std::to_string(int(job.plateZ))};
    for (int i = 0; i < n; ++i)
    {
        const std::string file = dir + "/m" + std::to_string(i) + ".cwm";
        // Earlier models stand taller: the later ones start low beside them.
        writeBox(file, left + float(i) * (side + gap), front, side, depth, 4.0f + 3.0f * float(n - 1 - i));
        args.insert(args.end(), {"--model", "file:" + file + "*extruder:0*type:model*format:cwm*sequence:" +
                                                std::to_string(i) + "*preExtrudeLen:120"});
    }
    Result result;
    const int code = spawn(args, dir + "/engine.out", dir + "/engine.err");
    if (code != 0)
    {
        const std::string err = readAll(dir + "/engine.err");
        cwslicer::Refusal refusal;
        const std::string first = err.substr(0, err.find('\n'));
        const bool pad = cwslicer::readRefusalLine(first, refusal) && refusal.reason == std::string(cwslicer::kNoPadRoom);
        result.outcome = pad ? Outcome::PadRefusal : Outcome::OtherRefusal;
        result.detail = err.substr(0, 200);
        std::replace(result.detail.begin(), result.detail.end(), '\n', ' ');
        if (pad)
            result.detail = std::to_string(refusal.files.size()) + " of " + std::to_string(n) + " models named";
        fs::remove_all(dir);
        return result;
    }
    printercheck::Expectations want;
    want.towerExpected = false;
    want.plateX = job.plateX, want.plateY = job.plateY;
    fs::remove_all(dir + "/m0.cwm");
    const std::string text = readAll(dir + "/out.gcode");
    const printercheck::Report report = printercheck::check(text, want);
    if (report.lowTravels > 0)
        result.outcome = Outcome::LowTravel, result.detail = report.firstLowTravel;
    else if (report.movesBeyondPlate > 0)
        result.outcome = Outcome::OtherFault, result.detail = report.faultText(1);
    fs::remove_all(dir);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <engine program> <default-fdm.cfg> [workers]\n", argv[0]);
        return 2;
    }
    const std::string engine = fs::absolute(argv[1]).string(), config = fs::absolute(argv[2]).string();
    const int workers = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
    std::vector<Job> jobs;
    for (const auto& plate : {std::array<float, 3>{150, 150, 150}, std::array<float, 3>{280, 250, 300}})
        for (const int models : {1, 2, 5})
            for (const char* size : {"small", "large", "largest"})
                for (const char* place : {"centre", "corner", "edge"})
                    for (const float first : {0.05f, 0.4f})
                        for (const char* base : {"none", "raft", "brim", "wall"})
                            for (const bool tower : {false, true})
                                // The largest fill the plate: placed nowhere else.
                                if (std::string(size) != "largest" || std::string(place) == "centre")
                                    jobs.push_back({plate[0], plate[1], plate[2], models, size, place, first, base, tower});
    const std::string root = (fs::temp_directory_path() / ("pad-grid-" + std::to_string(::getpid()))).string();
    std::vector<Result> results(jobs.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++)
                results[i] = run(jobs[i], engine, config, root + "/" + std::to_string(i));
        });
    for (std::thread& t : threads)
        t.join();
    fs::remove_all(root);
    int counts[5] = {};
    for (std::size_t i = 0; i < jobs.size(); ++i)
    {
        ++counts[int(results[i].outcome)];
        if (results[i].outcome != Outcome::Clean && results[i].outcome != Outcome::OtherRefusal)
            std::printf("%-62s %s: %s\n", jobs[i].name().c_str(),
                        results[i].outcome == Outcome::LowTravel  ? "LOW TRAVEL"
                        : results[i].outcome == Outcome::PadRefusal ? "PAD REFUSED"
                                                                   : "FAULT",
                        results[i].detail.c_str());
    }
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (results[i].outcome == Outcome::OtherRefusal)
            std::printf("%-62s refused: %.100s\n", jobs[i].name().c_str(), results[i].detail.c_str());
    std::printf("%zu jobs: %d clean, %d with a travel below what is printed, %d other faults, %d pad refusals, "
                "%d other refusals\n",
                jobs.size(), counts[0], counts[1], counts[2], counts[3], counts[4]);
    return 0;
}
