/*
 * Stores a triangle mesh and derives from it a bounding box, cached OpenGL display lists, merged
 * copies and ray picks. Index triple i uses normal i, and drawing, merging and picking all rely on
 * that pairing. The display lists are compiled on first request and kept until cleared. The box
 * changes only in updateBoundingBox and centerModel, so after positions are edited or merged it
 * must be updated before centring or picking.
 */
#include "core/ModelData.h"

#include "core/Assert.h"
#include "core/Math.h"

#include <GL/gl.h>
#include <QDebug>
#include <cfloat>

namespace cwrepair {

namespace {
const unsigned int kTrianglesPerList = 10000;

// Needs the context that owns the lists to be current whenever names holds a nonzero entry. The
// names are forgotten even where glIsList denies them.
void deleteLists(std::vector<int32_t>& names)
{
    for (int32_t name : names) {
        if (name != 0 && glIsList(static_cast<GLuint>(name)))
            glDeleteLists(static_cast<GLuint>(name), 1);
    }
    names.clear();
}

// On success both the list and the primitive are left open: the caller must call glEnd and then
// glEndList. The name is stored before compiling, so the clear functions can release it after a
// later failure.
bool startList(std::vector<int32_t>& names, GLenum primitive)
{
    const GLuint name = glGenLists(1);
    if (name == 0) {
        qCritical() << "ModelData: Failed to Gen Display List.";
        return false;
    }
    names.push_back(static_cast<int32_t>(name));
    glNewList(name, GL_COMPILE);
    glBegin(primitive);
    return true;
}

// Logs and reports a pending GL error; the caller then drops the lists it built.
bool reportGLError()
{
    std::string message;
    const unsigned int code = ModelData::getGLError(message);
    if (code == 0)
        return false;
    qCritical() << "GL Error: Error Code(" << code << "), Error Message(" << message.c_str() << ")";
    return true;
}
} // namespace

ModelData::ModelData() : m_aabb(AABB::invalidAABB) {}

ModelData::~ModelData()
{
    clear();
}

void ModelData::clear()
{
    clearNormalDisplayList();
    clearNormalOutlineDisplayList();
    m_positions.clear();
    m_normals.clear();
    m_indices.clear();
}

void ModelData::clearNormalDisplayList()
{
    deleteLists(m_normalLists);
}

void ModelData::clearNormalOutlineDisplayList()
{
    deleteLists(m_outlineLists);
}

void ModelData::updateBoundingBox()
{
    // Starting afresh lets removed points stop counting; a store without positions keeps the
    // invalid box.
    m_aabb = AABB::invalidAABB;
    for (const Vector3& p : m_positions)
        m_aabb.merge(AABB(p, p));
}

// Trusts the stored box, so call updateBoundingBox first. The box is shifted by the same vector as
// the points, which saves a second scan.
void ModelData::centerModel()
{
    const Vector3 c = m_aabb.getCenter();
    for (Vector3& p : m_positions)
        p -= c;
    m_aabb = AABB(m_aabb.getMin() - c, m_aabb.getMax() - c);
}

bool ModelData::formNormalDisplayLists()
{
    clearNormalDisplayList();
    if (!startList(m_normalLists, GL_TRIANGLES))
        return false;

    // Large models are split over several lists so that no single list has to hold
    // the whole mesh; the first list takes one triangle more than the later ones.
    const size_t triangles = m_indices.size() / 3;
    unsigned int counter = 0;
    for (size_t i = 0; i < triangles; ++i) {
        const Vector3& n = m_normals.at(i);
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = m_positions.at(m_indices[3 * i + k]);
            glNormal3f(n.x, n.y, n.z);
            glVertex3f(p.x, p.y, p.z);
        }
        // The counter is tested before it is raised. Starting at 0, the first list closes on its
        // 10001st triangle; later lists start at 1 and close on their 10000th. So 25000 triangles
        // give lists of 10001, 10000 and 4999.
        if (counter >= kTrianglesPerList) {
            glEnd();
            glEndList();
            // Errors are read only after glEnd, because glGetError may not be called between
            // glBegin and glEnd. A failure drops the earlier lists too, so that no partial mesh is
            // cached.
            if (reportGLError() || !startList(m_normalLists, GL_TRIANGLES)) {
                clearNormalDisplayList();
                return false;
            }
            counter = 1;
        } else {
            ++counter;
        }
    }
    glEnd();
    glEndList();
    if (reportGLError()) {
        clearNormalDisplayList();
        return false;
    }
    return true;
}

bool ModelData::formNormalOutlineDisplayLists()
{
    clearNormalOutlineDisplayList();
    if (!startList(m_outlineLists, GL_LINES))
        return false;
    const size_t triangles = m_indices.size() / 3;
    for (size_t i = 0; i < triangles; ++i) {
        const Vector3& n = m_normals.at(i);
        glNormal3f(n.x, n.y, n.z);
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = m_positions.at(m_indices[3 * i + k]);
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
    glEndList();
    if (reportGLError()) {
        clearNormalOutlineDisplayList();
        return false;
    }
    return true;
}

// An empty list vector means not built, so a failed build is tried again at the next call. Changed
// geometry shows only after clearNormalDisplayList. The returned reference follows later rebuilds
// and clears.
const std::vector<int32_t>& ModelData::getNormalDisplayIndex()
{
    if (m_normalLists.empty())
        formNormalDisplayLists();
    return m_normalLists;
}

const std::vector<int32_t>& ModelData::getNormalOutlineDisplayIndex()
{
    if (m_outlineLists.empty())
        formNormalOutlineDisplayLists();
    return m_outlineLists;
}

// Leaves message untouched and returns false for a code without an entry.
bool ModelData::glErrorText(unsigned int code, std::string& message)
{
    static const struct
    {
        unsigned int code;
        const char* text;
    } kTexts[] = {
        {GL_INVALID_ENUM, "OpenGL Error:  GL_INVALID_ENUM"},
        {GL_INVALID_VALUE, "OpenGL Error:  GL_INVALID_VALUE"},
        {GL_STACK_OVERFLOW, "OpenGL Error:  GL_STACK_OVERFLOW"},
        {GL_STACK_UNDERFLOW, "OpenGL Error:  GL_STACK_UNDERFLOW"},
        {GL_OUT_OF_MEMORY, "OpenGL Error:  GL_OUT_OF_MEMORY\nModel is too large to render on your graphics "
                           "card.\nAttemping To Draw Sparse Triangles."},
        {0x0506, "OpenGL Error:  GL_INVALID_FRAMEBUFFER_OPERATION"},
    };
    for (const auto& entry : kTexts) {
        if (entry.code == code) {
            message = entry.text;
            return true;
        }
    }
    return false;
}

unsigned int ModelData::getGLError(std::string& message)
{
    // Reading the error also resets it, so a second call would not report the same one again.
    const unsigned int code = glGetError();
    glErrorText(code, message);
    return code;
}

// Appends a transformed copy of the source and returns how many triangles were added. Neither the
// box nor the display lists are refreshed here.
int ModelData::merge(const ModelDataInfo& dataInfo)
{
    CWREPAIR_ASSERT(dataInfo.data);
    const ModelData& source = *dataInfo.data;
    // Must be taken before positions are appended: with 8 positions already stored, the source's
    // index 2 becomes 10.
    const uint32_t offset = static_cast<uint32_t>(m_positions.size());

    // The moved points go into a separate vector, because inserting a vector's own range into
    // itself is not allowed when source is this store.
    std::vector<Vector3> moved;
    moved.reserve(source.m_positions.size());
    for (const Vector3& p : source.m_positions)
        moved.push_back(dataInfo.transform * p);

    // Copy the indices first: source may be this very store.
    const std::vector<uint32_t> indices = source.m_indices;
    const size_t triangles = indices.size() / 3;
    for (size_t k = 0; k < triangles; ++k) {
        // Normals are worked out again from the moved corners, since the transform may rotate or
        // stretch the faces.
        const Vector3 n = Math::calculateFaceNormal(moved.at(indices[3 * k]), moved.at(indices[3 * k + 1]),
                                                    moved.at(indices[3 * k + 2]));
        m_normals.push_back(n.normalisedCopy());
    }
    m_positions.insert(m_positions.end(), moved.begin(), moved.end());
    for (uint32_t index : indices)
        m_indices.push_back(index + offset);
    return static_cast<int>(triangles);
}

// point and normal are meaningful only when true is returned. distance counts in lengths of the
// ray's direction, and equals world units only if that is a unit vector.
bool ModelData::pickFace(const Ray& ray, float& distance, Vector3& point, Vector3& normal) const
{
    distance = FLT_MAX;
    // A ray that misses the box skips every triangle, so an outdated box can hide faces.
    if (!Math::intersects(ray, m_aabb).first)
        return false;

    bool result = false;
    const size_t triangles = std::min(m_indices.size() / 3, m_normals.size());
    for (size_t i = 0; i < triangles; ++i) {
        // Skips faces turned away from the ray or nearly edge-on. For direction (0, 0, -1), normal
        // (0, 0, 1) gives -1 and is tested, while (1, 0, 0) gives 0 and is skipped.
        if (m_normals[i].dotProduct(ray.getDirection()) >= -0.0001f)
            continue;
        const auto hit = Math::intersects(ray, m_positions.at(m_indices[3 * i]), m_positions.at(m_indices[3 * i + 1]),
                                          m_positions.at(m_indices[3 * i + 2]));
        // The triangle test is two-sided in distance too; a face behind the eye is not picked.
        if (!hit.first || hit.second < 0.0f)
            continue;
        result = true;
        // The strict comparison keeps the earlier triangle when two are equally near.
        if (hit.second < distance) {
            distance = hit.second;
            normal = m_normals[i];
        }
    }
    point = ray.getOrigin() + ray.getDirection() * distance;
    return result;
}

} // namespace cwrepair
