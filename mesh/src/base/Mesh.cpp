/*
 * Manages the geometry of an indexed mesh: copying, releasing, normals, bounding box and shifts of
 * position. The box is stored, not computed on demand, so after vertices change updateBoundingBox
 * has to run before centerMesh or platformMesh. Those two move vertices and box together and so
 * keep it current.
 */
#include "base/Mesh.h"

#include "MeshIO.h"

namespace cwmesh
{

Mesh::Mesh(const Mesh& other)
    : name(other.name), aabb(other.aabb), vertices(other.vertices), normals(other.normals),
      indices(other.indices), maxPlane(other.maxPlane)
{
}

Mesh& Mesh::operator=(const Mesh& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    aabb = other.aabb;
    vertices = other.vertices;
    normals = other.normals;
    indices = other.indices;
    maxPlane = other.maxPlane;
    // The target's own display lists and callback stay untouched.
    return *this;
}

Mesh::~Mesh()
{
    // The callback releases drawing resources while the geometry is still intact.
    if (destoryCB)
        destoryCB(this);
    clear();
}

void Mesh::clear()
{
    // Swapping with an empty temporary frees the capacity, which vector::clear would keep. The
    // name, box, resting plane and display lists remain.
    std::vector<Vector3>().swap(vertices);
    std::vector<std::uint32_t>().swap(indices);
    std::vector<Vector3>().swap(normals);
}

Triangle Mesh::getTriangle(std::size_t i) const
{
    // Needs i below triangleCount() and a normal for it; the overload below does without normals.
    return Triangle(normals[i], vertices[indices[3 * i]], vertices[indices[3 * i + 1]],
                    vertices[indices[3 * i + 2]]);
}

void Mesh::getTriangle(std::size_t i, Vector3& a, Vector3& b, Vector3& c) const
{
    a = vertices[indices[3 * i]];
    b = vertices[indices[3 * i + 1]];
    c = vertices[indices[3 * i + 2]];
}

void Mesh::generateNormal()
{
    generateFaceNormals(normals, vertices, indices);
}

void Mesh::updateBoundingBox()
{
    // A mesh without vertices ends with the invalid box.
    AABB box = AABB::invalid;
    for (const Vector3& p : vertices)
    {
        box.min.x = p.x < box.min.x ? p.x : box.min.x;
        box.min.y = p.y < box.min.y ? p.y : box.min.y;
        box.min.z = p.z < box.min.z ? p.z : box.min.z;
        box.max.x = p.x > box.max.x ? p.x : box.max.x;
        box.max.y = p.y > box.max.y ? p.y : box.max.y;
        box.max.z = p.z > box.max.z ? p.z : box.max.z;
    }
    aabb = box;
}

void Mesh::centerMesh()
{
    // The centre is that of the box, not the average of the vertices, so dense regions do not pull
    // it.
    const Vector3 centre = aabb.getCenter();
    for (Vector3& p : vertices)
        p -= centre;
    aabb.translate(-centre);
}

void Mesh::platformMesh()
{
    const float minZ = aabb.min.z;
    // Sets the lowest point on z = 0: with minZ = -3 every vertex rises by 3.
    for (Vector3& p : vertices)
        p.z -= minZ;
    aabb.translate(Vector3(0.0f, 0.0f, -minZ));
}

bool Mesh::isValid() const
{
    // Checks only that the arrays hold something, not that the indices are in range or the normals
    // match the triangles.
    return !vertices.empty() && !indices.empty() && !normals.empty();
}

void Mesh::setMaxPlane(const Plane& plane)
{
    setMaxPlane(plane.normal, plane.d);
}

void Mesh::setMaxPlane(const Vector3& normal, float d)
{
    maxPlane.normal = normal;
    maxPlane.d = d;
}

} // namespace cwmesh
