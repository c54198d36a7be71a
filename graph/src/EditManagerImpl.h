#pragma once

#include "GraphTypes.h"

namespace graph
{

// The editing interface's implementation: every change it makes to the document is
// recorded as one undoable command on the history of the scene's mode.
class EditManagerImpl
{
public:
    EditManagerImpl() = default;
    virtual ~EditManagerImpl() = default;

    // Arranges every model of the top level as one undo step. False when there is
    // nothing to arrange, the layout type is unknown, or the result would leave the plate;
    // then nothing moves and nothing is recorded.
    bool layoutModels(float spacing, LayoutType type);
    // Moves models beside the others already on the top level: 0 when they were moved,
    // -1 when nothing was done.
    std::int32_t layoutModel(const ModelPtrs& models);
};

} // namespace graph
