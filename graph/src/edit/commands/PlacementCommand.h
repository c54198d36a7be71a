#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include "ModelPlacements.h"

namespace graph
{

// Base of the edits that change where models stand. `start` takes the placements it is
// about to replace and `apply` changes them; `cancel` puts the taken placements back bit
// for bit, so that undo, redo and a drag that restarts its edit at every step never
// drift. An edit that would leave a value that is not finite leaves that model alone.
class PlacementCommand : public Command
{
public:
    void start() override;
    void cancel() override;

protected:
    // The models whose placement the edit changes.
    virtual ModelPtrs placedModels() const = 0;
    virtual void apply() = 0;
    // Called by the subclass constructors, so that an undo without a first start
    // returns to where the models stood when the edit was made.
    void takePlacements();

private:
    ModelPlacements m_before;
};

} // namespace graph
