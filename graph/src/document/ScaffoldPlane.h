#pragma once

#include "Color.h"
#include "Model.h"
#include "RenderMesh.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace graph
{

// The plate record of a scaffold level, stored in project files as four 32-bit values.
struct ScaffoldPlaneParam
{
    // The plate's top in the level's frame; its bottom lies one thickness lower.
    float height = 0.0f;
    float thickness = 0.5f;
    // 0 a box of the plate's width and depth (the only kind with a mesh); 2 scaled in z
    // only; anything else not scaled.
    std::int32_t kind = 0;
    // Carried through project files unchanged.
    float reserved = 1.0f;
};

// The raised plate of a scaffold level: a unit cube stretched to the plate. Drawn, boxed
// and exported with the models, never picked.
class ScaffoldPlane : public Model
{
public:
    ScaffoldPlane() : ScaffoldPlane(0.0f, 0.0f) {}
    ScaffoldPlane(float width, float depth);
    // Shares the mesh.
    ScaffoldPlane(const ScaffoldPlane& other);
    ~ScaffoldPlane() override = default;

    void setPlaneParam(const ScaffoldPlaneParam& param);
    const ScaffoldPlaneParam& planeParam() const { return m_param; }
    void setPlaneSize(float width, float depth);
    float width() const { return m_width; }
    float depth() const { return m_depth; }
    void updateMesh();
    // Empty for plates other than kind 0.
    std::shared_ptr<cwmesh::Mesh> mesh();
    // The mesh with its placement in the world (the level's base height included).
    std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4> meshInfo();
    // Plates and columns share one colour rule: the selection's support colours, in
    // scaffold editing the support colour, else the right head's model colour.
    static Color scaffoldColor(int status, const Scene* scene);
    // Pushes the matrix and attributes and sets the colour up, lit or translucent (mode 2).
    static void beginScaffoldRender(ModelRenderMode mode, float alpha, int status, const Scene* scene);
    // Nothing calls it: plates with holes are not built.
    static std::shared_ptr<cwmesh::Mesh> makePlaneWidthHexagonHole(float width, float depth);

    void render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight,
                float alpha) override;
    // Invalid for a plate without a mesh.
    const cwmesh::AABB& aabb() const override;
    cwmesh::AABB projectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport,
                                bool withSupports) const override;
    bool pointPick(PickInfo& info, const cwmesh::Ray& ray) override;
    bool pointPickSupport(PickInfo& info, const cwmesh::Ray& ray) override;
    bool rectanglePick(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Matrix4& view,
                       const double* projection, const int* viewport) override;
    bool rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                              const cwmesh::Matrix4& view, const double* projection, const int* viewport) override;
    cwmesh::Vector3 modelCenter() const override;

private:
    // The mesh is built without a context; its display lists wait for the first draw.
    const std::shared_ptr<cwmesh::Mesh>& currentMesh() const;

    mutable bool m_meshOutdated = true;
    float m_width = 0.0f;
    float m_depth = 0.0f;
    ScaffoldPlaneParam m_param;
    mutable std::shared_ptr<cwmesh::Mesh> m_mesh;
    RenderMesh m_renderMesh;
};

} // namespace graph
