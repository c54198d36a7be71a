#pragma once

#include "Command.h"

#include <memory>
#include <vector>

namespace graph
{

class ScaffoldSupport;

// Gives the columns of the top level a new total height, and the preview plate with them.
// Each column and the plate keep their own former height: running the step again swaps
// every one of them back, so undo and redo are the same step.
class ScaffoldInfoUpdateCommand : public Command
{
public:
    ScaffoldInfoUpdateCommand(std::vector<std::shared_ptr<ScaffoldSupport>> columns, float height);
    ~ScaffoldInfoUpdateCommand() override = default;

    void start() override;
    void cancel() override;

private:
    // One height per column, in the columns' order.
    std::vector<float> m_heights;
    // The preview plate's height above the level below, its thickness left out.
    float m_planeHeight;
    std::vector<std::shared_ptr<ScaffoldSupport>> m_columns;
};

} // namespace graph
