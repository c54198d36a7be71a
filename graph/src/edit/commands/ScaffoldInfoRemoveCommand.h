#pragma once

#include "Command.h"

#include <memory>
#include <vector>

namespace graph
{

class ScaffoldPlane;
class ScaffoldSupport;

// Takes the plate, columns, or both away from the top level; undo gives them back.
class ScaffoldInfoRemoveCommand : public Command
{
public:
    using Columns = std::vector<std::shared_ptr<ScaffoldSupport>>;

    explicit ScaffoldInfoRemoveCommand(std::shared_ptr<ScaffoldPlane> plane);
    explicit ScaffoldInfoRemoveCommand(std::shared_ptr<ScaffoldSupport> column);
    // The plate may be empty: then only the columns go.
    ScaffoldInfoRemoveCommand(std::shared_ptr<ScaffoldPlane> plane, Columns columns);
    ~ScaffoldInfoRemoveCommand() override = default;

    void start() override;
    void cancel() override;

private:
    std::shared_ptr<ScaffoldPlane> m_plane;
    Columns m_columns;
};

} // namespace graph
