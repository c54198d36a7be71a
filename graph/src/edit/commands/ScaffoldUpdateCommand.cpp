/*
 * Restores the scene's levels, and the parameters of their plates and columns, to one of two
 * recorded sides. Each side is recorded by its own setter, which reads the parameters at the time
 * of the call, so the earlier side must be taken before editing begins and the later one after it
 * ends. Start and cancel then differ only in the side they apply.
 */
#include "ScaffoldUpdateCommand.h"

#include "Scene.h"
#include "Singleton.h"
#include "UnpickModels.h"

namespace graph
{

namespace
{

// Written so that a not-a-number value never counts as the same.
bool same(const ScaffoldPlaneParam& a, const ScaffoldPlaneParam& b)
{
    return a.height == b.height && a.thickness == b.thickness && a.kind == b.kind && a.reserved == b.reserved;
}

bool same(const ScaffoldSupportParam& a, const ScaffoldSupportParam& b)
{
    return a.height == b.height && a.padDiameter == b.padDiameter && a.padThickness == b.padThickness &&
           a.postDiameter == b.postDiameter && a.headDiameter == b.headDiameter && a.headHeight == b.headHeight &&
           a.footDiameter == b.footDiameter && a.footHeight == b.footHeight;
}

} // namespace

void ScaffoldUpdateCommand::setPreScaffoldInfo(const std::vector<ScaffoldInfo>& levels)
{
    m_before = levels;
    // Copying the levels copies only pointers to plates and columns, so their values are taken
    // separately.
    m_beforeParams = takeParams(levels);
}

void ScaffoldUpdateCommand::setScaffoldInfo(const std::vector<ScaffoldInfo>& levels)
{
    m_after = levels;
    m_afterParams = takeParams(levels);
}

ScaffoldUpdateCommand::Params ScaffoldUpdateCommand::takeParams(const std::vector<ScaffoldInfo>& levels)
{
    Params params;
    for (const ScaffoldInfo& level : levels)
    {
        // A level may lack a plate, and empty column entries are skipped, so the stored pairs can
        // be used without null checks.
        if (level.plane)
            params.plates.emplace_back(level.plane, level.plane->planeParam());
        for (const auto& column : level.columns)
            if (column)
                params.columns.emplace_back(column, column->supportParam());
    }
    return params;
}

bool ScaffoldUpdateCommand::isParamChanged() const
{
    // Compares live objects with the earlier snapshot. Only parameters count: a level added or
    // removed since then is not noticed here. A stored not-a-number value reports a change even if
    // nobody touched it.
    for (const auto& [plane, param] : m_beforeParams.plates)
        if (!same(plane->planeParam(), param))
            return true;
    for (const auto& [column, param] : m_beforeParams.columns)
        if (!same(column->supportParam(), param))
            return true;
    return false;
}

void ScaffoldUpdateCommand::apply(const std::vector<ScaffoldInfo>& levels, const Params& params)
{
    Scene* scene = Singleton<Scene>::instance();
    // Must be worked out before the reset, while the scene still holds the outgoing levels to
    // compare with.
    const ModelPtrs leaving = modelsLeaving(scene->m_scaffolds, levels);
    scene->resetScaffold(levels);
    unpickModels(leaving);
    // The shared objects still carry the values of the other side, so putting the levels back is
    // not enough.
    for (const auto& [plane, param] : params.plates)
        plane->setPlaneParam(param);
    for (const auto& [column, param] : params.columns)
        column->setSupportParam(param);
}

void ScaffoldUpdateCommand::start()
{
    apply(m_after, m_afterParams);
}

void ScaffoldUpdateCommand::cancel()
{
    apply(m_before, m_beforeParams);
}

} // namespace graph
