#pragma once

#include "CutPlane.h"
#include "EditManager.h"
#include "ModelInfo.h"
#include "ModelManipulation.h"
#include "PickInfo.h"
#include "Support.h"
#include "SupportStructure.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace graph
{

class Command;
class CommandManager;

// The editing interface's implementation: every change it makes to the document is
// recorded as one undoable command on the history of the scene's mode. Operations on the
// picked models work in model editing only and need a selection.
class EditManagerImpl : public EditManager
{
public:
    EditManagerImpl();
    ~EditManagerImpl() override;

    // Model editing with at least one model picked.
    bool canEdit() const;
    bool isSupportMode() const;

    // --- models
    bool addModel(const ModelPtrs& models, ExtruderType extruder, bool pick) override;
    bool deleteModel(const ModelPtrs& models) override;
    // Both lists must hold mesh models only.
    bool replaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels) override;
    bool centerModel(const ModelPtrs& models) override;
    bool centerAndPlatformModel(const ModelPtrs& models) override;
    std::int32_t duplicatePickedModel() override;
    bool deletePickedModel() override;
    bool translatePickedModel(float x, float y, float z) override;
    bool rotatePickedModel(float axisX, float axisY, float axisZ, float angle) override;
    bool platformPickedModel() override;
    bool centerPickedModel() override;
    bool maximizePickedModel(bool keepRatio, float margin, float heightRoom = 0.0f) override;
    // Factors must be finite and above 0: mirroring is an operation of its own.
    bool scalePickedModel(float x, float y, float z) override;
    bool resetPickedModelPosition() override;
    bool resetPickedModelRotation() override;
    bool resetPickedModelScale() override;
    bool setPickedModelExtruder(ExtruderType extruder, FrameMode mode) override;
    bool resetPickedModelExtruder() override;
    bool resetModelExtruder() override;

    // --- mouse drags
    void setDraggingMode(const DraggingMode& mode) override;
    DraggingMode getDraggingMode() override;
    void beginDragPickedModel(int x, int y) override;
    void dragPickedModel(int x, int y, bool vertical) override;
    void getDragTextInfo(TextInfo& textX, TextInfo& textY, TextInfo& textZ) override;
    void endDragPickedModel() override;

    // --- history
    bool canUndo() override;
    bool canRedo() override;
    const void* lastStep() override;
    bool undo() override;
    bool redo() override;

    // --- queries
    std::int32_t getPickedModelCount() override;
    std::int32_t getPickedModelSize(float& x, float& y, float& z) override;
    std::int32_t getPickedModelPosition(float& x, float& y, float& z) override;
    std::int32_t getPickedModelSupportCount() override;

    // --- supports
    // The models of the top level as the support engine takes them: each mesh model with its
    // mesh and placement.
    static void convertModelToMeshInfo(const std::vector<std::shared_ptr<MeshModel>>& models,
                                       std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>& out);
    // Describes the models to the engine, each raised to liftZ when it is above 0.001, and
    // reorders them as the engine numbers them: mesh models first, then contour models.
    // Models of other kinds are left out of the description but count in its box.
    static void convertModelToModelInfo(ModelPtrs& models, support::ModelInfo& info, float liftZ);
    static Support::Param convertSupportParam(const support::SupportParam& param);
    // A support and all its branches, each for model; the root hangs on parent (may be empty).
    static std::shared_ptr<Support> convertSupport(const std::shared_ptr<support::SupportStructure>& structure,
                                                   const ModelPtr& model, const std::shared_ptr<Support>& parent,
                                                   const Support::Param& param);
    // Appends one root per structure, all for model.
    static void convertSupport(SupportPtrs& out,
                               const std::vector<std::shared_ptr<support::SupportStructure>>& structures,
                               const ModelPtr& model, const support::SupportParam& param);
    // Appends the roots of the i-th list for the i-th model; there must be a model per list.
    static void convertSupport(SupportPtrs& out,
                               const std::vector<std::vector<std::shared_ptr<support::SupportStructure>>>& lists,
                               const ModelPtrs& models, const support::SupportParam& param);

    std::int32_t generateSupport(SupportPtrs& out, const ModelPtr& model, const support::SupportParam& param,
                                 cwmesh::ProgressCallback cb, void* user) override;
    std::int32_t generateSupport(SupportPtrs& out, const ModelPtrs& models, const support::SupportParam& param,
                                 cwmesh::ProgressCallback cb, void* user,
                                 const std::atomic<bool>* stop = nullptr) override;
    void enableSupportPreview() override;
    void disableSupportPreview() override;
    bool resetPreviewedSupport() override;
    bool mouseMoveForSupport(int x, int y, const support::SupportParam& param, bool showHeight,
                             bool preview) override;
    bool beginAddSupport(int x, int y) override;
    bool dragPreviewSupport(int x, int y, const support::SupportParam& param) override;
    bool endAddSupport(int x, int y, const support::SupportParam& param) override;
    bool beginAddVerticalSupport(int x, int y) override;
    bool dragPreviewVerticalSupport(int x, int y, const support::SupportParam& param) override;
    bool endAddVerticalSupport(int x, int y, const support::SupportParam& param) override;
    bool addSupport(const SupportPtrs& supports) override;
    bool addSupport(int x, int y, const support::SupportParam& param, bool previewOnly) override;
    bool removeSupport(int x, int y) override;
    support::SupportType getCurrentSupportType() override;
    bool hasSupportPicked() override;
    bool removePickedSupport() override;
    bool removePickedModelSupport(bool undoable) override;
    bool removeModelSupport(const ModelPtrs& models, bool undoable) override;

    // --- manual supports: the picks the placing gestures share, and the placing of one
    // support at a pick. Window points have their origin at the lower left.
    // Always true; where nothing lies nearer than the plate, the pick is the plate.
    bool pointPickModelSupport(PickInfo& info, const cwmesh::Vector2& point);
    bool pointPickModel(PickInfo& info, const cwmesh::Vector2& point, bool usePlate);
    // The point of the support's centre line at the height of a hit on its surface.
    cwmesh::Vector3 convertSupportPoint(const std::shared_ptr<Support>& support, const cwmesh::Vector3& point) const;
    bool addSupport(const PickInfo& pick, const support::SupportParam& param, bool previewOnly);

    // --- placement helpers
    // Acts on mesh models only; a model with supports is refused with hasSupport set.
    bool orientModel(float x, float y, bool& hasSupport) override;
    // Arranges every model of the top level as one undo step. False when there is
    // nothing to arrange, the layout type is unknown, or the result would leave the plate;
    // then nothing moves and nothing is recorded.
    bool layoutModels(float spacing, LayoutType type) override;
    void clearCommandStack() override;

    // --- cut plane (EditManagerCut.cpp). Both forms of addCutPlane refuse without a picked
    // model; the line form answers false in any case. The plane is kept in the coordinates of
    // the models without the lift of scaffold levels; its distance is -d.
    bool addCutPlane(float x1, float y1, float x2, float y2) override;
    bool addCutPlane(CutPlaneType type) override;
    bool removeCutPlane() override;
    bool getCutPlaneInfo(float& nx, float& ny, float& nz, float& distance) override;
    bool setCutPlaneDistance(float distance) override;
    std::int32_t cutModel(ModelPtrs& results, ModelPtrs& originals, const ModelPtrs& models, bool keepPosition,
                          cwmesh::ProgressCallback cb, void* user) override;
    bool beginDragCutPlane(float x, float y) override;
    bool dragCutPlane(float x, float y) override;
    bool endDragCutPlane() override;
    // The plane through the drawn window line and the viewing direction, its normal never
    // towards -x; a zero normal when the line spans no plane.
    cwmesh::Plane getCutPlane(float x1, float y1, float x2, float y2) const;
    // Shows the plane with its disc fitted to the selection and hands it to the scene.
    bool addCutPlane(const cwmesh::Plane& plane);

    std::int32_t levelModel(const ModelPtr& model) override;
    // Moves models beside the others already on the top level: 0 when they were moved,
    // -1 when nothing was done.
    std::int32_t layoutModel(const ModelPtrs& models) override;
    std::int32_t mirrorPickedModel(AxisType axis) override;

    // --- scaffold levels (EditManagerScaffold.cpp)
    std::int32_t addScaffold(const ScaffoldPlaneParam& param) override;
    std::int32_t removeScaffold(int index) override;
    std::int32_t duplicateScaffold(int index) override;
    std::int32_t addScaffoldPlane(const ScaffoldPlaneParam& param) override;
    std::int32_t removeScaffoldPlane() override;
    std::int32_t updateScaffoldPlane(const ScaffoldPlaneParam& param) override;
    std::int32_t addScaffoldSupport(int x, int y, const ScaffoldSupportParam& param, bool preview) override;
    std::int32_t removeScaffoldSupport(int x, int y) override;
    std::int32_t clearScaffoldSupport() override;

    // --- prime tower (EditManagerPrimeTower.cpp)
    // Size and thickness must be finite and above 0.
    std::int32_t setPrimeTowerSize(float size) override;
    float primeTowerSize() override;
    std::int32_t setPrimeTowerThickness(float thickness) override;
    float primeTowerThickness() override;
    std::int32_t setPrimeTowerPosition(int x, int y, bool preview) override;
    void primeTowerPosition(float& x, float& y) override;
    std::int32_t removePrimeTower() override;
    // Whether a tower of the size at the position reaches beyond the usable plate;
    // entirelyOutside tells whether it lies wholly beyond one side.
    bool isPrimeTowerOutofFrame(const cwmesh::Vector2& position, float size, bool& entirelyOutside);

    const ModelManipulation& manipulation() const { return m_modelManipulation; }

private:
    struct Point
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    // Records a command built from the picked models when editing is possible.
    template <typename Make>
    bool recordForPicked(Make make);
    bool recordExtruder(Command* command);
    bool historyStep(bool (CommandManager::*step)());
    // Writes a value of the picked models' box when editing is possible; returns how many
    // are picked, 0 leaving the outputs alone.
    std::int32_t pickedBoxValue(float& x, float& y, float& z, cwmesh::Vector3 (*value)(const cwmesh::AABB&)) const;

    bool m_dragStarted = false;
    bool m_supportPreviewEnabled = true;
    ModelManipulation m_modelManipulation;
    Point m_pressPos;
    PickInfo m_supportStartPick;
    CutPlane m_cutPlane;
    float m_cutDragDist = 0.0f;
};

} // namespace graph
