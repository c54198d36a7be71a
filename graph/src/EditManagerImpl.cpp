/*
 * Arranges models on the build plate through undoable commands. Both methods need the plate size
 * from the scene's build frame and refuse without one. Each works out the new positions first and
 * passes a command to the CommandManager only if the result is worth keeping, so a refusal leaves
 * the models and the history as they were.
 */
#include "EditManagerImpl.h"

#include "BaseFrame.h"
#include "CommandManager.h"
#include "Model.h"
#include "ModelLayout.h"
#include "ModelLayoutCommand.h"
#include "ModelPlacements.h"
#include "MoveCommand.h"
#include "Scene.h"
#include "Singleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace graph
{

namespace
{

// The build plate's width and depth; none without a build frame.
bool plateSize(float& width, float& depth)
{
    // Without a frame the two outputs stay unwritten, so callers must test the result before using
    // them.
    const BaseFrame* frame = Singleton<Scene>::instance()->m_baseFrame;
    if (!frame)
        return false;
    width = frame->width();
    depth = frame->depth();
    return true;
}

// Tries the command's offsets on the models' boxes before anything moves. Offset i belongs to
// model i, so both lists must keep the same order.
bool staysOnPlate(const ModelLayout& layout, const ModelLayoutCommand& command)
{
    const ModelPtrs& models = command.models();
    for (std::size_t i = 0; i < models.size(); ++i)
    {
        const cwmesh::AABB& box = models[i]->allAABB();
        // A model without a valid box has no extent to test and cannot make the layout fail.
        if (!isValidBox(box))
            continue;
        const cwmesh::Vector3& o = command.offsets()[i];
        // Only x and y count: a box from 0 to 10 in x with an offset of 5 is tested as 5 to 15.
        if (!layout.isOnPlate({box.min.x + o.x, box.min.y + o.y, box.max.x + o.x, box.max.y + o.y}))
            return false;
    }
    return true;
}

} // namespace

bool EditManagerImpl::layoutModels(float spacing, LayoutType type)
{
    const ModelPtrs models = Singleton<Scene>::instance()->getModel(true);
    float width = 0.0f, depth = 0.0f;
    if (models.empty() || (type != LT_DEFAULT && type != LT_HIGH_CENTER) || !plateSize(width, depth))
        return false;
    // The offsets are already known once the command is constructed, which lets the check below
    // run before it is executed. On refusal the unique_ptr deletes the command.
    auto command = std::make_unique<ModelLayoutCommand>(models, width, depth, type, spacing);
    if (!staysOnPlate(ModelLayout(width, depth), *command))
    {
        std::printf("layoutModels: the models do not fit on the build plate\n");
        return false;
    }
    return Singleton<CommandManager>::instance()->callCommand(command.release(), true);
}

std::int32_t EditManagerImpl::layoutModel(const ModelPtrs& models)
{
    float width = 0.0f, depth = 0.0f;
    if (models.empty() || !plateSize(width, depth))
        return -1;
    ModelPtrs existing;
    // The models to be moved are left out, otherwise they would count as obstacles to their own
    // placement.
    for (const ModelPtr& model : Singleton<Scene>::instance()->getModel(true))
        if (std::find(models.begin(), models.end(), model) == models.end())
            existing.push_back(model);
    cwmesh::Vector3 offset;
    ModelLayout(width, depth).getOptimalPos(offset, existing, models, 3.0f);
    // A shift of at most 0.001 on every axis counts as already in place, which keeps an empty step
    // out of the undo history.
    if (std::fabs(offset.x) <= 0.001f && std::fabs(offset.y) <= 0.001f && std::fabs(offset.z) <= 0.001f)
        return -1;
    Singleton<CommandManager>::instance()->callCommand(new MoveCommand(models, offset), true);
    return 0;
}

} // namespace graph
