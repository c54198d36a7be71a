/*
 * Clears models out of the pick container and works out which models are lost between two lists of
 * levels.
 */
#include "UnpickModels.h"

#include "Model.h"
#include "PickContainer.h"
#include "ScaffoldInfo.h"
#include "Singleton.h"

#include <algorithm>

namespace graph
{

void unpickModels(const ModelPtrs& models)
{
    PickContainer* picks = Singleton<PickContainer>::instance();
    for (const ModelPtr& model : models)
    {
        picks->removeModelSupport(model);
        picks->removeModel(model);
        // The hover object is matched by address, so hovering over a model outside the list is
        // left alone.
        if (picks->getHoverObject().get() == static_cast<Object*>(model.get()))
            picks->setHoverObject(nullptr);
    }
}

ModelPtrs modelsLeaving(const std::vector<ScaffoldInfo>& before, const std::vector<ScaffoldInfo>& after)
{
    // Shared pointers are compared, so a copy with equal contents counts as another model.
    const auto stays = [&after](const ModelPtr& model) {
        return std::any_of(after.begin(), after.end(), [&model](const ScaffoldInfo& level) {
            return std::find(level.models.begin(), level.models.end(), model) != level.models.end();
        });
    };
    // With A and B before and B and C after, the result is A. A model listed twice in the old
    // levels comes out twice.
    ModelPtrs leaving;
    for (const ScaffoldInfo& level : before)
        for (const ModelPtr& model : level.models)
            if (!stays(model))
                leaving.push_back(model);
    return leaving;
}

} // namespace graph
