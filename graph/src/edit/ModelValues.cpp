/*
 * Keeps floats paired with weak references to models and finds them again by identity, not
 * position. The search is linear.
 */
#include "ModelValues.h"

#include "Scene.h"
#include "Singleton.h"

namespace graph
{

void ModelValues::add(const ModelPtr& model, float value)
{
    m_values.emplace_back(model, value);
}

bool ModelValues::find(const ModelPtr& model, float& value) const
{
    for (const auto& entry : m_values)
    {
        // An expired entry locks to null, so without the null check a null model would match it.
        if (model && entry.first.lock() == model)
        {
            value = entry.second;
            return true;
        }
    }
    return false;
}

std::vector<float> ModelValues::values() const
{
    std::vector<float> out;
    out.reserve(m_values.size());
    for (const auto& entry : m_values)
        out.push_back(entry.second);
    return out;
}

ModelPtrs ModelValues::topLevelModels()
{
    return Singleton<Scene>::instance()->getModel(true);
}

} // namespace graph
