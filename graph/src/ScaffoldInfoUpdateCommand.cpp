/*
 * Swaps the held height with the one in the columns, and sets the preview plate, if there is one,
 * to match.
 */
#include "ScaffoldInfoUpdateCommand.h"

#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

ScaffoldInfoUpdateCommand::ScaffoldInfoUpdateCommand(std::vector<std::shared_ptr<ScaffoldSupport>> columns,
                                                     float height)
    : m_value(height), m_columns(std::move(columns))
{
}

void ScaffoldInfoUpdateCommand::start()
{
    float previous = 0.0f;
    for (const auto& column : m_columns)
    {
        ScaffoldSupportParam param = column->supportParam();
        previous = param.height;
        param.height = m_value;
        column->setSupportParam(param);
    }
    if (const auto& plane = Singleton<Scene>::instance()->m_previewScaffoldPlane)
    {
        ScaffoldPlaneParam param = plane->planeParam();
        // The plate counts its own thickness in: thickness 2 and height 30 give 32.
        param.height = param.thickness + m_value;
        plane->setPlaneParam(param);
    }
    // The last column's old height stands for all, so the columns must start equal.
    m_value = previous;
}

void ScaffoldInfoUpdateCommand::cancel()
{
    start();
}

} // namespace graph
