/*
 * Compiles a mesh's triangles into OpenGL display lists, draws them, and picks triangles by ray or
 * by screen rectangle. The list ids live in the mesh itself, so setting or rendering a mesh
 * compiles only when it has none. Compiling first drops the old lists and the pick index, then
 * stores the new ids only after complete success. Both picks test the mesh's box before any
 * triangle; the ray pick then asks the shared index for candidates, while the rectangle pick
 * projects each triangle until one touches.
 */
#include "RenderMesh.h"

#include "FrameCut.h"
#include "PublicFunc.h"
#include "TriangleBvh.h"
#include "base/Maths.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <new>

namespace graph
{

namespace
{

const char* const sourceName = "src/RenderMesh";

// A function-local static is built on first use, so a probe can be set during static
// initialisation too.
std::function<unsigned int()>& errorProbe()
{
    static std::function<unsigned int()> probe;
    return probe;
}

std::function<void()>& drawProbe()
{
    static std::function<void()> probe;
    return probe;
}

GLenum readError()
{
    return errorProbe() ? errorProbe()() : glGetError();
}

// Zero is what glGenLists returns on failure and never names a list.
bool isList(GLuint id)
{
    return id != 0 && glIsList(id) == GL_TRUE;
}

struct Rect
{
    float minX, minY, maxX, maxY;

    bool contains(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

// Twice the signed area of the triangle o, a, b: its sign tells on which side of the line o-a the
// point b lies, and zero means on the line.
float cross(const cwmesh::Vector2& o, const cwmesh::Vector2& a, const cwmesh::Vector2& b)
{
    return (a - o).crossProduct(b - o);
}

// Closed segments p-q and r-s share a point.
bool segmentsTouch(const cwmesh::Vector2& p, const cwmesh::Vector2& q, const cwmesh::Vector2& r,
                   const cwmesh::Vector2& s)
{
    const float d1 = cross(r, s, p);
    const float d2 = cross(r, s, q);
    const float d3 = cross(p, q, r);
    const float d4 = cross(p, q, s);
    // A proper crossing: each segment has its ends strictly on opposite sides of the other. For
    // (0,0)-(2,2) and (0,2)-(2,0), d1 and d2 are 4 with opposite signs, and so are d3 and d4.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto onSegment = [](const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Vector2& c) {
        return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
               c.y <= std::max(a.y, b.y);
    };
    // A zero puts an end on the other segment's line, where a bounding-box test is enough to tell
    // whether it lies within the segment. This catches shared ends and overlapping collinear
    // segments.
    return (d1 == 0 && onSegment(r, s, p)) || (d2 == 0 && onSegment(r, s, q)) || (d3 == 0 && onSegment(p, q, r)) ||
           (d4 == 0 && onSegment(p, q, s));
}

// Inside or on the triangle, whatever its winding.
bool triangleContains(const cwmesh::Vector2 t[3], const cwmesh::Vector2& p)
{
    const float a = cross(t[0], t[1], p);
    const float b = cross(t[1], t[2], p);
    const float c = cross(t[2], t[0], p);
    const bool hasNeg = a < 0 || b < 0 || c < 0;
    const bool hasPos = a > 0 || b > 0 || c > 0;
    // Mixed signs mean outside. A zero counts as neither sign, which is what lets points on an
    // edge pass.
    return !(hasNeg && hasPos);
}

bool triangleTouchesRect(const cwmesh::Vector2 t[3], const Rect& r)
{
    const cwmesh::Vector2 corners[4] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            if (segmentsTouch(t[i], t[(i + 1) % 3], corners[k], corners[(k + 1) % 4]))
                return true;
    // With no edges touching, the shapes are either apart or one lies wholly inside the other, so
    // a single corner and a single vertex decide it.
    return triangleContains(t, corners[0]) || r.contains(t[0].x, t[0].y);
}

} // namespace

RenderMesh::RenderMesh(const std::shared_ptr<cwmesh::Mesh>& mesh)
{
    setMesh(mesh);
}

void RenderMesh::setDrawProbe(std::function<void()> probe)
{
    drawProbe() = std::move(probe);
}

void RenderMesh::setErrorProbe(std::function<unsigned int()> probe)
{
    errorProbe() = std::move(probe);
}

void RenderMesh::setMesh(const std::shared_ptr<cwmesh::Mesh>& mesh)
{
    assert(mesh && "mesh");
    // Setting the same mesh again changes nothing, not even the unrenderable flag.
    if (mesh == m_mesh)
        return;
    m_mesh = mesh;
    m_unrenderable = false;
    if (m_mesh->displayLists.empty())
        generateDisplayList(FrameCut::flag());
}

int RenderMesh::compile(const std::shared_ptr<cwmesh::Mesh>& mesh, const std::atomic<bool>* stop)
{
    // A temporary holder is enough, because the finished ids are stored in the mesh and outlive
    // it.
    RenderMesh lists;
    lists.m_mesh = mesh;
    return lists.generateDisplayList(stop);
}

int RenderMesh::generateDisplayList(const std::atomic<bool>* stop)
{
    // Lists are rebuilt when the mesh data were replaced, so the pick index may be stale.
    if (m_mesh)
        TriangleBvh::invalidate(m_mesh.get());
    // Reads away an error left by earlier OpenGL calls, which would otherwise be blamed on this
    // compile.
    readError();
    if (m_mesh)
        for (std::uint32_t id : m_mesh->displayLists)
            glDeleteLists(id, 1);

    GLuint id = glGenLists(1);
    if (!isList(id))
    {
        std::printf("[%s %d]: Unable To Generate Display List!\n", sourceName, 71);
        std::fflush(stdout);
        return 1;
    }

    std::vector<unsigned int> ids{id};
    glNewList(id, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    GLenum error = GL_NO_ERROR;
    int line = 0;
    const std::size_t count = m_mesh ? m_mesh->triangleCount() : 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        glNormal3fv(&m_mesh->normals[i].x);
        for (int k = 0; k < 3; ++k)
            glVertex3fv(&m_mesh->vertices[m_mesh->indices[3 * i + k]].x);
        // Closes a list after each 10000th triangle and opens the next: 25000 triangles give lists
        // of 10000, 10000 and 5000. An exact multiple ends with an empty list, since the next one
        // is opened without looking ahead.
        if ((i + 1) % trianglesPerList != 0)
            continue;
        glEnd();
        glEndList();
        // Looked at only here, with no list open, because lists cannot be deleted between glBegin
        // and glEnd. A mesh of fewer than 10000 triangles therefore compiles to its end even when
        // the flag is set.
        if (stop && *stop)
        {
            destoryDisplayList(ids);
            m_mesh->displayLists.clear();
            return kStopped;
        }
        id = glGenLists(1);
        // Kept before the check, so that a failure deletes this list with the others.
        ids.push_back(id);
        error = readError();
        if (error != GL_NO_ERROR)
        {
            line = 104;
            break;
        }
        glNewList(id, GL_COMPILE);
        glBegin(GL_TRIANGLES);
    }
    if (error == GL_NO_ERROR)
    {
        glEnd();
        glEndList();
        error = readError();
        line = 125;
    }
    if (error == GL_NO_ERROR)
    {
        if (m_mesh)
        {
            // The mesh gets the ids only once every list compiled without error, together with the
            // callback that frees them when the mesh goes.
            m_mesh->displayLists.assign(ids.begin(), ids.end());
            m_mesh->setDestoryCB(&RenderMesh::destoryDisplayList);
        }
        return 0;
    }

    std::printf("[%s, %d]: OpenGL Error, ErrorCode = %d, ErrorString = %s\n", sourceName, line,
                static_cast<int>(error), reinterpret_cast<const char*>(gluErrorString(error)));
    std::fflush(stdout);
    destoryDisplayList(ids);
    // The old ids were deleted above; the mesh must not keep them.
    if (m_mesh)
        m_mesh->displayLists.clear();
    if (error == GL_OUT_OF_MEMORY)
    {
        // Set before the throw so that a caller who catches it can still ask isUnrenderable();
        // setting another mesh clears it.
        m_unrenderable = true;
        throw std::bad_alloc();
    }
    return static_cast<int>(error);
}

void RenderMesh::render()
{
    if (!m_mesh)
        return;
    // Lists made in this frame are drawn in it too: a view that keeps its last frame would
    // otherwise go on showing it without the mesh.
    if (m_mesh->displayLists.empty() && generateDisplayList(FrameCut::flag()) != 0)
        return;
    for (std::uint32_t id : m_mesh->displayLists)
    {
        // Asked before each list, so a cut that arrives in mid-frame costs at most the list being
        // drawn.
        if (FrameCut::cut())
            return;
        glCallList(id);
        if (drawProbe())
            drawProbe()();
    }
}

void RenderMesh::destoryDisplayList(cwmesh::Mesh* mesh)
{
    if (!mesh)
        return;
    // The mesh's one destroy callback: its pick index goes with its lists.
    TriangleBvh::invalidate(mesh);
    for (std::uint32_t id : mesh->displayLists)
        glDeleteLists(id, 1);
}

void RenderMesh::destoryDisplayList(std::vector<unsigned int>& ids)
{
    // The id of a failed glGenLists may be among these, hence the check.
    for (unsigned int id : ids)
        if (isList(id))
            glDeleteLists(id, 1);
    ids.clear();
}

void RenderMesh::invalidatePickIndex(const cwmesh::Mesh* mesh)
{
    TriangleBvh::invalidate(mesh);
}

bool RenderMesh::pointPick(const cwmesh::Ray& ray, std::vector<PickResult>& hits) const
{
    // Cleared before any early return, so a miss never leaves the hits of an earlier pick behind.
    hits.clear();
    if (!m_mesh || !cwmesh::Math::intersects(ray, m_mesh->aabb).first)
        return false;
    std::vector<std::uint32_t> candidates;
    // The index only narrows the choice; each candidate still gets the exact triangle test below.
    TriangleBvh::forMesh(m_mesh)->candidates(ray, candidates);
    // In index order, as a scan of every triangle meets them, so that hits at equal
    // distances come out of the sort in the order they always did.
    std::sort(candidates.begin(), candidates.end());
    const auto& vertices = m_mesh->vertices;
    const auto& indices = m_mesh->indices;
    for (std::uint32_t i : candidates)
    {
        const cwmesh::Vector3& normal = m_mesh->normals[i];
        // Back faces and faces seen edge-on cannot be under the mouse.
        if (normal.dotProduct(ray.direction) >= -0.001f)
            continue;
        const std::size_t first = 3 * std::size_t(i);
        const auto hit = cwmesh::Math::intersects(ray, vertices[indices[first]], vertices[indices[first + 1]],
                                                  vertices[indices[first + 2]]);
        // A parameter of zero or less lies at or behind the ray's origin.
        if (hit.first && hit.second > 0.0f)
            hits.push_back({hit.second, i, ray.getPoint(hit.second), normal});
    }
    std::sort(hits.begin(), hits.end(), pickResultComp);
    return !hits.empty();
}

bool RenderMesh::rectanglePick(const cwmesh::Matrix4& modelView, const double* projection, const int* viewport,
                               const cwmesh::Vector2& a, const cwmesh::Vector2& b) const
{
    if (!m_mesh)
        return false;
    // The two corners may come in any order, but must be in the window coordinates gluProject
    // yields for this viewport.
    const Rect rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    cwmesh::Vector2 boxMin, boxMax;
    PublicFunc::projectAABB(m_mesh->aabb, modelView, projection, viewport, boxMin, boxMax);
    // Skips projecting the triangles when the mesh's projected box misses the rectangle. The
    // strict comparisons keep a box that merely touches its border.
    if (boxMin.x > rect.maxX || boxMax.x < rect.minX || boxMin.y > rect.maxY || boxMax.y < rect.minY)
        return false;

    double gl[16];
    PublicFunc::toGLMatrix(modelView, gl);
    const std::size_t count = m_mesh->triangleCount();
    for (std::size_t i = 0; i < count; ++i)
    {
        cwmesh::Vector2 t[3];
        for (int k = 0; k < 3; ++k)
        {
            const cwmesh::Vector3& v = m_mesh->vertices[m_mesh->indices[3 * i + k]];
            double x = 0.0, y = 0.0, z = 0.0;
            gluProject(v.x, v.y, v.z, gl, projection, viewport, &x, &y, &z);
            t[k] = cwmesh::Vector2(static_cast<float>(x), static_cast<float>(y));
        }
        // Neither the facing nor the depth is looked at, so hidden and back-facing triangles count
        // as well.
        if (triangleTouchesRect(t, rect))
            return true;
    }
    return false;
}

bool pickResultComp(const RenderMesh::PickResult& x, const RenderMesh::PickResult& y)
{
    // Strictly less, as std::sort requires; equal distances must compare false both ways.
    return x.distance < y.distance;
}

} // namespace graph

