#pragma once

#include "Command.h"

#include <memory>
#include <vector>

namespace graph
{

class ScaffoldSupport;

// Gives the columns of the top level a new total height, and the preview plate with them.
// It swaps values, so undo runs the same step again.
class ScaffoldInfoUpdateCommand : public Command
{
public:
    ScaffoldInfoUpdateCommand(std::vector<std::shared_ptr<ScaffoldSupport>> columns, float height);
    ~ScaffoldInfoUpdateCommand() override = default;

    void start() override;
    void cancel() override;

private:
    float m_value;
    std::vector<std::shared_ptr<ScaffoldSupport>> m_columns;
};

} // namespace graph
