/*
 * Takes a snapshot of the models' extruders and later puts it back together with the scene's frame
 * mode. Values are matched by position, so both calls need the same models in the same order.
 */
#include "ExtruderHistory.h"

#include "Model.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

std::vector<ExtruderType> extrudersOf(const ModelPtrs& models)
{
    std::vector<ExtruderType> extruders;
    extruders.reserve(models.size());
    for (const ModelPtr& model : models)
        extruders.push_back(model->extruder());
    return extruders;
}

void restoreExtruders(const ModelPtrs& models, const std::vector<ExtruderType>& extruders, FrameMode frameMode)
{
    if (models.empty())
        return;
    // Stops at the shorter list; models beyond it keep their current extruder.
    for (std::size_t i = 0; i < models.size() && i < extruders.size(); ++i)
        models[i]->setExtruder(extruders[i]);
    Singleton<Scene>::instance()->setFrameMode(frameMode);
}

} // namespace graph
