/*
 * Joins the task thread, where documents are loaded, repaired, cut and saved, to the GUI thread,
 * where the results enter the scene. A work function runs a manager's long operation and, when
 * there is a result to apply, emits a relay signal whose name starts with an underscore. The
 * connected slot runs on the GUI thread, changes the document first and then emits the public
 * signals, so their handlers see the new state. Work functions return 0 for success and pass other
 * codes back to the task. While a slot applies a result, documentBusy() answers false.
 */
#include "back/GraphMgr.h"

#include "back/tasks/TaskBase.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/ViewContext.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"

#include "EditManager.h"
#include "MaterialManager.h"
#include "ProjectManager.h"
#include "SceneManager.h"

#include <QThread>

#include <algorithm>
#include <cerrno>

using namespace graph;

namespace {

struct Rgba
{
    float r, g, b, a;
};

// The display colours of one head, in the order they are set.
struct HeadColors
{
    // The rows below are filled by position, and six fields share one type: a changed order here
    // would still compile and silently swap colours.
    ExtruderType head;
    Rgba model, hover, picked, pickedHover, gcodeModel, gcodeSupport;
};

// Components run from 0 to 1. In both rows picked and pickedHover are equal, so a picked model
// does not change colour under the mouse.
const HeadColors kHeadColors[] = {
    {ET_RIGHT,
     {0.5f, 0.5f, 0.5f, 1.0f},
     {0.63f, 0.63f, 0.63f, 1.0f},
     {0.7f, 0.7f, 0.7f, 1.0f},
     {0.7f, 0.7f, 0.7f, 1.0f},
     {0.5f, 0.5f, 0.6f, 1.0f},
     {0.4f, 0.4f, 0.63f, 1.0f}},
    {ET_LEFT,
     {0.0f, 0.3f, 0.25f, 1.0f},
     {0.0f, 0.45f, 0.4f, 1.0f},
     {0.0f, 0.5f, 0.45f, 1.0f},
     {0.0f, 0.5f, 0.45f, 1.0f},
     {0.1f, 0.35f, 0.25f, 1.0f},
     {0.2f, 0.35f, 0.15f, 1.0f}},
};

} // namespace

// Marks a relay slot running on the GUI thread for documentBusy().
class ResultScope
{
public:
    // A count, not a flag: if a handler runs an event loop in which a second relay slot starts,
    // the count goes to 2 and back to 1, and the outer slot is still marked as applying.
    explicit ResultScope(GraphMgr* g) : m_g(g) { ++m_g->m_applyingResult; }
    ~ResultScope() { --m_g->m_applyingResult; }
    ResultScope(const ResultScope&) = delete;
    ResultScope& operator=(const ResultScope&) = delete;

private:
    GraphMgr* m_g;
};

// The order matters: the types are registered before a relay can carry them, and the managers
// exist before initScene and initColors use them. The relays are connected last, when everything
// their slots touch is in place.
GraphMgr::GraphMgr() : QObject(nullptr)
{
    registerTypes();
    m_scene = m_factory.createSceneManager();
    m_material = m_factory.createMaterialManager();
    m_model = m_factory.createModelManager();
    m_project = m_factory.createProjectManager();
    m_edit = m_factory.createEditManager();
    initScene();
    initColors();
    connectRelays();
}

void GraphMgr::registerTypes()
{
    // A signal that crosses threads is queued, and Qt must be able to copy its arguments by
    // registered type. Each type is entered under its plain and its qualified name, so either
    // spelling is found. A new relay argument type needs its entries here as well.
    qRegisterMetaType<ModelPtr>("ModelPtr");
    qRegisterMetaType<ModelPtr>("graph::ModelPtr");
    qRegisterMetaType<GcodeId>("GcodeId");
    qRegisterMetaType<GcodeId>("graph::GcodeId");
    qRegisterMetaType<ProjectPtr>("ProjectPtr");
    qRegisterMetaType<ProjectPtr>("graph::ProjectPtr");
    qRegisterMetaType<ModelPtrs>("ModelPtrs");
    qRegisterMetaType<ModelPtrs>("graph::ModelPtrs");
    qRegisterMetaType<SupportPtrs>("SupportPtrs");
    qRegisterMetaType<SupportPtrs>("graph::SupportPtrs");
}

void GraphMgr::initScene()
{
    // The build space comes from the machine that is configured when this object is created.
    const DatMachine& machine = DataMgr::machine(Singleton<ConfigMgr>::instance()->machineId);
    m_scene->initialize(machine.frameSizeX, machine.frameSizeY, machine.frameSizeZ);
    m_scene->setFrameSpace(machine.frameSpace);
}

void GraphMgr::initColors()
{
    for (const HeadColors& c : kHeadColors) {
        m_material->setModelColor(c.head, c.model.r, c.model.g, c.model.b, c.model.a);
        m_material->setModelHoverColor(c.head, c.hover.r, c.hover.g, c.hover.b, c.hover.a);
        m_material->setPickedModelColor(c.head, c.picked.r, c.picked.g, c.picked.b, c.picked.a);
        m_material->setPickedModelHoverColor(c.head, c.pickedHover.r, c.pickedHover.g, c.pickedHover.b,
                                             c.pickedHover.a);
        m_material->setGcodeModelColor(c.head, c.gcodeModel.r, c.gcodeModel.g, c.gcodeModel.b, c.gcodeModel.a);
        m_material->setGcodeSupportColor(c.head, c.gcodeSupport.r, c.gcodeSupport.g, c.gcodeSupport.b,
                                         c.gcodeSupport.a);
    }
    // The outline and the steep surface have one colour for both heads, so they are set once,
    // outside the loop.
    m_material->setModelOutlineColor(1.0f, 1.0f, 0.0f, 1.0f);
    m_material->setSteepSurfaceColor(0.9f, 0.29f, 0.35f, 1.0f);
}

void GraphMgr::connectRelays()
{
    // These connections have the default type. An emit on the task thread is therefore queued to
    // this object's thread, while an emit on that thread itself would call the slot directly.
    connect(this, &GraphMgr::_modelCuted, this, &GraphMgr::onCutModel);
    connect(this, &GraphMgr::_gcodeLoaded, this, &GraphMgr::onLoadGcode);
    connect(this, &GraphMgr::_modelLoaded, this, &GraphMgr::onLoadModel);
    connect(this, &GraphMgr::_modelRepaired, this, &GraphMgr::onRepairModel);
    connect(this, &GraphMgr::_projectLoaded, this, &GraphMgr::onLoadProject);
    connect(this, &GraphMgr::_supportGenerated, this, &GraphMgr::onSupportGenerated);
    connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, this, &GraphMgr::onTaskStoped);
}

// --- task thread

int GraphMgr::loadModel(const QString& path, ProgressCallback cb, void* user, const std::atomic<bool>* stop)
{
    ModelPtrs models;
    bool hasError = false;
    // The code is returned unchanged even when models were handed over: a cut-short file with two
    // readable models emits both and still answers kCutShort.
    const int code = m_model->loadModel(models, hasError, path, cb, user, stop);
    // What a cut-short file held is still offered; the task tells the user it is not all.
    if (code == 0 || (code == graph::ModelManager::kCutShort && !models.empty()))
        emit _modelLoaded(models, path);
    return code;
}

int GraphMgr::loadAnaglyphImage(const QImage& image, const QString& name, const AnaglyphParam& param)
{
    ModelPtr model;
    bool hasError = false;
    const int code = m_model->loadAnaglyphImage(model, hasError, image, name, param, nullptr, nullptr);
    // The task tells running out of memory (2) apart from other failures.
    if (code != 0)
        return code;
    // Success without a model is turned into the general failure 1, so the relay never carries a
    // null model from here.
    if (!model)
        return 1;
    emit _modelLoaded(ModelPtrs{model}, name);
    return 0;
}

int GraphMgr::loadGcode(const QString& path, ProgressCallback cb, void* user)
{
    GcodeId id;
    // The relay carries just the id; the slot on the GUI thread puts the print file into the
    // scene.
    const int code = m_model->loadGcode(id, path, cb, user);
    if (code == 0)
        emit _gcodeLoaded(id);
    return code;
}

int GraphMgr::loadProj(const QString& path, ProgressCallback cb, void* user)
{
    ProjectPtr project;
    const int code = m_project->openProject(project, path, cb, user);
    if (code == 0)
        emit _projectLoaded(project);
    return code;
}

int GraphMgr::repairModel(const ModelPtrs& models, ProgressCallback cb, void* user)
{
    const int code = m_model->repairMesh(models, cb, user);
    if (code == 0)
        emit _modelRepaired(models);
    return code;
}

int GraphMgr::generateSupport(const ModelPtrs& models, const support::SupportParam& param, ProgressCallback cb,
                              void* user, const std::atomic<bool>* stop)
{
    // Refused before any work unless there are models and the scene is in support editing.
    if (models.empty() || m_scene->getRenderMode() != RM_SUPPORT_EDIT)
        return 1;
    SupportPtrs supports;
    const int code = m_edit->generateSupport(supports, models, param, cb, user, stop);
    if (code == 0)
        emit _supportGenerated(supports);
    return code;
}

int GraphMgr::cutPickedModel(const ModelPtrs& models, bool keepPos, ProgressCallback cb, void* user)
{
    ModelPtrs pieces;
    ModelPtrs originals;
    // Fills two lists: the new pieces and the models they came from. Both travel in one signal, so
    // the slot can swap them in a single step.
    const int code = m_edit->cutModel(pieces, originals, models, keepPos, cb, user);
    if (code != 0)
        return code;
    // A plane that misses every model is not an error: the task gets 0, and the document stays as
    // it is.
    if (pieces.empty()) {
        // Told on the GUI thread, which draws the selection the models keep.
        QMetaObject::invokeMethod(this, &GraphMgr::onNothingCut, Qt::QueuedConnection);
        return 0;
    }
    // Works the mesh check out here, on the task thread, and keeps it in each piece.
    for (const ModelPtr& piece : pieces)
        m_model->isMeshError(piece);
    emit _modelCuted(originals, pieces);
    return 0;
}

int GraphMgr::saveModel(const QString& path, ProgressCallback cb, void* user)
{
    const support::SupportType type = m_edit->getCurrentSupportType();
    // Line supports are for the slicer only; the others are part of the printed object.
    const bool withSupports = type == support::SupportType::Tree || type == support::SupportType::Pillar;
    // The mesh writers answer codes of their own; the system's reason is in errno.
    errno = 0;
    if (m_model->saveMesh(path, allModels(), withSupports, true, cb, user) == 0)
        return 0;
    // For example, a full disk that leaves ENOSPC in errno is returned as that number. When errno
    // is still 0 the writer failed for a reason of its own, and kNoCause keeps the result from
    // looking like success.
    return errno > 0 ? errno : graph::ProjectManager::kNoCause;
}

int GraphMgr::saveProj(const QString& path, const QImage& thumbnail, ProgressCallback cb, void* user)
{
    const int cause = m_project->saveProject(path, thumbnail, QImage(), cb, user);
    // A failed save emits nothing, so the displayed project state stays as it was.
    if (cause == 0)
        emit projStateUpdated();
    return cause;
}

int GraphMgr::saveProj(const QImage& thumbnail, ProgressCallback cb, void* user)
{
    // The print preview hides unsaved edits from the project manager, which would then write
    // nothing and answer success; they cannot be written while a print file is shown.
    if (m_project->hasUnsavedChanges() && !m_project->isDirty())
        return graph::ProjectManager::kNoCause;
    const int cause = m_project->saveProject(thumbnail, QImage(), cb, user);
    if (cause == 0)
        emit projStateUpdated();
    return cause;
}

// --- GUI thread: the relays' slots

ExtruderType GraphMgr::loadHead() const
{
    const DatMachine& machine = Singleton<UiStateMgr>::instance()->machine();
    // A machine with a fixed left head always loads to the left. The user's default head counts
    // only on a machine with two; in all other cases the right head is used.
    const bool left = machine.fixedExtruder == ET_LEFT
                      || (machine.dualExtruder && Singleton<ConfigMgr>::instance()->defExtruder == ET_LEFT);
    return left ? ET_LEFT : ET_RIGHT;
}

void GraphMgr::onLoadModel(ModelPtrs idList, QString file)
{
    const ResultScope applying(this);
    // The source path is noted before the models enter the document, so it is on record when the
    // signals below go out.
    noteLoadedFrom(idList, file);
    m_edit->addModel(idList, loadHead(), false);
    UpdateType update = UT_NONE;
    m_scene->pickModels(update, idList);
    // pickModels reports through update whether the selection changed; the selection signal goes
    // out only then, while the others follow every load.
    if (update == UT_MODEL)
        emit pickedModelChanged();
    emit modelCntChanged();
    emit projStateUpdated();
    emit sceneUpdated();
    emit modelLoaded(idList);
}

void GraphMgr::onLoadProject(ProjectPtr ptr)
{
    const ResultScope applying(this);
    // Cleared first, so nothing of the open project remains beside the new one. The selection
    // signal is sent without a check, since the old selection went with the old models.
    m_project->clearProject();
    m_project->applyProject(ptr);
    emit projLoaded();
    emit modelCntChanged();
    emit pickedModelChanged();
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::onLoadGcode(GcodeId id)
{
    const ResultScope applying(this);
    // The earlier print file is removed first, so the scene shows one at a time.
    m_scene->clearGcodeModel();
    m_scene->addGcodeModel(id);
    emit gcodeLoaded();
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::onRepairModel(ModelPtrs idList)
{
    const ResultScope applying(this);
    m_model->updateMesh(idList);
    // Held only while the signal is handled, so a model deleted later is not kept alive.
    m_lastRepaired = std::move(idList);
    emit modelRepaired();
    m_lastRepaired.clear();
    emit pickedModelChanged();
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::onSupportGenerated(SupportPtrs idList)
{
    const ResultScope applying(this);
    m_edit->addSupport(idList);
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::onCutModel(ModelPtrs idList, ModelPtrs retList)
{
    const ResultScope applying(this);
    // Each cut model (idList) gives two pieces (retList), in the order of the cut models.
    for (std::size_t i = 0; i < idList.size() && 2 * i + 1 < retList.size(); ++i) {
        const auto from = std::find_if(m_loadedFrom.begin(), m_loadedFrom.end(),
                                       [&](const auto& entry) { return entry.first.lock() == idList[i]; });
        if (from != m_loadedFrom.end())
            noteLoadedFrom({retList[2 * i], retList[2 * i + 1]}, from->second);
    }
    m_edit->replaceModel(retList, idList);
    // The selection is emptied after the swap, so it does not go on holding models that have left
    // the document.
    m_scene->clearPickedModels();
    emit modelCntChanged();
    emit pickedModelChanged();
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::onNothingCut() { emit cutMissed(); }

void GraphMgr::onTaskStoped()
{
    // A removal of the cut plane put off while a task held the document is made up for here. If
    // another document task is already running, the request stays set until a later stop. The flag
    // is cleared before the call, so a stop signalled during the removal does not repeat it.
    if (m_removeCutPlaneLater && !documentBusy()) {
        m_removeCutPlaneLater = false;
        removeCutPlane();
    }
}

// --- file kinds and the thumbnail

QStringList GraphMgr::getImgExtList()
{
    // Image kinds are a fixed list; the lists below come from the managers that read the files.
    return {QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
}

QStringList GraphMgr::getModelExtList()
{
    return m_model->getSupprotedMeshExt();
}

QStringList GraphMgr::getSlcExtList()
{
    return m_model->getSupportedSlcExt();
}

QStringList GraphMgr::getProjExtList()
{
    return m_project->getSupprotedProjectExt();
}

QStringList GraphMgr::getGcodeExtList()
{
    return m_model->getSupprotedGcodeExt();
}

QStringList GraphMgr::getXGcodeExtList()
{
    return m_model->getSupprotedGcodeExtEx();
}

QStringList GraphMgr::getX3gExtList()
{
    return m_model->getSupprotedX3GExt();
}

bool GraphMgr::getModelThumb(QImage& image, int width, int height, bool withSupport, bool transparent,
                             float margin)
{
    // Drawn in the view's context; a lost one gives no picture, and what is saved goes without.
    if (!Singleton<ViewContext>::instance()->makeCurrent()) {
        image = QImage();
        return false;
    }
    return m_scene->getModelImage(image, width, height, withSupport, margin, transparent);
}

bool GraphMgr::documentBusy() const
{
    // A relay slot and the handlers of its signals are part of finishing the task, so they may
    // edit the document even if the task manager still reports it busy. Outside such a slot the
    // task manager decides.
    return m_applyingResult == 0 && Singleton<TaskMgr>::instance()->isDocumentBusy();
}

bool GraphMgr::hasUnsavedChanges()
{
    return m_project->hasUnsavedChanges();
}

// --- helpers

void GraphMgr::noteLoadedFrom(const ModelPtrs& models, QString file)
{
    // Entries refer to their models weakly and do not keep them alive. Those whose model is gone
    // are dropped on each call, so the list does not grow with every model ever loaded.
    m_loadedFrom.erase(std::remove_if(m_loadedFrom.begin(), m_loadedFrom.end(),
                                      [](const auto& entry) { return entry.first.expired(); }),
                       m_loadedFrom.end());
    for (const ModelPtr& model : models)
        m_loadedFrom.emplace_back(model, file);
}

ModelPtrs GraphMgr::allModels()
{
    // The scaffold is fetched by a call of its own and appended, so a saved mesh file contains it
    // too.
    ModelPtrs models = m_model->getExtruderTypeMesh(ET_NONE, false);
    const ModelPtrs scaffold = m_model->getScaffoldModel();
    models.insert(models.end(), scaffold.begin(), scaffold.end());
    return models;
}

void GraphMgr::emitEdit(bool done, std::initializer_list<void (GraphMgr::*)()> signalList)
{
    // An edit that changed nothing announces nothing; otherwise the signals go out in the order
    // the caller listed them.
    if (!done)
        return;
    for (void (GraphMgr::*signal)() : signalList)
        (this->*signal)();
}

void GraphMgr::emitPicks(UpdateType update, bool hover, bool withSupports)
{
    // Hovering redraws the scene but leaves the selection signals out. A picked support is
    // announced only if the caller asked for supports: UT_SUPPORT without withSupports ends in
    // sceneUpdated alone, and UT_NONE in no signal.
    if (update == UT_NONE)
        return;
    if (!hover && update == UT_MODEL)
        emit pickedModelChanged();
    if (!hover && withSupports && update == UT_SUPPORT)
        emit pickedSupportChanged();
    emit sceneUpdated();
}
