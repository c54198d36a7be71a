/*
 * Gives a list of models one extruder and switches the scene's frame mode, remembering the earlier
 * state of both for cancel.
 */
#include "ExtruderCommand.h"

#include "ExtruderHistory.h"
#include "Model.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

// Must be constructed before the change is made, since the old extruders and the old frame mode
// are read here.
ExtruderCommand::ExtruderCommand(const ModelPtrs& models, ExtruderType extruder, FrameMode frameMode)
    : m_extruder(extruder), m_oldExtruders(extrudersOf(models)), m_frameMode(frameMode),
      m_oldFrameMode(Singleton<Scene>::instance()->frameMode()), m_models(models)
{
}

void ExtruderCommand::start()
{
    // With no models the frame mode stays unchanged too, and cancel skips it under the same
    // condition.
    if (m_models.empty())
        return;
    for (const ModelPtr& model : m_models)
        model->setExtruder(m_extruder);
    Singleton<Scene>::instance()->setFrameMode(m_frameMode);
}

void ExtruderCommand::cancel()
{
    if (m_models.empty())
        return;
    restoreExtruders(m_models, m_oldExtruders);
    Singleton<Scene>::instance()->setFrameMode(m_oldFrameMode);
}

} // namespace graph
