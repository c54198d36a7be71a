/*
 * Declares the concrete scene manager through which the application picks, measures and previews
 * models, plus a free function that places a bar between two points. The object holds little state
 * itself: models, levels, frame and gizmo live in the scene, and the selection lives in the pick
 * container, so the calls here work on those shared objects. Picks answer twice, with a return
 * value for the hit and an UpdateType for what has to be refreshed. The macro guards operations
 * that need a prior initialize and ends the process when the flag is not set.
 */
#pragma once

#include "SceneManager.h"
#include "base/Matrix4.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// Calling an operation that draws or moves the view before initialize is a programming
// error: stop, naming the operation.
#define REQUIRE_INITIALIZED()                                                                                  \
    do                                                                                                         \
    {                                                                                                          \
        if (!m_initialize)                                                                                     \
        {                                                                                                      \
            std::fprintf(stderr, "Assertion failed: (m_initialize), function %s, file src/SceneManagerImpl, " \
                                 "line %d.\n",                                                                 \
                         __func__, __LINE__);                                                                  \
            std::abort();                                                                                      \
        }                                                                                                      \
    } while (false)

namespace graph
{

// Forward declarations are enough because this header uses these types at most behind references
// and smart pointers; a source file that touches their members has to include their own headers.
class PrimeTower;
class ScaffoldUpdateCommand;
struct PickInfo;
struct ScaffoldInfo;

// The scene manager: forwards to the scene and the other singletons of the document
// layer and closes each editing period into one undo step on the return to model edit.
class SceneManagerImpl : public SceneManager
{
public:
    SceneManagerImpl();
    // Defined out of line because m_scaffoldCommand points to a type that is incomplete here, and
    // unique_ptr needs the full type to delete it.
    ~SceneManagerImpl() override;

    void initialize(float x, float y, float z) override;
    void destroy() override;
    bool setFrameSize(float x, float y, float z) override;
    bool setRenderMode(const RenderMode& mode, bool modeHistory) override;
    RenderMode getRenderMode() override;
    void render() override;
    void setViewport(int x, int y, int width, int height) override;
    void setViewMode(const ViewMode& view) override;
    // Turns a click on a face of the build frame into a view change. Returns false and keeps the
    // current view when a gizmo axis, a model or a support lies under the pixel, or when no face
    // does.
    bool setViewMode(int x, int y) override;
    void yaw(float degrees) override;
    void pitch(float degrees) override;
    void roll(float degrees) override;
    void translate(float x1, float y1, float x2, float y2) override;
    void scale(float factor) override;
    void mouseScale(float x, float y, float factor) override;
    bool showOutline(bool show) override;
    bool showOverhang(bool show) override;
    void setPickMode(const PickMode& mode) override;
    // Overwrites update on entry, so a caller that gathers several updates has to merge them
    // itself. In render modes that have no picking it returns true with UT_NONE, so true alone
    // does not prove that something was hit.
    bool pointPick(UpdateType& update, int x, int y, bool hover) override;
    bool pointPickModel(UpdateType& update, int x, int y, bool hover) override;
    bool pointPickFrame(UpdateType& update, int x, int y) override;
    bool dropHover() override;
    bool pickAll(UpdateType& update) override;
    // Takes the list by value, so that a list which came from the selection itself survives the
    // clearing that happens before the new models are added.
    bool pickModels(UpdateType& update, ModelPtrs models) override;
    bool rectanglePick(UpdateType& update, int x1, int y1, int x2, int y2) override;
    bool clearPickedModels() override;
    bool clearPickedSupports() override;
    bool clearFramePickedStatus() override;
    ModelPtrs getPickedModel() override;
    void addGcodeModel(const GcodeId& id) override;
    // Returns 0 while a G-code model is loaded and 1 otherwise, which covers an SVG preview as
    // well as no preview.
    int getGcodeModelType() override;
    void clearGcodeModel() override;
    bool getGcodeCommentValues(GcodeCommentValue& values) override;
    bool hasSlcModel() override;
    int getModelCount(bool topOnly) override;
    // Returns the number of models counted with the same topOnly setting. Check it first: at 0 the
    // six bounds are the corners of an invalid box and mean nothing.
    int getAllModelAABB(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ,
                        bool withSupports, bool topOnly) override;
    bool getModelImage(QImage& image, int width, int height, bool withSupport, float margin,
                       bool transparent) override;
    bool isModelInFrame(bool& atCenter) override;
    bool isModelInFrame(bool& atCenter, const ModelPtrs& models) override;
    bool isGcodeInFrame(bool& atCenter, const GcodeId& id) override;
    bool isGcodeInFrame(bool& atCenter) override;
    // Both arrays need room for six floats, ordered min x, y, z and then max x, y, z. Neither is
    // written when the result is false.
    bool getGcodeBoxAndRoom(float box[6], float room[6]) override;
    bool isModelOnPlatform() override;
    bool isModelOnPlatform(const ModelPtrs& models) override;
    void enableFacetHighlight(bool enable) override;
    bool highlightPickedFacet(float x, float y) override;
    void setClipPlane(float height) override;
    void setModelGradualColorFlag(bool flag) override;
    void setModelCurrentHeightColor(float height, float r, float g, float b) override;
    int getSupportCount(bool topOnly) override;
    int getScaffoldCount() override;
    int updatePreviewScaffoldPlane(const ScaffoldPlaneParam& param) override;
    // Returns 0, or -1 with param left as it was when there is no preview plate yet.
    int getPreviewScaffoldPlaneParam(ScaffoldPlaneParam& param) override;
    bool isCurrentScaffoldReady() override;
    bool isScaffoldValid() override;
    float steepAngle() override;
    void setSteepAngle(float degrees) override;
    ProjectionMode projectionMode() override;
    bool setProjectionMode(ProjectionMode mode) override;
    void setHighlightType(HighlightType type) override;
    void showVisualSlice(bool show) override;
    bool isVisualSliceShown() override;
    void clearVisualSlice() override;
    FrameMode frameMode() override;
    float frameSpace() override;
    void setFrameSpace(float space) override;
    void showPrimeTower(bool show) override;
    bool isPrimeTowerShow() override;
    void showPreviewPrimeTower(bool show) override;
    bool isPrimeTowerOutofFrame() override;
    void showPickedFacet(bool show) override;
    int sortModels(ModelPtrs& models, float& space, float spacingX, float spacingY, float heightLimit) override;

    static bool isScaffoldChanged(const std::vector<ScaffoldInfo>& current, const std::vector<ScaffoldInfo>& before);
    static bool isPrimeTowerChanged(const std::shared_ptr<PrimeTower>& tower, const cwmesh::Vector2& position,
                                    float size, float thickness, bool visible);
    // Call after changing the picked models: the rotate circle is shown while at least one model
    // is picked and hidden otherwise, and nothing here keeps the two in step by itself.
    void updateManipulation();
    bool pointPickModelMode(UpdateType& update, int x, int y, bool hover);
    bool pointPickSupportMode(UpdateType& update, int x, int y, bool hover);
    bool pointPickScaffoldMode(UpdateType& update, int x, int y, bool hover);
    bool pointPickPrimeTowerMode(UpdateType& update, int x, int y, bool hover);
    bool pickAllModelMode(UpdateType& update);
    bool pickAllSupportMode(UpdateType& update);
    static bool isPointAtCenter(const cwmesh::Vector3& p);

private:
    void leaveMode(RenderMode old);
    void enterMode(RenderMode mode, RenderMode old);
    void closeSupportEdit();
    void closePrimeTowerEdit();
    void closeScaffoldEdit();
    // Drops what support generation keeps between runs.
    static void clearSupportGeneratorCache();
    // The nearer of a model and a support pick, for the column and tower picks.
    static bool modelOrSupportNearer(int x, int y, float distance);
    cwmesh::Vector3 rotationCentre(bool anyFrameMode) const;

    void buildShaders();

    // Read by REQUIRE_INITIALIZED; while it is false, guarded calls such as addGcodeModel abort
    // the process instead of returning an error.
    bool m_initialize = false;
    bool m_shadersTried = false;
    // Sole owner of the command, so resetting or replacing this pointer deletes it; code that
    // passes the command to another owner has to release it here first.
    std::unique_ptr<ScaffoldUpdateCommand> m_scaffoldCommand;
};

// The placement of a bar from a towards b: width across, reaching down by depth (not below 0).
cwmesh::Matrix4 makeTransform(const cwmesh::Vector3& a, const cwmesh::Vector3& b, float width, float depth);

} // namespace graph
