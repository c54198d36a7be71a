/*
 * Builds the meshes that supports are drawn with and keeps them in five slots, so that a call with
 * unchanged sizes costs no rebuild. Each initialize overload compares the requested sizes with the
 * stored ones, empties its own slots, stores the new sizes and then runs the builders. The
 * builders read the sizes from the members, so these have to be stored before any create call.
 * When a build throws, the stored sizes go back to zero before the exception travels on.
 */
#include "SupportMesh.h"

#include "Simple3DObject.h"
#include "base/Maths.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace support
{

namespace
{

const char* const kSource = "src/SupportMesh";

bool near(float a, float b)
{
    return std::fabs(a - b) <= 0.001f;
}

// Appends one normal per triangle, so normals[t] belongs to indices 3t to 3t + 2; adding one
// without the other would shift the normals of all later triangles.
void addFace(cwmesh::Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, const cwmesh::Vector3& normal)
{
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
    mesh.normals.push_back(normal);
}

// Both triangles of a side quad share the first one's normal.
void addQuad(cwmesh::Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    const auto& v = mesh.vertices;
    // Callers pass the corners counterclockwise as seen from outside, which makes this normal
    // point outwards. The quad is split along the diagonal from a to c.
    const cwmesh::Vector3 normal = cwmesh::Math::calculateFaceNormal(v[a], v[b], v[c]).normalisedCopy();
    addFace(mesh, a, b, c, normal);
    addFace(mesh, a, c, d, normal);
}

} // namespace

SupportMesh::~SupportMesh()
{
    destory();
}

void SupportMesh::initialize(SupportType type, float postRadius, float tipRadius, float ballRadius, float baseRadius,
                             std::int32_t segments)
{
    m_type = type;
    // The comparison has to come before the sizes are overwritten, or it would find them equal and
    // keep the old shapes. The type is stored even when the shapes are kept.
    if (!needUpdate(postRadius, tipRadius, ballRadius, baseRadius, segments))
        return;
    // Clears slots 0 to 3 and leaves the prism in slot 4, which depends on the half-width alone.
    destoryData(4);
    m_postRadius = postRadius;
    m_tipRadius = tipRadius;
    m_ballRadius = ballRadius;
    m_baseRadius = baseRadius;
    m_segments = segments;
    // Radians per side: 6 segments give 60 degrees, about 1.047.
    m_angleStep = 360.0f / static_cast<float>(segments) * cwmesh::Math::deg2Rad;
    try
    {
        buildCircularShapes();
    }
    catch (...)
    {
        std::printf("[%s,%i] Fail In SupportData::initialize()!\n", kSource, __LINE__);
        // Sizes no shape was built with would make every later call with them keep the
        // empty shapes.
        destoryData(4);
        m_segments = 0;
        m_postRadius = m_tipRadius = m_ballRadius = m_baseRadius = m_angleStep = 0.0f;
        throw;
    }
}

void SupportMesh::buildCircularShapes()
{
    m_shapes[ShapeTipCone] = createShape(TipFrustum, false);
    m_shapes[ShapeCylinder] = createShape(Cylinder, false);
    m_shapes[ShapeBaseCone] = createShape(BaseFrustum, false);
    m_shapes[ShapeBall] = cwmesh::Simple3DObject::makeSphere(m_ballRadius, m_segments, m_segments);
}

void SupportMesh::initialize(float halfSize)
{
    m_type = Line;
    if (!needUpdateCuboid(halfSize))
        return;
    m_shapes[ShapeCuboid].reset();
    m_cuboidHalfSize = halfSize;
    try
    {
        m_shapes[ShapeCuboid] = createCuboid();
    }
    catch (...)
    {
        std::printf("[%s,%i] Fail In SupportData::initialize()!\n", kSource, __LINE__);
        m_cuboidHalfSize = 0.0f;
        throw;
    }
}

std::shared_ptr<cwmesh::Mesh> SupportMesh::getData(SupportDateType selector) const
{
    // The enum has a fixed underlying type, so an integer outside 0 to 4 can be cast to it and
    // would index past the array.
    if (selector < ShapeTipCone || selector > ShapeCuboid)
        return {};
    return m_shapes[static_cast<std::size_t>(selector)];
}

void SupportMesh::destory()
{
    destoryData(static_cast<int>(m_shapes.size()));
    // createShape refuses fewer than three segments, so a count of 0 makes needUpdate true for
    // every request that can be built.
    m_segments = 0;
    m_postRadius = m_tipRadius = m_baseRadius = m_angleStep = m_cuboidHalfSize = 0.0f;
}

void SupportMesh::destoryData(int count)
{
    for (int i = 0; i < count && i < static_cast<int>(m_shapes.size()); ++i)
        m_shapes[static_cast<std::size_t>(i)].reset();
}

bool SupportMesh::needUpdate(float postRadius, float tipRadius, float ballRadius, float baseRadius,
                             std::int32_t segments) const
{
    // The comparison is with the sizes last built, so small changes add up: after a build at 1.0,
    // a request for 1.0006 keeps the shapes and one for 1.0012 rebuilds them.
    return !(near(postRadius, m_postRadius) && near(tipRadius, m_tipRadius) && near(ballRadius, m_ballRadius) &&
             near(baseRadius, m_baseRadius) && segments == m_segments);
}

bool SupportMesh::needUpdateCuboid(float halfSize) const
{
    return !near(halfSize, m_cuboidHalfSize);
}

std::shared_ptr<cwmesh::Mesh> SupportMesh::createShape(ShapeType shape, bool swap) const
{
    if (m_segments < 3)
        throw std::length_error("a unit shape needs at least three sides");
    float top = m_postRadius;
    float bottom = m_postRadius;
    if (shape == TipFrustum)
        top = m_tipRadius;
    else if (shape == BaseFrustum)
        bottom = m_baseRadius;
    if (swap)
        std::swap(top, bottom);

    // Indexed by the ShapeType value, so the names must stay in the order of that enum.
    const char* const names[] = {"Cylinder", "FrustumConeTip", "FrustumConeBase"};
    auto mesh = std::make_shared<cwmesh::Mesh>(names[shape]);
    const auto n = static_cast<std::uint32_t>(m_segments);
    // Vertex 0 is the top centre, 1 to n the top ring, c the bottom centre and c + 1 to c + n the
    // bottom ring. With n = 4, c is 5 and the bottom ring is 6 to 9.
    const std::uint32_t c = n + 1;
    mesh->vertices.reserve(2 * n + 2);
    const auto ring = [&](float radius, float z) {
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const float angle = static_cast<float>(i) * m_angleStep;
            mesh->vertices.emplace_back(radius * std::cos(angle), radius * std::sin(angle), z);
        }
    };
    mesh->vertices.emplace_back(0.0f, 0.0f, 1.0f);
    ring(top, 1.0f);
    mesh->vertices.emplace_back(0.0f, 0.0f, 0.0f);
    ring(bottom, 0.0f);

    // Each cap has n triangles and the side has 2n, which makes 4n normals and 12n indices.
    mesh->indices.reserve(12 * n);
    mesh->normals.reserve(4 * n);
    for (std::uint32_t j = 1; j < n; ++j)
        addFace(*mesh, 0, j, j + 1, cwmesh::Vector3::unitZ);
    addFace(*mesh, 0, n, 1, cwmesh::Vector3::unitZ);
    // The bottom fan names its ring corners in reverse, so that it winds counterclockwise when
    // seen from below.
    for (std::uint32_t i = 1; i < n; ++i)
        addFace(*mesh, c, c + i + 1, c + i, cwmesh::Vector3::negativeUnitZ);
    addFace(*mesh, c, c + 1, c + n, cwmesh::Vector3::negativeUnitZ);
    for (std::uint32_t k = 1; k < n; ++k)
        addQuad(*mesh, k, c + k, c + k + 1, k + 1);
    // Closes the side between the last and first corners; with n = 4 this is the quad 4, 9, 6, 1.
    addQuad(*mesh, n, c + n, c + 1, 1);
    mesh->updateBoundingBox();
    return mesh;
}

std::shared_ptr<cwmesh::Mesh> SupportMesh::createCuboid() const
{
    const float h = m_cuboidHalfSize;
    auto mesh = std::make_shared<cwmesh::Mesh>("Cuboid");
    // Corner i + 4 lies straight above corner i, and the table below relies on this numbering to
    // wind each triangle outwards.
    mesh->vertices = {{h, -h, 0}, {h, h, 0}, {-h, h, 0}, {-h, -h, 0},
                      {h, -h, 1}, {h, h, 1}, {-h, h, 1}, {-h, -h, 1}};
    const struct
    {
        std::uint32_t a, b, c, d, e, f;
        cwmesh::Vector3 normal;
    } sides[] = {
        {0, 4, 3, 3, 4, 7, cwmesh::Vector3::negativeUnitY}, {2, 6, 5, 2, 5, 1, cwmesh::Vector3::unitY},
        {2, 7, 6, 2, 3, 7, cwmesh::Vector3::negativeUnitX}, {0, 1, 4, 1, 5, 4, cwmesh::Vector3::unitX},
        {4, 5, 6, 4, 6, 7, cwmesh::Vector3::unitZ},         {0, 2, 1, 0, 3, 2, cwmesh::Vector3::negativeUnitZ},
    };
    for (const auto& side : sides)
    {
        addFace(*mesh, side.a, side.b, side.c, side.normal);
        addFace(*mesh, side.d, side.e, side.f, side.normal);
    }
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace support
