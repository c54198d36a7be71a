// The facade's GUI-thread operations that change the document. Each is refused, silently
// and without a signal, while a task reads the document on the task thread: that task
// would otherwise save, slice or cut a document changing under it.
#include "back/GraphMgr.h"

#include "settings/ConfigMgr.h"

#include "EditManager.h"
#include "ModelManager.h"
#include "ProjectManager.h"
#include "SceneManager.h"

#include <algorithm>

using namespace graph;

// --- the project

void GraphMgr::newProj()
{
    // The check comes before clearProject, so a refused call leaves the old project whole. Nothing
    // tells the caller of the refusal; one that must know asks documentBusy() first.
    if (documentBusy())
        return;
    // Both steps finish before the first signal. A directly connected slot runs inside the emit,
    // and between the two calls it would meet a project that is cleared but not yet started anew.
    m_project->clearProject();
    m_project->newProject();
    emit modelCntChanged();
    emit pickedModelChanged();
    emit projStateUpdated();
    emit sceneUpdated();
}

// --- edits of models

void GraphMgr::movePickedModel(float dx, float dy, float dz)
{
    if (documentBusy())
        return;
    // The edit runs while the arguments are evaluated, before emitEdit is entered, so slots that
    // read positions back already get the new ones. The methods below that pass their edit to
    // emitEdit rely on the same order.
    emitEdit(m_edit->translatePickedModel(dx, dy, dz),
             {&GraphMgr::pickedModelMoved, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::rotatePickedModel(float axisX, float axisY, float axisZ, float angle)
{
    if (documentBusy())
        return;
    // A turn changes the axis-aligned box as well as the angle: a base of 10 by 20 turned 90
    // degrees about Z measures 20 by 10. The position and size displays are therefore told along
    // with the rotation.
    emitEdit(m_edit->rotatePickedModel(axisX, axisY, axisZ, angle),
             {&GraphMgr::pickedModelMoved, &GraphMgr::pickedModelRotated, &GraphMgr::pickedModelScaled,
              &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::scalePickedModel(float x, float y, float z)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->scalePickedModel(x, y, z),
             {&GraphMgr::pickedModelScaled, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::centerPickedModel()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->centerPickedModel(),
             {&GraphMgr::pickedModelMoved, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::onPlatformPickedModel()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->platformPickedModel(),
             {&GraphMgr::pickedModelMoved, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

// Negative arguments are raised to 0 before they reach the edit manager: a margin of -2 is passed
// on as 0, so it cannot enlarge the volume the models are fitted to. The position changes along
// with the size, hence both signals.
void GraphMgr::maximizePickedModel(float margin, float heightRoom)
{
    if (documentBusy())
        return;
    // Sized, it is also set in the middle of the plate.
    emitEdit(m_edit->maximizePickedModel(true, std::max(0.0f, margin), std::max(0.0f, heightRoom)),
             {&GraphMgr::pickedModelMoved, &GraphMgr::pickedModelScaled, &GraphMgr::projStateUpdated,
              &GraphMgr::sceneUpdated});
}

void GraphMgr::resetPickedModelPos()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->resetPickedModelPosition(),
             {&GraphMgr::pickedModelMoved, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::resetPickedModelRotation()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->resetPickedModelRotation(), {&GraphMgr::pickedModelRotated, &GraphMgr::pickedModelScaled,
                                                  &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::resetPickedModelSize()
{
    if (documentBusy())
        return;
    // pickedModelSizeReset has to stay behind pickedModelScaled in this list, the order its
    // declaration promises to listeners.
    emitEdit(m_edit->resetPickedModelScale(), {&GraphMgr::pickedModelScaled, &GraphMgr::pickedModelSizeReset,
                                               &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::mirrorPickedModel(AxisType axis)
{
    if (documentBusy())
        return;
    // mirrorPickedModel answers with a code where 0 means done, unlike the bool edits above.
    // Passed on without the comparison, 0 would convert to false and a finished mirror would count
    // as refused.
    emitEdit(m_edit->mirrorPickedModel(axis) == 0,
             {&GraphMgr::pickedModelMirrored, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::duplicatePickedModel()
{
    if (documentBusy())
        return;
    // Also a code with 0 for success. The number of models grows here, so modelCntChanged takes
    // the place of the move and size signals.
    emitEdit(m_edit->duplicatePickedModel() == 0,
             {&GraphMgr::modelCntChanged, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::deletePickedModel()
{
    if (documentBusy())
        return;
    // The deleted models were the selection itself, so the listeners to the picks are told as well
    // as those to the count.
    emitEdit(m_edit->deletePickedModel(), {&GraphMgr::modelCntChanged, &GraphMgr::pickedModelChanged,
                                           &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::deleteModelList(const ModelPtrs& models)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->deleteModel(models),
             {&GraphMgr::modelCntChanged, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::centerAndPlatformModelList(const ModelPtrs& models)
{
    if (documentBusy())
        return;
    // The loaded models are picked: the move pop-up shows where they went.
    emitEdit(m_edit->centerAndPlatformModel(models),
             {&GraphMgr::pickedModelMoved, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::layoutModelList(const ModelPtrs& models)
{
    if (documentBusy())
        return;
    // Zero means the models were laid out, as with the mirror and duplicate codes; layoutModels,
    // used by layoutModel below, answers with a bool instead.
    emitEdit(m_edit->layoutModel(models) == 0,
             {&GraphMgr::pickedModelMoved, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::levelModel(const ModelPtr& model)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->levelModel(model) == 0,
             {&GraphMgr::pickedModelMoved, &GraphMgr::pickedModelRotated, &GraphMgr::pickedModelScaled,
              &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::layoutModel(float space)
{
    // The order of the two tests matters: layoutModels already moves the models, and the short
    // circuit keeps it from being called while a task reads them. A false answer ends the call
    // without a signal.
    if (documentBusy() || !m_edit->layoutModels(space, LT_DEFAULT))
        return;
    // The layout is not limited to the selection, so pickedModelMoved is sent only if at least one
    // model is picked and a position display has something to show.
    if (m_edit->getPickedModelCount() > 0)
        emit pickedModelMoved();
    emit projStateUpdated();
    emit sceneUpdated();
}

// While the document is busy the return comes before hasSupport is handed on, so it keeps the
// caller's value. Callers must set it before the call.
void GraphMgr::snapModel(int x, int y, bool& hasSupport)
{
    if (documentBusy())
        return;
    // The model turned onto the face: the pop-ups show where it went and its new box.
    emitEdit(m_edit->orientModel(static_cast<float>(x), static_cast<float>(y), hasSupport),
             {&GraphMgr::pickedModelMoved, &GraphMgr::pickedModelRotated, &GraphMgr::pickedModelScaled,
              &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::setPickedModelExtruder(ExtruderType extruder, FrameMode mode)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->setPickedModelExtruder(extruder, mode), {&GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::resetPickedModelExtruder()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->resetPickedModelExtruder(), {&GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::resetModelExtruder()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->resetModelExtruder(), {&GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

// --- dragging picked models

void GraphMgr::setDraggingMode(DraggingMode mode)
{
    // The mode set here is read back by dragPickedModel, where it decides which of the
    // picked-model signals each mouse step sends.
    m_edit->setDraggingMode(mode);
    emit sceneUpdated();
}

void GraphMgr::beginDragPickedModel(int x, int y)
{
    if (documentBusy())
        return;
    // Nothing is announced yet: the signals come with the dragPickedModel calls that follow, and
    // endDragPickedModel closes the sequence.
    m_edit->beginDragPickedModel(x, y);
}

void GraphMgr::dragPickedModel(int x, int y, bool vertical)
{
    if (documentBusy())
        return;
    m_edit->dragPickedModel(x, y, vertical);
    switch (m_edit->getDraggingMode()) {
    case DM_TRANSLATE:
        emit pickedModelMoved();
        break;
    // Rotating also alters the box of the models, so the size display has to follow each step of
    // the drag.
    case DM_ROTATE:
        emit pickedModelRotated();
        emit pickedModelScaled();
        break;
    case DM_SCALE:
        emit pickedModelScaled();
        break;
    // Other modes send no picked-model signal, yet the project state and the scene are still
    // announced below.
    default:
        break;
    }
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::endDragPickedModel()
{
    if (documentBusy())
        return;
    // The position, angle and size displays were told at each drag step, so only the project state
    // and the redraw are left to announce.
    m_edit->endDragPickedModel();
    emit projStateUpdated();
    emit sceneUpdated();
}

// --- undo

void GraphMgr::undoEdit()
{
    if (documentBusy())
        return;
    // A step of the history may concern models or supports, so both kinds of selection are
    // announced. undoRedoEdit lets listeners tell a step through the history from a fresh edit.
    emitEdit(m_edit->undo(), {&GraphMgr::pickedModelChanged, &GraphMgr::pickedSupportChanged,
                              &GraphMgr::projStateUpdated, &GraphMgr::undoRedoEdit, &GraphMgr::sceneUpdated});
}

void GraphMgr::redoEdit()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->redo(), {&GraphMgr::pickedModelChanged, &GraphMgr::pickedSupportChanged,
                              &GraphMgr::projStateUpdated, &GraphMgr::undoRedoEdit, &GraphMgr::sceneUpdated});
}

void GraphMgr::clearUndoStack()
{
    if (documentBusy())
        return;
    m_edit->clearCommandStack();
}

// --- supports

void GraphMgr::addSupport(int x, int y, const support::SupportParam& param, bool previewOnly)
{
    if (documentBusy() || !m_edit->addSupport(x, y, param, previewOnly))
        return;
    // A preview is only drawn and is no edit of the project, so it asks for a redraw and leaves
    // the project state alone.
    if (!previewOnly)
        emit projStateUpdated();
    emit sceneUpdated();
}

bool GraphMgr::beginAddSupport(int x, int y)
{
    if (documentBusy())
        return false;
    // The answer is kept because it is needed twice, for the signals and for the caller; a second
    // call would begin the support again.
    const bool begun = m_edit->beginAddSupport(x, y);
    emitEdit(begun, {&GraphMgr::sceneUpdated});
    return begun;
}

void GraphMgr::dragPreviewSupport(int x, int y, const support::SupportParam& param)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->dragPreviewSupport(x, y, param), {&GraphMgr::sceneUpdated});
}

void GraphMgr::endAddSupport(int x, int y, const support::SupportParam& param)
{
    if (documentBusy())
        return;
    // The preview steps before this only redraw. Here the support is completed, so the project
    // state is announced too.
    emitEdit(m_edit->endAddSupport(x, y, param), {&GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

bool GraphMgr::beginAddVSupport(int x, int y)
{
    if (documentBusy())
        return false;
    const bool begun = m_edit->beginAddVerticalSupport(x, y);
    emitEdit(begun, {&GraphMgr::sceneUpdated});
    return begun;
}

void GraphMgr::dragPreviewVSupport(int x, int y, const support::SupportParam& param)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->dragPreviewVerticalSupport(x, y, param), {&GraphMgr::sceneUpdated});
}

void GraphMgr::endAddVSupport(int x, int y, const support::SupportParam& param)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->endAddVerticalSupport(x, y, param), {&GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::mouseMoveForSupport(int x, int y, const support::SupportParam& param, bool showHeight, bool preview)
{
    if (documentBusy())
        return;
    emitEdit(m_edit->mouseMoveForSupport(x, y, param, showHeight, preview), {&GraphMgr::sceneUpdated});
}

// Has no busy check, unlike the support edits around it, so a preview can be taken away while a
// task runs.
void GraphMgr::resetPreviewedSupport()
{
    // Every task's start resets it: a large preview is not drawn again for nothing.
    if (m_edit->resetPreviewedSupport())
        emit sceneUpdated();
}

bool GraphMgr::deleteSupport(int x, int y)
{
    if (documentBusy())
        return false;
    const bool removed = m_edit->removeSupport(x, y);
    emitEdit(removed, {&GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
    return removed;
}

void GraphMgr::deletePickedSupport()
{
    if (documentBusy())
        return;
    emitEdit(m_edit->removePickedSupport(),
             {&GraphMgr::pickedSupportChanged, &GraphMgr::projStateUpdated, &GraphMgr::sceneUpdated});
}

void GraphMgr::removePickedModelSupport(bool undoable)
{
    if (documentBusy())
        return;
    // No result is looked at here, so both signals follow even if no picked model had a support.
    m_edit->removePickedModelSupport(undoable);
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::removeModelSupport(bool undoable)
{
    if (documentBusy())
        return;
    m_edit->removeModelSupport(m_model->getExtruderTypeMesh(ET_NONE, true), undoable);
    emit projStateUpdated();
    emit sceneUpdated();
}

// --- prime tower

void GraphMgr::setPreviewPrimeTowerPosition(int x, int y)
{
    // The tower's preview is switched on before it is placed. The true passed on the next line
    // marks the position as the preview's; setPrimeTowerPosition passes false for the tower
    // itself.
    m_scene->showPreviewPrimeTower(true);
    m_edit->setPrimeTowerPosition(x, y, true);
    emit sceneUpdated();
}

void GraphMgr::setPrimeTowerPosition(int x, int y)
{
    if (documentBusy())
        return;
    m_edit->setPrimeTowerPosition(x, y, false);
    emit projStateUpdated();
    emit sceneUpdated();
}

void GraphMgr::deletePrimeTower(int x, int y)
{
    if (documentBusy())
        return;
    UpdateType update = UT_NONE;
    const bool hit = m_scene->pointPick(update, x, y, false);
    // Announced before the hit is tested, since the pick may have changed the selection; returning
    // first on a miss would leave the widgets showing the old one.
    emitPicks(update, false, true);
    if (!hit)
        return;
    m_edit->removePrimeTower();
    emit sceneUpdated();
}

void GraphMgr::syncPrimeTowerConfig()
{
    if (documentBusy())
        return;
    // The settings are read at the moment of the call, so this has to be called again after they
    // change. One redraw serves both values.
    const CfgPrimeTower& tower = Singleton<ConfigMgr>::instance()->m_primeTower;
    m_edit->setPrimeTowerSize(static_cast<float>(tower.size));
    m_edit->setPrimeTowerThickness(static_cast<float>(tower.thickness));
    emit sceneUpdated();
}

// --- cut plane: the cut task reads it

void GraphMgr::addCutPlane(CutPlaneType type)
{
    if (documentBusy())
        return;
    m_edit->addCutPlane(type);
    emit cutPosChanged();
    emit sceneUpdated();
}

void GraphMgr::addCutPlane(float x1, float y1, float x2, float y2)
{
    if (documentBusy())
        return;
    m_edit->addCutPlane(x1, y1, x2, y2);
    emit cutPosChanged();
    emit sceneUpdated();
}

void GraphMgr::removeCutPlane()
{
    if (documentBusy()) {
        // Put off where the other edits here are dropped: without the flag, a request made during
        // the cut would be lost and the plane would stay in view.
        m_removeCutPlaneLater = true;
        return;
    }
    m_edit->removeCutPlane();
    emit sceneUpdated();
}

void GraphMgr::setCutPlaneDist(float dist)
{
    if (documentBusy())
        return;
    m_edit->setCutPlaneDistance(dist);
    // A widget that sets the distance and also listens to cutPosChanged is called back from within
    // its own call if directly connected, so it must not set the distance again in answer.
    emit cutPosChanged();
    emit sceneUpdated();
}

bool GraphMgr::beginDragCutPlane(float x, float y)
{
    if (documentBusy())
        return false;
    // False stands both for a busy document and for a drag the edit manager did not begin; the
    // caller need not tell them apart.
    return m_edit->beginDragCutPlane(x, y);
}

void GraphMgr::dragCutPlane(float x, float y)
{
    if (documentBusy())
        return;
    m_edit->dragCutPlane(x, y);
    emit cutPosChanged();
    emit sceneUpdated();
}

void GraphMgr::endDragCutPlane()
{
    if (documentBusy())
        return;
    // Each dragCutPlane step has already sent cutPosChanged, so ending the drag asks only for a
    // redraw.
    m_edit->endDragCutPlane();
    emit sceneUpdated();
}
