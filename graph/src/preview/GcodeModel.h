#pragma once

#include "GcodeCommentValue.h"
#include "GcodeConsume.h"
#include "GcodeLayer.h"
#include "GraphTypes.h"
#include "LayerCommand.h"
#include "LayerThickness.h"
#include "base/AABB.h"
#include "base/Vector3.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace graph
{

// The preview of a finished print file: layers of extrusion segments, how many of them are
// shown, the box, the print-time and filament estimate, the extruder switch count and the
// slicing values the file announced. Built on the task thread, then only drawn.
class GcodeModel
{
public:
    explicit GcodeModel(const std::string& name);
    // The box is the print range (-x, -y, 0) to (x, y, z), whatever the segments reach.
    GcodeModel(const std::string& name, const cwmesh::Vector3& range);
    GcodeModel(const GcodeModel&) = delete;
    GcodeModel& operator=(const GcodeModel&) = delete;

    // Builds the layers, the box and the estimate: computed from `layers` when `compute` is
    // set, else the given minutes and metres. Returns 0. When building throws, the layers
    // built so far are dropped and the exception passes on.
    int setCommands(const std::vector<LayerCommand>& layers, bool compute, float time, float filament2,
                    float filament1);

    // Extruder 0 draws each head in its own colours, 1 or 2 everything in that head's.
    void render(float alpha, ExtruderType extruder);
    void beginRender(bool translucent);
    void endRender();

    // Layers drawn: 0 for negative n, at most every layer. A layer is one of the model's with
    // the supports printed in layers of their own since the one before it.
    void setCurrentLayer(int n);
    std::uint64_t currentLayer() const { return m_currentLayer; }
    std::size_t layerCount() const { return m_layers.size(); }
    const GcodeLayer& layer(std::size_t i) const { return m_layers[i]; }

    // Minutes; the estimate exists once setCommands has run.
    float getTimeConsume() const;
    // Metres.
    float getExtrusionConsume(const ExtruderType& e) const;
    void setExtruderSwitchTimes(int n) { m_extruderSwitchTimes = n < 0 ? 0 : n; }
    int extruderSwitchTimes() const { return m_extruderSwitchTimes; }
    void setCommentValue(const GcodeCommentValue& v) { m_commentValue = v; }
    const GcodeCommentValue& commentValue() const { return m_commentValue; }

    // The merge of every layer's box, drawn or not.
    void calcAABB();
    const cwmesh::AABB& aabb() const { return m_aabb; }
    void clearLayerList();
    // Path sets, model and support together, in the first n layers; -1 means all.
    int getPathCount(int n) const;
    const std::string& fileName() const { return m_fileName; }

private:
    // A layer as the file prints it: what the file says of its thickness, and the height each
    // kind of path is first drawn at.
    struct Printed
    {
        float stated = 0.0f;
        bool present[LayerThickness::KINDS] = {false, false};
        float z[LayerThickness::KINDS] = {0.0f, 0.0f};

        void take(const G1Command* first, const G1Command* last);
    };
    // The preview layer a printed layer goes to, and the thickness its model and its supports
    // are laid with.
    struct Placed
    {
        std::size_t layer = 0;
        float thickness[LayerThickness::KINDS] = {0.0f, 0.0f};
    };

    static std::vector<Placed> place(const std::vector<Printed>& printed);
    void initlize(const std::vector<LayerCommand>& layers);
    // The height split of a file without layer comments: a layer wherever a move draws at a new
    // height, its thickness found as for announced layers; defaultHeight stands in while nothing
    // better is known.
    void initlize(const std::vector<G1Command>& moves, float defaultHeight);
    // Room for the segments of `moves` moves, made before the first layer is built.
    std::pmr::memory_resource* segmentMemory(std::size_t moves);
    void reportFlatSegments() const;
    void trimEmptyLayers();

    std::string m_fileName;
    std::uint64_t m_currentLayer = 0;
    std::unique_ptr<GcodeConsume> m_gcodeConsume;
    cwmesh::AABB m_aabb = cwmesh::AABB::invalid;
    bool m_aabbFromLayers = true;
    std::int32_t m_extruderSwitchTimes = 0;
    // Every segment of the preview in a few large blocks; declared before the layers that use
    // it, so that it is destroyed after them.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> m_segmentMemory;
    std::vector<GcodeLayer> m_layers;
    GcodeCommentValue m_commentValue;
};

} // namespace graph
