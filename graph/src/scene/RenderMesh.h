#pragma once

#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "base/Ray.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace graph
{

// Drawable form of a shared mesh. The display lists are kept in the mesh, so every
// holder of the same mesh draws the same lists; the mesh's destroy callback frees them.
class RenderMesh
{
public:
    struct PickResult
    {
        // Ray parameter of the hit, in units of the ray.
        float distance = 0.0f;
        std::uint32_t triangle = 0;
        cwmesh::Vector3 point;
        // The face normal as stored in the mesh.
        cwmesh::Vector3 normal;
    };

    // Triangles per display list: large meshes compile into several lists.
    static constexpr std::size_t trianglesPerList = 10000;

    RenderMesh() = default;
    explicit RenderMesh(const std::shared_ptr<cwmesh::Mesh>& mesh);

    // Compiles the lists of a mesh that has none, stopped by the frame's cut (FrameCut).
    void setMesh(const std::shared_ptr<cwmesh::Mesh>& mesh);
    const std::shared_ptr<cwmesh::Mesh>& mesh() const { return m_mesh; }
    bool isUnrenderable() const { return m_unrenderable; }

    // Returned when `stop` was set: the lists made so far are deleted again.
    static constexpr int kStopped = -1;

    // 0 success, 1 no list could be made, kStopped, else the OpenGL error code. Throws
    // std::bad_alloc when OpenGL runs out of memory. `stop` is looked at between lists.
    int generateDisplayList(const std::atomic<bool>* stop = nullptr);
    // Compiles the lists of a mesh that has none yet, for every later holder to draw.
    static int compile(const std::shared_ptr<cwmesh::Mesh>& mesh, const std::atomic<bool>* stop);
    // Draws the lists, up to the frame's cut (FrameCut); a mesh without lists compiles them
    // instead, stopped by the cut.
    void render();

    static void destoryDisplayList(cwmesh::Mesh* mesh);
    static void destoryDisplayList(std::vector<unsigned int>& ids);

    // Code that moves vertices or rewrites indices of a mesh in place calls this before the
    // next pick. Replacing the arrays, or recompiling the lists, is noticed without it.
    static void invalidatePickIndex(const cwmesh::Mesh* mesh);

    // The ray in the mesh's own coordinates; all hits in front of the origin, nearest first.
    // The first pick of a mesh builds its pick index (a bounding-volume hierarchy, about
    // 12 bytes per triangle) that every holder of the mesh then shares.
    bool pointPick(const cwmesh::Ray& ray, std::vector<PickResult>& hits) const;
    bool rectanglePick(const cwmesh::Matrix4& modelView, const double* projection, const int* viewport,
                       const cwmesh::Vector2& a, const cwmesh::Vector2& b) const;

    // Test hook: replaces glGetError while lists are compiled, so that an out-of-memory
    // condition can be provoked. An empty function restores the real call.
    static void setErrorProbe(std::function<unsigned int()> probe);
    // Test hook: runs after each display list render() draws. An empty function removes it.
    static void setDrawProbe(std::function<void()> probe);

private:
    bool m_unrenderable = false;
    std::shared_ptr<cwmesh::Mesh> m_mesh;
};

bool pickResultComp(const RenderMesh::PickResult& x, const RenderMesh::PickResult& y);

} // namespace graph
