/*
 * Runs one slicing job from a parsed request to a finished G-code or x3g file. The job loads the
 * configuration, then reads and checks the models, writes the backend's AMF and settings into a
 * work folder, runs the backend as a child process and translates its G-code into the printer's
 * dialect. For x3g that G-code is prepared once more and converted by gpx. Data passes between the
 * steps as files in the work folder, plus the models and the prime lengths per sequence. The
 * result appears under the requested path only at the final commit, and failures found here are
 * thrown as SliceError.
 */
#include "SliceJob.h"

#include "AmfWriter.h"
#include "PendingOutput.h"
#include "WorkFolder.h"
#include "BackendSettings.h"
#include "ChildProcess.h"
#include "FailureReason.h"
#include "GcodeWriter.h"
#include "InputModels.h"
#include "LayerRange.h"
#include "SequenceSpacing.h"
#include "SliceError.h"
#include "TowerClearance.h"
#include "config/ConfigParser.h"
#include "config/DiskFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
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

// Compares from the back with reversed iterators, ignoring case, so "part.SVG" ends with ".svg".
bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    // std::equal walks the whole suffix, so a shorter text would be read past its beginning.
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

} // namespace

slicer_config_t loadConfig(const std::string& path)
{
    // The reader takes anything it can open; a folder would give the defaults in silence.
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0)
        throw SliceError("cannot read the configuration " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode) || ::access(path.c_str(), R_OK) != 0)
        throw SliceError("cannot read the configuration " + path + ": not a readable file");
    slicer_config_t config;
    try
    {
        ConfigParser parser;
        parser.load(std::make_shared<DiskFile>(path), config);
    }
    catch (const std::exception& e)
    {
        // Parser exceptions of any standard type leave here as SliceError with the path added,
        // which keeps the promise that callers see one kind of failure.
        throw SliceError("cannot read the configuration " + path + ": " + e.what());
    }
    return config;
}

namespace
{

// Sequences with nothing printable in them (only support regions) are dropped.
void dropEmptySequences(std::vector<LoadedModel>& models)
{
    // An entry starts as false and one model or tree support turns it true. With a model and a
    // region in sequence 0 and a lone region in sequence 1, only sequence 1 goes; the region in
    // sequence 0 stays with its model.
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
    // The number must fill the text before the arrow, at most three characters. "45 => Infill" has
    // its arrow at 2, strtol stops there too, and the fraction is 0.45; "a1 => x" fails because
    // strtol stops at 0. Other backend output returns false and leaves the fraction as it was.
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

// Tree supports count as printed bodies, while line supports only mark a region.
PlatePartKind plateKind(ModelRole role)
{
    switch (role)
    {
    case ModelRole::LineSupport:
        return PlatePartKind::SupportRegion;
    case ModelRole::TreeSupport:
        return PlatePartKind::PrintedSupport;
    default:
        return PlatePartKind::Model;
    }
}

// The tower square's corner farthest beyond the plate, as (x, y); false where the square lies on it.
bool towerBeyondPlate(const slicer_config_t& config, const SliceRequest& request, float& x, float& y)
{
    // Coordinates have their origin at the plate's centre, so the corner on the tower's own side
    // of the origin is the farthest one and testing it covers the whole square. With outerSize 20,
    // posX -95 and sizeX 200, x becomes -105, beyond the edge at -100.
    const auto& tower = config.primeTower;
    const float half = tower.outerSize / 2;
    x = tower.posX + (tower.posX < 0 ? -half : half);
    y = tower.posY + (tower.posY < 0 ? -half : half);
    return std::fabs(x) > request.sizeX / 2 + kFrameTolerance || std::fabs(y) > request.sizeY / 2 + kFrameTolerance;
}

// A caller that placed the tower where it cannot be printed gets a refusal, not a tower printed
// beyond the machine's travel, through the brim, raft or models, or across a vase's spiral.
void checkTower(const slicer_config_t& config, const SliceRequest& request, const std::vector<LoadedModel>& models)
{
    if (!config.primeTower.enable)
        return;
    if (config.spiralize.vaseMode)
        throw SliceError(vaseWithTowerText());
    float x = 0, y = 0;
    if (towerBeyondPlate(config, request, x, y))
        throw SliceError(beyondPlateText(PrintPart::Tower, x, y, request.sizeX, request.sizeY));
    // The parts borrow the mesh pointers from the models and are used only within this call. They
    // carry the identity matrix because the meshes are already loaded, and scaled where
    // configured, in plate coordinates.
    std::vector<PlatePart> parts;
    for (const LoadedModel& model : models)
        parts.push_back({model.mesh.get(), cwmesh::Matrix4::identity, plateKind(model.input.role),
                         model.input.extruder, model.input.sequence});
    const TowerClash clash = towerClash(config, parts);
    if (clash != TowerClash::None)
        throw SliceError(towerClashText(clash));
}

} // namespace

std::vector<LoadedModel> readModels(const SliceRequest& request, const slicer_config_t& config,
                                    const std::function<void(double)>& progress)
{
    std::vector<LoadedModel> models = loadModels(request.models, progress);
    // Scaling comes before the checks below, so that they judge the size that is really printed.
    if (config.coordTransform.enable)
        scaleModels(models, config.coordTransform.scaleX, config.coordTransform.scaleY, config.coordTransform.scaleZ);
    checkBuildVolume(models, request.sizeX, request.sizeY, request.sizeZ);
    // A layer's middle plane lies at most the thickest layer above the last plane below an
    // underside.
    raiseSupportRegionTops(models, layerRange(config, request).thickest, request.sizeZ);
    // Sequences without printable parts go before the spacing and tower checks, so a lone support
    // region cannot cause a refusal there. The build volume check above has still covered it.
    dropEmptySequences(models);
    checkSequenceSpacing(models, kSequenceClearance);
    checkTower(config, request, models);
    return models;
}

std::map<int, float> writeBackendInput(const SliceRequest& request, const slicer_config_t& config,
                                       const std::vector<LoadedModel>& models, const std::string& amfPath,
                                       const std::string& settingsPath)
{
    // Gathers what the backend settings need from the models: the tools in use, whether supports
    // are enforced and whether sequences are printed one after another.
    BackendSetup setup;
    setup.sizeX = request.sizeX;
    setup.sizeY = request.sizeY;
    setup.sizeZ = request.sizeZ;
    std::map<int, float> primeLengths;
    for (const LoadedModel& model : models)
    {
        setup.supportEnforcers |= model.input.role == ModelRole::LineSupport;
        // A line support names no tool of its own, since only models and tree supports add theirs
        // to the set.
        if (model.input.role != ModelRole::LineSupport)
            setup.tools.insert(backendTool(model.input.extruder, model.input.role == ModelRole::TreeSupport));
        // The lookup creates the entry at 0 even for a line support, so the map holds every
        // sequence and its size can be used as the sequence count below. The longest preExtrudeLen
        // in a sequence wins.
        float& length = primeLengths[model.input.sequence];
        length = std::max(length, model.input.preExtrudeLen);
    }
    setup.sequential = primeLengths.size() > 1;
    const LayerRange layers = layerRange(config, request);
    setup.minLayerHeight = layers.thinnest;
    // The bound holds for every layer, the supports' over a raft too; the backend lays the step
    // onto a raft, gap of air included, for the models all the same, and splits it into layers
    // within the bound where supports or its tower stand beside: its tower purges on those too.
    setup.maxLayerHeight = layers.thickest;
    if (config.raft.enable)
    {
        // The step from the raft to the first model layer is split into the fewest equal layers
        // within the upper bound, and the lower bound must admit their height. With liftHeight
        // 0.3, layerHeight 0.2 and a bound of 0.2, the step of 0.5 needs 3 layers of about 0.167,
        // so a minimum of 0.2 drops to that.
        const float onto = config.raft.liftHeight + config.layerHeight;
        setup.minLayerHeight = std::min(setup.minLayerHeight, onto / std::ceil(onto / setup.maxLayerHeight));
    }
    // The content only points at the models, which must stay alive until writeAmf returns.
    AmfContent content;
    content.models = &models;
    content.supportVolumeSettings = supportVolumeSettings(config);
    content.layerHeight = config.layerHeight;
    content.gradualHeights = request.gradualHeights;
    writeAmf(amfPath, content);
    std::ofstream ini(settingsPath, std::ios::binary);
    ini << backendConfigText(config, setup);
    // A failed open or write shows up here at the latest, before the backend is started on an
    // incomplete file.
    if (!ini.flush())
        throw SliceError("cannot write the slicing settings in the temporary folder");
    return primeLengths;
}

// The backend must not rearrange the models, because the volume, spacing and tower checks were
// made for the positions they have now.
std::vector<std::string> backendArguments(const std::string& settingsPath, const std::string& amfPath,
                                          const std::string& gcodePath)
{
    return {"--export-gcode", "--dont-arrange", "--loglevel=1", "--load", settingsPath, "-o", gcodePath, amfPath};
}

// Keeps references only, so the request and the reporter must outlive the job.
SliceJob::SliceJob(const SliceRequest& request, ProgressReporter& progress) : m_request(request), m_progress(progress)
{
}

void SliceJob::run()
{
    if (endsWithNoCase(m_request.outputPath, ".svg"))
        throw SliceError("resin slice output (.svg) is not supported: this edition has no resin printer");
    m_progress.report(0.0);
    const slicer_config_t config = loadConfig(m_request.configPath);
    // Created once the configuration has loaded, and committed only at the end of the run; an
    // exception in between skips the commit.
    PendingOutput output(m_request.outputPath);
    WorkFolder work;

    std::vector<LoadedModel> models =
        readModels(m_request, config, [&](double f) { m_progress.report(f * kReadEnd); });
    m_progress.stepFinished("reading input");

    const std::map<int, float> primeLengths =
        writeBackendInput(m_request, config, models, work.file("input.amf"), work.file("backend.ini"));
    m_progress.report(kPrepareEnd);
    m_progress.stepFinished("preparing input");

    // Backend percentages are mapped onto this step's share of the progress: 50 percent gives 0.15
    // + 0.5 * 0.70 = 0.50. Lines without a percentage are ignored.
    ChildProcess::run("slicing", ChildProcess::backendProgram(),
                      backendArguments(work.file("backend.ini"), work.file("input.amf"), work.file("backend.gcode")),
                      [&](const std::string& line) {
                          double fraction = 0.0;
                          if (backendPercent(line, fraction))
                              m_progress.report(kPrepareEnd + fraction * (kSliceEnd - kPrepareEnd));
                      });
    m_progress.report(kSliceEnd);
    m_progress.stepFinished("slicing");

    GcodeWriter writer(config, m_request, primeLengths);
    writer.knowPlaces(modelPlaces(models));
    // For x3g the G-code is an intermediate file and gpx fills the output's temporary file later;
    // otherwise the writer fills that file directly.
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
    // Must stay behind every step that can fail, as this is what puts the file in place under the
    // requested path.
    output.commit();
    m_progress.report(1.0);
}

// Copies the file line by line while tracking the last Z and layer height, because a pause command
// carries no height of its own.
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
        // "N12 G1 X5" becomes "G1 X5". A line that starts with N and has no space becomes empty.
        if (code.size() > 1 && code[0] == 'N')
            code = code.substr(code.find(' ') == std::string::npos ? code.size() : code.find(' ') + 1);
        // Both values stay 0 until first seen, and Z is taken from G1 moves only.
        if (code.compare(0, 7, ";layer:") == 0)
            layerHeight = std::strtof(code.c_str() + 7, nullptr);
        else if (code.compare(0, 3, "G1 ") == 0 && code.find(" Z") != std::string::npos)
            z = std::strtof(code.c_str() + code.find(" Z") + 2, nullptr);
        if (code.compare(0, 4, "M118") == 0 || code.compare(0, 4, "M109") == 0)
            continue;
        // The pause is set one layer above the current Z: at Z 1.0 with a layer height of 0.2 it
        // gets height 1.2. Only a line that is exactly "M25" counts.
        if (code == "M25")
            out << ";@pause " << formatNumber(z + layerHeight) << "\n";
        else
            out << code << "\n";
    }
    // Catches write errors such as a full disk before gpx is given a truncated file.
    if (!out.flush())
        throw SliceError("cannot prepare the G-code for x3g conversion");
}

} // namespace cwslicer
