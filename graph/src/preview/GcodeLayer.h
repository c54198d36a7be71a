#pragma once

#include "GcodePath.h"
#include "GraphTypes.h"
#include "PathCommand.h"
#include "base/AABB.h"

#include <memory_resource>
#include <vector>

namespace graph
{

// One layer of a print preview: its segments in path sets, model and support apart.
class GcodeLayer
{
public:
    // The segments made from one run of moves.
    struct PathSet
    {
        // The thickness the run's paths of this kind are laid with, times its extrusion ratio.
        float height = 0.0f;
        std::pmr::vector<GcodePath> paths;
    };

    // Segments are stored in `memory`, which must outlive the layer.
    explicit GcodeLayer(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : m_memory(memory)
    {
    }

    // One path set per run with moves, in order, in both lists (empty sets included): the
    // model's laid with the given thickness, the supports' with theirs, each times its run's
    // extrusion ratio.
    void setPath(const std::vector<PathCommand>& paths, float modelThickness, float supportThickness);
    // Appends one run of moves [first, last) as a model set and a support set of the given heights.
    void addPath(float modelHeight, float supportHeight, const G1Command* first, const G1Command* last);

    void renderModel(const ExtruderType& e) const;
    void renderSupport(const ExtruderType& e) const;
    // Visible segments of both lists; AABB::invalid when there are none.
    cwmesh::AABB getAABB() const;
    void merge(const GcodeLayer& other);

    // True while the layer has no visible segment.
    bool isEmpty() const { return m_empty; }
    // Visible segments without height: a sign of moves the preview cannot place.
    std::size_t flatCount() const { return m_flat; }
    const std::vector<PathSet>& modelPaths() const { return m_model; }
    const std::vector<PathSet>& supportPaths() const { return m_support; }

private:
    std::pmr::memory_resource* m_memory;
    bool m_empty = true;
    std::size_t m_flat = 0;
    // Of the visible segments, kept as they are added: the model's box merges every layer's.
    cwmesh::AABB m_box = cwmesh::AABB::invalid;
    std::vector<PathSet> m_model;
    std::vector<PathSet> m_support;
};

} // namespace graph
