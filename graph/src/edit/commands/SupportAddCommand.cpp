#include "SupportAddCommand.h"

#include "Model.h"
#include "ModelPlacements.h"
#include "Scene.h"
#include "Singleton.h"
#include "SupportCache.h"
#include "SupportLinks.h"

namespace graph
{

namespace
{

void raise(const ModelValues& lifts, float sign)
{
    lifts.forEachOnTopLevel(
        [sign](const ModelPtr& model, float lift) {
            model->translate({0.0f, 0.0f, sign * lift}, true);
        });
}

} // namespace

SupportAddCommand::SupportAddCommand(const SupportPtrs& supports, bool lift) : m_supports(supports)
{
    const support::SupportParam& param = Singleton<SupportCache>::instance()->workingSupportParam();
    // Only pillars are generated for raised models; raising the models under supports made
    // for them where they stand would leave those supports hanging below.
    if (!lift || param.type != support::Pillar || !(param.liftHeight > 0.001f))
        return;
    // A model without geometry has no lowest point to raise.
    for (const ModelPtr& model : Singleton<Scene>::instance()->getModel(true))
        if (isValidBox(model->aabb()))
            m_modelLifts.add(model, param.liftHeight - model->aabb().min.z);
}

void SupportAddCommand::start()
{
    raise(m_modelLifts, 1.0f);
    Singleton<SupportCache>::instance()->addCachedSupport(m_supports);
    for (const auto& support : m_supports)
        attachSupport(support);
}

void SupportAddCommand::cancel()
{
    Singleton<SupportCache>::instance()->removeCachedSupport(m_supports);
    for (const auto& support : m_supports)
        detachSupport(support);
    raise(m_modelLifts, -1.0f);
}

} // namespace graph
