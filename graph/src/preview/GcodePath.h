#pragma once

#include "G1Command.h"
#include "base/AABB.h"
#include "base/Matrix4.h"
#include "base/Vector3.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace graph
{

class RenderMesh;

// One extrusion segment of a print preview: the shared unit box under a transform of its
// own. The box runs from x 0 to 1 and y, z -0.5 to 0.5, with only its four long sides, so a
// segment has no end caps. Previews hold millions of segments, so the transform is kept as
// the twelve single-precision numbers of its affine part (the values it is computed in):
// 52 bytes a segment instead of the 16 doubles OpenGL is handed.
class GcodePath
{
public:
    // The unit box every segment draws; its mesh is built the first time one is drawn.
    static std::shared_ptr<RenderMesh> cubeMesh;
    // Cross-section of 1.75 mm filament, mm^2.
    static double filamentArea;
    // X distance between the two heads: a segment whose ends belong to different heads is
    // shifted by it.
    static constexpr float extruderOffset = 34.0f;
    static constexpr float extruderSize = 0.4f;
    static constexpr float maxLayerHeight = 1.0f;

    // Hidden, right head, identity transform.
    GcodePath() = default;
    GcodePath(const G1Command& from, const G1Command& to, float height);

    // False (and nothing changed) when the two ends lie within 0.001 mm. Otherwise the segment
    // is made: visible with its transform for an extruding move, hidden for travels,
    // retractions, head changes and implausibly wide lines.
    bool setPath(const G1Command& from, const G1Command& to, float height);
    void makeTransform(const cwmesh::Vector3& start, const cwmesh::Vector3& end, float width, float height);

    // Draws the unit box under the transform within the current matrix; nothing when hidden.
    void render() const;
    // Box of the transformed unit box, whether or not the mesh exists yet.
    cwmesh::AABB aabb() const;

    bool isHidden() const { return m_hidden; }
    // A box without height, as a move below the height it is drawn with makes.
    bool isFlat() const { return std::fabs(m_columns[8]) <= 0.001f; }
    std::uint8_t extruder() const { return m_extruder; }
    cwmesh::Matrix4 transform() const;
    // Column order, as glMultMatrix takes it.
    void glMatrix(float out[16]) const;

    static void generateCubeMesh();

private:
    // Columns of the upper three rows: the images of X, Y, Z, then the translation.
    float m_columns[12] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    std::uint8_t m_extruder = 2;
    bool m_hidden = true;
};

} // namespace graph
