/*
 * Returns each model to its own default extruder and the scene to FM_SINGLE. The constructor
 * records the previous extruders and frame mode, so it has to run before start.
 */
#include "ExtruderResetCommand.h"

#include "ExtruderHistory.h"
#include "Model.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

ExtruderResetCommand::ExtruderResetCommand(const ModelPtrs& models)
    : m_oldExtruders(extrudersOf(models)), m_oldFrameMode(Singleton<Scene>::instance()->frameMode()),
      m_models(models)
{
}

void ExtruderResetCommand::start()
{
    if (m_models.empty())
        return;
    for (const ModelPtr& model : m_models)
        model->setExtruder(model->defaultExtruder());
    Singleton<Scene>::instance()->setFrameMode(FM_SINGLE);
}

void ExtruderResetCommand::cancel()
{
    if (m_models.empty())
        return;
    // The saved extruders are in the order of the model list, so the two must stay aligned.
    restoreExtruders(m_models, m_oldExtruders);
    Singleton<Scene>::instance()->setFrameMode(m_oldFrameMode);
}

} // namespace graph
