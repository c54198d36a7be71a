// The facade's GUI-thread operations that leave the document as it is: drawing, the camera,
// display options, picks and queries.
#include "back/GraphMgr.h"
#include "back/TextMgr.h"

#include "EditManager.h"
#include "MaterialManager.h"
#include "MeshModel.h"
#include "Model.h"
#include "PlateReach.h"
#include "ProjectManager.h"
#include "PublicFunc.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "SceneManager.h"
#include "SlcModel.h"
#include "TowerClearance.h"

#include <QFileInfo>

#include <algorithm>

using namespace graph;

namespace {

using PlacedMeshes = std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>;

const TextId kUnnamedModel{767};

// A model that came from no named file (a project saved by an older version may hold
// some) is told by the size it shows in the Scale pop-up.
QString unnamedModel(const Model& model)
{
    // The three-argument arg fills all places in one pass, so digits or percent signs in one
    // number's text can't be taken for the place of the next.
    const cwmesh::Vector3 size = model.aabb().getSize();
    return TextMgr::ts(kUnnamedModel)
        .arg(PublicFunc::numberText(size.x, 2), PublicFunc::numberText(size.y, 2), PublicFunc::numberText(size.z, 2));
}

// A contour stack has no mesh before the engine builds one: its box stands for it.
std::shared_ptr<cwmesh::Mesh> boxMesh(const cwmesh::AABB& box)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    // The bits of i choose the corner: bit 0 takes x, bit 1 y and bit 2 z from max instead of min.
    // Corner 5, binary 101, is (max.x, min.y, max.z). The index list below relies on this
    // numbering.
    for (int i = 0; i < 8; ++i)
        mesh->vertices.emplace_back(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                                    i & 4 ? box.max.z : box.min.z);
    // Two triangles for each of the six sides, in the order bottom, top, min y, max y, min x, max
    // x. Each is wound so that its normal points out of the box: 0, 2, 1 on the bottom gives a
    // normal along minus z. Changing the corner order above or swapping two indices would turn
    // faces inward.
    mesh->indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return mesh;
}

// The model's meshes as they stand on the plate, as the engine gets them.
void appendPlaced(PlacedMeshes& out, const ModelPtr& model)
{
    // The first kind that matches decides. The last branch pairs the box with the identity matrix
    // because the model's box already lies in plate coordinates; a further transform would move it
    // twice.
    if (auto mesh = PublicFunc::modelToMeshModel(model))
        out.emplace_back(mesh->mesh(), mesh->fullTransformedMatrix(true));
    else if (auto plane = PublicFunc::modelToScaffoldPlane(model))
        out.push_back(plane->meshInfo());
    else if (auto column = PublicFunc::modelToScaffoldSupport(model)) {
        // A column can add several meshes, so the number of entries appended is not the number of
        // models. A caller that needs to know which model an entry came from must measure how much
        // the list grew, as laidBeyondPlate does.
        const PlacedMeshes parts = column->meshInfoList();
        out.insert(out.end(), parts.begin(), parts.end());
    } else
        out.emplace_back(boxMesh(model->aabb()), cwmesh::Matrix4::identity);
}

} // namespace

// --- drawing and camera

void GraphMgr::render()
{
    m_scene->render();
}

void GraphMgr::setViewport(int x, int y, int width, int height)
{
    // As in the other setters here, the signal follows the change, so a directly connected slot
    // already reads the new state.
    m_scene->setViewport(x, y, width, height);
    emit sceneUpdated();
}

void GraphMgr::setFrameSize(float width, float depth, float height)
{
    m_scene->setFrameSize(width, depth, height);
    emit sceneUpdated();
}

void GraphMgr::setFrameSpace(float space)
{
    m_scene->setFrameSpace(space);
    emit sceneUpdated();
}

// The named views below all pass through here. The signal goes out even when the scene already had
// this mode.
void GraphMgr::setView(ViewMode mode)
{
    m_scene->setViewMode(mode);
    emit sceneUpdated();
}

void GraphMgr::setHomeView()
{
    setView(VM_HOME);
}

void GraphMgr::setTopView()
{
    setView(VM_TOP);
}

void GraphMgr::setBottomView()
{
    setView(VM_BOTTOM);
}

void GraphMgr::setFrontView()
{
    setView(VM_FRONT);
}

void GraphMgr::setBackView()
{
    setView(VM_BACK);
}

void GraphMgr::setLeftView()
{
    setView(VM_LEFT);
}

void GraphMgr::setRightView()
{
    setView(VM_RIGHT);
}

bool GraphMgr::setViewMode(int x, int y)
{
    // This overload lets the scene find the view from a point in the window. The scene's answer
    // goes both to emitEdit, with the signal to send, and back to the caller, who can tell whether
    // the point was used.
    const bool turned = m_scene->setViewMode(x, y);
    emitEdit(turned, {&GraphMgr::sceneUpdated});
    return turned;
}

void GraphMgr::yaw(float angle)
{
    m_scene->yaw(angle);
    emit sceneUpdated();
}

void GraphMgr::pitch(float angle)
{
    m_scene->pitch(angle);
    emit sceneUpdated();
}

void GraphMgr::scale(float factor)
{
    m_scene->scale(factor);
    emit sceneUpdated();
}

void GraphMgr::mouseScale(int x, int y, float factor)
{
    // The scene takes floats here. Window coordinates convert without loss, since a float holds
    // every integer up to 16777216 exactly.
    m_scene->mouseScale(static_cast<float>(x), static_cast<float>(y), factor);
    emit sceneUpdated();
}

void GraphMgr::translate(int x1, int y1, int x2, int y2)
{
    m_scene->translate(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                       static_cast<float>(y2));
    emit sceneUpdated();
}

void GraphMgr::setProjectionMode(ProjectionMode mode)
{
    emitEdit(m_scene->setProjectionMode(mode), {&GraphMgr::sceneUpdated});
}

void GraphMgr::setRenderMode(RenderMode mode)
{
    // The mode is read back after the call and compared with the old one, rather than trusting the
    // argument: if the scene keeps its mode, nothing is cleared and no signal goes out.
    const RenderMode old = m_scene->getRenderMode();
    m_scene->setRenderMode(mode, true);
    if (m_scene->getRenderMode() == old)
        return;
    // The G-code model is dropped only once preview has really been left. Doing this before the
    // mode change would lose it even when the scene stayed in preview.
    if (old == RM_PREVIEW)
        m_scene->clearGcodeModel();
    emit projStateUpdated();
}

RenderMode GraphMgr::getRenderMode()
{
    return m_scene->getRenderMode();
}

// --- display options

void GraphMgr::setShowOutline(bool show)
{
    emitEdit(m_scene->showOutline(show), {&GraphMgr::sceneUpdated});
}

void GraphMgr::setShowOverhang(bool show)
{
    emitEdit(m_scene->showOverhang(show), {&GraphMgr::sceneUpdated});
}

void GraphMgr::setSteepAngle(float degrees)
{
    // Setting the angle it already has costs no redraw. The comparison is exact, so even a tiny
    // difference counts as a change.
    if (m_scene->steepAngle() == degrees)
        return;
    m_scene->setSteepAngle(degrees);
    emit sceneUpdated();
}

float GraphMgr::getSteepAngle() { return m_scene->steepAngle(); }

void GraphMgr::setClipPlane(float height)
{
    m_scene->setClipPlane(height);
    emit sceneUpdated();
}

void GraphMgr::setVisualSlice(bool show)
{
    m_scene->showVisualSlice(show);
    emit sceneUpdated();
}

void GraphMgr::clearVisualSlice()
{
    m_scene->clearVisualSlice();
    emit sceneUpdated();
}

void GraphMgr::setRotationBallRadius(float radius)
{
    // The radius is kept by the material manager, not the scene, but the view has to follow it, so
    // the signal is the same as for the scene's own options.
    emitEdit(m_material->setRotationBallRadius(radius), {&GraphMgr::sceneUpdated});
}

void GraphMgr::setModelGradualColorFlag(bool flag)
{
    m_scene->setModelGradualColorFlag(flag);
    emit sceneUpdated();
}

void GraphMgr::setModelCurrentHeightColor(float height, float r, float g, float b)
{
    m_scene->setModelCurrentHeightColor(height, r, g, b);
    emit sceneUpdated();
}

void GraphMgr::setModelGraudalLayerColors(const std::vector<GradualLayer>& stops)
{
    m_material->setModelGraudalLayerColors(stops);
    emit sceneUpdated();
}

void GraphMgr::enableFacetHighlight(bool enable)
{
    m_scene->enableFacetHighlight(enable);
    emit sceneUpdated();
}

void GraphMgr::showPickedFacet(bool show)
{
    m_scene->showPickedFacet(show);
    emit sceneUpdated();
}

void GraphMgr::highlightPickedFacet(int x, int y)
{
    m_scene->highlightPickedFacet(static_cast<float>(x), static_cast<float>(y));
    emit sceneUpdated();
}

void GraphMgr::setHighlightType(HighlightType type)
{
    m_scene->setHighlightType(type);
    emit sceneUpdated();
}

// --- picking and the selection

bool GraphMgr::pointPick(int x, int y, bool hover)
{
    // The scene gives two answers: the return value for the caller and update for the signals.
    // Starting at UT_NONE means that a pick which leaves update untouched counts as no change.
    UpdateType update = UT_NONE;
    const bool hit = m_scene->pointPick(update, x, y, hover);
    emitPicks(update, hover, true);
    return hit;
}

bool GraphMgr::pointPickModel(int x, int y, bool hover)
{
    UpdateType update = UT_NONE;
    const bool hit = m_scene->pointPickModel(update, x, y, hover);
    // Signals depend on what changed, not on hit. A hover only redraws, while a click first
    // announces the new selection and then the redraw, so listeners on the selection are told
    // before the scene is drawn from it.
    if (update != UT_NONE) {
        if (!hover)
            emit pickedModelChanged();
        emit sceneUpdated();
    }
    return hit;
}

void GraphMgr::dropHover()
{
    if (m_scene->dropHover())
        emit sceneUpdated();
}

bool GraphMgr::rectanglePick(int x1, int y1, int x2, int y2)
{
    UpdateType update = UT_NONE;
    const bool result = m_scene->rectanglePick(update, x1, y1, x2, y2);
    emitPicks(update, false, true);
    return result;
}

void GraphMgr::pickAll()
{
    UpdateType update = UT_NONE;
    m_scene->pickAll(update);
    // The last flag is false here, while the point and rectangle picks pass true; keep the
    // difference when merging these calls.
    emitPicks(update, false, false);
}

void GraphMgr::setPickMode(PickMode mode)
{
    m_scene->setPickMode(mode);
}

void GraphMgr::clearPickedModel()
{
    emitEdit(m_scene->clearPickedModels(),
             {&GraphMgr::modelCntChanged, &GraphMgr::pickedModelChanged, &GraphMgr::sceneUpdated});
}

void GraphMgr::clearPickedSupports()
{
    emitEdit(m_scene->clearPickedSupports(), {&GraphMgr::pickedSupportChanged, &GraphMgr::sceneUpdated});
}

// Makes the same scene call as clearPickedSupports but ignores its result: the view is always
// refreshed and pickedSupportChanged is not emitted, so listeners on the support selection hear
// nothing from this one.
void GraphMgr::clearSupportPickState()
{
    m_scene->clearPickedSupports();
    emit sceneUpdated();
}

void GraphMgr::getPickedModelList(ModelPtrs& models)
{
    // The caller's list is replaced, not extended.
    models = m_scene->getPickedModel();
}

int GraphMgr::getPickedModelCnt()
{
    return m_edit->getPickedModelCount();
}

int GraphMgr::getPickedSlcCnt()
{
    // Counts the picked models whose type is 1. Two of that type picked with one of another give
    // 2, and an empty selection gives 0.
    int count = 0;
    for (const ModelPtr& model : m_scene->getPickedModel())
        count += m_model->getModelType(model) == 1 ? 1 : 0;
    return count;
}

// Without a selection the edit layer writes nothing; callers still get defined values.
int GraphMgr::getPickedModelPos(float& x, float& y, float& z)
{
    x = y = z = 0.0f;
    return m_edit->getPickedModelPosition(x, y, z);
}

int GraphMgr::getPickedModelSize(float& x, float& y, float& z)
{
    x = y = z = 0.0f;
    return m_edit->getPickedModelSize(x, y, z);
}

bool GraphMgr::hasSupportPicked()
{
    return m_edit->hasSupportPicked();
}

// --- document queries

int GraphMgr::getModelCnt()
{
    return m_scene->getModelCount(true);
}

void GraphMgr::getModelList(ModelPtrs& models)
{
    models = allModels();
}

void GraphMgr::getModelAabb(QVector3D& min, QVector3D& max, bool withSupport)
{
    // The zeros make the result defined: if the scene writes nothing, both corners come out at the
    // origin.
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    m_scene->getAllModelAABB(x0, y0, z0, x1, y1, z1, withSupport, true);
    min = QVector3D(x0, y0, z0);
    max = QVector3D(x1, y1, z1);
}

double GraphMgr::getModelTop()
{
    // An empty plate has height 0 without asking for a box. Otherwise the box is asked for with
    // supports, so a support of 25 beside a model of 20 gives 25.
    if (getModelCnt() == 0)
        return 0.0;
    QVector3D min, max;
    getModelAabb(min, max, true);
    return double(max.z());
}

QColor GraphMgr::getModelColor(ExtruderType extruder)
{
    float r = 0, g = 0, b = 0, a = 0;
    m_material->getModelColor(extruder, r, g, b, a);
    // The channels are fractions from 0 to 1 and the cast cuts off the remainder: 0.5 gives 127,
    // 1.0 gives 255. A value outside that range would make the QColor invalid.
    return QColor(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255),
                  static_cast<int>(a * 255));
}

int GraphMgr::getModelSupportCnt()
{
    return m_scene->getSupportCount(true);
}

support::SupportType GraphMgr::getCurrentSupportType()
{
    return m_edit->getCurrentSupportType();
}

FrameMode GraphMgr::getFrameMode()
{
    return m_scene->frameMode();
}

void GraphMgr::getExtruderUsed(bool& right, bool& left)
{
    // In every frame mode but FM_SINGLE both extruders count as used, without a look at the
    // models. In FM_SINGLE each is asked about separately, so one, both or neither may be
    // reported.
    if (m_scene->frameMode() != FM_SINGLE) {
        right = left = true;
        return;
    }
    right = m_model->isExtruderUsed(ET_RIGHT);
    left = m_model->isExtruderUsed(ET_LEFT);
}

bool GraphMgr::isModelError(const ModelPtr& model)
{
    return m_model->isMeshError(model);
}

bool GraphMgr::repairChangedNothing(const ModelPtr& model)
{
    return m_model->repairChangedNothing(model);
}

std::vector<cwrepair::ShellLeftOpen> GraphMgr::repairShellsLeftOpen(const ModelPtr& model)
{
    return m_model->repairShellsLeftOpen(model);
}

bool GraphMgr::isModelInPlatform()
{
    // The scene's call needs this variable, but its value plays no part here;
    // isModelListInPlatformOrCenter is the query that accepts it.
    bool atCenter = false;
    return m_scene->isModelInFrame(atCenter) && m_scene->isModelOnPlatform();
}

ModelPtrs GraphMgr::modelsOffPlate()
{
    ModelPtrs off;
    for (const ModelPtr& model : m_model->getExtruderTypeMesh(ET_NONE, true)) {
        bool atCenter = false;
        // Each model is asked about alone, in a list of one, so that a neighbour's position can't
        // decide for it. It is listed as soon as either test fails, and the result keeps the order
        // in which the models were given.
        if (!m_scene->isModelInFrame(atCenter, {model}) || !m_scene->isModelOnPlatform({model}))
            off.push_back(model);
    }
    return off;
}

// Tries three sources in turn: the name the model carries, the file it was loaded from, and its
// size. The model must not be null, since the last step dereferences it.
QString GraphMgr::modelName(const ModelPtr& model)
{
    std::string name;
    if (const auto mesh = PublicFunc::modelToMeshModel(model))
        name = mesh->name();
    else if (const auto contour = PublicFunc::modelToSlcModel(model))
        name = contour->name();
    if (!name.empty())
        return QString::fromStdString(name);
    // The entries hold weak references. One whose model is gone locks to null and so can't match a
    // live model. The name keeps all but the last suffix: part.v2.stl gives part.v2.
    for (const auto& [loaded, file] : m_loadedFrom)
        if (loaded.lock() == model)
            return QFileInfo(file).completeBaseName();
    return unnamedModel(*model);
}

bool GraphMgr::isModelListInPlatformOrCenter(const ModelPtrs& models)
{
    bool atCenter = false;
    // Models the scene reports as atCenter pass even when they are not in the frame, but they must
    // still stand on the platform.
    const bool inFrame = m_scene->isModelInFrame(atCenter, models);
    return (inFrame || atCenter) && m_scene->isModelOnPlatform(models);
}

bool GraphMgr::hasSlc()
{
    return m_scene->hasSlcModel();
}

QString GraphMgr::getProjectName()
{
    return m_project->getProjectName();
}

// A new document is named after the newest model on the plate that came from a file: a
// file whose load failed, or whose models were deleted, names nothing.
QString GraphMgr::getSceneName()
{
    return getSceneName(allModels());
}

QString GraphMgr::getSceneName(const ModelPtrs& models)
{
    // A project that has been saved or opened keeps its own name, whatever models are asked about.
    if (!m_project->isNewProject())
        return m_project->getProjectName();
    // Newest by the plate's order: `models` may come in another, the order of printing.
    const ModelPtrs plate = allModels();
    // Walks the plate from its newest model back. With A, B, C on the plate and A, B asked about,
    // C is skipped and B is looked up first; A names the scene only if B has no file. The file is
    // returned as recorded, uncut, unlike in modelName.
    for (auto model = plate.rbegin(); model != plate.rend(); ++model) {
        if (std::find(models.begin(), models.end(), *model) == models.end())
            continue;
        for (const auto& [loaded, file] : m_loadedFrom)
            if (loaded.lock() == *model)
                return file;
    }
    // An empty result means that no model asked about has a known file, so callers must be ready
    // for it.
    return QString();
}

bool GraphMgr::isProjNew()
{
    return m_project->isNewProject();
}

bool GraphMgr::isDirty()
{
    return m_project->isDirty();
}

int GraphMgr::sortModels(ModelPtrs& models, float& space, float spacingX, float spacingY, float heightLimit)
{
    // Both models and space are handed on by reference, so the scene can change the caller's list
    // and value as well as return a result.
    return m_scene->sortModels(models, space, spacingX, spacingY, heightLimit);
}

void GraphMgr::removeUnrenderableModel()
{
    m_model->removeUnrenderableModel();
    emit sceneUpdated();
}

bool GraphMgr::canUndoEdit()
{
    return m_edit->canUndo();
}

bool GraphMgr::canRedoEdit()
{
    return m_edit->canRedo();
}

const void* GraphMgr::lastEditStep()
{
    // The pointer is untyped: callers can compare it with one they got earlier to see whether the
    // last step is another, but can't read the step through it.
    return m_edit->lastStep();
}

int GraphMgr::getPickedModelSupportCnt()
{
    return m_edit->getPickedModelSupportCount();
}

void GraphMgr::getDragText(QVector<TextInfo>& texts)
{
    TextInfo axes[3];
    m_edit->getDragTextInfo(axes[0], axes[1], axes[2]);
    // Appends to the caller's list without clearing it, at most one entry for each axis. An axis
    // is left out when its text is null; an empty text that is not null would still be added.
    for (const TextInfo& text : axes) {
        if (!text.text.isNull())
            texts.append(text);
    }
}

// --- prime tower and cut plane queries, print preview

bool GraphMgr::isPrimeTowerShow()
{
    return m_scene->isPrimeTowerShow();
}

float GraphMgr::getPrimeTowerSize() { return m_edit->primeTowerSize(); }

float GraphMgr::getPrimeTowerThickness() { return m_edit->primeTowerThickness(); }

bool GraphMgr::isPrimeTowerOutOfFrame()
{
    return m_scene->isPrimeTowerOutofFrame();
}

// Supports are counted whether or not the settings print them: they stand on the plate in the
// view, and a tower over them would be refused the moment they are printed.
cwslicer::TowerClash GraphMgr::primeTowerClash(const cwslicer::slicer_config_t& config, int supportHead,
                                               bool sequential)
{
    // Works on a copy, so the caller's settings stay as they are. Whether the tower is there, its
    // position and its size come from the current view; everything else comes from config.
    cwslicer::slicer_config_t placed = config;
    placed.primeTower.enable = isPrimeTowerShow();
    getPrimeTowerPosition(placed.primeTower.posX, placed.primeTower.posY);
    placed.primeTower.outerSize = getPrimeTowerSize();
    // One kind serves all supports, taken from the document's current support type: line supports
    // count as regions, any other type as printed supports.
    const cwslicer::PlatePartKind supportKind = getCurrentSupportType() == support::Line
                                                    ? cwslicer::PlatePartKind::SupportRegion
                                                    : cwslicer::PlatePartKind::PrintedSupport;
    // The placed meshes are kept here while the parts point into them.
    PlacedMeshes meshes;
    std::vector<cwslicer::PlatePart> parts;
    const ModelPtrs models = allModels();
    for (std::size_t i = 0; i < models.size(); ++i) {
        // In sequential printing each model gets its place in the plate's list, so three models
        // get 0, 1 and 2; otherwise all share 0. Supports take the number of their model.
        const int sequence = sequential ? int(i) : 0;
        // The left extruder is head 1 and anything else head 0. Supports don't follow their model
        // here: they use the supportHead given by the caller.
        const int head = m_model->getMeshExtruder(models[i]) == ET_LEFT ? 1 : 0;
        PlacedMeshes own, supports;
        appendPlaced(own, models[i]);
        models[i]->getSupportInfo(supports);
        for (const auto& [mesh, placement] : own)
            parts.push_back({mesh.get(), placement, cwslicer::PlatePartKind::Model, head, sequence});
        for (const auto& [mesh, placement] : supports)
            parts.push_back({mesh.get(), placement, supportKind, supportHead, sequence});
        // The parts hold raw pointers, while own and supports end with this turn of the loop.
        // These copies share ownership and keep the meshes alive until towerClash returns. When
        // the vector grows, only the shared pointers move, not the meshes they point to.
        meshes.insert(meshes.end(), own.begin(), own.end());
        meshes.insert(meshes.end(), supports.begin(), supports.end());
    }
    return cwslicer::towerClash(placed, parts);
}

cwslicer::LaidBeyond GraphMgr::laidBeyondPlate(const cwslicer::slicer_config_t& config, const ModelPtrs& models,
                                               float sizeX, float sizeY, ModelPtrs& laidRound)
{
    // The list reports this call alone, so anything left from an earlier one goes first.
    laidRound.clear();
    // The placed meshes are kept here while the parts point into them; each part knows its model.
    PlacedMeshes meshes;
    ModelPtrs owners;
    for (const ModelPtr& model : models) {
        // The growth of meshes tells how many entries this model added, and owners grows by as
        // many, so both lists share one index. A model with one mesh followed by a column B with
        // three gives owners A, B, B, B, and part 2 belongs to B.
        const std::size_t before = meshes.size();
        appendPlaced(meshes, model);
        owners.insert(owners.end(), meshes.size() - before, model);
    }
    std::vector<cwslicer::PlatePart> parts;
    // The parts are built in the order of meshes, which keeps their index equal to that of owners.
    // Supports are not included, and every part has head 0 and sequence 0.
    for (const auto& [mesh, placement] : meshes)
        parts.push_back({mesh.get(), placement, cwslicer::PlatePartKind::Model, 0, 0});
    const cwslicer::PlateOverflow overflow = cwslicer::laidBeyondPlate(config, parts, sizeX, sizeY);
    // Turns part numbers back into models and lists each once, in the order its first part
    // appears: if parts 1 and 3 belong to the same column, the column is added for part 1 and
    // passed over for part 3.
    for (std::size_t part : overflow.parts)
        if (std::find(laidRound.begin(), laidRound.end(), owners[part]) == laidRound.end())
            laidRound.push_back(owners[part]);
    return overflow.laid;
}

void GraphMgr::getPrimeTowerPosition(float& x, float& y)
{
    m_edit->primeTowerPosition(x, y);
}

void GraphMgr::showPreviewPrimeTower(bool show)
{
    m_scene->showPreviewPrimeTower(show);
    emit sceneUpdated();
}

float GraphMgr::getCutPlaneDist()
{
    float nx = 0, ny = 0, nz = 0, distance = 0;
    // A result of 0 can mean either that there is no cut plane or that its distance is 0; callers
    // who must tell them apart can't do so from this value.
    return m_edit->getCutPlaneInfo(nx, ny, nz, distance) ? distance : 0.0f;
}

bool GraphMgr::cutPlaneMissesPicked()
{
    float nx = 0, ny = 0, nz = 0, distance = 0;
    const ModelPtrs models = m_scene->getPickedModel();
    // Without a selection or a plane there is nothing to miss, so the answer is false. This also
    // keeps none_of from returning true for an empty list.
    if (models.empty() || !m_edit->getCutPlaneInfo(nx, ny, nz, distance))
        return false;
    const cwmesh::Vector3 normal(nx, ny, nz);
    // A model reaches across the plane where the corners of its box lie on both sides of it: the
    // box is the placed mesh's own, so a plane across an axis misses the box as it misses the mesh.
    const auto across = [&](const ModelPtr& model) {
        const cwmesh::AABB& box = model->aabb();
        float low = 0, high = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const cwmesh::Vector3 p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                                    corner & 4 ? box.max.z : box.min.z);
            // The sign tells the side of the plane. For normal (0, 0, 1) and distance 10, a box
            // from z 0 to 20 gives low -10 and high 10 and is crossed; one from 10 to 20 gives low
            // 0 and only touches.
            const float side = normal.dotProduct(p) - distance;
            low = corner == 0 ? side : std::min(low, side);
            high = corner == 0 ? side : std::max(high, side);
        }
        return low < 0 && high > 0;
    };
    // One crossed model is enough for false. A slanted plane may cut a corner of the box that the
    // mesh leaves empty; this counts as crossed too.
    return std::none_of(models.begin(), models.end(), across);
}

int GraphMgr::getGcodeLayerCnt()
{
    return m_model->getGcodeLayerCount();
}

void GraphMgr::setGcodeCurLayer(int layer)
{
    // The layer must not be negative: the conversion to unsigned would turn -1 into the largest
    // unsigned value.
    m_model->setGcodeCurrentLayer(static_cast<unsigned int>(layer));
    emit sceneUpdated();
}

void GraphMgr::getGcodeEstimated(float& time, float& right, float& left, float switchTime)
{
    // The switch time goes only into the print time; the two material figures don't depend on it.
    time = m_model->getGcodePrintTime(switchTime);
    right = m_model->getGcodePrintMaterial(ET_RIGHT);
    left = m_model->getGcodePrintMaterial(ET_LEFT);
}

float GraphMgr::getGcodeEstimatedMaterial(ExtruderType extruder)
{
    return m_model->getGcodePrintMaterial(extruder);
}

bool GraphMgr::getGcodeCommentValue(GcodeCommentValue& values)
{
    return m_scene->getGcodeCommentValues(values);
}

int GraphMgr::getGcodeType()
{
    return m_scene->getGcodeModelType();
}

bool GraphMgr::isGcodeInFrame()
{
    bool atCenter = false;
    return m_scene->isGcodeInFrame(atCenter);
}

bool GraphMgr::getGcodeBoxAndRoom(float box[6], float room[6])
{
    // Array parameters are plain pointers, so the compiler doesn't check their length: the caller
    // must pass room for six floats in each.
    return m_scene->getGcodeBoxAndRoom(box, room);
}

bool GraphMgr::isPrintFile(const QString& path)
{
    return m_model->isPrintFile(path);
}
