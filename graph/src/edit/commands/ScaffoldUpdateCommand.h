#pragma once

#include "Command.h"
#include "ScaffoldInfo.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"

#include <memory>
#include <utility>
#include <vector>

namespace graph
{

// One undo step for a whole stay in scaffold editing: the scene's levels before and after.
// Levels share their plate and column objects, which editing changes in place, so the
// parameters of each plate and column are kept with each side and set again with it.
class ScaffoldUpdateCommand : public Command
{
public:
    ScaffoldUpdateCommand() = default;
    ~ScaffoldUpdateCommand() override = default;

    void setPreScaffoldInfo(const std::vector<ScaffoldInfo>& levels);
    void setScaffoldInfo(const std::vector<ScaffoldInfo>& levels);
    const std::vector<ScaffoldInfo>& preScaffoldInfo() const { return m_before; }
    const std::vector<ScaffoldInfo>& scaffoldInfo() const { return m_after; }
    // Whether a plate or column of the levels before now holds other parameters than
    // when they were taken (any difference counts, not-a-number included).
    bool isParamChanged() const;

    void start() override;
    void cancel() override;

private:
    struct Params
    {
        std::vector<std::pair<std::shared_ptr<ScaffoldPlane>, ScaffoldPlaneParam>> plates;
        std::vector<std::pair<std::shared_ptr<ScaffoldSupport>, ScaffoldSupportParam>> columns;
    };

    static Params takeParams(const std::vector<ScaffoldInfo>& levels);
    static void apply(const std::vector<ScaffoldInfo>& levels, const Params& params);

    std::vector<ScaffoldInfo> m_after;
    std::vector<ScaffoldInfo> m_before;
    Params m_afterParams;
    Params m_beforeParams;
};

} // namespace graph
