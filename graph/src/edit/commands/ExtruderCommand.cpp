/*
 * Sets one extruder and a frame mode on its models, and reverts both through the same helper with
 * the values read at construction.
 */
#include "ExtruderCommand.h"

#include "ExtruderHistory.h"
#include "Model.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

ExtruderCommand::ExtruderCommand(const ModelPtrs& models, ExtruderType extruder, FrameMode frameMode)
    : m_extruder(extruder), m_oldExtruders(extrudersOf(models)), m_frameMode(frameMode),
      m_oldFrameMode(Singleton<Scene>::instance()->frameMode()), m_models(models)
{
}

void ExtruderCommand::start()
{
    // The helper takes a list parallel to the models, so the single extruder is repeated once per
    // model.
    restoreExtruders(m_models, std::vector<ExtruderType>(m_models.size(), m_extruder), m_frameMode);
}

void ExtruderCommand::cancel()
{
    restoreExtruders(m_models, m_oldExtruders, m_oldFrameMode);
}

} // namespace graph
