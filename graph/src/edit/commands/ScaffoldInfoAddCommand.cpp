/*
 * Hands a plate, columns or both to the scene on start and takes them back on cancel. The shorter
 * constructors fill in an empty plate or list, and the former plate is read from the scene at
 * construction, so the command must be built before a new plate is set.
 */
#include "ScaffoldInfoAddCommand.h"
#include "SceneAccess.h"

#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"

#include <utility>

namespace graph
{

ScaffoldInfoAddCommand::ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldPlane> plane)
    : ScaffoldInfoAddCommand(std::move(plane), Columns())
{
}

ScaffoldInfoAddCommand::ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldSupport> column)
    : ScaffoldInfoAddCommand(nullptr, Columns{std::move(column)})
{
}

ScaffoldInfoAddCommand::ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldPlane> plane, Columns columns)
    : m_newPlane(std::move(plane)), m_oldPlane(scene()->scaffoldPlane()), m_columns(std::move(columns))
{
}

ScaffoldInfoAddCommand::ScaffoldInfoAddCommand(std::shared_ptr<ScaffoldPlane> plane,
                                               const ScaffoldPlaneParam& previous)
    : ScaffoldInfoAddCommand(std::move(plane), Columns())
{
    // Without a plate m_paramBefore stays empty, and start and cancel then leave parameters alone.
    if (!m_newPlane)
        return;
    m_paramBefore = previous;
    // The plate already carries its new parameters here, so they are copied for redo.
    m_paramAfter = m_newPlane->planeParam();
}

void ScaffoldInfoAddCommand::start()
{
    Scene* s = scene();
    if (m_newPlane)
    {
        s->setScaffoldPlane(m_newPlane);
        // Needed for redo, since cancel has put the former parameters on this same object.
        if (m_paramBefore)
            m_newPlane->setPlaneParam(m_paramAfter);
    }
    for (const auto& column : m_columns)
        s->addScaffoldSupport(column);
}

void ScaffoldInfoAddCommand::cancel()
{
    Scene* s = scene();
    // With columns only, the level's plate is not touched, although m_oldPlane may hold one.
    if (m_newPlane)
    {
        if (m_paramBefore)
            m_newPlane->setPlaneParam(*m_paramBefore);
        s->setScaffoldPlane(m_oldPlane);
    }
    for (const auto& column : m_columns)
        s->removeScaffoldSupport(column);
}

} // namespace graph
