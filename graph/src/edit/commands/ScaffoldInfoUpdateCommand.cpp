/*
 * Exchanges the heights held here with those of the columns and the preview plate, so each run
 * leaves behind what the next one needs.
 */
#include "ScaffoldInfoUpdateCommand.h"

#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"

#include <utility>

namespace graph
{

ScaffoldInfoUpdateCommand::ScaffoldInfoUpdateCommand(std::vector<std::shared_ptr<ScaffoldSupport>> columns,
                                                     float height)
    : m_heights(columns.size(), height), m_planeHeight(height), m_columns(std::move(columns))
{
}

void ScaffoldInfoUpdateCommand::start()
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
    {
        ScaffoldSupportParam param = m_columns[i]->supportParam();
        // A column of 20 with 30 stored becomes 30 with 20 stored; the next run turns that round.
        std::swap(param.height, m_heights[i]);
        m_columns[i]->setSupportParam(param);
    }
    if (const auto& plane = Singleton<Scene>::instance()->m_previewScaffoldPlane)
    {
        ScaffoldPlaneParam param = plane->planeParam();
        const float previous = param.height - param.thickness;
        // The plate's height includes its thickness: at height 22, thickness 2 and 30 stored, it
        // goes to 32 and 20 is kept.
        param.height = param.thickness + m_planeHeight;
        plane->setPlaneParam(param);
        m_planeHeight = previous;
    }
}

void ScaffoldInfoUpdateCommand::cancel()
{
    start();
}

} // namespace graph
