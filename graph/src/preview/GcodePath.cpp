/*
 * Turns a move between two G-code positions into a drawable box. setPath() decides whether the
 * move is visible and derives the line width from the filament fed; makeTransform() then stores
 * the matrix that stretches the shared unit box over the line. render(), aabb(), transform() and
 * glMatrix() only read that matrix, and the mesh behind render() is built on the first visible
 * draw.
 */
#include "GcodePath.h"

#include "GraphTypes.h"
#include "PublicFunc.h"
#include "RenderMesh.h"
#include "base/Mesh.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <new>

namespace graph
{

std::shared_ptr<RenderMesh> GcodePath::cubeMesh = std::make_shared<RenderMesh>();
double GcodePath::filamentArea = M_PI * (1.75 / 2.0) * (1.75 / 2.0);

namespace
{

const char* const sourceName = "src/GcodePath";

const cwmesh::Vector3 unitBoxCorners[8] = {
    {0.0f, -0.5f, -0.5f}, {1.0f, -0.5f, -0.5f}, {1.0f, -0.5f, 0.5f}, {0.0f, -0.5f, 0.5f},
    {0.0f, 0.5f, -0.5f},  {1.0f, 0.5f, -0.5f},  {1.0f, 0.5f, 0.5f},  {0.0f, 0.5f, 0.5f},
};

} // namespace

// A false result is dropped: ends that coincide leave the defaults, hidden with the identity
// transform.
GcodePath::GcodePath(const G1Command& from, const G1Command& to, float height)
{
    setPath(from, to, height);
}

bool GcodePath::setPath(const G1Command& from, const G1Command& to, float height)
{
    cwmesh::Vector3 start = from.position;
    const bool headChange = from.extruder != to.extruder;
    if (headChange)
        start.x += to.extruder == ET_RIGHT ? extruderOffset : -extruderOffset;
    // Measured from the shifted start, so a head change that only makes up the distance between
    // the heads counts as no move.
    const float length = (to.position - start).length();
    if (length <= 0.001f)
        return false;

    m_hidden = false;
    // The hidden returns leave m_columns as it was, so aabb() then still describes the earlier
    // transform.
    if (headChange || from.extrusion > to.extrusion)
    {
        m_hidden = true;
        m_extruder = to.extruder;
        return true;
    }
    const double dE = to.extrusion - from.extrusion;
    // Volume fed over height times length: 0.4 mm of filament along 10 mm at height 0.2 gives 0.4
    // * 2.405 / 2 = 0.48 mm. Without a height, the cross-section is taken as 1.5 times as wide as
    // high.
    const float width = std::fabs(height) > 0.001f
                            ? static_cast<float>(dE * filamentArea / (height * length))
                            : static_cast<float>(1.5 * std::sqrt(dE * filamentArea / (1.5 * length)));
    // Equal extrusion gives width 0, so plain travels end here, as do lines more than ten times
    // wider than long.
    if (width <= 0.001f || width / length - 10.0f > 0.001f)
    {
        m_hidden = true;
        m_extruder = from.extruder;
        return true;
    }
    makeTransform(start, to.position, width, height);
    m_extruder = to.extruder;
    return true;
}

void GcodePath::makeTransform(const cwmesh::Vector3& start, const cwmesh::Vector3& end, float width,
                              float height)
{
    cwmesh::Vector3 u = end - start;
    const float length = u.length();
    if (length > 0.0f)
        u = u / length;

    // The box starts half a width early and is length + width long, so it also overshoots the end
    // by half a width.
    const float half = width / 2.0f;
    const float x0 = start.x - u.x * half;
    const float y0 = start.y - u.y * half;
    const float z0 = start.z - u.z * half;
    // The move's z is the top of the line, and the bottom stops at the plate: z0 0.2 with height
    // 0.3 gives a box 0.2 high.
    const float bottom = z0 > 0.0f ? std::max(0.0f, z0 - height) : z0 - height;
    const float h = std::fabs(z0 - bottom);

    // T * R * S with T a translation, R the turn of the X axis onto u about their common
    // normal and S a scale: R's columns scaled, then T's offset. R is written out rather than
    // built from an angle: previews hold millions of segments.
    const float c = u.x;
    const float s2 = u.y * u.y + u.z * u.z;
    float r11 = 1.0f;
    float r12 = 0.0f;
    float r22 = c < 0.0f ? -1.0f : 1.0f; // along -X: a half turn about Y
    // Along the X axis s2 nears 0 and t would divide by it, so the values above stand. For level
    // moves r22 comes out as 1, keeping the height vertical.
    if (s2 > 1e-12f)
    {
        const float t = (1.0f - c) / s2;
        r11 = c + t * u.z * u.z;
        r12 = -t * u.y * u.z;
        r22 = c + t * u.y * u.y;
    }
    const float r[3][3] = {{c, -u.y, -u.z}, {u.y, r11, r12}, {u.z, r12, r22}};
    const float scale[3] = {length + width, width, h};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            m_columns[3 * col + row] = r[row][col] * scale[col];
    m_columns[9] = x0;
    m_columns[10] = y0;
    m_columns[11] = (bottom + z0) / 2.0f;
}

cwmesh::Matrix4 GcodePath::transform() const
{
    // The bottom row stays as Matrix4 constructs it; it must be 0, 0, 0, 1 to match glMatrix().
    cwmesh::Matrix4 m;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row)
            m[row][c] = m_columns[3 * c + row];
    return m;
}

void GcodePath::glMatrix(float out[16]) const
{
    for (int c = 0; c < 4; ++c)
    {
        for (int row = 0; row < 3; ++row)
            out[4 * c + row] = m_columns[3 * c + row];
        out[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

cwmesh::AABB GcodePath::aabb() const
{
    // The unit box spans 0..1 along X and -0.5..0.5 along Y and Z: per axis of the result, its
    // corners reach the translation plus the X column's share when negative or positive and
    // half of the other two columns either way.
    cwmesh::AABB box;
    float* low[3] = {&box.min.x, &box.min.y, &box.min.z};
    float* high[3] = {&box.max.x, &box.max.y, &box.max.z};
    for (int row = 0; row < 3; ++row)
    {
        const float x = m_columns[row];
        const float spread = 0.5f * (std::fabs(m_columns[3 + row]) + std::fabs(m_columns[6 + row]));
        *low[row] = m_columns[9 + row] + std::min(x, 0.0f) - spread;
        *high[row] = m_columns[9 + row] + std::max(x, 0.0f) + spread;
    }
    return box;
}

void GcodePath::render() const
{
    if (m_hidden)
        return;
    if (!cubeMesh->mesh())
        generateCubeMesh();
    float m[16];
    glMatrix(m);
    glPushMatrix();
    glMultMatrixf(m);
    cubeMesh->render();
    glPopMatrix();
}

void GcodePath::generateCubeMesh()
{
    try
    {
        auto mesh = std::make_shared<cwmesh::Mesh>();
        mesh->vertices.assign(std::begin(unitBoxCorners), std::end(unitBoxCorners));
        // Two triangles per side, wound counter-clockwise seen from outside. The normals below go
        // one per triangle in this order, so change both lists together.
        mesh->indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 2, 6, 3, 3, 6, 7, 0, 5, 1, 0, 4, 5};
        mesh->normals = {{0, -1, 0}, {0, -1, 0}, {0, 1, 0},  {0, 1, 0},
                         {0, 0, 1},  {0, 0, 1},  {0, 0, -1}, {0, 0, -1}};
        mesh->updateBoundingBox();
        cubeMesh->setMesh(mesh);
    }
    catch (const std::bad_alloc& e)
    {
        PublicFunc::printLog(sourceName, __LINE__, "%s\n", e.what());
        throw;
    }
}

} // namespace graph
