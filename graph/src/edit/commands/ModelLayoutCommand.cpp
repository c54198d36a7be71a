/*
 * Has the layout computed at construction and then only replays the resulting translations.
 */
#include "ModelLayoutCommand.h"

#include "Model.h"
#include "ModelLayout.h"

namespace graph
{

ModelLayoutCommand::ModelLayoutCommand(const ModelPtrs& models, float frameWidth, float frameDepth,
                                       LayoutType type, float spacing)
    : m_type(type), m_models(models)
{
    ModelLayout(frameWidth, frameDepth).makeLayout(m_offsets, m_models, type, spacing);
    takePlacements();
}

void ModelLayoutCommand::apply()
{
    // Offset i belongs to model i, so lists of different length cannot be paired and the models
    // stay where they are.
    if (m_offsets.size() != m_models.size())
        return;
    for (std::size_t i = 0; i < m_models.size(); ++i)
        m_models[i]->translate(m_offsets[i], true);
}

} // namespace graph
