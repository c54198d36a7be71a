#pragma once

#include "Command.h"
#include "ScaffoldPlane.h"

#include <memory>
#include <optional>
#include <vector>

namespace graph
{

class ScaffoldSupport;

// Gives the top level a plate, columns, or both; undo puts the level's former plate back
// and takes the columns away.
class ScaffoldInfoAddCommand : public Command
{
public:
    using Columns = std::vector<std::shared_ptr<ScaffoldSupport>>;

    explicit ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldPlane> plane);
    explicit ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldSupport> column);
    ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldPlane> plane, Columns columns);
    // The top level's plate has just taken new parameters in place: undo gives it back
    // `previous`, redo the parameters it holds now.
    ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldPlane> plane, const ScaffoldPlaneParam& previous);
    ~ScaffoldInfoAddCommand() override = default;

    void start() override;
    void cancel() override;

private:
    std::shared_ptr<ScaffoldPlane> m_newPlane;
    // The top level's plate when the command was built.
    std::shared_ptr<ScaffoldPlane> m_oldPlane;
    Columns m_columns;
    std::optional<ScaffoldPlaneParam> m_paramBefore;
    ScaffoldPlaneParam m_paramAfter;
};

} // namespace graph
