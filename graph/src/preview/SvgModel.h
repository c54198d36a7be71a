#pragma once

#include "SvgFile.h"
#include "base/AABB.h"

#include <cstdint>
#include <string>
#include <vector>

namespace graph
{

// The preview of a resin slice file: its layers' cross-sections, the print time and resin
// amount, and the box. Drawn, when at all, as stacked slabs through one display list per
// layer; once the lists exist the geometry is freed.
class SvgModel
{
public:
    // Takes the layers out of `file`.
    SvgModel(const std::string& path, svg_file_t& file);
    ~SvgModel();
    SvgModel(const SvgModel&) = delete;
    SvgModel& operator=(const SvgModel&) = delete;

    void render();
    void render(unsigned long layer);
    void renderSide(const svg_part_t& part) const;
    void setNormal(const std::vector<svg_point_t>& points, int from, int to) const;

    const std::string& fileName() const { return m_fileName; }
    std::uint64_t currentLayer() const { return m_currentLayer; }
    void setCurrentLayer(std::uint64_t n) { m_currentLayer = n; }
    std::uint64_t layerCount() const { return m_layerCount; }
    float layerHeight() const { return m_layerHeight; }
    // Minutes.
    float getTimeConsume() const { return m_printTime; }
    float getMaterialConsume() const { return m_resinAmount; }
    const cwmesh::AABB& aabb() const { return m_aabb; }
    // Until the first render: the layers and their triangulation.
    const std::vector<svg_layer_t>& layers() const { return m_layers; }
    // Per layer and part: plain triangles, and fan and strip runs (a count, then its indices).
    const std::vector<std::vector<std::vector<std::int32_t>>>& triangles() const { return m_triangles; }
    const std::vector<std::vector<std::vector<std::int32_t>>>& fans() const { return m_fans; }
    const std::vector<std::vector<std::vector<std::int32_t>>>& strips() const { return m_strips; }

private:
    void initSvgVals(svg_file_t& file);
    void initAabb();
    void initPolyIndex();
    void clear();
    bool compileLists();

    std::string m_fileName;
    std::uint64_t m_currentLayer = 0;
    std::uint64_t m_layerCount = 0;
    float m_layerHeight = 0.0f;
    float m_printTime = 0.0f;
    float m_resinAmount = 0.0f;
    std::vector<svg_layer_t> m_layers;
    cwmesh::AABB m_aabb;
    std::vector<std::vector<std::vector<std::int32_t>>> m_triangles;
    std::vector<std::vector<std::vector<std::int32_t>>> m_fans;
    std::vector<std::vector<std::vector<std::int32_t>>> m_strips;
    std::int32_t m_firstList = 0;
};

} // namespace graph
