#pragma once

#include "AABB2f.h"
#include "LayerPolygon.h"
#include "SlcParser.h"
#include "base/AABB.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GLUtesselator;

namespace graph
{

// The drawable form of one contour model: each layer a slab (tessellated bottom and top
// faces and the walls) compiled into display lists, and per layer a small tree of its
// contours for rectangle picks. Shared by every model that shows the same contours; needs a
// current OpenGL context (the task thread's shared one included).
class RenderSlcData
{
public:
    struct LayerPolygonSet
    {
        AABB2f box;
        std::vector<LayerPolygon> polygons;
    };

    // A new list starts once more than this many coordinate values went into the current one.
    static constexpr std::size_t valuesPerList = 20000;

    // Throws std::runtime_error("gluNewTess") without a tessellator, std::bad_alloc when
    // OpenGL runs out of memory.
    explicit RenderSlcData(const std::shared_ptr<cwmesh::slc_data_t>& data);
    RenderSlcData(const RenderSlcData&) = delete;
    RenderSlcData& operator=(const RenderSlcData&) = delete;
    ~RenderSlcData();

    // Builds the lists first when there are none.
    void render();
    // 0 or the OpenGL error code; throws std::bad_alloc on out of memory.
    int generateDisplayList();
    void destoryDisplayList();
    void calcAABB();
    void makePolygons();
    void makeSortedLayerPolygon(std::vector<LayerPolygon::Entry>& sorted, std::size_t layer);
    void makeLayerPolygonTree(const std::vector<LayerPolygon::Entry>& sorted, std::size_t layer);
    bool isParent(const std::vector<LayerPolygon::Entry>& sorted, std::size_t layer, std::size_t parent,
                  std::size_t child) const;
    static void mergeAABB2f(AABB2f& a, const AABB2f& b) { a.merge(b); }
    void renderSurface(std::size_t layer, std::vector<double>& buffer, double z, bool top);
    void renderSide(std::size_t layer, double thickness, double z);

    const std::shared_ptr<cwmesh::slc_data_t>& data() const { return m_data; }
    const cwmesh::AABB& aabb() const { return m_aabb; }
    const std::vector<LayerPolygonSet>& layerPolygons() const { return m_layerPolygons; }
    const std::vector<std::uint32_t>& displayLists() const { return m_displayLists; }
    bool isUnrenderable() const { return m_unrenderable; }

    // Test hook: replaces glGetError while lists are compiled, so that an out-of-memory
    // condition can be provoked. An empty function restores the real call.
    static void setErrorProbe(std::function<unsigned int()> probe);

private:
    // Prints the failure, drops every list, and throws on out of memory.
    int fail(unsigned int error, int line, bool deleteLists);

    bool m_unrenderable = false;
    cwmesh::AABB m_aabb;
    std::shared_ptr<cwmesh::slc_data_t> m_data;
    std::vector<std::uint32_t> m_displayLists;
    std::vector<LayerPolygonSet> m_layerPolygons;
    GLUtesselator* m_tess = nullptr;
};

} // namespace graph
