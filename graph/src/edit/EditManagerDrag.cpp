// The edit manager's mouse drags, history and selection queries, and the turn of a model
// onto a clicked face.
#include "EditManagerImpl.h"
#include "SceneAccess.h"

#include "CommandManager.h"
#include "MeshModel.h"
#include "Model.h"
#include "ModelOrientationCommand.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Singleton.h"

#include <cmath>
#include <cstdio>

namespace graph
{

namespace
{

CommandManager* commands()
{
    return Singleton<CommandManager>::instance();
}

cwmesh::Vector2 point(int x, int y)
{
    return {static_cast<float>(x), static_cast<float>(y)};
}

} // namespace

// --- drags

void EditManagerImpl::setDraggingMode(const DraggingMode& mode)
{
    // The gizmo is handed to the scene only for the three modes that move models; every other
    // mode, the cut plane's included, resets it to DM_NONE and detaches it.
    if (mode == DM_TRANSLATE || mode == DM_ROTATE || mode == DM_SCALE)
    {
        scene()->setModelManipulation(&m_modelManipulation);
        m_modelManipulation.setDraggingMode(mode);
    }
    else
    {
        m_modelManipulation.setDraggingMode(DM_NONE);
        scene()->setModelManipulation(nullptr);
    }
    // A mode change can end the gizmo's drag, so the flag survives only while the gizmo still
    // reports one; otherwise the next move would skip beginDrag.
    m_dragStarted = m_dragStarted && m_modelManipulation.isDragging();
    scene()->setCutPlane(mode == DM_CUT_PLANE ? &m_cutPlane : nullptr);
}

DraggingMode EditManagerImpl::getDraggingMode()
{
    return m_modelManipulation.getDraggingMode();
}

// Only notes the press position. The gizmo's own drag starts with the first real move in
// dragPickedModel, so a plain click never begins one.
void EditManagerImpl::beginDragPickedModel(int x, int y)
{
    if (m_modelManipulation.getDraggingMode() == DM_NONE)
        return;
    m_pressPos = {x, y};
    m_dragStarted = false;
}

void EditManagerImpl::dragPickedModel(int x, int y, bool vertical)
{
    // Without a dragging mode there is no gizmo to move.
    if (!canEdit() || m_modelManipulation.getDraggingMode() == DM_NONE)
        return;
    // The drag begins at the press position, not at the current one, so the first step is not
    // lost: a press at (100, 50) and a move to (103, 50) begin at 100 and drag to 103 in the same
    // call.
    if (!m_dragStarted && (x != m_pressPos.x || y != m_pressPos.y))
    {
        m_modelManipulation.beginDrag(point(m_pressPos.x, m_pressPos.y));
        m_dragStarted = true;
    }
    if (m_dragStarted)
        m_modelManipulation.drag(point(x, y), vertical);
}

void EditManagerImpl::endDragPickedModel()
{
    // Without a move since the press, beginDrag was never called, so there is nothing to end.
    if (m_modelManipulation.getDraggingMode() == DM_NONE || !m_dragStarted)
        return;
    m_modelManipulation.endDrag();
    m_dragStarted = false;
}

void EditManagerImpl::getDragTextInfo(TextInfo& textX, TextInfo& textY, TextInfo& textZ)
{
    if (m_modelManipulation.getDraggingMode() == DM_NONE)
        return;
    textX = m_modelManipulation.m_textX;
    textY = m_modelManipulation.m_textY;
    textZ = m_modelManipulation.m_textZ;
}

// --- history

bool EditManagerImpl::canUndo()
{
    return commands()->canUndo();
}

bool EditManagerImpl::canRedo()
{
    return commands()->canRedo();
}

// The address of the newest undo step in the active history, or null when it is empty. It serves
// to tell steps apart; the history still owns the command and may delete it.
const void* EditManagerImpl::lastStep()
{
    const std::deque<Command*>& steps = commands()->commandStack()->undoCommands();
    return steps.empty() ? nullptr : steps.back();
}

bool EditManagerImpl::undo()
{
    return historyStep(&CommandManager::undo);
}

bool EditManagerImpl::redo()
{
    return historyStep(&CommandManager::redo);
}

// A print preview has no document to change; elsewhere the rings follow the selection to
// where the step left it.
bool EditManagerImpl::historyStep(bool (CommandManager::*step)())
{
    if (scene()->renderMode() == RM_PREVIEW)
        return false;
    const bool done = (commands()->*step)();
    // Runs even when there was no step to take, which leaves the gizmo matched to the current
    // selection either way.
    m_modelManipulation.update();
    return done;
}

void EditManagerImpl::clearCommandStack()
{
    commands()->clearCommand();
}

// --- queries

std::int32_t EditManagerImpl::getPickedModelCount()
{
    return static_cast<std::int32_t>(picks()->getModels().size());
}

// Returns the number of picked models and fills the coordinates from their common box. When
// editing is not possible it returns 0 and leaves them untouched; with an empty selection it also
// returns 0 but does write them, so they mean something only for a count above 0.
std::int32_t EditManagerImpl::pickedBoxValue(float& x, float& y, float& z,
                                             cwmesh::Vector3 (*value)(const cwmesh::AABB&)) const
{
    if (!canEdit())
        return 0;
    const cwmesh::Vector3 v = value(picks()->getModelAABB());
    x = v.x;
    y = v.y;
    z = v.z;
    return static_cast<std::int32_t>(picks()->getModels().size());
}

std::int32_t EditManagerImpl::getPickedModelSize(float& x, float& y, float& z)
{
    return pickedBoxValue(x, y, z, [](const cwmesh::AABB& box) { return box.getSize(); });
}

// The middle of the box in X and Y and its bottom, 0 for models standing on the plate.
std::int32_t EditManagerImpl::getPickedModelPosition(float& x, float& y, float& z)
{
    return pickedBoxValue(x, y, z, [](const cwmesh::AABB& box) {
        // A box from (10, 20, 0) to (30, 60, 15) gives (20, 40, 0).
        const cwmesh::Vector3 c = box.getCenter();
        return cwmesh::Vector3(c.x, c.y, box.min.z);
    });
}

std::int32_t EditManagerImpl::getPickedModelSupportCount()
{
    std::size_t count = 0;
    for (const ModelPtr& model : picks()->getModels())
        count += model->supports().size();
    return static_cast<std::int32_t>(count);
}

// --- orientation by a face

bool EditManagerImpl::orientModel(float x, float y, bool& hasSupport)
{
    // Cleared first, so that on a false result it is set only when supports were the reason.
    hasSupport = false;
    PickInfo info;
    scene()->showPickedFacet(false);
    if (!scene()->pointPick(info, {x, y}))
        return false;
    // A pick that succeeds without a model counts as success, but nothing is turned or recorded.
    if (!info.model)
        return true;
    if (!info.model->supports().empty())
    {
        hasSupport = true;
        return false;
    }
    // Contour models answer picks too, but have no faces to rest on.
    std::shared_ptr<MeshModel> mesh = PublicFunc::modelToMeshModel(info.model);
    if (!mesh)
    {
        std::printf("orientModel: only mesh models rest on a face\n");
        return false;
    }
    cwmesh::Vector3 axis;
    float angle = 0.0f;
    ModelOrientationCommand::faceDownTurn(info.normal, axis, angle);
    // The history takes ownership of the new command and applies it at once, so the turn can be
    // undone as one step.
    return commands()->callCommand(new ModelOrientationCommand(mesh, axis, angle, info.point), true);
}

} // namespace graph
