/*
 * Turns runs of moves into drawable segments, sorted into model and support sets, and renders them
 * for one extruder at a time. setPath() scales the thicknesses for each run and leaves the
 * building to addPath(), which also updates the box, the empty flag and the flat count. Those
 * totals are therefore ready without another pass over the segments, and merge() only has to
 * combine them.
 */
#include "GcodeLayer.h"

namespace graph
{

namespace
{

void renderSets(const std::vector<GcodeLayer::PathSet>& sets, const ExtruderType& e)
{
    for (const GcodeLayer::PathSet& set : sets)
        for (const GcodePath& path : set.paths)
            if (path.extruder() == e)
                path.render();
}

} // namespace

void GcodeLayer::setPath(const std::vector<PathCommand>& paths, float modelThickness, float supportThickness)
{
    m_model.reserve(m_model.size() + paths.size());
    m_support.reserve(m_support.size() + paths.size());
    // A thickness of 0.2 with a ratio of 1.5 gives a set height of 0.3.
    for (const PathCommand& path : paths)
        if (!path.moves.empty())
            addPath(modelThickness * path.ratio, supportThickness * path.ratio, path.moves.data(),
                    path.moves.data() + path.moves.size());
}

void GcodeLayer::addPath(float modelHeight, float supportHeight, const G1Command* first,
                         const G1Command* last)
{
    // Sized from the pairs each set can receive, so no set grows while filled.
    std::size_t modelPairs = 0;
    std::size_t supportPairs = 0;
    // A segment needs two moves, so a run of n gives at most n - 1 and a single move gives none.
    for (const G1Command* m = first; m + 1 < last; ++m)
        if (m[0].isModel == m[1].isModel)
            ++(m[1].isModel ? modelPairs : supportPairs);

    PathSet model{modelHeight, std::pmr::vector<GcodePath>(m_memory)};
    PathSet support{supportHeight, std::pmr::vector<GcodePath>(m_memory)};
    model.paths.reserve(modelPairs);
    support.paths.reserve(supportPairs);
    for (const G1Command* m = first; m + 1 < last; ++m)
    {
        const G1Command& previous = m[0];
        const G1Command& current = m[1];
        // A pair that crosses between model and support belongs to neither set: two model moves
        // followed by two support moves give one segment of each kind, and the step between them
        // is dropped.
        if (previous.isModel != current.isModel)
            continue;
        GcodePath path;
        if (!path.setPath(previous, current, current.isModel ? modelHeight : supportHeight))
            continue;
        // Hidden segments are still stored below, but must not stretch the box or make the layer
        // count as filled.
        if (!path.isHidden())
        {
            m_empty = false;
            m_flat += path.isFlat() ? 1 : 0;
            m_box.merge(path.aabb());
        }
        (current.isModel ? model : support).paths.push_back(path);
    }
    // Both sets are appended even when empty, so the same index in the two lists means the same
    // run.
    m_model.push_back(std::move(model));
    m_support.push_back(std::move(support));
}

void GcodeLayer::renderModel(const ExtruderType& e) const
{
    renderSets(m_model, e);
}

void GcodeLayer::renderSupport(const ExtruderType& e) const
{
    renderSets(m_support, e);
}

cwmesh::AABB GcodeLayer::getAABB() const
{
    return m_box;
}

void GcodeLayer::merge(const GcodeLayer& other)
{
    // Copied pmr vectors take the default memory resource, so the sets added here do not depend on
    // the other layer's memory.
    m_model.insert(m_model.end(), other.m_model.begin(), other.m_model.end());
    m_support.insert(m_support.end(), other.m_support.begin(), other.m_support.end());
    m_empty = m_empty && other.m_empty;
    m_box.merge(other.m_box);
    m_flat += other.m_flat;
}

} // namespace graph
