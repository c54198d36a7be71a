#pragma once

#include "GraphTypes.h"
#include "ScaffoldInfo.h"
#include "base/Matrix4.h"

#include <vector>

namespace graph
{

class Camera;
class CutPlane;
class GcodeModel;
class ModelManipulation;
class SvgModel;

// The one scene that holds the document's levels. Models, supports, colours and
// shaders ask it for redraws, the unsaved-changes state and its display state; the
// drawing, picking and view operations join it with the rendering layer.
class Scene
{
public:
    explicit Scene(Camera* camera = nullptr);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    virtual ~Scene() = default;

    // The top level's models, or every model of every level in level order.
    ModelPtrs getModel(bool topOnly) const;

    void setHighlightType(HighlightType type);
    HighlightType highlightType() const { return m_highlightType; }
    void setRenderMode(const RenderMode& mode, bool modeHistory);
    RenderMode renderMode() const { return m_renderMode; }
    void needRerender(const UpdateType& type);
    UpdateType updateType() const { return m_updateType; }
    ProjectionMode projectionMode() const { return m_projectionMode; }
    // The zoom: the first diagonal element of the scale matrix.
    float scaleFactor() const { return m_scaleMatrix[0][0]; }

    // Clearing also clears the flag of every model: the document was saved.
    void setDirty(bool dirty);
    bool isDirty() const;

    // Read and written directly by the managers and the editing layer.
    bool m_dirty = false;
    bool m_showOutline = false;
    bool m_showSteep = false;
    bool m_gradualColor = false;
    bool m_showVisualSlice = false;
    float m_clipHeight = FLOAT_MIN;
    float m_steepAngle = 45.0f;
    Camera* m_camera = nullptr;
    GcodeModel* m_gcodeModel = nullptr;
    SvgModel* m_svgModel = nullptr;
    ProjectionMode m_projectionMode = PRM_PERSPECTIVE;
    cwmesh::Matrix4 m_rotateMatrix;
    cwmesh::Matrix4 m_viewMatrix;
    cwmesh::Matrix4 m_scaleMatrix;
    ModelManipulation* m_manipulation = nullptr;
    RenderMode m_renderMode = RM_MODEL_EDIT;
    HighlightType m_highlightType = HT_MODEL_AND_SUPPORT;
    bool m_modeHistory = true;
    CutPlane* m_cutPlane = nullptr;
    UpdateType m_updateType = UT_NONE;
    std::vector<ScaffoldInfo> m_scaffolds;
};

} // namespace graph
