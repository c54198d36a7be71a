#pragma once

#include "GraphTypes.h"

#include <memory>
#include <utility>
#include <vector>

namespace graph
{

// One value per model, kept with the model it was taken for. A deleted model that comes
// back is appended at the end of its level, so a value kept by position would later be
// applied to another model.
class ModelValues
{
public:
    void add(const ModelPtr& model, float value);
    bool empty() const { return m_values.empty(); }
    void clear() { m_values.clear(); }
    // The values in the order they were added.
    std::vector<float> values() const;
    // The value of the model; false when none was kept for it.
    bool find(const ModelPtr& model, float& value) const;
    // Calls fn(model, value) for each model of the top level that has a value, in level
    // order; models that are no longer there are skipped.
    template <typename Fn> void forEachOnTopLevel(Fn fn) const
    {
        float value = 0.0f;
        for (const ModelPtr& model : topLevelModels())
            if (find(model, value))
                fn(model, value);
    }

private:
    static ModelPtrs topLevelModels();

    // Weak: a value does not keep its model alive.
    std::vector<std::pair<std::weak_ptr<Model>, float>> m_values;
};

} // namespace graph
