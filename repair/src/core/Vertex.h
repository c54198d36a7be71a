#pragma once

#include "core/IndexList.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

namespace cwrepair {

// Vertex record of the working mesh; vertex i is made for position i.
class Vertex
{
public:
    Vertex(const std::vector<Vector3>& positions, uint32_t positionIndex, int32_t id);
    Vertex(const std::vector<Vector3>& positions, uint32_t positionIndex);

    const Vector3& getPosition() const { return m_positions.at(m_positionIndex); }

    int32_t m_id = -1;
    uint32_t m_positionIndex;
    int32_t m_flags = 0;
    IndexList<3> m_edges;
    IndexList<3> m_faces;
    // Every face ever linked to this vertex; deletions do not remove entries.
    IndexList<3> m_attachedFaces;
    const std::vector<Vector3>& m_positions;
    Vector3 m_normal;
    Vector3 m_laplacian;
};

} // namespace cwrepair
