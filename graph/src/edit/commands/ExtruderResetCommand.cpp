/*
 * Puts each model on its own default extruder in single mode; undo uses the extruders and frame
 * mode read at construction.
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
    // Built in the order of m_models, so that each entry pairs with the model at the same index.
    std::vector<ExtruderType> defaults;
    for (const ModelPtr& model : m_models)
        defaults.push_back(model->defaultExtruder());
    restoreExtruders(m_models, defaults, FM_SINGLE);
}

void ExtruderResetCommand::cancel()
{
    restoreExtruders(m_models, m_oldExtruders, m_oldFrameMode);
}

} // namespace graph
