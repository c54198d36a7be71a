/*
 * Turns editing requests into commands: a request is checked, a command object is built for the
 * models concerned and handed to the shared command manager. recordForPicked serves the edits that
 * need nothing but the selection; requests with a model list of their own test that list instead.
 * Input that fails a check is answered with false, 1 or -1 before anything is recorded, so the
 * history stays as it was. The placing operations work out an offset or a turn from the plate, the
 * other models or the mesh first, and record only a usable result.
 */
#include "EditManagerImpl.h"
#include "SceneAccess.h"

#include "AddCommand.h"
#include "BaseFrame.h"
#include "CommandManager.h"
#include "DeleteCommand.h"
#include "DuplicateCommand.h"
#include "ExtruderCommand.h"
#include "ExtruderResetCommand.h"
#include "LevelModelCommand.h"
#include "MeshModel.h"
#include "MirrorCommand.h"
#include "Model.h"
#include "ModelLayout.h"
#include "ModelLayoutCommand.h"
#include "ModelOrientationCommand.h"
#include "ModelPlacements.h"
#include "MoveCommand.h"
#include "PickContainer.h"
#include "PositionCenterAndPlatformCommand.h"
#include "PositionCenterCommand.h"
#include "PositionPlatformCommand.h"
#include "PositionResetCommand.h"
#include "PublicFunc.h"
#include "ReplaceModelCommand.h"
#include "RotateCommand.h"
#include "RotationResetCommand.h"
#include "ScaleCommand.h"
#include "ScaleMaximizeCommand.h"
#include "ScaleResetCommand.h"
#include "Scene.h"
#include "Singleton.h"
#include "base/Maths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace graph
{

namespace
{

// The caller gives up the pointer: nothing here deletes the command afterwards, and layoutModels
// releases its unique_ptr for this call.
bool record(Command* command)
{
    return Singleton<CommandManager>::instance()->callCommand(command, true);
}

// The build plate's width and depth; none without a build frame.
bool plateSize(float& width, float& depth)
{
    const BaseFrame* frame = scene()->m_baseFrame;
    // Without a frame the outputs stay untouched, so callers must look at the result before they
    // use them.
    if (!frame)
        return false;
    width = frame->width();
    depth = frame->depth();
    return true;
}

// Tests a planned layout before anything moves: each model's present box is shifted by its offset
// and must lie on the plate. The models come from the command and not from the caller's list,
// because offsets() is read with the same index. A box from x 10 to 30 with an offset of 50 is
// tested as 60 to 80.
bool staysOnPlate(const ModelLayout& layout, const ModelLayoutCommand& command)
{
    const ModelPtrs& models = command.models();
    for (std::size_t i = 0; i < models.size(); ++i)
    {
        const cwmesh::AABB& box = models[i]->allAABB();
        // A model without a valid box has no extent to test, so it cannot make the layout fail.
        if (!isValidBox(box))
            continue;
        const cwmesh::Vector3& o = command.offsets()[i];
        if (!layout.isOnPlate({box.min.x + o.x, box.min.y + o.y, box.max.x + o.x, box.max.y + o.y}))
            return false;
    }
    return true;
}

// The models as mesh models; false when one of them is not a mesh model.
bool asMeshModels(const ModelPtrs& models, std::vector<std::shared_ptr<MeshModel>>& out)
{
    // An empty input succeeds with an empty result. After a failure, out holds the models
    // converted before the one that failed and must not be used.
    out.clear();
    for (const ModelPtr& model : models)
    {
        std::shared_ptr<MeshModel> mesh = PublicFunc::modelToMeshModel(model);
        if (!mesh)
            return false;
        out.push_back(std::move(mesh));
    }
    return true;
}

// Keeps out NaN and infinity, which a matrix would carry on into the placement of the models.
bool finite(float a, float b, float c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace

EditManagerImpl::EditManagerImpl() = default;

EditManagerImpl::~EditManagerImpl()
{
    // The scene must not keep drawing gizmos that die with the editor.
    Scene* s = scene();
    // Compared by address, so that a manipulation or cut plane set by another owner stays in the
    // scene.
    if (s->m_manipulation == &m_modelManipulation)
        s->setModelManipulation(nullptr);
    if (s->m_cutPlane == &m_cutPlane)
        s->setCutPlane(nullptr);
}

bool EditManagerImpl::canEdit() const
{
    return scene()->renderMode() == RM_MODEL_EDIT && !picks()->getModels().empty();
}

bool EditManagerImpl::isSupportMode() const
{
    return scene()->renderMode() == RM_SUPPORT_EDIT;
}

// The factory make runs only after canEdit has agreed, and gets a copy of the selection that lives
// until record returns. It is called before this method returns, so the lambdas may capture the
// arguments of their callers by reference.
template <typename Make>
bool EditManagerImpl::recordForPicked(Make make)
{
    if (!canEdit())
        return false;
    return record(make(ModelPtrs(picks()->getModels())));
}

// --- models given by the caller

bool EditManagerImpl::addModel(const ModelPtrs& models, ExtruderType extruder, bool pick)
{
    if (models.empty())
        return false;
    // Done before the command is built, so that AddCommand receives models that already carry
    // their extruder.
    for (const ModelPtr& model : models)
        model->setExtruder(extruder);
    if (pick)
    {
        // The mode is switched for this loop only and put back afterwards, so the user's own pick
        // mode survives the adding.
        const PickMode saved = picks()->getPickMode();
        picks()->setPickMode(PM_ADD);
        for (const ModelPtr& model : models)
            picks()->addModel(model);
        picks()->setPickMode(saved);
    }
    return record(new AddCommand(models));
}

bool EditManagerImpl::deleteModel(const ModelPtrs& models)
{
    return !models.empty() && record(new DeleteCommand(models));
}

bool EditManagerImpl::replaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels)
{
    // Only the new list must hold something: an empty old list converts to an empty one and is
    // still recorded.
    if (newModels.empty())
        return false;
    std::vector<std::shared_ptr<MeshModel>> added, removed;
    // Both lists are converted completely before a command exists, so one model of another kind
    // refuses the whole replacement.
    if (!asMeshModels(newModels, added) || !asMeshModels(oldModels, removed))
    {
        std::printf("replaceModel: only mesh models can be replaced\n");
        return false;
    }
    return record(new ReplaceModelCommand(added, removed));
}

bool EditManagerImpl::centerModel(const ModelPtrs& models)
{
    return !models.empty() && record(new PositionCenterCommand(models));
}

bool EditManagerImpl::centerAndPlatformModel(const ModelPtrs& models)
{
    return !models.empty() && record(new PositionCenterAndPlatformCommand(models));
}

// --- the picked models

std::int32_t EditManagerImpl::duplicatePickedModel()
{
    float width = 0.0f, depth = 0.0f;
    if (!canEdit() || !plateSize(width, depth))
        return 1;
    const ModelPtrs picked = picks()->getModels();
    ModelPtrs copies;
    // A model whose duplicate is null is skipped; the others are still copied, and only a wholly
    // empty result ends with 1.
    for (const ModelPtr& model : picked)
        if (ModelPtr copy = model->duplicate())
            copies.push_back(std::move(copy));
    if (copies.empty())
        return 1;
    cwmesh::Vector3 offset;
    // One offset is found for the picked group and given to each copy, so the copies move
    // together. The height found is dropped next: copies shift across the plate only.
    ModelLayout(width, depth).getOptimalPos(offset, scene()->getModel(true), picked, 3.0f);
    offset.z = 0.0f;
    for (const ModelPtr& copy : copies)
    {
        // The move must come first, since the matrix read next becomes the initial one and has to
        // contain the offset.
        copy->translate(offset, true);
        // A copy starts without a placement of its own: its resets return it here.
        copy->setInitMatrix(copy->fullTransformedMatrix(false));
        // The initial matrix now holds the whole placement; a transform left in place would be
        // applied on top of it again.
        copy->setTransformedMatrix(cwmesh::Matrix4::identity);
    }
    record(new DuplicateCommand(copies));
    return 0;
}

bool EditManagerImpl::deletePickedModel()
{
    return recordForPicked([](const ModelPtrs& m) { return new DeleteCommand(m); });
}

bool EditManagerImpl::translatePickedModel(float x, float y, float z)
{
    if (!finite(x, y, z))
    {
        std::printf("translatePickedModel: the offset is not finite\n");
        return false;
    }
    return recordForPicked([&](const ModelPtrs& m) { return new MoveCommand(m, {x, y, z}); });
}

bool EditManagerImpl::rotatePickedModel(float axisX, float axisY, float axisZ, float angle)
{
    cwmesh::Vector3 axis(axisX, axisY, axisZ);
    // The length is tested on its own as well: finite components can still give an infinite one,
    // as squaring 1e30 overflows a float. Lengths up to 0.001 are refused before the division
    // below.
    const float length = axis.length();
    if (!finite(axisX, axisY, axisZ) || !std::isfinite(angle) || !std::isfinite(length) || length <= 0.001f)
    {
        std::printf("rotatePickedModel: no usable axis or angle\n");
        return false;
    }
    // The turn assumes a unit axis; callers pass unit axes, so this changes nothing for them.
    axis = axis / length;
    // The angle arrives in degrees: 90 becomes about 1.571.
    const float radians = angle * cwmesh::Math::deg2Rad;
    return recordForPicked([&](const ModelPtrs& m) { return new RotateCommand(m, axis, radians); });
}

bool EditManagerImpl::platformPickedModel()
{
    return recordForPicked([](const ModelPtrs& m) { return new PositionPlatformCommand(m); });
}

bool EditManagerImpl::centerPickedModel()
{
    return recordForPicked([](const ModelPtrs& m) { return new PositionCenterCommand(m); });
}

bool EditManagerImpl::maximizePickedModel(bool keepRatio, float margin, float heightRoom)
{
    // The frame's volume is narrowed before the command sees it. heightRoom comes off the height,
    // a negative value counting as 0, and outside FM_SINGLE the width is split: 300 with a gap of
    // 20 leaves (300 - 20) * 0.5 = 140 for each copy.
    const BaseFrame* frame = scene()->m_baseFrame;
    if (!frame)
        return false;
    // What the print lays under the models and over their top stays within the machine too.
    cwmesh::Vector3 volume(frame->width(), frame->depth(), frame->height() - std::max(0.0f, heightRoom));
    // Two copies share the plate: each has the width beside the gap between them.
    if (scene()->frameMode() != FM_SINGLE)
        volume.x = (volume.x - scene()->frameSpace()) * 0.5f;
    // The prime tower stands where the user put it: the models keep their room from it too.
    std::vector<AABB2f> keptClear;
    if (scene()->isPrimeTowerShow())
    {
        const cwmesh::Vector2 at = scene()->primeTowerPosition();
        // The position is the tower's centre: at x 100 with a size of 20, the strip from 90 to 110
        // is kept clear.
        const float half = scene()->primeTowerSize() / 2.0f;
        keptClear.push_back({at.x - half, at.y - half, at.x + half, at.y + half});
    }
    return recordForPicked([&](const ModelPtrs& m) {
        return new ScaleMaximizeCommand(m, volume, keepRatio, margin, keptClear);
    });
}

bool EditManagerImpl::scalePickedModel(float x, float y, float z)
{
    // A factor of 0 would flatten the model, and no later factor could bring its extent back.
    if (!finite(x, y, z) || !(x > 0.0f && y > 0.0f && z > 0.0f))
    {
        std::printf("scalePickedModel: factors must be finite and above 0\n");
        return false;
    }
    return recordForPicked([&](const ModelPtrs& m) { return new ScaleCommand(m, {x, y, z}); });
}

bool EditManagerImpl::resetPickedModelPosition()
{
    return recordForPicked([](const ModelPtrs& m) { return new PositionResetCommand(m); });
}

bool EditManagerImpl::resetPickedModelRotation()
{
    return recordForPicked([](const ModelPtrs& m) { return new RotationResetCommand(m); });
}

bool EditManagerImpl::resetPickedModelScale()
{
    return recordForPicked([](const ModelPtrs& m) { return new ScaleResetCommand(m); });
}

// --- extruders

bool EditManagerImpl::recordExtruder(Command* command)
{
    // The answer is read from the scene's update type after the command was called, not from
    // callCommand, so the order of these two lines matters.
    record(command);
    return scene()->updateType() != UT_NONE;
}

bool EditManagerImpl::setPickedModelExtruder(ExtruderType extruder, FrameMode mode)
{
    // A selection is needed even when the mode then takes the models of the whole plate.
    if (!canEdit())
        return false;
    // A two-copy frame mode applies to the whole plate.
    const ModelPtrs models = mode != FM_SINGLE ? scene()->getModel(true) : picks()->getModels();
    return recordExtruder(new ExtruderCommand(models, extruder, mode));
}

bool EditManagerImpl::resetPickedModelExtruder()
{
    if (!canEdit())
        return false;
    return recordExtruder(new ExtruderResetCommand(picks()->getModels()));
}

bool EditManagerImpl::resetModelExtruder()
{
    // Works on the whole plate, so no selection is asked for.
    const ModelPtrs models = scene()->getModel(true);
    if (models.empty())
        return false;
    return recordExtruder(new ExtruderResetCommand(models));
}

// --- mirror and level

std::int32_t EditManagerImpl::mirrorPickedModel(AxisType axis)
{
    if (picks()->getModels().empty())
        return -1;
    // 0 tells that the command was handed over; the answer of callCommand is not looked at.
    record(new MirrorCommand(picks()->getModels(), axis));
    return 0;
}

std::int32_t EditManagerImpl::levelModel(const ModelPtr& model)
{
    const std::shared_ptr<MeshModel> mesh = PublicFunc::modelToMeshModel(model);
    if (!mesh || !mesh->mesh())
        return -1;
    // The turn is derived from this normal alone. A zero normal gives no direction to turn down,
    // so it is refused before faceDownTurn works out axis and angle.
    const cwmesh::Vector3 n = mesh->mesh()->maxPlane.normal;
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
        return -1;
    cwmesh::Vector3 axis;
    float angle = 0.0f;
    ModelOrientationCommand::faceDownTurn(n, axis, angle);
    record(new LevelModelCommand(mesh, axis, angle));
    return 0;
}

// --- arrangement

bool EditManagerImpl::layoutModels(float spacing, LayoutType type)
{
    const ModelPtrs models = scene()->getModel(true);
    float width = 0.0f, depth = 0.0f;
    if (models.empty() || (type != LT_DEFAULT && type != LT_HIGH_CENTER) || !plateSize(width, depth))
        return false;
    // Building the command already yields the offsets, so it doubles as a trial. Held by the
    // unique_ptr, it is freed unrecorded when the result would leave the plate.
    auto command = std::make_unique<ModelLayoutCommand>(models, width, depth, type, spacing);
    if (!staysOnPlate(ModelLayout(width, depth), *command))
    {
        std::printf("layoutModels: the models do not fit on the build plate\n");
        return false;
    }
    return record(command.release());
}

std::int32_t EditManagerImpl::layoutModel(const ModelPtrs& models)
{
    float width = 0.0f, depth = 0.0f;
    if (models.empty() || !plateSize(width, depth))
        return -1;
    ModelPtrs existing;
    // The models to be placed are left out, compared by pointer, so that they are no obstacles to
    // themselves.
    for (const ModelPtr& model : scene()->getModel(true))
        if (std::find(models.begin(), models.end(), model) == models.end())
            existing.push_back(model);
    cwmesh::Vector3 offset;
    ModelLayout(width, depth).getOptimalPos(offset, existing, models, 3.0f);
    // An offset of at most 0.001 on each axis means the models are in place already: no empty undo
    // step is recorded.
    if (std::fabs(offset.x) <= 0.001f && std::fabs(offset.y) <= 0.001f && std::fabs(offset.z) <= 0.001f)
        return -1;
    record(new MoveCommand(models, offset));
    return 0;
}

} // namespace graph
