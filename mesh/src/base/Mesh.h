#pragma once

#include "base/AABB.h"
#include "base/Plane.h"
#include "base/Triangle.h"
#include "base/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cwmesh
{

// The one indexed triangle mesh of the program, always held in a std::shared_ptr and
// placed by a separate Matrix4. Triangle i is indices[3i..3i+2] with normals[i].
class Mesh
{
public:
    using DestroyCallback = void (*)(Mesh*);

    std::string name;
    AABB aabb;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<std::uint32_t> indices;
    // Display-list ids the drawing code compiled for this mesh; released through destoryCB.
    std::vector<std::uint32_t> displayLists;
    DestroyCallback destoryCB = nullptr;
    // Resting plane found on loading; zero normal when none was stored.
    Plane maxPlane;

    Mesh() = default;
    explicit Mesh(const std::string& meshName) : name(meshName) {}
    // Copies take the geometry only: display lists and their release callback belong to the mesh
    // that compiled them, so two meshes never release the same lists.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    virtual ~Mesh();

    std::size_t triangleCount() const { return indices.size() / 3; }

    // Returns the storage, not just the size, so large models free memory at once.
    void clear();
    Triangle getTriangle(std::size_t i) const;
    void getTriangle(std::size_t i, Vector3& a, Vector3& b, Vector3& c) const;
    void generateNormal();
    void updateBoundingBox();
    // Both use the stored box, which must be current.
    void centerMesh();
    void platformMesh();
    bool isValid() const;
    void setMaxPlane(const Plane& plane);
    void setMaxPlane(const Vector3& normal, float d);
    void setDestoryCB(DestroyCallback callback) { destoryCB = callback; }
};

} // namespace cwmesh
