/*
 * Builds a scaffold column from its eight values and places, draws, boxes and picks it. A change
 * of values makes a new list of at most two parts, the pad and the post, each a mesh with a matrix
 * inside the column's frame. The other methods walk that list and combine each part's matrix with
 * the column's own placement. The post is a stack of rings joined into one closed mesh.
 */
#include "ScaffoldSupport.h"

#include "PublicFunc.h"
#include "ScaffoldPlane.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "base/Maths.h"

#include <GL/gl.h>

#include <cmath>
#include <exception>

namespace graph
{

namespace
{

constexpr int columnSegments = 32;
// Serves twice: as the tolerance when two sets of values are compared, and as the size up to which
// a pad, post, head or foot is not built.
constexpr float noSize = 0.001f;

bool sameParam(const ScaffoldSupportParam& a, const ScaffoldSupportParam& b)
{
    const float x[] = {a.height, a.padDiameter, a.padThickness, a.postDiameter,
                       a.headDiameter, a.headHeight, a.footDiameter, a.footHeight};
    const float y[] = {b.height, b.padDiameter, b.padThickness, b.postDiameter,
                       b.headDiameter, b.headHeight, b.footDiameter, b.footHeight};
    // The 8 is the length of both arrays, which must list the same fields in the same order; a new
    // field needs an entry in each and a higher count.
    for (int i = 0; i < 8; ++i)
        if (std::fabs(x[i] - y[i]) > noSize)
            return false;
    return true;
}

// One circle of the post's outline. Rings are listed from top to bottom, and buildColumn relies on
// that for outward faces.
struct Ring
{
    float radius;
    float z;
};

// Adds one normal per triangle, so normals[i] belongs to indices 3i to 3i + 2; the two lists must
// grow together.
void addTriangle(cwmesh::Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, const cwmesh::Vector3& normal)
{
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
    mesh.normals.push_back(normal);
}

cwmesh::Vector3 faceNormal(const cwmesh::Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    const cwmesh::Vector3 n = cwmesh::Math::calculateFaceNormal(mesh.vertices[a], mesh.vertices[b], mesh.vertices[c]);
    // A triangle without area has no direction, for instance between two rings that coincide, so
    // its zero vector is returned rather than divided by its length.
    return n.length() > 0.0f ? n.normalisedCopy() : n;
}

// Vertex 0 is the centre of the top, then come the rings with 32 points each, and last the centre
// of the bottom. Two rings give 66 vertices, with the bottom centre at index 65, and 128
// triangles. At least one ring is required, since the caps use the first and the last.
void buildColumn(cwmesh::Mesh& mesh, const std::vector<Ring>& rings, float height)
{
    const std::uint32_t n = static_cast<std::uint32_t>(rings.size());
    const std::uint32_t segments = columnSegments;
    mesh.vertices.reserve(segments * n + 2);
    mesh.vertices.emplace_back(0.0f, 0.0f, height);
    for (const Ring& ring : rings)
        for (std::uint32_t k = 0; k < segments; ++k)
        {
            const float angle = cwmesh::Math::twoPi * static_cast<float>(k) / static_cast<float>(segments);
            mesh.vertices.emplace_back(ring.radius * std::cos(angle), ring.radius * std::sin(angle), ring.z);
        }
    const std::uint32_t bottom = segments * n + 1;
    mesh.vertices.emplace_back(0.0f, 0.0f, 0.0f);

    // The modulo closes the circle: in ring 1 point 31 is vertex 64, and point 32 wraps round to
    // point 0, vertex 33.
    const auto at = [segments](std::uint32_t ring, std::uint32_t k) { return 1 + ring * segments + k % segments; };
    for (std::uint32_t k = 0; k < segments; ++k)
        addTriangle(mesh, 0, at(0, k), at(0, k + 1), cwmesh::Vector3::unitZ);
    for (std::uint32_t j = 1; j < n; ++j)
        for (std::uint32_t k = 0; k < segments; ++k)
        {
            // The four corners lie in one plane, as both rings share an axis and the same angles,
            // so one normal does for both triangles. The corner order turns the face outwards.
            const cwmesh::Vector3 normal = faceNormal(mesh, at(j - 1, k), at(j, k), at(j, k + 1));
            addTriangle(mesh, at(j - 1, k), at(j, k), at(j, k + 1), normal);
            addTriangle(mesh, at(j - 1, k), at(j, k + 1), at(j - 1, k + 1), normal);
        }
    for (std::uint32_t k = 0; k < segments; ++k)
        addTriangle(mesh, at(n - 1, k), bottom, at(n - 1, k + 1), cwmesh::Vector3::negativeUnitZ);
    mesh.updateBoundingBox();
}

} // namespace

ScaffoldSupport::ScaffoldSupport(const ScaffoldSupport& other) : Model(other), m_param(other.m_param), m_parts(other.m_parts)
{
}

void ScaffoldSupport::setSupportParam(const ScaffoldSupportParam& param)
{
    // A column without parts is built even when the values equal the defaults. When the call is
    // skipped the stored values stay too: after height 10, a call with 10.0005 still leaves 10.
    if (!m_parts.empty() && sameParam(param, m_param))
        return;
    m_param = param;
    makeLayerStructure();
}

// The pad takes its thickness from the total height and the post gets the rest: height 10 with a
// pad of 0.5 makes a post from 0 to 9.5 and lifts the pad to 9.5. If nothing remains for the post,
// only the pad is made.
void ScaffoldSupport::makeLayerStructure()
{
    m_parts.clear();
    const float h = m_param.height - m_param.padThickness;
    if (m_param.padThickness > noSize)
    {
        cwmesh::Matrix4 lift;
        lift.setTrans({0.0f, 0.0f, h});
        m_parts.push_back(
            {RenderMesh(cwmesh::Simple3DObject::makeCylinder(m_param.padDiameter * 0.5f, m_param.padThickness,
                                                             columnSegments)),
             lift});
    }
    if (h > noSize)
        m_parts.push_back({RenderMesh(makeColumn(m_param.postDiameter * 0.5f, h, m_param.headDiameter * 0.5f,
                                                 m_param.headHeight, m_param.footDiameter * 0.5f,
                                                 m_param.footHeight)),
                           cwmesh::Matrix4::identity});
    // The cached box belongs to the old parts and has to be measured again.
    needUpdateAABB();
}

// Lists the rings downwards. Height 9.5 with a head of 2 and a foot of 1 gives rings at 9.5, 7.5,
// 1 and 0; without head and foot only the two ends remain, both with the post's radius. The order
// holds as long as head and foot together are no higher than the column.
std::shared_ptr<cwmesh::Mesh> ScaffoldSupport::makeColumn(float postRadius, float height, float headRadius,
                                                          float headHeight, float footRadius, float footHeight)
{
    const bool head = headHeight > noSize;
    const bool foot = footHeight > noSize;
    std::vector<Ring> rings{{head ? headRadius : postRadius, height}};
    if (head)
        rings.push_back({postRadius, height - headHeight});
    if (foot)
        rings.push_back({postRadius, footHeight});
    rings.push_back({foot ? footRadius : postRadius, 0.0f});
    try
    {
        auto mesh = std::make_shared<cwmesh::Mesh>();
        buildColumn(*mesh, rings, height);
        return mesh;
    }
    catch (const std::exception& e)
    {
        PublicFunc::printLog("src/ScaffoldSupport", 140, "Exception In makeCylinder, %s\n", e.what());
        throw;
    }
}

void ScaffoldSupport::setPosition(const cwmesh::Vector3& p)
{
    // Only the translation is replaced; any rotation or scale already in the matrix is kept.
    cwmesh::Matrix4 m = m_transform;
    m.setTrans(p);
    setTransformedMatrix(m);
}

cwmesh::Vector3 ScaffoldSupport::position() const
{
    return fullTransformedMatrix(false).getTrans();
}

std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>> ScaffoldSupport::meshInfoList() const
{
    std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>> out;
    const cwmesh::Matrix4 world = fullTransformedMatrix(true);
    for (const Part& part : m_parts)
        out.emplace_back(part.mesh.mesh(), world * part.matrix);
    return out;
}

void ScaffoldSupport::needUpdate()
{
    // A column that belongs to no scene has nothing to redraw.
    if (m_scene)
        m_scene->needRerender(UT_SCAFFOLD_COLUMN);
}

const cwmesh::AABB& ScaffoldSupport::aabb() const
{
    if (m_aabbOutdated)
    {
        m_aabbOutdated = false;
        m_aabb = cwmesh::AABB::invalid;
        for (const Part& part : m_parts)
        {
            cwmesh::AABB box = part.mesh.mesh()->aabb;
            // Moving the box is enough because makeLayerStructure gives parts only a lift or the
            // identity, never a turn or scale.
            box.translate(part.matrix.getTrans());
            m_aabb.merge(box);
        }
    }
    return m_aabb;
}

cwmesh::AABB ScaffoldSupport::projectionAABB(const cwmesh::Matrix4& view, const double* projection,
                                             const int* viewport, bool) const
{
    cwmesh::AABB box = cwmesh::AABB::invalid;
    const cwmesh::Matrix4 world = fullTransformedMatrix(true);
    for (const Part& part : m_parts)
        box.merge(PublicFunc::calcProjectionAABB(part.mesh.mesh(), world * part.matrix, view, projection, viewport));
    return box;
}

cwmesh::Vector3 ScaffoldSupport::modelCenter() const
{
    // The origin is the middle of the post's foot, not half way up the column.
    return cwmesh::Vector3::zero;
}

void ScaffoldSupport::render(ModelRenderMode mode, const cwmesh::AABB&, ClipType, float, float alpha)
{
    // Must come before beginScaffoldRender, whose pushes are popped only at the end of the method.
    if (!isVisible())
        return;
    ScaffoldPlane::beginScaffoldRender(mode, alpha, m_status, m_scene);
    const cwmesh::Matrix4 placement = fullTransformedMatrix(false);
    for (Part& part : m_parts)
    {
        // Each part starts again from the same matrix, so the pad's lift does not carry over to
        // the post.
        glPushMatrix();
        transform(placement * part.matrix);
        part.mesh.render();
        glPopMatrix();
    }
    glPopAttrib();
    glPopMatrix();
}

bool ScaffoldSupport::pointPick(PickInfo& info, const cwmesh::Ray& ray)
{
    // Set even when nothing is hit, so the caller has to go by the return value.
    info.distance = FLOAT_MAX;
    bool hit = false;
    const cwmesh::Matrix4 placement = fullTransformedMatrix(false);
    for (const Part& part : m_parts)
    {
        const cwmesh::Matrix4 m = placement * part.matrix;
        std::vector<RenderMesh::PickResult> hits;
        if (!part.mesh.pointPick(PublicFunc::transformRay(ray, m.inverse()), hits))
            continue;
        const RenderMesh::PickResult& first = hits.front();
        // Distances are measured in each part's own frame. They can be compared because the parts
        // differ only by a shift, which leaves lengths unchanged.
        if (first.distance >= info.distance)
            continue;
        info.distance = first.distance;
        info.point = m * first.point;
        info.normal = PublicFunc::getNormalMatrix(m) * first.normal;
        hit = true;
    }
    return hit;
}

bool ScaffoldSupport::pointPickSupport(PickInfo&, const cwmesh::Ray&)
{
    return false;
}

bool ScaffoldSupport::rectanglePick(const cwmesh::Vector2&, const cwmesh::Vector2&, const cwmesh::Matrix4&,
                                    const double*, const int*)
{
    return false;
}

bool ScaffoldSupport::rectanglePickSupport(std::vector<PickInfo>&, const cwmesh::Vector2&, const cwmesh::Vector2&,
                                           const cwmesh::Matrix4&, const double*, const int*)
{
    return false;
}

} // namespace graph
