#pragma once

#include "PickInfo.h"
#include "RenderMesh.h"
#include "base/AABB.h"
#include "base/Matrix4.h"
#include "base/Plane.h"
#include "base/Ray.h"
#include "base/Vector3.h"

namespace graph
{

class Scene;

// The cut tool's disc: a thin cylinder lying in the cutting plane, fitted to the model
// being cut. The edit manager owns it; the scene draws and picks it.
class CutPlane
{
public:
    // Hidden, with the default plane.
    CutPlane();
    // Visible, with the given plane.
    CutPlane(const cwmesh::Vector3& normal, float d);
    CutPlane(const CutPlane&) = delete;
    CutPlane& operator=(const CutPlane&) = delete;

    void show();
    void hide();
    bool isVisible() const { return m_visible; }
    void needRerender();
    void needUpdate();
    void update(const cwmesh::Plane& plane);
    void update(const cwmesh::Vector3& normal, float d);
    const cwmesh::Plane& plane() const { return m_plane; }
    // Radius |half size| + 5, at least 5; the mesh is rebuilt only beyond 0.001.
    void setCutAABB(const cwmesh::AABB& box);
    float radius() const { return m_radius; }
    const cwmesh::Vector3& centre() const { return m_centre; }
    const std::shared_ptr<cwmesh::Mesh>& discMesh() const { return m_disc.mesh(); }
    void render();
    void beginRender();
    void endRender();
    void updateTransform();
    const cwmesh::Matrix4& transform() const { return m_transform; }
    // Point and normal in the disc's own frame; the pointers of info are left alone.
    bool pointPick(PickInfo& info, const cwmesh::Ray& ray) const;
    void setPicked(bool picked);
    bool isPicked() const { return m_picked; }
    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

private:
    bool m_visible = false;
    bool m_transformDirty = true;
    bool m_drawPending = true;
    bool m_picked = false;
    cwmesh::AABB m_box;
    cwmesh::Plane m_plane;
    float m_radius = 1.0f;
    cwmesh::Vector3 m_centre;
    RenderMesh m_disc;
    cwmesh::Matrix4 m_transform;
    Scene* m_scene = nullptr;
};

} // namespace graph
