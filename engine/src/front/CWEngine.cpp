/*
 * Carries one slicing run from the user's models to the finished file. beginSlice writes the
 * models to temporary files and starts the slicer, monitorSlice polls it until it ends or a stop
 * is asked for, and endSlice hands its output to CWConverter. Each input file is recorded by its
 * path as it is saved, and those records later supply the slicer's command, the header flags, the
 * user's names in error texts and the list of files to delete. The steps report failure by
 * throwing an Exception whose code slice returns, and cleanUp follows success, failure and stop
 * alike.
 */
#include "front/CWEngine.h"

#include "front/CWConverter.h"
#include "front/Exception.h"
#include "front/GcodeTimeEstimator.h"
#include "front/TempFileMgr.h"

#include "MeshModel.h"
#include "PublicFunc.h"
#include "SceneManagerImpl.h"
#include "SlcModel.h"
#include "Singleton.h"
#include "SupportCache.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

namespace engine {

namespace {

// The newline that ends these texts matters: failWrite appends the reason behind it, and slice
// shows the user only the last line.
const char s_meshFailText[] = "Fail To Save Right Extruder Mesh!\n";
const char s_supportFailText[] = "Fail To Save Right Extruder Support Mesh!\n";
const char s_slcFailText[] = "Fail to save slc support\n";

// The support kind in force in the document, which the slicer's support entries name.
support::SupportType currentSupportType()
{
    return graph::Singleton<graph::SupportCache>::instance()->supportParam().type;
}

void logLine(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    // Flushed at once, so the line is not held back in a buffer when stdout goes to a pipe or
    // file.
    std::fflush(stdout);
}

// Throws code 3. The partial file has to go here because it is not yet in m_models, the list
// removeTempFile works from.
[[noreturn]] void failWrite(const char* text, const QString& path)
{
    // A file that was begun and not finished is ours too.
    QFile::remove(path);
    throw Exception{3, std::string(text) + "cannot write " + path.toStdString()};
}

// The names the user knows the models by, from the files they were loaded from.
QString namesOf(const graph::ModelPtrs& models)
{
    QStringList names;
    for (const graph::ModelPtr& model : models) {
        std::string name;
        if (const auto mesh = graph::PublicFunc::modelToMeshModel(model))
            name = mesh->name();
        else if (const auto contour = graph::PublicFunc::modelToSlcModel(model))
            name = contour->name();
        // As the window names a model that came from no named file: by its size.
        const cwmesh::Vector3 size = model->aabb().getSize();
        const QString shown = !name.empty() ? QString::fromStdString(name)
                                            : QStringLiteral("unnamed model of %1 \u00D7 %2 \u00D7 %3 mm")
                                                  .arg(size.x, 0, 'f', 2)
                                                  .arg(size.y, 0, 'f', 2)
                                                  .arg(size.z, 0, 'f', 2);
        // Several copies of one model share a name, which is listed once.
        if (!names.contains(shown))
            names << shown;
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

CWEngine::CWEngine() = default;

CWEngine::~CWEngine() = default;

// Gives 0 on success, 1 for a stop, 2 when the conversion fails, 3 for a problem with the
// temporary folder or its files, 4 when the slicer does not start, and -1 when the slicer fails or
// something unexpected is thrown.
int CWEngine::slice(const QString& outPath, const graph::ModelPtrs& models,
                    const SliceProfile& profile, const QImage* thumb1, const QImage* thumb2)
{
    // A stop asked for before this point still counts: the run ends as soon as it can.
    m_printerFile = !outPath.endsWith(QLatin1String(".svgx"), Qt::CaseInsensitive);
    m_errorDetail.clear();
    m_refusal = SliceRefusal();
    int code = -1;
    try {
        beginSlice(models, profile, thumb1, thumb2);
        // Maps the slicer's 0..1 onto 1..99 percent, so half way shows as 50. The last percent is
        // left for the conversion.
        if (!monitorSlice(1.0f, 98.0f)) {
            code = 1;
        } else if (!m_caller.isNormalExit()) {
            // The log keeps the slicer's own wording with the temporary file names, while the user
            // gets the text with model names. The refusal has to be translated before cleanUp,
            // which empties m_modelsOf.
            logLine(m_caller.failureText().toStdString());
            m_errorDetail = withModelNames(m_caller.failureText());
            m_refusal = refusalOf(m_caller.refusal());
            code = -1;
        } else if (!QFileInfo(m_slicerOutPath).isFile()) {
            // The engine moves its output into place as its last step: without it the engine
            // did not finish, whatever its exit status said, and a partial file must never
            // reach the converter.
            m_errorDetail = QStringLiteral("the slicer engine ended without writing its output ")
                            + m_slicerOutPath;
            logLine(m_errorDetail.toStdString());
            code = -1;
        } else {
            report(99);
            endSlice(outPath, m_caller.profile());
            report(100);
            code = 0;
        }
    } catch (const Exception& e) {
        code = e.code;
        // Code 1 is the stop thrown by checkStop. It has no text and is not an error, so nothing
        // is logged and the detail stays empty.
        if (code != 1) {
            logLine(e.text);
            // Keeps what follows the last newline: "cwslicer Caller Start Fail!\nno such file"
            // becomes "no such file". A text without a newline is kept whole.
            const std::string::size_type lastLine = e.text.rfind('\n');
            m_errorDetail = QString::fromStdString(
                lastLine == std::string::npos ? e.text : e.text.substr(lastLine + 1));
        }
    } catch (const std::exception& e) {
        logLine(e.what());
        m_errorDetail = QString::fromLocal8Bit(e.what());
        code = -1;
    } catch (...) {
        logLine("Unknown Exception While Slicing!");
        code = -1;
    }
    cleanUp();
    return code;
}

// Clears earlier temporary files, then fixes the paths of this run. It has to come before any file
// is saved, because the names of the new files begin with CWTemp too. m_printerFile must already
// be set.
void CWEngine::processTempFile(const SliceProfile& profile)
{
    graph::Singleton<TempFileMgr>::instance()->removeTempFiles(QStringLiteral("CWTemp"));
    QString slicerOutSuffix = QStringLiteral(".gcode");
    // A resin target takes .svg even when the profile asks for x3g output.
    if (!m_printerFile)
        slicerOutSuffix = QStringLiteral(".svg");
    else if (profile.x3gOutput)
        slicerOutSuffix = QStringLiteral(".x3g");
    m_slicerOutPath = tempFile(QStringLiteral("CWTemp")) + slicerOutSuffix;
    // QImage::save picks the picture format from the suffix, so .bmp here is what makes the
    // thumbnails bitmaps.
    m_thumb1Path = tempFile(QStringLiteral("CWTempThumb0")) + QStringLiteral(".bmp");
    m_thumb2Path = tempFile(QStringLiteral("CWTempThumb1")) + QStringLiteral(".bmp");
    m_configPath = tempFile(QStringLiteral("CWTempConf")) + QStringLiteral(".cfg");
}

// The order is fixed: the folder must be set before tempFile can give paths in it, and the models
// must be saved before the slicer is started on m_models.
void CWEngine::beginSlice(const graph::ModelPtrs& models, const SliceProfile& profile,
                          const QImage* thumb1, const QImage* thumb2)
{
    setTempFolder(profile.tempDir);
    processTempFile(profile);
    saveTempModel(models, profile);
    // The caller's profile is const, so the path of the configuration file goes into a copy.
    SliceProfile runProfile = profile;
    runProfile.configPath = m_configPath;
    const support::SupportType supportType = currentSupportType();
    // Saving large models can take a while; a stop asked for meanwhile ends the run here, before a
    // process is started.
    checkStop();
    if (m_caller.start(m_slicerOutPath, m_models, runProfile, supportType) != 0) {
        const QString why = m_caller.failureText();
        throw Exception{4, "cwslicer Caller Start Fail!\n" + why.toStdString()};
    }
    // The slicer does not need the thumbnails, so they are saved while it is already working. Only
    // endSlice reads them.
    saveThumb(thumb1, m_thumb1Path);
    saveThumb(thumb2, m_thumb2Path);
}

bool CWEngine::monitorSlice(float offset, float span)
{
    float progress = 0.0f;
    int reported = 0;
    while (m_caller.isRunning(progress)) {
        // A stop is looked at only while the slicer runs. If it has already ended, the result is
        // true and the run goes on to its end.
        if (stopRequested()) {
            m_caller.terminal();
            return false;
        }
        // The fraction is cut off: 0.255 * 98 + 1 is 25.99 and gives 25. Only a percentage above
        // the last one is reported, so the callback is not called on each round and the display
        // does not go back.
        const int percent = int(progress * span + offset);
        if (m_callback && percent > reported) {
            report(percent);
            reported = percent;
        }
        // Keeps the loop from taking a whole processor core while it waits.
        QThread::msleep(1);
    }
    return true;
}

void CWEngine::endSlice(const QString& outPath, const SliceProfile& profile)
{
    GHeaderFlags flags;
    for (const CWModel& model : m_models) {
        if (model.type == Support)
            flags.support = true;
        // Support entries count too: a model on extruder 0 with supports on extruder 1 marks both
        // extruders as used.
        if (model.extruder == 1)
            flags.leftExtruderUsed = true;
        else
            flags.rightExtruderUsed = true;
    }
    flags.raft = profile.config.raft.enable;
    const graph::FrameMode frameMode = graph::SceneManagerImpl().frameMode();
    flags.duplicatePrint = frameMode == graph::FM_DUPLICATE;
    flags.mirrorPrint = frameMode == graph::FM_MIRROR;

    // Declared as a local so that it outlives the converter, which keeps only a pointer to it.
    GcodeTimeEstimator estimator;
    if (!CWConverter(&estimator).convertGcode(outPath, m_slicerOutPath, flags, profile,
                                              m_thumb1Path, m_thumb2Path))
        throw Exception{2, "CWConverter Fail!\ncannot write " + outPath.toStdString()};
}

void CWEngine::setTempFolder(const QString& folder)
{
    // "*" separates the fields of the slicer's --model option.
    if (folder.contains(QLatin1Char('*')))
        throw Exception{3, "the temporary folder " + folder.toStdString()
                               + " cannot be used: its path holds '*'"};
    TempFileMgr* files = graph::Singleton<TempFileMgr>::instance();
    // The path is tested only after setPath succeeded. A folder that exists but cannot be written
    // is refused here, before any model is saved.
    if (!files->setPath(folder) || !QFileInfo(files->path()).isWritable())
        throw Exception{3, "the temporary folder " + folder.toStdString()
                               + " cannot be created or written"};
}

void CWEngine::saveTempModel(const graph::ModelPtrs& models, const SliceProfile& profile)
{
    m_sequential = profile.sequentialPrint;
    if (m_sequential)
        saveSequentialTempModel(models, profile);
    else
        saveNonSequantialTempModel(models, profile);
}

// All models print together, so every entry has sequence 0. Meshes are merged into one file per
// extruder, while each contour model gets a file of its own.
void CWEngine::saveNonSequantialTempModel(const graph::ModelPtrs& models,
                                          const SliceProfile& profile)
{
    // Indexed by extruderOf: 0 for right, 1 for left. Two meshes on the right and one on the left
    // give two files, the first holding two models.
    graph::ModelPtrs groups[2];
    for (const graph::ModelPtr& model : models) {
        if (m_modelManager->getModelType(model))
            saveSlcModel(model, 0, QString());
        else
            groups[extruderOf(model)].push_back(model);
    }
    for (int e = 0; e < 2; ++e)
        if (!groups[e].empty())
            saveTempModel(groups[e], tempFile(QStringLiteral("CWTemp%1").arg(e)) + ".cwm", e,
                          Model, 0);
    // One support file covers the whole list, so the first model found with supports is enough to
    // save it, and the loop ends.
    for (const graph::ModelPtr& model : models) {
        if (m_modelManager->getSupportCount(model) > 0) {
            saveSupport(models, profile, 0, QString());
            break;
        }
    }
}

// Models print one after another, so each gets its own files, and its place in the list is its
// sequence number.
void CWEngine::saveSequentialTempModel(const graph::ModelPtrs& models,
                                       const SliceProfile& profile)
{
    for (std::size_t i = 0; i < models.size(); ++i) {
        const graph::ModelPtr& model = models[i];
        const int sequence = int(i);
        const QString index = QString::number(i);
        if (m_modelManager->getModelType(model)) {
            saveSlcModel(model, sequence, index);
            // A contour model is finished here; the support step below is for meshes only.
            continue;
        }
        const int e = extruderOf(model);
        // The extruder is a single digit, so it and the index cannot be confused: CWTemp112 is
        // extruder 1, model 12.
        saveTempModel({model}, tempFile(QStringLiteral("CWTemp%1%2").arg(e).arg(index)) + ".cwm",
                      e, Model, sequence);
        if (m_modelManager->getSupportCount(model) > 0)
            saveSupport({model}, profile, sequence, index);
    }
}

// The file is recorded only once it has been written whole. The three lists share its path as
// their key, and the pointers in m_modelsOf are held until cleanUp.
void CWEngine::saveTempModel(const graph::ModelPtrs& models, const QString& path, int extruder,
                             CWModelType type, int sequence)
{
    if (m_modelManager->saveMesh(path, models, false, true, nullptr, nullptr) != 0)
        failWrite(s_meshFailText, path);
    m_models.push_back({path, type, extruder, sequence});
    m_modelNames.emplace_back(path, namesOf(models));
    m_modelsOf.emplace_back(path, models);
}

void CWEngine::saveSlcModel(const graph::ModelPtr& model, int sequence, const QString& suffix)
{
    const int e = extruderOf(model);
    const QString base = e == 1 ? QStringLiteral("CWTempSlcL") : QStringLiteral("CWTempSlcR");
    // The counter runs per extruder and keeps the names apart when suffix is empty. In a
    // sequential run, the second left contour at index 4 becomes CWTempSlcL14.
    const QString path =
        tempFile(base + QString::number(m_slcCount[e]++) + suffix) + QStringLiteral(".slc");
    if (m_modelManager->saveSlc(path, model, nullptr, nullptr) != 0)
        failWrite(s_slcFailText, path);
    m_models.push_back({path, Slc, e, sequence});
    m_modelNames.emplace_back(path, namesOf({model}));
    m_modelsOf.emplace_back(path, graph::ModelPtrs{model});
}

void CWEngine::saveSupport(const graph::ModelPtrs& models, const SliceProfile& profile,
                           int sequence, const QString& suffix)
{
    // With supportExtruder at 0 no support file is written, even for models that have supports.
    if (profile.supportExtruder == 0)
        return;
    // Only 3 selects the left extruder; any other value that gets this far goes to the right one.
    const int e = profile.supportExtruder == 3 ? 1 : 0;
    const QString path = tempFile(QStringLiteral("CWTempSup%1").arg(e) + suffix) + ".cwm";
    if (m_modelManager->saveSupport(path, models, true, nullptr, nullptr) != 0)
        failWrite(s_supportFailText, path);
    m_models.push_back({path, Support, e, sequence});
    // Supports get names but no entry in m_modelsOf, so a refusal of this file names the models
    // without adding them to modelList.
    m_modelNames.emplace_back(path, QStringLiteral("the supports of ") + namesOf(models));
}

// Anything but ET_LEFT counts as right. The result is therefore 0 or 1, as the two-element arrays
// indexed with it require.
int CWEngine::extruderOf(const graph::ModelPtr& model) const
{
    return m_modelManager->getMeshExtruder(model) == graph::ET_LEFT ? 1 : 0;
}

// Works on its own copy of the text. If CWTemp0.cwm holds cube and ring, a message naming that
// file, with or without its folder, then says "cube, ring".
QString CWEngine::withModelNames(QString text) const
{
    // The whole path first: its file name alone is part of it.
    for (const auto& [file, names] : m_modelNames)
        text.replace(file, names);
    for (const auto& [file, names] : m_modelNames)
        text.replace(QFileInfo(file).fileName(), names);
    return text;
}

// Matches each refused file to the recorded inputs by its exact path. A path that matches none
// adds nothing, but the reason is kept.
SliceRefusal CWEngine::refusalOf(const cwslicer::Refusal& refusal) const
{
    SliceRefusal told;
    told.reason = QString::fromStdString(refusal.reason);
    for (const std::string& file : refusal.files) {
        const QString path = QString::fromStdString(file);
        for (const auto& [input, names] : m_modelNames) {
            if (input == path && !told.models.contains(names))
                told.models << names;
        }
        for (const auto& [input, models] : m_modelsOf) {
            for (const graph::ModelPtr& model : models) {
                // Compares the models themselves and not their names, so two different models of
                // the same name are both listed, while one model is listed once.
                const auto same = [&](const std::weak_ptr<graph::Model>& known) { return known.lock() == model; };
                if (input == path && std::none_of(told.modelList.begin(), told.modelList.end(), same))
                    told.modelList.push_back(model);
            }
        }
    }
    return told;
}

QString CWEngine::tempFile(const QString& base) const
{
    return graph::Singleton<TempFileMgr>::instance()->getTempFile(base);
}

// Clearing the path is how a missing or unsaved picture is passed on: the converter then leaves it
// out, and removeTempFile skips it.
void CWEngine::saveThumb(const QImage* thumb, QString& path) const
{
    if (!thumb || !thumb->save(path))
        path.clear();
}

void CWEngine::checkStop() const
{
    if (stopRequested())
        throw Exception{1, std::string()};
}

void CWEngine::cleanUp()
{
    // A slicer still running (an exception after its start) is ended first: it writes into
    // files that are about to go. What it left is removed now, not at the next run.
    m_caller.terminal();
    m_caller.removeEngineLeftovers(m_slicerOutPath);
    removeTempFile();
    // Lets go of the user's models. m_models and m_modelNames stay filled, so modelList() still
    // answers after the run.
    m_modelsOf.clear();
}

void CWEngine::removeTempFile()
{
    for (const CWModel& model : m_models)
        if (!model.file.isEmpty())
            QFile::remove(model.file);
    // The converter copies this file and does not move it, so it has to be deleted after a
    // successful run too. When it was never written, remove just returns false.
    QFile::remove(m_slicerOutPath);
    if (!m_thumb1Path.isEmpty())
        QFile::remove(m_thumb1Path);
    if (!m_thumb2Path.isEmpty())
        QFile::remove(m_thumb2Path);
    QFile::remove(m_configPath);
}

} // namespace engine
