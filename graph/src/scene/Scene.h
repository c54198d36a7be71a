#pragma once

#include "GraphTypes.h"
#include "ScaffoldInfo.h"
#include "VisualTriangle.h"
#include "PickInfo.h"
#include "base/AABB.h"
#include "base/Matrix4.h"
#include "base/Ray.h"
#include "base/Triangle.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <QImage>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace graph
{

class BaseFrame;
class Camera;
class CutPlane;
class GcodeModel;
class Light;
class ModelManipulation;
class PrimeTower;
class ScaffoldPlane;
class ScaffoldSupport;
class SvgModel;

// The one scene that holds the document's levels, the prime tower, the previews of the
// editing modes and the view. Models, supports, colours and shaders ask it for redraws,
// the unsaved-changes state and its display state.
class Scene
{
public:
    explicit Scene(Camera* camera = nullptr);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    virtual ~Scene();

    // --- content of the levels; the last level is the top level
    void addModel(std::shared_ptr<Model> model);
    void addModel(ScaffoldInfo& level, std::shared_ptr<Model> model);
    void removeModel(std::shared_ptr<Model> model);
    void removeModel(ScaffoldInfo& level, std::shared_ptr<Model> model);
    // The top level's models, or every model of every level in level order.
    ModelPtrs getModel(bool topOnly) const;
    // Per level: its plate, then its columns.
    ModelPtrs getScaffoldModels() const;
    void clearModel();
    void resetModelExtruder(ExtruderType e);
    void enableHighlight(bool highlight);

    // --- levels and columns
    void addScaffold(const ScaffoldInfo& info, int index);
    // A valid index takes that level out; any other the top level, leaving level 0 when
    // none would remain.
    ScaffoldInfo removeScaffold(int index);
    void resetScaffold(const std::vector<ScaffoldInfo>& levels);
    const std::vector<ScaffoldInfo>& scaffolds() const { return m_scaffolds; }
    void clearScaffolds();
    std::shared_ptr<ScaffoldPlane> scaffoldPlane() const;
    std::shared_ptr<ScaffoldPlane> setScaffoldPlane(std::shared_ptr<ScaffoldPlane> plane);
    std::vector<std::shared_ptr<ScaffoldSupport>> scaffordSupports() const;
    void addScaffoldSupport(std::shared_ptr<ScaffoldSupport> column);
    void addScaffoldSupport(ScaffoldInfo& level, std::shared_ptr<ScaffoldSupport> column);
    void removeScaffoldSupport(std::shared_ptr<ScaffoldSupport> column);
    void removeScaffoldSupport(ScaffoldInfo& level, std::shared_ptr<ScaffoldSupport> column);
    void clearScaffoldSupport();
    float topScaffoldHeight() const;

    // --- prime tower
    std::shared_ptr<PrimeTower> primeTower() const { return m_primeTower; }
    void showPrimeTower(bool show);
    bool isPrimeTowerShow() const;
    void setPrimeTowerSize(float size);
    float primeTowerSize() const;
    void setPrimeTowerThickness(float thickness);
    float primeTowerThickness() const;
    void setPrimeTowerPosistion(const cwmesh::Vector2& position);
    cwmesh::Vector2 primeTowerPosition() const;
    void setPreviewPrimeTower(std::shared_ptr<PrimeTower> tower) { m_previewPrimeTower = std::move(tower); }
    std::shared_ptr<PrimeTower> previewPrimeTower() const { return m_previewPrimeTower; }
    void showPreviewPrimeTower(bool show);

    // --- previews and helpers
    void setPreviewSupport(std::shared_ptr<Support> support) { m_previewSupport = std::move(support); }
    bool hasPreviewSupport() const { return m_previewSupport != nullptr; }
    std::shared_ptr<Support> previewSupport() const { return m_previewSupport; }
    void setModelManipulation(ModelManipulation* gizmo);
    // Returns the disc it replaced.
    CutPlane* setCutPlane(CutPlane* plane);
    void enableFacetHighligh(bool enable) { m_facetHighlight = enable; }
    void showPickedFacet(bool show) { m_pickedFacet.visible = show; }
    void setPickedFacet(const cwmesh::Triangle& triangle, const std::shared_ptr<MeshModel>& model);

    // --- print-file previews, owned by the scene
    // A new preview replaces and deletes the one of its kind; the same pointer again is kept.
    void addGcodeModel(GcodeModel* model);
    void addGcodeModel(SvgModel* model);
    bool clearGcodeModel();

    // --- switches
    void showOutline(bool show);
    void showSteep(bool show);
    void setSteepAngle(float angle);
    float steepSinValue() const;
    void setGradualColorFlag(bool flag) { m_gradualColor = flag; }
    bool gradualColorFlag() const { return m_gradualColor; }
    void setHighlightType(HighlightType type);
    HighlightType highlightType() const { return m_highlightType; }
    void showVisualSlice(bool show);
    void setRenderMode(const RenderMode& mode, bool modeHistory);
    RenderMode renderMode() const { return m_renderMode; }
    void needRerender(const UpdateType& type);
    UpdateType updateType() const { return m_updateType; }

    // --- frame mode: two copies of the arrangement in duplicate and mirror printing
    FrameMode frameMode() const { return m_frameMode; }
    void setFrameMode(FrameMode mode);
    float frameSpace() const { return m_frameSpace; }
    void setFrameSpace(float space);
    FrameMode cachedFrameMode() const { return m_cachedFrameMode; }
    void setCachedFrameMode(FrameMode mode) { m_cachedFrameMode = mode; }
    void updateFrameMatrix();
    void setFrameSize(const cwmesh::Vector3& size);

    // --- unsaved changes; clearing also clears the flag of every model
    void setDirty(bool dirty);
    bool isDirty() const;

    // --- lifecycle
    void initialize(const cwmesh::Vector3& frameSize);
    void destroy();
    // The three replace and delete the previous object.
    void addFrame(BaseFrame* frame);
    BaseFrame* baseFrame() const { return m_baseFrame; }
    GcodeModel* gcodeModel() const { return m_gcodeModel; }
    SvgModel* svgModel() const { return m_svgModel; }
    void setLight(Light* light);
    void setCamera(Camera* camera);

    // --- drawing, into the current GL context
    void render();
    void beginRender();
    void endRender();
    void renderScaffold(bool firstCopy, const cwmesh::AABB& box, float alpha);
    void renderScaffold(const ScaffoldInfo& level, ClipType clip, float clipHeight, ModelRenderMode mode,
                        const cwmesh::AABB& box, float alpha);
    void renderPreviewSupport(bool firstCopy, const cwmesh::AABB& box);
    void renderPreviewScaffoldSupport();
    void renderPreviewScaffoldPlane();
    void renderPrimeTower(float alpha, ExtruderType extruder);
    void renderVisualTriangle();
    void renderSupport(ModelRenderMode mode, const cwmesh::AABB& box);
    void renderFrame();
    // Plates of the levels are not drawn in the view.
    void renderScaffoldPlane() {}
    void transform(const cwmesh::Matrix4& m) const;
    // The head a model is coloured with: its own, or the one the copy being drawn lends it.
    ExtruderType drawnExtruder(ExtruderType own) const { return m_drawnExtruder.value_or(own); }

    // --- thumbnails: the document seen from a fixed oblique view, fitted to the picture
    QImage getModelImage(int width, int height, bool withSupport, float fill, bool transparent);
    cwmesh::Matrix4 getHomeviewMatrixForImage(bool withSupport) const;
    void renderModelForImage();
    void renderSupportForImage();
    void renderScaffoldSupports();

    // --- picks; points are viewport pixels
    bool pointPick(PickInfo& info, const cwmesh::Vector2& p);
    bool pointPickSupport(PickInfo& info, const cwmesh::Vector2& p);
    bool pointPickScaffoldSupport(PickInfo& info, const cwmesh::Vector2& p);
    bool pointPickPrimeTower(PickInfo& info, const cwmesh::Vector2& p);
    bool pointPickFrame(ViewMode& view, const cwmesh::Vector2& p);
    bool rectanglePick(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b);
    bool rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b);
    cwmesh::Ray getSceneRay(const cwmesh::Vector2& p) const;

    // --- box of the document and the build-volume tests
    cwmesh::AABB getBoundingBox(bool withSupports, bool topOnly, bool withoutLooseSupports) const;
    bool isPointInFrame(const cwmesh::Vector2& p) const;
    bool isAABBInFrame(const cwmesh::AABB& box) const;
    // The room isAABBInFrame allows; invalid without a frame.
    cwmesh::AABB frameRoom() const;
    bool isModelInFrame(const std::vector<std::shared_ptr<MeshModel>>& models) const;
    bool isGcodeInFrame(GcodeModel* model) const;
    bool isGcodeInFrame(SvgModel* model) const;
    bool isModelOnPlatform(const ModelPtrs& models) const;
    // An empty pointer tests the scene's own tower.
    bool isPrimeTowerOutofFrame(const std::shared_ptr<PrimeTower>& tower) const;
    // Half the plate width one copy of the document may use: half the frame's width, or
    // a quarter of it less the gap between the copies in duplicate and mirror mode.
    float usableHalfWidth() const;

    // --- view, camera and light
    void setViewPort(int x, int y, int width, int height);
    void getViewport(int* out) const;
    void setProjectionMode(ProjectionMode mode);
    ProjectionMode projectionMode() const { return m_projectionMode; }
    void setFrustum();
    void updateCamera();
    const cwmesh::Matrix4& getViewMatrix() const;
    // Marks the view matrix for rebuilding.
    void needUpdate() { m_viewMatrixDirty = true; }
    cwmesh::Matrix4 getCameraMatrix() const;
    // Scene coordinates to eye coordinates.
    cwmesh::Matrix4 getCameraViewMatrix() const;
    void setView(const ViewMode& view);
    void resetScene(const ViewMode& view, float fill);
    void scale(float factor, const cwmesh::Vector3& worldPoint);
    void mouseScale(float factor, float x, float y);
    void setScale(float factor, const cwmesh::Vector3& centre);
    bool canScale(const cwmesh::Matrix4& m) const;
    // The zoom: the first diagonal element of the scale matrix.
    float scaleFactor() const { return m_scaleMatrix[0][0]; }
    static cwmesh::Matrix4 makeScaleMatrix(const cwmesh::Vector3& factors, const cwmesh::Vector3& centre);
    void rotate(const cwmesh::Vector3& anglesDeg, const cwmesh::Vector3& centre, const RotateSpace& space);
    void translate(const cwmesh::Vector3& v);
    void setTranslate(const cwmesh::Vector3& v);
    void setPosition(const cwmesh::Vector3& v);
    cwmesh::Vector3 viewportToWorld(int x, int y, float depth) const;
    cwmesh::Vector3 viewportToWorld(int x, int y) const;
    cwmesh::Vector3 worldToViewport(const cwmesh::Vector3& p) const;
    cwmesh::Vector3 sceneToViewport(const cwmesh::Vector3& p) const;
    cwmesh::Vector3 viewportToScene(int x, int y, float depth) const;
    cwmesh::Vector3 viewportToScene(int x, int y) const;
    float getViewportDepth(int x, int y) const;
    // The point of the pick line at the height, and its distance from the near point.
    std::pair<cwmesh::Vector3, float> getPointOnXYPlane(const cwmesh::Vector2& p, float height,
                                                        bool clampToFrame) const;
    // The point of the pick line whose plan position is nearest to q.
    cwmesh::Vector3 getVertical3DPoint(int x, int y, const cwmesh::Vector3& q) const;
    void initLight();

    // Read and written directly by the managers and the editing layer.
    bool m_dirty = false;
    bool m_showOutline = false;
    bool m_showSteep = false;
    bool m_gradualColor = false;
    bool m_showVisualSlice = false;
    float m_clipHeight = FLOAT_MIN;
    float m_steepAngle = 45.0f;
    float m_orthoHalfHeight = 500.0f;
    float m_perspectiveCameraY = 0.0f;
    int m_viewport[4] = {0, 0, 800, 600};
    double m_projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    cwmesh::Vector3 m_translate;
    Camera* m_camera = nullptr;
    BaseFrame* m_baseFrame = nullptr;
    Light* m_light = nullptr;
    GcodeModel* m_gcodeModel = nullptr;
    SvgModel* m_svgModel = nullptr;
    ProjectionMode m_projectionMode = PRM_PERSPECTIVE;
    cwmesh::Matrix4 m_rotateMatrix;
    mutable cwmesh::Matrix4 m_viewMatrix;
    cwmesh::Matrix4 m_scaleMatrix;
    mutable bool m_viewMatrixDirty = false;
    ModelManipulation* m_manipulation = nullptr;
    RenderMode m_renderMode = RM_MODEL_EDIT;
    HighlightType m_highlightType = HT_MODEL_AND_SUPPORT;
    bool m_modeHistory = true;
    std::shared_ptr<Support> m_previewSupport;
    bool m_facetHighlight = false;
    VisualTriangle m_pickedFacet;
    CutPlane* m_cutPlane = nullptr;
    UpdateType m_updateType = UT_NONE;
    std::vector<ScaffoldInfo> m_scaffolds;
    std::shared_ptr<ScaffoldSupport> m_previewScaffoldSupport;
    std::shared_ptr<ScaffoldPlane> m_previewScaffoldPlane;
    FrameMode m_frameMode = FM_SINGLE;
    FrameMode m_cachedFrameMode = FM_SINGLE;
    float m_frameSpace = 0.0f;
    cwmesh::Matrix4 m_firstCopyMatrix;
    cwmesh::Matrix4 m_secondCopyMatrix;
    std::shared_ptr<PrimeTower> m_primeTower;
    std::shared_ptr<PrimeTower> m_previewPrimeTower;
    // Makes thumbnails read the back buffer even where framebuffer objects exist.
    bool m_imageWithoutFramebuffer = false;

private:
    static cwmesh::Matrix4 translationMatrix(const cwmesh::Vector3& v);
    // The GL switches every drawing of the document starts from.
    static void enableDocumentState();
    // Set while the second copy is drawn: it is coloured as another head without
    // changing any model, so a frame never turns the document unsaved.
    std::optional<ExtruderType> m_drawnExtruder;
    void renderSecondCopy(const cwmesh::AABB& box);
    void renderUnattachedSupports();
    void renderPreviewPrimeTower();
    void updateTowerError();
    float topBaseHeight() const;
    // Heads every model carries between frames in duplicate and mirror mode.
    void carryExtruder(ExtruderType e);
    cwmesh::AABB imageFitBox(const cwmesh::Matrix4& view, const double* projection, bool withSupport) const;
    // The pick matrix lifted to the top level.
    cwmesh::Matrix4 levelPickMatrix() const;
    cwmesh::Ray levelRay(const cwmesh::Ray& ray) const;
    void printViewport() const;
    // The mesh-model settings a model takes when it joins a level.
    void applyModelSwitches(Model* model) const;
    void placeOnLevel(Model* model, float baseHeight);
    // The frame box under a matrix; the invalid box without a frame.
    cwmesh::AABB frameBox(const cwmesh::Matrix4& m) const;
};

} // namespace graph
