/*
 * Lets a user pick faces and vertices in the view and edit the mesh through those picks. pickFace
 * casts a ray and remembers the nearest face in m_pickedFace, which the delete, hide and flip
 * operations then work on. pickFacePnt uses OpenGL selection, so it needs a current context, and
 * collects vertices in m_pickedVertices until addFace turns three of them into a face. Edits
 * finish by rebuilding the display lists, so that the drawing follows the mesh.
 */
#include "core/Math.h"
#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"
#include "core/Util.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cfloat>
#include <cstdio>
#include <deque>
#include <limits>

namespace cwrepair {

namespace {
// Counted in GLuint values. A hit on one named point takes four (name count, nearest depth,
// farthest depth, name), so 256 hits fit; with more, glRenderMode reports a negative count and the
// pick fails.
const GLsizei kSelectBuffer = 1024;
const GLuint kPickName = 30000;

// The chosen name of a selection: the first name of the record nearest the eye; -1
// when there is none. Records running past the hits' end are not read.
int64_t nearestName(const GLuint* buffer, GLint hits, GLsizei size)
{
    GLuint best = std::numeric_limits<GLuint>::max();
    // Wider than GLuint, so that -1 cannot be mistaken for a name.
    int64_t chosen = -1;
    GLsizei at = 0;
    for (GLint h = 0; h < hits; ++h) {
        if (at + 3 > size)
            break;
        const GLuint names = buffer[at];
        const GLuint depth = buffer[at + 1];
        if (names > 0 && at + 3 < size && depth < best) {
            best = depth;
            chosen = buffer[at + 3];
        }
        // Records vary in length: three header values, then the names. For 1, 500, 600, 7, 1, 200,
        // 300, 9 the second record starts at 4, and its smaller depth of 200 makes 9 the result.
        at += 3 + static_cast<GLsizei>(names);
    }
    return chosen;
}
} // namespace

// The outputs describe a hit only when true is returned. A miss leaves m_pickedFace at the earlier
// pick.
bool ModelRepairData::pickFace(const Ray& ray, float& distance, Vector3& point, Vector3& normal)
{
    distance = FLT_MAX;
    if (!Math::intersects(ray, m_aabb).first)
        return false;
    bool result = false;
    for (Face* f : m_faces) {
        if (f->m_flags & (FLAG_DELETED | FACE_HIDDEN))
            continue;
        // The negated comparison below also rejects a distance that is NaN.
        const auto hit = Math::intersects(ray, positionOf(f->m_vert[0]),
                                          positionOf(f->m_vert[1]), positionOf(f->m_vert[2]));
        // Faces are hit from either side, but never behind the eye.
        if (!hit.first || !(hit.second >= 0.0f))
            continue;
        result = true;
        if (hit.second < distance) {
            distance = hit.second;
            normal = f->m_normal;
            m_pickedFace = f;
        }
    }
    point = ray.getOrigin() + ray.getDirection() * distance;
    return result;
}

// Draws the vertices as named points in selection mode, clipped to a 10 by 10 pixel window around
// screenPoint, and takes the nearest. Selection does no depth test against faces, so vertices
// behind a surface can be picked too.
bool ModelRepairData::pickFacePnt(Vector2 screenPoint, Vector3& position, float aspect, float zNear, float zFar,
                                  const Matrix4& view)
{
    GLuint buffer[kSelectBuffer] = {};
    glSelectBuffer(kSelectBuffer, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    // glLoadName needs a name on the stack to replace; this one only fills the place until the
    // first vertex.
    glPushName(kPickName);

    GLint viewport[4];
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Both matrices are loaded below; both are given back as they were.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Has to come before the perspective, as it narrows the finished projection to the window. It
    // expects y counted from the bottom of the viewport.
    gluPickMatrix(screenPoint.x, screenPoint.y, 10, 10, viewport);
    gluPerspective(45, aspect, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    double matrix[16];
    Util::toGLMatrix(view, matrix);
    glMultMatrixd(matrix);

    glPointSize(5);
    for (const Vertex* v : m_vertices) {
        // Names cannot be changed between glBegin and glEnd, so every vertex gets a pair of its
        // own.
        glLoadName(static_cast<GLuint>(v->m_id));
        const Vector3& p = positionOf(static_cast<std::size_t>(v->m_id));
        glBegin(GL_POINTS);
        glVertex3f(p.x, p.y, p.z);
        glEnd();
    }
    glPopName();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    glFlush();
    // Leaving selection mode returns the number of hits, or a negative number when the buffer
    // overflowed; both that and zero count as no pick.
    const GLint hits = glRenderMode(GL_RENDER);
    if (hits <= 0)
        return false;
    const int64_t chosen = nearestName(buffer, hits, kSelectBuffer);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= m_vertices.size())
        return false;
    position = positionOf(static_cast<std::size_t>(chosen));
    appendUnique(m_pickedVertices, static_cast<uint32_t>(chosen));
    return true;
}

std::string ModelRepairData::getPickedFaceInfo() const
{
    if (!m_pickedFace)
        return "no picked";
    const Face& f = *m_pickedFace;
    // Seven 32-bit numbers of at most 11 characters and 24 characters of fixed text need 102 bytes
    // with the terminator.
    char text[160];
    std::snprintf(text, sizeof text, "ID:%d Vid: %d, %d, %d, Eid: %d, %d, %d", f.m_id, f.m_vert[0], f.m_vert[1],
                  f.m_vert[2], f.m_edge[0], f.m_edge[1], f.m_edge[2]);
    return text;
}

bool ModelRepairData::delSelFace()
{
    if (m_pickedFace) {
        m_pickedFace->m_flags |= FLAG_DELETED;
        std::vector<unsigned int> deleted{static_cast<unsigned int>(m_pickedFace->m_id)};
        updateAdjFaceForDelFace(deleted);
    }
    return formNormalDisplayLists();
}

bool ModelRepairData::hideFace()
{
    if (m_pickedFace) {
        m_pickedFace->m_flags |= FACE_HIDDEN;
        for (int32_t n : m_pickedFace->m_neighbors)
            faceAt(n)->m_flags |= FACE_HIDDEN;
    }
    return formNormalDisplayLists();
}

bool ModelRepairData::showAll()
{
    for (Face* f : m_faces) {
        if (!f->isDeleted())
            f->m_flags &= ~FACE_HIDDEN;
    }
    return formNormalDisplayLists();
}

// Flips the picked face and carries the new orientation outward, breadth first, over edges shared
// by exactly two faces. A face is queued only after its own turn is settled, so its neighbours are
// compared with its final winding.
void ModelRepairData::antiFaceNormal()
{
    clearFaceVisitFlag();
    if (!m_pickedFace)
        return;
    m_pickedFace->flip(m_positions);
    m_pickedFace->m_flags |= FLAG_VISITED;
    std::deque<int32_t> queue{m_pickedFace->m_id};
    while (!queue.empty()) {
        const Face* f = faceAt(queue.front());
        queue.pop_front();
        for (int k = 0; k < 3; ++k) {
            // Relies on m_edge[k] being the side from vertex k to the next one.
            const int32_t a = f->m_vert[k], b = f->m_vert[(k + 1) % 3];
            const Vector3 d = positionOf(b) - positionOf(a);
            const Edge* e = edgeAt(f->m_edge[k]);
            if (e->m_faces.size() != 2)
                continue;
            for (int32_t gid : e->m_faces) {
                Face* g = faceAt(gid);
                if (g == f || (g->m_flags & (FLAG_VISITED | FLAG_DELETED)) || g->m_neighbors.size() > 3)
                    continue;
                // Finds where g starts the shared edge: just after its vertex that is not on it.
                // For edge 3-5, g = (3, 7, 5) has the odd vertex at 1, so from is 2 and g runs 5
                // to 3.
                int from = -1;
                for (int s = 0; s < 3 && from < 0; ++s) {
                    if (g->m_vert[s] != a && g->m_vert[s] != b)
                        from = (s + 1) % 3;
                }
                // All corners of g lie on the edge's two vertices, so it has no direction to
                // compare and the walk does not go on through it.
                if (from < 0) {
                    g->m_flags |= FLAG_VISITED;
                    continue;
                }
                // g runs the edge from its vertex after the odd one to the next.
                const Vector3 d2 = positionOf(g->m_vert[(from + 1) % 3]) - positionOf(g->m_vert[from]);
                // Neighbours wound alike run their shared edge in opposite directions; the same
                // direction together with opposed normals means g still faces the old way.
                if (d.dotProduct(d2) > 0.0f && double(f->m_normal.dotProduct(g->m_normal)) < -0.1)
                    g->flip(m_positions);
                queue.push_back(gid);
                g->m_flags |= FLAG_VISITED;
            }
        }
    }
    // The automatic winding pass is not run here: it would turn a closed piece back
    // the way it faced, undoing what was asked for.
    formNormalDisplayLists();
}

void ModelRepairData::addFace()
{
    // With fewer than three picks nothing is cleared, so picking can go on.
    if (m_pickedVertices.size() != 3)
        return;
    const uint32_t p0 = m_pickedVertices[0], p1 = m_pickedVertices[1], p2 = m_pickedVertices[2];
    if (p0 == p1 || p1 == p2 || p0 == p2) {
        m_pickedVertices.clear();
        return;
    }
    // The corners are passed on in the order they were picked.
    Face* f = appendHoleFace(static_cast<int>(p0), static_cast<int>(p1), static_cast<int>(p2));
    updateTopologyForAddFace({f});
    m_pickedVertices.clear();
    formNormalDisplayLists();
}

} // namespace cwrepair
