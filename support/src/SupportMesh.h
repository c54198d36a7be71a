#pragma once

#include "SupportType.h"
#include "base/Mesh.h"

#include <array>
#include <cstdint>
#include <memory>

namespace support
{

// Selector of a cached unit shape.
enum SupportDateType : std::int32_t
{
    ShapeTipCone = 0,
    ShapeCylinder = 1,
    ShapeBaseCone = 2,
    ShapeBall = 3,
    ShapeCuboid = 4,
};

// The unit shapes every support is drawn with: a tip cone, a cylinder, a base cone, a ball
// and a square prism, each spanning z 0..1 and placed by a matrix per display part. One
// process-wide instance, Singleton<SupportMesh>; shapes are rebuilt only when their sizes
// change, and parts made earlier keep their old meshes alive.
class SupportMesh
{
public:
    enum ShapeType : std::int32_t
    {
        Cylinder = 0,
        TipFrustum = 1,
        BaseFrustum = 2,
    };

    SupportMesh() = default;
    ~SupportMesh();
    SupportMesh(const SupportMesh&) = delete;
    SupportMesh& operator=(const SupportMesh&) = delete;

    // The four circular shapes from radii in millimetres; radii within 0.001 and the same
    // segment count keep the shapes. A failed build leaves the sizes unset, so the next
    // call builds again, and passes the failure on.
    void initialize(SupportType type, float postRadius, float tipRadius, float ballRadius, float baseRadius,
                    std::int32_t segments);
    // The square prism of the given half-width, kept when within 0.001.
    void initialize(float halfSize);
    // A shared copy of the shape; empty when it was never built.
    std::shared_ptr<cwmesh::Mesh> getData(SupportDateType selector) const;
    // Forgets every shape and size, so the next initialize builds again.
    void destory();

    std::shared_ptr<cwmesh::Mesh> createShape(ShapeType shape, bool swap) const;
    std::shared_ptr<cwmesh::Mesh> createCuboid() const;
    bool needUpdate(float postRadius, float tipRadius, float ballRadius, float baseRadius,
                    std::int32_t segments) const;
    bool needUpdateCuboid(float halfSize) const;
    void destoryData(int count);

    SupportType type() const { return m_type; }
    std::int32_t segments() const { return m_segments; }
    float postRadius() const { return m_postRadius; }
    float tipRadius() const { return m_tipRadius; }
    float ballRadius() const { return m_ballRadius; }
    float baseRadius() const { return m_baseRadius; }
    float angleStep() const { return m_angleStep; }
    float cuboidHalfSize() const { return m_cuboidHalfSize; }

private:
    void buildCircularShapes();

    SupportType m_type = Tree;
    std::int32_t m_segments = 0;
    float m_postRadius = 0.0f;
    float m_tipRadius = 0.0f;
    float m_ballRadius = 0.0f;
    float m_baseRadius = 0.0f;
    float m_angleStep = 0.0f;
    float m_cuboidHalfSize = 0.0f;
    std::array<std::shared_ptr<cwmesh::Mesh>, 5> m_shapes;
};

} // namespace support
