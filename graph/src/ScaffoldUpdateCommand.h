#pragma once

#include "Command.h"
#include "ScaffoldInfo.h"

#include <vector>

namespace graph
{

// One undo step for a whole stay in scaffold editing: the scene's levels before and after.
class ScaffoldUpdateCommand : public Command
{
public:
    ScaffoldUpdateCommand() = default;
    ~ScaffoldUpdateCommand() override = default;

    void setPreScaffoldInfo(const std::vector<ScaffoldInfo>& levels) { m_before = levels; }
    void setScaffoldInfo(const std::vector<ScaffoldInfo>& levels) { m_after = levels; }
    const std::vector<ScaffoldInfo>& preScaffoldInfo() const { return m_before; }
    const std::vector<ScaffoldInfo>& scaffoldInfo() const { return m_after; }

    void start() override;
    void cancel() override;

private:
    std::vector<ScaffoldInfo> m_after;
    std::vector<ScaffoldInfo> m_before;
};

} // namespace graph
