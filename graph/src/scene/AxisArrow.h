#pragma once

#include "Arrow.h"
#include "base/Vector3.h"

#include <array>

namespace graph
{

// Six arrows along +X, -X, +Y, -Y, +Z and -Z, of which those along the signed extents
// are shown: the directions of a move.
class AxisArrow
{
public:
    enum Direction
    {
        PLUS_X = 0,
        MINUS_X,
        PLUS_Y,
        MINUS_Y,
        PLUS_Z,
        MINUS_Z,
    };

    AxisArrow(const cwmesh::Vector3& extents, const cwmesh::Vector3& position);

    void initArrows();
    void updateArrows();
    void render();
    void beginRender();
    void endRender();
    void setExtents(const cwmesh::Vector3& extents);
    const Arrow& arrow(Direction d) const { return m_arrows[d]; }

    cwmesh::Vector3 position;
    cwmesh::Vector3 extents;
    bool visible = false;

private:
    std::array<Arrow, 6> m_arrows;
    float m_axisColors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    bool m_arrowsOutdated = true;
};

} // namespace graph
