#pragma once

#include "GraphTypes.h"
#include "MeshIO.h"
#include "SupportParam.h"
#include "SupportType.h"
#include "TextInfo.h"

#include <atomic>
#include <cstdint>

namespace graph
{

struct ScaffoldPlaneParam;
struct ScaffoldSupportParam;

// The editing interface of the document: every change the user interface asks of models,
// supports, scaffold levels, the prime tower and the cut plane. Undoable changes are
// recorded on the history of the scene's mode. A bool result is true when the scene may
// have changed; an int result is 0 when done and -1 when refused.
class EditManager
{
public:
    virtual ~EditManager() = default;

    // --- models
    virtual bool addModel(const ModelPtrs& models, ExtruderType extruder, bool pick) = 0;
    virtual bool deleteModel(const ModelPtrs& models) = 0;
    virtual bool replaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels) = 0;
    virtual bool centerModel(const ModelPtrs& models) = 0;
    virtual bool centerAndPlatformModel(const ModelPtrs& models) = 0;
    // 0 when copies were added, 1 when none could be made.
    virtual std::int32_t duplicatePickedModel() = 0;
    virtual bool deletePickedModel() = 0;
    virtual bool translatePickedModel(float x, float y, float z) = 0;
    // The angle in degrees.
    virtual bool rotatePickedModel(float axisX, float axisY, float axisZ, float angle) = 0;
    virtual bool platformPickedModel() = 0;
    virtual bool centerPickedModel() = 0;
    // Fills the build volume less `margin` on each side of the plate and `heightRoom` at the top.
    virtual bool maximizePickedModel(bool keepRatio, float margin, float heightRoom = 0.0f) = 0;
    virtual bool scalePickedModel(float x, float y, float z) = 0;
    virtual bool resetPickedModelPosition() = 0;
    virtual bool resetPickedModelRotation() = 0;
    virtual bool resetPickedModelScale() = 0;
    // The three extruder operations answer whether the scene waits for a redraw.
    virtual bool setPickedModelExtruder(ExtruderType extruder, FrameMode mode) = 0;
    virtual bool resetPickedModelExtruder() = 0;
    virtual bool resetModelExtruder() = 0;

    // --- mouse drags of the picked models
    virtual void setDraggingMode(const DraggingMode& mode) = 0;
    virtual DraggingMode getDraggingMode() = 0;
    virtual void beginDragPickedModel(int x, int y) = 0;
    virtual void dragPickedModel(int x, int y, bool vertical) = 0;
    virtual void getDragTextInfo(TextInfo& textX, TextInfo& textY, TextInfo& textZ) = 0;
    virtual void endDragPickedModel() = 0;

    // --- history
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    // Tells apart the places in the active history: its newest step, null while it has none.
    // A step keeps its value while the history holds it; once discarded, its value may come
    // back for a later step.
    virtual const void* lastStep() = 0;

    // --- queries about the picked models
    virtual std::int32_t getPickedModelCount() = 0;
    virtual std::int32_t getPickedModelSize(float& x, float& y, float& z) = 0;
    virtual std::int32_t getPickedModelPosition(float& x, float& y, float& z) = 0;
    virtual std::int32_t getPickedModelSupportCount() = 0;

    // --- supports
    virtual std::int32_t generateSupport(SupportPtrs& out, const ModelPtr& model, const support::SupportParam& param,
                                         cwmesh::ProgressCallback cb, void* user) = 0;
    // A set `stop` flag ends the run at its next progress point with 5, out empty.
    virtual std::int32_t generateSupport(SupportPtrs& out, const ModelPtrs& models,
                                         const support::SupportParam& param, cwmesh::ProgressCallback cb,
                                         void* user, const std::atomic<bool>* stop = nullptr) = 0;
    virtual void enableSupportPreview() = 0;
    virtual void disableSupportPreview() = 0;
    // Whether a support was shown previewed, which the view no longer shows.
    virtual bool resetPreviewedSupport() = 0;
    virtual bool mouseMoveForSupport(int x, int y, const support::SupportParam& param, bool showHeight,
                                     bool preview) = 0;
    virtual bool beginAddSupport(int x, int y) = 0;
    virtual bool dragPreviewSupport(int x, int y, const support::SupportParam& param) = 0;
    virtual bool endAddSupport(int x, int y, const support::SupportParam& param) = 0;
    virtual bool beginAddVerticalSupport(int x, int y) = 0;
    virtual bool dragPreviewVerticalSupport(int x, int y, const support::SupportParam& param) = 0;
    virtual bool endAddVerticalSupport(int x, int y, const support::SupportParam& param) = 0;
    virtual bool addSupport(const SupportPtrs& supports) = 0;
    virtual bool addSupport(int x, int y, const support::SupportParam& param, bool previewOnly) = 0;
    virtual bool removeSupport(int x, int y) = 0;
    virtual support::SupportType getCurrentSupportType() = 0;
    virtual bool hasSupportPicked() = 0;
    virtual bool removePickedSupport() = 0;
    virtual bool removePickedModelSupport(bool undoable) = 0;
    virtual bool removeModelSupport(const ModelPtrs& models, bool undoable) = 0;

    // --- placement helpers
    // Turns the model under the window point so that the face there lies on the plate.
    virtual bool orientModel(float x, float y, bool& hasSupport) = 0;
    virtual bool layoutModels(float spacing, LayoutType type) = 0;
    // Empties the history of the scene's current mode.
    virtual void clearCommandStack() = 0;

    // --- cut plane
    virtual bool addCutPlane(float x1, float y1, float x2, float y2) = 0;
    virtual bool addCutPlane(CutPlaneType type) = 0;
    virtual bool removeCutPlane() = 0;
    virtual bool getCutPlaneInfo(float& nx, float& ny, float& nz, float& distance) = 0;
    virtual bool setCutPlaneDistance(float distance) = 0;
    virtual std::int32_t cutModel(ModelPtrs& results, ModelPtrs& originals, const ModelPtrs& models,
                                  bool keepPosition, cwmesh::ProgressCallback cb, void* user) = 0;
    virtual bool beginDragCutPlane(float x, float y) = 0;
    virtual bool dragCutPlane(float x, float y) = 0;
    virtual bool endDragCutPlane() = 0;

    virtual std::int32_t levelModel(const ModelPtr& model) = 0;
    virtual std::int32_t layoutModel(const ModelPtrs& models) = 0;
    virtual std::int32_t mirrorPickedModel(AxisType axis) = 0;

    // --- scaffold levels
    virtual std::int32_t addScaffold(const ScaffoldPlaneParam& param) = 0;
    virtual std::int32_t removeScaffold(int index) = 0;
    virtual std::int32_t duplicateScaffold(int index) = 0;
    virtual std::int32_t addScaffoldPlane(const ScaffoldPlaneParam& param) = 0;
    virtual std::int32_t removeScaffoldPlane() = 0;
    virtual std::int32_t updateScaffoldPlane(const ScaffoldPlaneParam& param) = 0;
    virtual std::int32_t addScaffoldSupport(int x, int y, const ScaffoldSupportParam& param, bool preview) = 0;
    virtual std::int32_t removeScaffoldSupport(int x, int y) = 0;
    virtual std::int32_t clearScaffoldSupport() = 0;

    // --- prime tower
    virtual std::int32_t setPrimeTowerSize(float size) = 0;
    virtual float primeTowerSize() = 0;
    virtual std::int32_t setPrimeTowerThickness(float thickness) = 0;
    virtual float primeTowerThickness() = 0;
    virtual std::int32_t setPrimeTowerPosition(int x, int y, bool preview) = 0;
    virtual void primeTowerPosition(float& x, float& y) = 0;
    virtual std::int32_t removePrimeTower() = 0;
};

} // namespace graph
