#pragma once

#include "base/AABB.h"
#include "base/Vector3.h"

namespace graph
{

// The white edges of the selection's box drawn while the selection is scaled.
class ScaleBox
{
public:
    ScaleBox() = default;
    explicit ScaleBox(const cwmesh::AABB& box) : m_aabb(box) {}
    ScaleBox(const cwmesh::Vector3& min, const cwmesh::Vector3& max) : m_aabb(min, max) {}

    void render();
    void beginRender();
    void endRender();

    bool m_visible = true;
    cwmesh::AABB m_aabb;
};

} // namespace graph
