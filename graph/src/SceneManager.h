#pragma once

#include "GcodeCommentValue.h"
#include "GcodeId.h"
#include "GraphTypes.h"
#include "ScaffoldPlane.h"

#include <QImage>

namespace graph
{

// How the application reaches the 3D view: render modes with their editing periods,
// drawing, the view, display switches, picks, the previewed print file, scene queries,
// the scaffold preview plate, the prime tower and the one-at-a-time print order.
class SceneManager
{
public:
    virtual ~SceneManager() = default;

    virtual void initialize(float x, float y, float z) = 0;
    virtual void destroy() = 0;
    virtual bool setFrameSize(float x, float y, float z) = 0;
    virtual bool setRenderMode(const RenderMode& mode, bool modeHistory) = 0;
    virtual RenderMode getRenderMode() = 0;
    virtual void render() = 0;
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual void setViewMode(const ViewMode& view) = 0;
    virtual bool setViewMode(int x, int y) = 0;
    virtual void yaw(float degrees) = 0;
    virtual void pitch(float degrees) = 0;
    virtual void roll(float degrees) = 0;
    virtual void translate(float x1, float y1, float x2, float y2) = 0;
    virtual void scale(float factor) = 0;
    virtual void mouseScale(float x, float y, float factor) = 0;
    virtual bool showOutline(bool show) = 0;
    virtual bool showOverhang(bool show) = 0;
    virtual void setPickMode(const PickMode& mode) = 0;
    virtual bool pointPick(UpdateType& update, int x, int y, bool hover) = 0;
    virtual bool pointPickModel(UpdateType& update, int x, int y, bool hover) = 0;
    virtual bool pointPickFrame(UpdateType& update, int x, int y) = 0;
    // The pointer left the view: what followed it goes (the hover highlight, the ring under
    // it, the prime tower's ghost). True when that changed what is drawn.
    virtual bool dropHover() = 0;
    virtual bool pickAll(UpdateType& update) = 0;
    virtual bool pickModels(UpdateType& update, ModelPtrs models) = 0;
    virtual bool rectanglePick(UpdateType& update, int x1, int y1, int x2, int y2) = 0;
    virtual bool clearPickedModels() = 0;
    virtual bool clearPickedSupports() = 0;
    virtual bool clearFramePickedStatus() = 0;
    virtual ModelPtrs getPickedModel() = 0;
    virtual void addGcodeModel(const GcodeId& id) = 0;
    virtual int getGcodeModelType() = 0;
    virtual void clearGcodeModel() = 0;
    virtual bool getGcodeCommentValues(GcodeCommentValue& values) = 0;
    virtual bool hasSlcModel() = 0;
    virtual int getModelCount(bool topOnly) = 0;
    virtual int getAllModelAABB(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ,
                                bool withSupports, bool topOnly) = 0;
    virtual bool getModelImage(QImage& image, int width, int height, bool withSupport, float margin,
                               bool transparent) = 0;
    virtual bool isModelInFrame(bool& atCenter) = 0;
    virtual bool isModelInFrame(bool& atCenter, const ModelPtrs& models) = 0;
    virtual bool isGcodeInFrame(bool& atCenter, const GcodeId& id) = 0;
    virtual bool isGcodeInFrame(bool& atCenter) = 0;
    // The box of the shown print-file preview, min then max of X, Y and Z, and the room the
    // frame gives it (one copy's in duplicate and mirror printing) as `isGcodeInFrame` tests
    // it; false without a preview or a frame.
    virtual bool getGcodeBoxAndRoom(float box[6], float room[6]) = 0;
    virtual bool isModelOnPlatform() = 0;
    virtual bool isModelOnPlatform(const ModelPtrs& models) = 0;
    virtual void enableFacetHighlight(bool enable) = 0;
    virtual bool highlightPickedFacet(float x, float y) = 0;
    virtual void setClipPlane(float height) = 0;
    virtual void setModelGradualColorFlag(bool flag) = 0;
    virtual void setModelCurrentHeightColor(float height, float r, float g, float b) = 0;
    virtual int getSupportCount(bool topOnly) = 0;
    virtual int getScaffoldCount() = 0;
    virtual int updatePreviewScaffoldPlane(const ScaffoldPlaneParam& param) = 0;
    virtual int getPreviewScaffoldPlaneParam(ScaffoldPlaneParam& param) = 0;
    virtual bool isCurrentScaffoldReady() = 0;
    virtual bool isScaffoldValid() = 0;
    virtual float steepAngle() = 0;
    virtual void setSteepAngle(float degrees) = 0;
    virtual ProjectionMode projectionMode() = 0;
    virtual bool setProjectionMode(ProjectionMode mode) = 0;
    virtual void setHighlightType(HighlightType type) = 0;
    virtual void showVisualSlice(bool show) = 0;
    virtual bool isVisualSliceShown() = 0;
    virtual void clearVisualSlice() = 0;
    virtual FrameMode frameMode() = 0;
    virtual float frameSpace() = 0;
    virtual void setFrameSpace(float space) = 0;
    virtual void showPrimeTower(bool show) = 0;
    virtual bool isPrimeTowerShow() = 0;
    virtual void showPreviewPrimeTower(bool show) = 0;
    virtual bool isPrimeTowerOutofFrame() = 0;
    virtual void showPickedFacet(bool show) = 0;
    virtual int sortModels(ModelPtrs& models, float& space, float spacingX, float spacingY, float heightLimit) = 0;
};

} // namespace graph
