/*
 * Gathers models across the levels, records which redraw is pending and tells whether the document
 * has unsaved changes. The setters draw nothing themselves; they leave an update type for
 * updateType to report. A later request replaces the earlier one instead of adding to it.
 */
#include "Scene.h"

#include "Model.h"

namespace graph
{

Scene::Scene(Camera* camera) : m_camera(camera), m_scaffolds(1) {}

ModelPtrs Scene::getModel(bool topOnly) const
{
    if (m_scaffolds.empty())
        return {};
    if (topOnly)
        return m_scaffolds.back().models;
    ModelPtrs all;
    for (const ScaffoldInfo& level : m_scaffolds)
        all.insert(all.end(), level.models.begin(), level.models.end());
    return all;
}

void Scene::setHighlightType(HighlightType type)
{
    m_highlightType = type;
    m_updateType = UT_ALL;
}

void Scene::setRenderMode(const RenderMode& mode, bool modeHistory)
{
    if (mode == m_renderMode)
        return;
    m_renderMode = mode;
    m_modeHistory = modeHistory;
    m_updateType = UT_ALL;
}

void Scene::needRerender(const UpdateType& type)
{
    m_updateType = (type == UT_SUPPORT && m_renderMode == RM_MODEL_EDIT) ? UT_MODEL : type;
}

void Scene::setDirty(bool dirty)
{
    m_dirty = dirty;
    // isDirty also asks each model, so resetting m_dirty alone could still leave the document
    // reported as changed.
    if (dirty)
        return;
    for (const ScaffoldInfo& level : m_scaffolds)
        for (const ModelPtr& model : level.models)
            model->clearDirtyFlag();
}

bool Scene::isDirty() const
{
    if (m_dirty)
        return true;
    for (const ScaffoldInfo& level : m_scaffolds)
        for (const ModelPtr& model : level.models)
            if (model->isDirty())
                return true;
    return false;
}

} // namespace graph
