#pragma once

#include "Color.h"
#include "Model.h"
#include "RenderMesh.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace graph
{

// A triangle mesh placed on the plate. The mesh is shared with duplicates, undo
// commands and the render mesh, so all of them draw the same display lists.
class MeshModel : public Model
{
public:
    // Compiles the mesh's lists when it has none: a current OpenGL context is needed.
    explicit MeshModel(const std::shared_ptr<cwmesh::Mesh>& mesh);
    // Shares the mesh; the copy has no error edges of its own.
    MeshModel(const MeshModel& other);
    ~MeshModel() override;

    void render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight,
                float alpha) override;
    void renderForImage() override;
    void renderSupportForImage() override;
    bool isUnrenderable() const override;
    const cwmesh::AABB& aabb() const override;
    cwmesh::AABB projectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport,
                                bool withSupports) const override;
    ModelPtr duplicate() const override;
    bool pointPick(PickInfo& info, const cwmesh::Ray& ray) override;
    bool pointPickSupport(PickInfo& info, const cwmesh::Ray& ray) override;
    bool rectanglePick(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Matrix4& view,
                       const double* projection, const int* viewport) override;
    bool rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                              const cwmesh::Matrix4& view, const double* projection, const int* viewport) override;
    cwmesh::Vector3 modelCenter() const override;

    void beginRender(ModelRenderMode mode);
    void endRender();
    void renderShaderWithOutline(const Color& outline);
    void renderErrorEdge();
    void renderOutline();
    void prepareModelColor();

    void showSteep(bool show);
    bool isSteepShown() const { return m_showSteep; }
    void setSteepSinValue(float sine) { m_steepSin = sine; }
    float steepSinValue() const { return m_steepSin; }
    void setDisplayMode(DisplayMode mode);
    DisplayMode displayMode() const { return m_displayMode; }
    void setErrorFlag(ErrorFlag flag) { m_errorFlag = flag; }
    ErrorFlag errorFlag() const { return m_errorFlag; }

    std::string name() const;
    const std::shared_ptr<cwmesh::Mesh>& mesh() const { return m_renderMesh.mesh(); }
    void setErrorEdges(const std::vector<cwmesh::Vector3>& edges);
    void clearErrorEdges();
    const std::vector<cwmesh::Vector3>& errorEdges() const { return m_errorEdges; }
    // After the mesh data were replaced in place (repair).
    void updateMesh();

private:
    // The model program with this model's colours; false when it could not be bound.
    bool useModelShader(ClipType clip, float alpha, float clipHeight);
    void drawFilled(ClipType clip, float alpha, float clipHeight);
    void deleteErrorEdgeList();

    bool m_showSteep = false;
    float m_steepSin;
    ErrorFlag m_errorFlag = EF_UNCHECKED;
    DisplayMode m_displayMode = DPM_SHADED;
    RenderMesh m_renderMesh;
    std::uint32_t m_errorEdgeList = 0;
    std::vector<cwmesh::Vector3> m_errorEdges;
};

} // namespace graph
