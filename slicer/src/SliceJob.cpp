#include "SliceJob.h"

#include "AmfWriter.h"
#include "BackendSettings.h"
#include "ChildProcess.h"
#include "GcodeWriter.h"
#include "InputModels.h"
#include "SliceError.h"
#include "config/ConfigParser.h"
#include "config/DiskFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace cwslicer
{

namespace fs = std::filesystem;

namespace
{

// Progress shares of the steps, in order.
constexpr double kReadEnd = 0.10, kPrepareEnd = 0.15, kSliceEnd = 0.85, kWriteEnd = 0.97;

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// A private folder for the run's intermediate files, removed with everything in it. The front
// end stops a run by killing the engine, which then cannot remove its folder: the folder's
// name carries the engine's process id, and later runs remove the folders of engines gone.
class WorkFolder
{
public:
    WorkFolder()
    {
        const char* env = std::getenv("TMPDIR");
        const std::string base = env && *env ? env : "/tmp";
        removeOrphans(base);
        std::string pattern = base + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw SliceError("cannot create a temporary folder in " + base);
        m_path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    std::string file(const char* name) const { return (fs::path(m_path) / name).string(); }

private:
    static constexpr const char* kPrefix = "cwslicer-";

    // Folders "cwslicer-<pid>-XXXXXX" of ours whose engine no longer runs.
    static void removeOrphans(const std::string& base)
    {
        std::error_code error;
        for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error))
        {
            const std::string name = it->path().filename().string();
            if (name.compare(0, std::strlen(kPrefix), kPrefix) != 0)
                continue;
            char* rest = nullptr;
            const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), &rest, 10);
            struct stat info;
            if (pid <= 0 || *rest != '-' || ::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
                info.st_uid != ::geteuid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
                continue;
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }

    std::string m_path;
};

// The output under a temporary name beside it; removed unless it was moved into place.
class PendingOutput
{
public:
    explicit PendingOutput(const std::string& path)
        : m_path(path), m_temp(path + ".part" + std::to_string(::getpid()))
    {
        std::FILE* probe = std::fopen(m_temp.c_str(), "wb");
        if (!probe)
            throw SliceError("cannot write the output file " + path + ": " + std::strerror(errno));
        std::fclose(probe);
    }
    ~PendingOutput()
    {
        if (!m_done)
            std::remove(m_temp.c_str());
    }
    const std::string& temp() const { return m_temp; }
    void commit()
    {
        if (std::rename(m_temp.c_str(), m_path.c_str()) != 0)
            throw SliceError("cannot move the output into place at " + m_path + ": " + std::strerror(errno));
        m_done = true;
    }

private:
    std::string m_path, m_temp;
    bool m_done = false;
};

slicer_config_t loadConfig(const std::string& path)
{
    slicer_config_t config;
    try
    {
        ConfigParser parser;
        parser.load(std::make_shared<DiskFile>(path), config);
    }
    catch (const std::exception& e)
    {
        throw SliceError("cannot read the configuration " + path + ": " + e.what());
    }
    return config;
}

// Sequences with nothing printable in them (only support regions) are dropped.
void dropEmptySequences(std::vector<LoadedModel>& models)
{
    std::map<int, bool> printable;
    for (const LoadedModel& model : models)
        printable[model.input.sequence] |= model.input.role != ModelRole::LineSupport;
    models.erase(std::remove_if(models.begin(), models.end(),
                                [&](const LoadedModel& m) { return !printable[m.input.sequence]; }),
                 models.end());
    if (models.empty())
        throw SliceError("nothing to print: no model was given");
}

// "NN => text" progress lines of the backend.
bool backendPercent(const std::string& line, double& fraction)
{
    const std::size_t arrow = line.find(" => ");
    if (arrow == std::string::npos || arrow == 0 || arrow > 3)
        return false;
    char* end = nullptr;
    const long percent = std::strtol(line.c_str(), &end, 10);
    if (end != line.c_str() + arrow)
        return false;
    fraction = std::clamp(percent, 0L, 100L) / 100.0;
    return true;
}

} // namespace

SliceJob::SliceJob(const SliceRequest& request, ProgressReporter& progress) : m_request(request), m_progress(progress)
{
}

void SliceJob::run()
{
    if (endsWithNoCase(m_request.outputPath, ".svg"))
        throw SliceError("resin slice output (.svg) is not supported: this edition has no resin printer");
    m_progress.report(0.0);
    const slicer_config_t config = loadConfig(m_request.configPath);
    PendingOutput output(m_request.outputPath);
    WorkFolder work;

    std::vector<LoadedModel> models =
        loadModels(m_request.models, [&](double f) { m_progress.report(f * kReadEnd); });
    if (config.coordTransform.enable)
        scaleModels(models, config.coordTransform.scaleX, config.coordTransform.scaleY, config.coordTransform.scaleZ);
    checkBuildVolume(models, m_request.sizeX, m_request.sizeY, m_request.sizeZ);
    dropEmptySequences(models);
    m_progress.stepFinished("reading input");

    BackendSetup setup;
    setup.sizeX = m_request.sizeX;
    setup.sizeY = m_request.sizeY;
    setup.sizeZ = m_request.sizeZ;
    std::map<int, float> primeLengths;
    for (const LoadedModel& model : models)
    {
        setup.supportEnforcers |= model.input.role == ModelRole::LineSupport;
        float& length = primeLengths[model.input.sequence];
        length = std::max(length, model.input.preExtrudeLen);
    }
    setup.sequential = primeLengths.size() > 1;
    AmfContent content;
    content.models = &models;
    content.supportVolumeSettings = supportVolumeSettings(config);
    content.layerHeight = config.layerHeight;
    content.gradualHeights = m_request.gradualHeights;
    writeAmf(work.file("input.amf"), content);
    {
        std::ofstream ini(work.file("backend.ini"), std::ios::binary);
        ini << backendConfigText(config, setup);
        if (!ini.flush())
            throw SliceError("cannot write the slicing settings in the temporary folder");
    }
    m_progress.report(kPrepareEnd);
    m_progress.stepFinished("preparing input");

    ChildProcess::run("slicing", ChildProcess::backendProgram(),
                      {"--export-gcode", "--dont-arrange", "--loglevel=1", "--load", work.file("backend.ini"), "-o",
                       work.file("backend.gcode"), work.file("input.amf")},
                      [&](const std::string& line) {
                          double fraction = 0.0;
                          if (backendPercent(line, fraction))
                              m_progress.report(kPrepareEnd + fraction * (kSliceEnd - kPrepareEnd));
                      });
    m_progress.report(kSliceEnd);
    m_progress.stepFinished("slicing");

    GcodeWriter writer(config, m_request, primeLengths);
    const std::string gcodePath = m_request.x3g ? work.file("print.gcode") : output.temp();
    writer.translate(work.file("backend.gcode"), gcodePath,
                     [&](double f) { m_progress.report(kSliceEnd + f * (kWriteEnd - kSliceEnd)); });
    m_progress.report(kWriteEnd);
    m_progress.stepFinished("writing g-code");

    if (m_request.x3g)
    {
        prepareForX3g(gcodePath, work.file("x3g.gcode"));
        ChildProcess::run("x3g conversion", "gpx", {"-m", "r2x", work.file("x3g.gcode"), output.temp()},
                          [](const std::string&) {});
        m_progress.stepFinished("converting to x3g");
    }
    output.commit();
    m_progress.report(1.0);
}

void prepareForX3g(const std::string& gcodePath, const std::string& preparedPath)
{
    std::ifstream in(gcodePath, std::ios::binary);
    std::ofstream out(preparedPath, std::ios::binary);
    if (!in || !out)
        throw SliceError("cannot prepare the G-code for x3g conversion");
    std::string line;
    float z = 0.0f, layerHeight = 0.0f;
    while (std::getline(in, line))
    {
        // Line numbers are not needed by the converter.
        std::string code = line;
        if (code.size() > 1 && code[0] == 'N')
            code = code.substr(code.find(' ') == std::string::npos ? code.size() : code.find(' ') + 1);
        if (code.compare(0, 7, ";layer:") == 0)
            layerHeight = std::strtof(code.c_str() + 7, nullptr);
        else if (code.compare(0, 3, "G1 ") == 0 && code.find(" Z") != std::string::npos)
            z = std::strtof(code.c_str() + code.find(" Z") + 2, nullptr);
        if (code.compare(0, 4, "M118") == 0 || code.compare(0, 4, "M109") == 0)
            continue;
        if (code == "M25")
            out << ";@pause " << formatNumber(z + layerHeight) << "\n";
        else
            out << code << "\n";
    }
    if (!out.flush())
        throw SliceError("cannot prepare the G-code for x3g conversion");
}

} // namespace cwslicer
