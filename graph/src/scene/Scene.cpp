/*
 * Holds the document as a stack of levels, together with the previews, the prime tower and the
 * build frame, and works out how it is seen. A point passes through the first copy's matrix,
 * rotation, scale, translation, camera and projection to reach the window; the unprojecting calls
 * run the same chain backwards. setView resets that chain, resetScene fits it to the build volume,
 * and setFrustum loads the projection and keeps the copy that the conversions use. The last level
 * is the top one, on which adding and removing work when no level is named.
 */
#include "Scene.h"

#include "BaseFrame.h"
#include "Camera.h"
#include "CutPlane.h"
#include "GcodeModel.h"
#include "Light.h"
#include "MeshModel.h"
#include "ModelManipulation.h"
#include "PickContainer.h"
#include "PrimeTower.h"
#include "PublicFunc.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"
#include "SvgModel.h"
#include "base/Maths.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>

namespace graph
{

namespace
{

// typeid compares the exact dynamic type, so an object of a class derived from MeshModel gives
// null, as a null pointer does. The display switches pass over such models.
MeshModel* exactMeshModel(Model* model)
{
    return model && typeid(*model) == typeid(MeshModel) ? static_cast<MeshModel*>(model) : nullptr;
}

// Gives window coordinates with the depth in z, 0 at the near plane and 1 at the far one. The
// result stays (0, 0, 0) when gluProject fails.
cwmesh::Vector3 project(const cwmesh::Vector3& p, const cwmesh::Matrix4& modelView, const double* projection,
                        const int* viewport)
{
    double gl[16];
    PublicFunc::toGLMatrix(modelView, gl);
    double x = 0, y = 0, z = 0;
    gluProject(p.x, p.y, p.z, gl, projection, viewport, &x, &y, &z);
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// The reverse of project: y counts upwards from the bottom, as in GL windows, and depth picks the
// point along the view line. The projection and viewport must be those the depth was made with.
cwmesh::Vector3 unproject(double x, double y, double depth, const cwmesh::Matrix4& modelView,
                          const double* projection, const int* viewport)
{
    double gl[16];
    PublicFunc::toGLMatrix(modelView, gl);
    double ox = 0, oy = 0, oz = 0;
    gluUnProject(x, y, depth, gl, projection, viewport, &ox, &oy, &oz);
    return {static_cast<float>(ox), static_cast<float>(oy), static_cast<float>(oz)};
}

// The angles are degrees for rotate; fill is the share of the window that resetScene lets the
// build volume take up.
struct PresetView
{
    cwmesh::Vector3 angles;
    float fill;
};

PresetView presetView(ViewMode view)
{
    static const PresetView views[] = {
        {{27, 0, 30}, 0.85f}, {{90, 0, 0}, 0.7f},  {{-90, 0, 0}, 0.7f}, {{0, 0, 0}, 0.7f},
        {{0, 0, 180}, 0.7f},  {{0, 0, 90}, 0.7f},  {{0, 0, -90}, 0.7f},
    };
    if (view < VM_HOME || view > VM_RIGHT)
        return {{0, 0, 0}, 0.7f};
    // The enum value is the row number, so the rows must stay in the order of the ViewMode values.
    return views[view];
}

} // namespace

// Takes over the camera, which destroy deletes; it may be null until initialize makes one. One
// empty level exists from the start, so the calls on the top level have something to work on.
Scene::Scene(Camera* camera) : m_camera(camera), m_scaffolds(1)
{
    m_pickedFacet.visible = false;
    m_primeTower = std::make_shared<PrimeTower>(this);
    m_primeTower->hide();
    m_updateType = UT_NONE;
    // The viewport is only recorded here: the scene is made on first use, which may fall in
    // the middle of another object's drawing; the view sets the real one when it is sized.
    printViewport();
}

Scene::~Scene()
{
    // destroy comes first because its clearModel still reaches into m_scaffolds to detach the top
    // level's models.
    destroy();
    delete m_gcodeModel;
    delete m_svgModel;
    m_primeTower.reset();
    m_previewPrimeTower.reset();
    m_previewSupport.reset();
    m_previewScaffoldSupport.reset();
    m_previewScaffoldPlane.reset();
    m_scaffolds.clear();
    m_pickedFacet.model.reset();
}

cwmesh::Matrix4 Scene::translationMatrix(const cwmesh::Vector3& v)
{
    cwmesh::Matrix4 t;
    t.setTrans(v);
    return t;
}

// --- content of the levels

void Scene::applyModelSwitches(Model* model) const
{
    // Brings a joining model in line with the switches, which showOutline, showSteep and
    // setSteepAngle push just to the models present at the time.
    MeshModel* mesh = exactMeshModel(model);
    if (!mesh)
        return;
    mesh->setDisplayMode(m_showOutline ? DPM_OUTLINED : DPM_SHADED);
    mesh->showSteep(m_showSteep);
    mesh->setSteepSinValue(steepSinValue());
}

// The height is handed over apart from the model's coordinates, which is why getBoundingBox has to
// lift each level's box itself.
void Scene::placeOnLevel(Model* model, float baseHeight)
{
    model->setScene(this);
    model->setBaseHeight(baseHeight);
}

void Scene::addModel(std::shared_ptr<Model> model)
{
    if (!model)
        return;
    // clearScaffolds can leave no level at all, and back() on an empty vector is undefined
    // behaviour.
    if (m_scaffolds.empty())
        m_scaffolds.emplace_back();
    addModel(m_scaffolds.back(), std::move(model));
}

// Duplicates are not looked for: a model added twice stands in the level twice, and removeModel
// takes out the first entry.
void Scene::addModel(ScaffoldInfo& level, std::shared_ptr<Model> model)
{
    if (!model)
        return;
    applyModelSwitches(model.get());
    placeOnLevel(model.get(), level.baseHeight);
    level.models.push_back(std::move(model));
    m_dirty = true;
}

void Scene::removeModel(std::shared_ptr<Model> model)
{
    if (!model || m_scaffolds.empty())
        return;
    removeModel(m_scaffolds.back(), std::move(model));
}

// The shared pointer is passed by value, so the model outlives the erase even if the level held
// the last other reference. A model that is not on the level changes nothing, the dirty flag
// included.
void Scene::removeModel(ScaffoldInfo& level, std::shared_ptr<Model> model)
{
    auto it = std::find(level.models.begin(), level.models.end(), model);
    if (!model || it == level.models.end())
        return;
    if (MeshModel* mesh = exactMeshModel(model.get()))
    {
        mesh->setScene(nullptr);
        mesh->setDisplayMode(DPM_SHADED);
        mesh->showSteep(false);
    }
    // The pick container is a singleton outside the levels, so it has to be told separately that
    // the model is gone.
    PickContainer* picks = Singleton<PickContainer>::instance();
    picks->removeModel(model);
    if (picks->getHoverObject().get() == static_cast<Object*>(model.get()))
        picks->setHoverObject(nullptr);
    if (m_pickedFacet.model.get() == model.get())
        m_pickedFacet.visible = false;
    level.models.erase(it);
    m_dirty = true;
}

// The list is a copy in level order with the top level last, so a caller may add or remove models
// while walking through it.
ModelPtrs Scene::getModel(bool topOnly) const
{
    if (m_scaffolds.empty())
        return {};
    if (topOnly)
        return m_scaffolds.back().models;
    ModelPtrs all;
    for (const ScaffoldInfo& level : m_scaffolds)
        all.insert(all.end(), level.models.begin(), level.models.end());
    return all;
}

ModelPtrs Scene::getScaffoldModels() const
{
    ModelPtrs out;
    for (const ScaffoldInfo& level : m_scaffolds)
    {
        if (level.plane)
            out.push_back(level.plane);
        out.insert(out.end(), level.columns.begin(), level.columns.end());
    }
    return out;
}

void Scene::clearModel()
{
    // Empties the top level alone; the level itself, its plane and its columns stay, as do the
    // models on the levels below.
    if (!m_scaffolds.empty())
    {
        for (const ModelPtr& model : m_scaffolds.back().models)
        {
            if (MeshModel* mesh = exactMeshModel(model.get()))
            {
                mesh->setScene(nullptr);
                mesh->setDisplayMode(DPM_SHADED);
                mesh->showSteep(false);
            }
        }
        m_scaffolds.back().models.clear();
    }
    m_pickedFacet.visible = false;
    m_dirty = true;
}

void Scene::resetModelExtruder(ExtruderType e)
{
    for (const ModelPtr& model : getModel(false))
        model->setExtruder(e);
}

void Scene::enableHighlight(bool highlight)
{
    for (const ModelPtr& model : getModel(false))
        model->enableHighlight(highlight);
}

// --- levels and columns

void Scene::addScaffold(const ScaffoldInfo& info, int index)
{
    // A fresh level is filled step by step instead of copying info, so that each model gets this
    // scene, the level's height and the current display switches.
    ScaffoldInfo level;
    level.baseHeight = info.baseHeight;
    level.plane = info.plane;
    if (level.plane)
        level.plane->setBaseHeight(level.baseHeight);
    for (const ModelPtr& model : info.models)
        addModel(level, model);
    for (const auto& column : info.columns)
    {
        placeOnLevel(column.get(), level.baseHeight);
        level.columns.push_back(column);
        m_dirty = true;
    }
    // An index outside the list, such as -1, puts the level on top. With three levels, 1 inserts
    // after the first and 3 appends. The heights of the other levels are not adjusted.
    if (index < 0 || index >= static_cast<int>(m_scaffolds.size()))
        m_scaffolds.push_back(std::move(level));
    else
        m_scaffolds.insert(m_scaffolds.begin() + index, std::move(level));
    m_dirty = true;
}

// An index outside the list removes the top level, and an empty one replaces it if it was the
// last. The returned level still holds its shared pointers, so it can be handed back to
// addScaffold.
ScaffoldInfo Scene::removeScaffold(int index)
{
    ScaffoldInfo removed;
    if (index >= 0 && index < static_cast<int>(m_scaffolds.size()))
    {
        removed = m_scaffolds[index];
        m_scaffolds.erase(m_scaffolds.begin() + index);
    }
    else if (!m_scaffolds.empty())
    {
        removed = m_scaffolds.back();
        m_scaffolds.pop_back();
        if (m_scaffolds.empty())
            m_scaffolds.emplace_back();
    }
    m_dirty = true;
    return removed;
}

// The vector is copied, but its models, planes and columns are shared with the caller's levels, so
// the scene and height set here show there too.
void Scene::resetScaffold(const std::vector<ScaffoldInfo>& levels)
{
    m_scaffolds = levels;
    for (ScaffoldInfo& level : m_scaffolds)
    {
        if (level.plane)
            placeOnLevel(level.plane.get(), level.baseHeight);
        for (const auto& column : level.columns)
            placeOnLevel(column.get(), level.baseHeight);
        for (const ModelPtr& model : level.models)
        {
            placeOnLevel(model.get(), level.baseHeight);
            applyModelSwitches(model.get());
        }
    }
}

// Leaves no level at all; the next addModel that names none makes a new one.
void Scene::clearScaffolds()
{
    m_scaffolds.clear();
}

std::shared_ptr<ScaffoldPlane> Scene::scaffoldPlane() const
{
    return m_scaffolds.empty() ? nullptr : m_scaffolds.back().plane;
}

std::shared_ptr<ScaffoldPlane> Scene::setScaffoldPlane(std::shared_ptr<ScaffoldPlane> plane)
{
    if (m_scaffolds.empty())
        return nullptr;
    ScaffoldInfo& top = m_scaffolds.back();
    if (plane)
        plane->setBaseHeight(top.baseHeight);
    // After the swap the parameter holds the former plane, which goes back to the caller. A null
    // argument therefore takes the plane out and returns it.
    std::swap(top.plane, plane);
    m_dirty = true;
    return plane;
}

std::vector<std::shared_ptr<ScaffoldSupport>> Scene::scaffordSupports() const
{
    return m_scaffolds.empty() ? std::vector<std::shared_ptr<ScaffoldSupport>>() : m_scaffolds.back().columns;
}

void Scene::addScaffoldSupport(std::shared_ptr<ScaffoldSupport> column)
{
    if (!m_scaffolds.empty())
        addScaffoldSupport(m_scaffolds.back(), std::move(column));
}

void Scene::addScaffoldSupport(ScaffoldInfo& level, std::shared_ptr<ScaffoldSupport> column)
{
    if (!column)
        return;
    placeOnLevel(column.get(), level.baseHeight);
    level.columns.push_back(std::move(column));
    m_dirty = true;
}

void Scene::removeScaffoldSupport(std::shared_ptr<ScaffoldSupport> column)
{
    if (!m_scaffolds.empty())
        removeScaffoldSupport(m_scaffolds.back(), std::move(column));
}

void Scene::removeScaffoldSupport(ScaffoldInfo& level, std::shared_ptr<ScaffoldSupport> column)
{
    auto it = std::find(level.columns.begin(), level.columns.end(), column);
    if (!column || it == level.columns.end())
        return;
    // Other holders of the shared pointer may keep the column alive, so it is detached before it
    // leaves the list.
    column->setScene(nullptr);
    level.columns.erase(it);
    m_dirty = true;
}

void Scene::clearScaffoldSupport()
{
    if (m_scaffolds.empty())
        return;
    for (const auto& column : m_scaffolds.back().columns)
        column->setScene(nullptr);
    m_scaffolds.back().columns.clear();
    m_dirty = true;
}

float Scene::topScaffoldHeight() const
{
    return m_scaffolds.empty() ? 0.0f : m_scaffolds.back().baseHeight;
}

// --- prime tower

void Scene::showPrimeTower(bool show)
{
    if (!m_primeTower)
        return;
    if (show)
        m_primeTower->show();
    else
        m_primeTower->hide();
}

bool Scene::isPrimeTowerShow() const
{
    return m_primeTower && m_primeTower->isVisible();
}

void Scene::setPrimeTowerSize(float size)
{
    if (m_primeTower)
        m_primeTower->setSize(size);
}

float Scene::primeTowerSize() const
{
    return m_primeTower ? m_primeTower->size() : 0.0f;
}

void Scene::setPrimeTowerThickness(float thickness)
{
    if (m_primeTower)
        m_primeTower->setThickness(thickness);
}

float Scene::primeTowerThickness() const
{
    return m_primeTower ? m_primeTower->thickness() : 0.0f;
}

void Scene::setPrimeTowerPosistion(const cwmesh::Vector2& position)
{
    if (m_primeTower)
        m_primeTower->setPosition(position);
}

cwmesh::Vector2 Scene::primeTowerPosition() const
{
    return m_primeTower ? m_primeTower->position() : cwmesh::Vector2();
}

void Scene::showPreviewPrimeTower(bool show)
{
    if (!m_previewPrimeTower)
        return;
    if (show)
        m_previewPrimeTower->show();
    else
        m_previewPrimeTower->hide();
}

// --- previews and helpers

void Scene::setModelManipulation(ModelManipulation* gizmo)
{
    // Null detaches the current gizmo and forgets it; the gizmo is not deleted here.
    if (gizmo)
    {
        gizmo->setScene(this);
        m_manipulation = gizmo;
        return;
    }
    if (m_manipulation)
        m_manipulation->setScene(nullptr);
    m_manipulation = nullptr;
}

// The former plane goes back to the caller and is not deleted. Setting the current plane again
// returns that same plane, so compare before disposing of the result.
CutPlane* Scene::setCutPlane(CutPlane* plane)
{
    CutPlane* old = m_cutPlane;
    if (old && old != plane)
        old->setScene(nullptr);
    if (plane)
        plane->setScene(this);
    m_cutPlane = plane;
    return old;
}

// The model is kept with the triangle so that removeModel can hide the facet when its model goes.
void Scene::setPickedFacet(const cwmesh::Triangle& triangle, const std::shared_ptr<MeshModel>& model)
{
    m_pickedFacet.setTriangle(triangle);
    m_pickedFacet.model = model;
}

// --- print-file previews

void Scene::addGcodeModel(GcodeModel* model)
{
    // The previews are large: the replaced one must not stay behind.
    if (m_gcodeModel != model)
        delete m_gcodeModel;
    // The scene owns the preview from here on; null just drops the old one.
    m_gcodeModel = model;
}

// The SVG preview has its own slot beside the G-code one; with both set, getBoundingBox reports
// the SVG box.
void Scene::addGcodeModel(SvgModel* model)
{
    if (m_svgModel != model)
        delete m_svgModel;
    m_svgModel = model;
}

bool Scene::clearGcodeModel()
{
    delete m_gcodeModel;
    m_gcodeModel = nullptr;
    delete m_svgModel;
    m_svgModel = nullptr;
    return true;
}

// --- switches

void Scene::showOutline(bool show)
{
    // The top level's models are switched at once; the stored flag reaches later ones through
    // applyModelSwitches.
    m_showOutline = show;
    for (const ModelPtr& model : getModel(true))
        if (MeshModel* mesh = exactMeshModel(model.get()))
            mesh->setDisplayMode(show ? DPM_OUTLINED : DPM_SHADED);
}

void Scene::showSteep(bool show)
{
    m_showSteep = show;
    for (const ModelPtr& model : getModel(true))
        if (MeshModel* mesh = exactMeshModel(model.get()))
            mesh->showSteep(show);
}

// Unlike the two switches above, the angle goes to the models of all levels.
void Scene::setSteepAngle(float angle)
{
    m_steepAngle = angle;
    for (const ModelPtr& model : getModel(false))
        if (MeshModel* mesh = exactMeshModel(model.get()))
            mesh->setSteepSinValue(steepSinValue());
}

// The sine of the complement equals the cosine of the angle: 60 degrees gives sin 30 = 0.5, and 90
// degrees gives 0.
float Scene::steepSinValue() const
{
    return std::sin((90.0f - m_steepAngle) * cwmesh::Math::deg2Rad);
}

void Scene::setHighlightType(HighlightType type)
{
    m_highlightType = type;
    m_updateType = UT_ALL;
}

void Scene::showVisualSlice(bool show)
{
    m_showVisualSlice = show;
    m_updateType = UT_ALL;
}

// Asking for the current mode changes nothing, and modeHistory is then ignored too. The frame's
// fence check is off in preview and on in the other modes.
void Scene::setRenderMode(const RenderMode& mode, bool modeHistory)
{
    if (mode == m_renderMode)
        return;
    m_renderMode = mode;
    m_modeHistory = modeHistory;
    if (m_baseFrame)
        m_baseFrame->setFenceCheck(mode != RM_PREVIEW);
    m_updateType = UT_ALL;
}

void Scene::needRerender(const UpdateType& type)
{
    m_updateType = (type == UT_SUPPORT && m_renderMode == RM_MODEL_EDIT) ? UT_MODEL : type;
}

// --- frame mode

void Scene::setFrameMode(FrameMode mode)
{
    // A repeated call returns early and does not mark the document as changed. The copy matrices
    // depend on the mode and must follow it, or pointer conversions would keep the old offset.
    if (mode == m_frameMode)
        return;
    m_frameMode = mode;
    m_dirty = true;
    m_updateType = UT_FRAME;
    updateFrameMatrix();
}

// A negative space counts as 0, so usableHalfWidth stays at or below a quarter of the frame's
// width when there are two copies.
void Scene::setFrameSpace(float space)
{
    m_frameSpace = space;
    if (space < 0.0f)
    {
        m_frameSpace = 0.0f;
        m_dirty = true;
    }
}

void Scene::updateFrameMatrix()
{
    if (!m_baseFrame)
        return;
    // getCameraViewMatrix multiplies by the first matrix in single mode too, so it has to be the
    // identity there.
    m_firstCopyMatrix = cwmesh::Matrix4::identity;
    m_secondCopyMatrix = cwmesh::Matrix4::identity;
    if (m_frameMode == FM_SINGLE)
        return;
    // With a width of 400 and a space of 20, a is 105 and usableHalfWidth is 95. The right copy
    // then spans 10 to 200 and the left one -200 to -10, which leaves the 20 free between them.
    const float a = (m_baseFrame->width() + m_frameSpace) * 0.25f;
    m_firstCopyMatrix.setTrans({a, 0.0f, 0.0f});
    m_secondCopyMatrix.setTrans({-a, 0.0f, 0.0f});
    // Mirrors the second copy in x: a point at 30 lands at -30 - 105 = -135, opposite its place at
    // 135 in the first copy. The negative factor also reverses the winding of triangles drawn with
    // this matrix.
    if (m_frameMode == FM_MIRROR)
        m_secondCopyMatrix[0][0] = -1.0f;
}

// The frame takes its size first, since the view fit, the copy offsets and the tower test read it
// from there. The user's current view is replaced by the home view.
void Scene::setFrameSize(const cwmesh::Vector3& size)
{
    if (m_baseFrame)
        m_baseFrame->setFrameSize(size);
    if (m_previewScaffoldPlane)
        m_previewScaffoldPlane->setPlaneSize(size.x, size.y);
    setView(VM_HOME);
    updateCamera();
    updateFrameMatrix();
    if (m_primeTower)
        m_primeTower->setError(isPrimeTowerOutofFrame(m_primeTower));
}

// --- unsaved changes

void Scene::setDirty(bool dirty)
{
    // Clearing has to reach the models' own flags as well, because isDirty asks them after
    // m_dirty.
    m_dirty = dirty;
    if (dirty)
        return;
    for (const ScaffoldInfo& level : m_scaffolds)
        for (const ModelPtr& model : level.models)
            model->clearDirtyFlag();
}

bool Scene::isDirty() const
{
    if (m_dirty)
        return true;
    for (const ScaffoldInfo& level : m_scaffolds)
        for (const ModelPtr& model : level.models)
            if (model->isDirty())
                return true;
    return false;
}

// --- lifecycle

void Scene::initialize(const cwmesh::Vector3& frameSize)
{
    // Creates just what is missing, so a camera given to the constructor or a frame from addFrame
    // is kept. setFrameSize comes last because resetScene does nothing until both camera and frame
    // exist. A GL context must be current, as the fit loads the projection matrix.
    if (!m_baseFrame)
        m_baseFrame = new BaseFrame(frameSize, this);
    if (!m_light)
    {
        m_light = new Light(nullptr);
        m_light->initialize();
    }
    if (!m_camera)
    {
        m_camera = new Camera(cwmesh::Vector3::zero, cwmesh::Vector3::zero, cwmesh::Vector3::unitZ);
        m_camera->setPosition({0.0f, -1000.0f, 0.0f});
        m_camera->setNear(1.0);
        m_camera->setFar(1000.0);
    }
    setFrameSize(frameSize);
}

// The pointers are set to null so that initialize can build new objects afterwards and a second
// call deletes nothing twice.
void Scene::destroy()
{
    delete m_camera;
    m_camera = nullptr;
    delete m_baseFrame;
    m_baseFrame = nullptr;
    clearModel();
    delete m_light;
    m_light = nullptr;
}

// Takes ownership. The comparison keeps a frame that is set again from being deleted, and null
// removes the frame. The new width may differ, hence the fresh copy matrices.
void Scene::addFrame(BaseFrame* frame)
{
    if (frame != m_baseFrame)
        delete m_baseFrame;
    m_baseFrame = frame;
    if (m_baseFrame)
        m_baseFrame->setScene(this);
    updateFrameMatrix();
}

void Scene::setLight(Light* light)
{
    if (light != m_light)
        delete m_light;
    m_light = light;
    if (m_light)
        m_light->scene = this;
}

// Takes ownership as addFrame does. The new camera is not fitted to the volume here; that happens
// with the next setView.
void Scene::setCamera(Camera* camera)
{
    if (camera != m_camera)
        delete m_camera;
    m_camera = camera;
}

// --- box of the document and build-volume tests

cwmesh::AABB Scene::getBoundingBox(bool withSupports, bool topOnly, bool withoutLooseSupports) const
{
    // In preview the print file alone counts. The invalid box is the start for merging and comes
    // back as it is when nothing was merged, so callers have to expect it.
    cwmesh::AABB box = cwmesh::AABB::invalid;
    if (m_renderMode == RM_PREVIEW)
    {
        if (m_gcodeModel)
            box = m_gcodeModel->aabb();
        if (m_svgModel)
            box = m_svgModel->aabb();
        return box;
    }
    for (std::size_t i = 0; i < m_scaffolds.size(); ++i)
    {
        const bool top = i + 1 == m_scaffolds.size();
        if (topOnly && !top)
            continue;
        const ScaffoldInfo& level = m_scaffolds[i];
        if (level.models.empty())
            continue;
        cwmesh::AABB levelBox = PublicFunc::getModelAABB(level.models, withSupports);
        // Lifts the box by the level's height: 0 to 20 on a level at 50 becomes 50 to 70.
        levelBox.translate({0.0f, 0.0f, level.baseHeight});
        box.merge(levelBox);
    }
    // Supports attached to no model are held by the cache and not by the levels. They count while
    // supports are edited, even with topOnly, unless the caller leaves them out.
    if (m_renderMode == RM_SUPPORT_EDIT && !withoutLooseSupports)
        for (const auto& support : Singleton<SupportCache>::instance()->unattachedSupports())
            box.merge(support->getAABB());
    return box;
}

// Half the width that one copy of the document may take: 200 for a single frame 400 wide, and (400
// - 20) / 4 = 95 for two copies with a space of 20.
float Scene::usableHalfWidth() const
{
    const float w = m_baseFrame ? m_baseFrame->width() : 0.0f;
    return m_frameMode == FM_SINGLE ? w / 2.0f : (w - m_frameSpace) / 4.0f;
}

// The room of one copy in its own coordinates, centred on the origin in x and y and standing on z
// = 0.
cwmesh::AABB Scene::frameRoom() const
{
    if (!m_baseFrame)
        return cwmesh::AABB::invalid;
    const float hw = usableHalfWidth();
    const float hd = m_baseFrame->depth() / 2.0f;
    return cwmesh::AABB({-hw, -hd, 0.0f}, {hw, hd, m_baseFrame->height()});
}

bool Scene::isAABBInFrame(const cwmesh::AABB& box) const
{
    if (!m_baseFrame)
        return true;
    const cwmesh::AABB room = frameRoom();
    // The tolerances absorb rounding. With a half width of 150, a box ending at 150.002 counts as
    // inside and one ending at 150.003 does not; z allows 0.005.
    return !(box.min.x - room.min.x < -0.0025f || box.max.x - room.max.x > 0.0025f ||
             box.min.y - room.min.y < -0.0025f || box.max.y - room.max.y > 0.0025f || box.min.z < -0.005f ||
             box.max.z - room.max.z > 0.005f);
}

bool Scene::isPrimeTowerOutofFrame(const std::shared_ptr<PrimeTower>& tower) const
{
    // Null stands for the scene's own tower.
    const std::shared_ptr<PrimeTower>& t = tower ? tower : m_primeTower;
    if (!t || !m_baseFrame)
        return false;
    const float hw = usableHalfWidth();
    const float hd = m_baseFrame->depth() / 2.0f;
    const float s = t->size() / 2.0f;
    const cwmesh::Vector2& p = t->position();
    // p is the middle of the square footprint. With a half width of 150, a size of 20 and p.x =
    // 141, the edge lies at 151, 1 beyond the limit. The tower's height is not tested.
    return p.x - s + hw < -0.001f || p.x + s - hw > 0.001f || p.y - s + hd < -0.001f || p.y + s - hd > 0.001f;
}

// --- view, camera and light

void Scene::setViewPort(int x, int y, int width, int height)
{
    // A height of 0 or less becomes 1. The projection is not renewed here, so setFrustum must
    // follow for the new shape to take effect.
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height <= 0 ? 1 : height;
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    printViewport();
}

void Scene::printViewport() const
{
    std::printf("Scene, viewport(%i, %i, %i, %i)\n", m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    std::fflush(stdout);
}

// out must have room for four values: x, y, width and height.
void Scene::getViewport(int* out) const
{
    std::copy(m_viewport, m_viewport + 4, out);
}

void Scene::setProjectionMode(ProjectionMode mode)
{
    if (mode == m_projectionMode)
        return;
    if (m_camera)
    {
        // updateCamera moves the camera in the orthographic mode, so the perspective distance is
        // put aside on leaving and restored on return. The test needs the old mode, so
        // m_projectionMode changes afterwards.
        if (m_projectionMode == PRM_PERSPECTIVE)
            m_perspectiveCameraY = m_camera->position().y;
        if (mode == PRM_PERSPECTIVE)
            m_camera->setPosition({0.0f, m_perspectiveCameraY, 0.0f});
    }
    m_projectionMode = mode;
    m_updateType = UT_ALL;
}

void Scene::setFrustum()
{
    // A window without width must not put an infinite aspect into the projection.
    const double w = std::max(1, m_viewport[2]);
    const double h = std::max(1, m_viewport[3]);
    const double nearPlane = m_camera ? m_camera->getNear() : 1.0;
    const double farPlane = m_camera ? m_camera->getFar() : 1000.0;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (m_projectionMode == PRM_ORTHOGRAPHIC)
    {
        // The zoom is in the scene's view matrix already; shrinking the volume by it as well
        // would zoom by its square.
        const double top = m_orthoHalfHeight;
        // A window of 800 by 600 with a half height of 150 gets a half width of 200.
        const double right = w / h * m_orthoHalfHeight;
        glOrtho(-right, right, -top, top, nearPlane, farPlane);
    }
    else
    {
        // 45 degrees is the full vertical angle; resetScene computes with its half, 22.5, so the
        // two must change together.
        gluPerspective(45.0, w / h, nearPlane, farPlane);
    }
    // project and unproject work with this copy, so a projection loaded into GL elsewhere does not
    // reach the conversions.
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
    glMatrixMode(GL_MODELVIEW);
    updateCamera();
}

cwmesh::AABB Scene::frameBox(const cwmesh::Matrix4& m) const
{
    return m_baseFrame ? PublicFunc::transformBox(m, m_baseFrame->aabb()) : cwmesh::AABB::invalid;
}

void Scene::updateCamera()
{
    if (!m_camera || !m_baseFrame)
        return;
    const cwmesh::AABB box = frameBox(getViewMatrix());
    const float d = box.getSize().length();
    // Distance does not alter the size on screen in an orthographic view, so it can simply follow
    // the box's diagonal.
    if (m_projectionMode == PRM_ORTHOGRAPHIC)
        m_camera->setPosition({0.0f, -d / 2.0f, 0.0f});
    // The far plane must reach beyond the far side of the volume (the floor lies just below
    // the plate): a camera placed farther away than the volume's diagonal, as in the top and
    // bottom views, would otherwise lose the plate.
    const float farSide = (box.max.y - m_camera->position().y) * 1.01f + 1.0f;
    // With the far side at 300 and the camera at -1000, farSide is 1300 * 1.01 + 1 = 1314.
    // setFrustum reads the planes before it calls this, so a new far plane enters the projection
    // at the next setFrustum.
    m_camera->setFar(std::max({1000.0f, d, farSide}));
}

const cwmesh::Matrix4& Scene::getViewMatrix() const
{
    // The product works from right to left: rotation, scale, translation. scale and rotate count
    // on this order when they convert their centres. The result is cached, so code that writes one
    // of the parts has to see that the flag is set before the matrix is read again.
    if (m_viewMatrixDirty)
    {
        m_viewMatrix = translationMatrix(m_translate) * m_scaleMatrix * m_rotateMatrix;
        m_viewMatrixDirty = false;
    }
    return m_viewMatrix;
}

cwmesh::Matrix4 Scene::getCameraMatrix() const
{
    return m_camera ? m_camera->getViewMatrix() : cwmesh::Matrix4::identity;
}

// The first copy's matrix acts first, so scene coordinates are those of the first copy.
cwmesh::Matrix4 Scene::getCameraViewMatrix() const
{
    return getCameraMatrix() * getViewMatrix() * m_firstCopyMatrix;
}

void Scene::setView(const ViewMode& view)
{
    // The parts are cleared first because the preset angles count from the unrotated document.
    m_rotateMatrix = cwmesh::Matrix4::identity;
    m_scaleMatrix = cwmesh::Matrix4::identity;
    m_translate = cwmesh::Vector3::zero;
    const PresetView preset = presetView(view);
    rotate(preset.angles, cwmesh::Vector3::zero, RSP_DOCUMENT);
    resetScene(view, preset.fill);
    updateCamera();
    needUpdate();
}

void Scene::resetScene(const ViewMode& /*view*/, float fill)
{
    if (!m_camera || !m_baseFrame)
        return;
    // The build volume is what the user wants to see filling the view; the frame's floor
    // reaches far beyond it and would leave the volume small.
    const cwmesh::AABB volume = m_baseFrame->volumeBox();
    const cwmesh::Matrix4& view = getViewMatrix();
    // Measured while m_translate is zero, as setView leaves it: the translation found below
    // replaces the old one and is not added to it.
    const cwmesh::AABB box = PublicFunc::transformBox(view, volume);
    const cwmesh::Vector3 centre = box.getCenter();
    const float aspect = static_cast<float>(std::max(1, m_viewport[2])) / static_cast<float>(std::max(1, m_viewport[3]));
    const float t = std::tan(22.5f * cwmesh::Math::deg2Rad);
    // A volume wider than the window's shape is fitted by its width instead.
    m_orthoHalfHeight = std::max(box.getHalfSize().z, box.getHalfSize().x / aspect) / fill;
    // In perspective the nearer corners look larger: the camera stands back until the
    // largest of them reaches the share `fill` of the view.
    float distance = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The bits of corner pick min or max on each axis: 5 is max x, min y, max z.
        const cwmesh::Vector3 c = view * cwmesh::Vector3(corner & 1 ? volume.max.x : volume.min.x,
                                                         corner & 2 ? volume.max.y : volume.min.y,
                                                         corner & 4 ? volume.max.z : volume.min.z);
        // A corner takes the share half / (t * (distance + c.y)) of the view, and this is solved
        // for the distance. With half = 100, fill = 0.7 and c.y = -100 it gives about 345 + 100 =
        // 445. Dividing x by the aspect makes width comparable with height.
        const float half = std::max(std::fabs(c.z - centre.z), std::fabs(c.x - centre.x) / aspect);
        distance = std::max(distance, half / (fill * t) - c.y);
    }
    m_camera->setPosition({0.0f, -distance, 0.0f});
    setFrustum();
    // The centre's depth lets unproject find the point in the middle of the window at the same
    // depth; their difference in z is the shift that centres the volume. setFrustum has to come
    // before, since it renews m_projection.
    const float depth = project(centre, m_camera->getViewMatrix(), m_projection, m_viewport).z;
    const cwmesh::Vector3 q =
        unproject(m_viewport[2] / 2, m_viewport[3] / 2, depth, m_camera->getViewMatrix(), m_projection, m_viewport);
    // The same shift in both projections, so that switching keeps the volume centred.
    m_translate = cwmesh::Vector3(0.0f, 0.0f, q.z - centre.z);
    needUpdate();
}

cwmesh::Matrix4 Scene::makeScaleMatrix(const cwmesh::Vector3& factors, const cwmesh::Vector3& centre)
{
    cwmesh::Matrix4 s;
    s[0][0] = factors.x;
    s[1][1] = factors.y;
    s[2][2] = factors.z;
    // Moves the centre to the origin, scales and moves back: factor 2 about x = 10 leaves 10 in
    // place and takes 15 to 20.
    return translationMatrix(centre) * s * translationMatrix(-centre);
}

void Scene::scale(float factor, const cwmesh::Vector3& worldPoint)
{
    // Scaling acts before the translation, so the translation is taken off the fixed point. A zoom
    // beyond the limits of canScale is refused as a whole, not cut down to the limit.
    const cwmesh::Vector3 c = worldPoint - m_translate;
    const cwmesh::Matrix4 candidate = makeScaleMatrix({factor, factor, factor}, c) * m_scaleMatrix;
    if (!canScale(candidate))
        return;
    m_scaleMatrix = candidate;
    updateCamera();
    needUpdate();
}

void Scene::mouseScale(float factor, float x, float y)
{
    // The world origin's depth is used for the pointer, so the zoom centres on the point under the
    // pointer at that depth.
    const float depth = worldToViewport(cwmesh::Vector3::zero).z;
    scale(factor, viewportToWorld(static_cast<int>(x), static_cast<int>(y), depth));
}

// Replaces the scale instead of multiplying it; the limit here is the smallest factor of 0.2, not
// canScale.
void Scene::setScale(float factor, const cwmesh::Vector3& centre)
{
    factor = std::max(0.2f, factor);
    m_scaleMatrix = makeScaleMatrix({factor, factor, factor}, centre);
    updateCamera();
    needUpdate();
}

bool Scene::canScale(const cwmesh::Matrix4& m) const
{
    if (!m_baseFrame)
        return true;
    // The frame's box under m alone, without rotation and translation, must reach at least to y =
    // -1 in front and at most to 100000 behind. With its front at -200, a scale about the origin
    // may shrink to 0.005.
    const cwmesh::AABB box = frameBox(m);
    return !(box.min.y > -1.0f || box.max.y > 100000.0f);
}

void Scene::rotate(const cwmesh::Vector3& anglesDeg, const cwmesh::Vector3& centre, const RotateSpace& space)
{
    cwmesh::Matrix3 r3;
    r3.fromEulerAnglesXYZ(anglesDeg.x * cwmesh::Math::deg2Rad, anglesDeg.y * cwmesh::Math::deg2Rad,
                          anglesDeg.z * cwmesh::Math::deg2Rad);
    cwmesh::Matrix4 r;
    r.setMatrix3(r3);
    if (space == RSP_DOCUMENT)
    {
        // Multiplied on the right, the turn acts on the document's points before the rotation so
        // far, hence about the document's own axes.
        m_rotateMatrix = m_rotateMatrix * translationMatrix(centre) * r * translationMatrix(-centre);
    }
    else if (space == RSP_VIEW)
    {
        // Multiplied on the left, the turn acts on the already rotated document, about the view's
        // axes. Scaling follows rotation, so the centre is first taken back through the scale.
        const cwmesh::Vector3 c = m_scaleMatrix.inverse() * centre;
        m_rotateMatrix = translationMatrix(c) * r * translationMatrix(-c) * m_rotateMatrix;
    }
    needUpdate();
}

// The translation is the last part of the view matrix, so v is not affected by the zoom or the
// rotation.
void Scene::translate(const cwmesh::Vector3& v)
{
    m_translate += v;
    needUpdate();
}

void Scene::setTranslate(const cwmesh::Vector3& v)
{
    m_translate = v;
    needUpdate();
}

void Scene::setPosition(const cwmesh::Vector3& v)
{
    setTranslate(v);
}

cwmesh::Vector3 Scene::viewportToWorld(int x, int y, float depth) const
{
    return unproject(x, y, depth, getCameraMatrix(), m_projection, m_viewport);
}

cwmesh::Vector3 Scene::viewportToWorld(int x, int y) const
{
    return viewportToWorld(x, y, worldToViewport(cwmesh::Vector3::zero).z);
}

cwmesh::Vector3 Scene::worldToViewport(const cwmesh::Vector3& p) const
{
    return project(p, getCameraMatrix(), m_projection, m_viewport);
}

cwmesh::Vector3 Scene::sceneToViewport(const cwmesh::Vector3& p) const
{
    return project(p, getCameraViewMatrix(), m_projection, m_viewport);
}

cwmesh::Vector3 Scene::viewportToScene(int x, int y, float depth) const
{
    return unproject(x, y, depth, getCameraViewMatrix(), m_projection, m_viewport);
}

float Scene::getViewportDepth(int x, int y) const
{
    // Starts at the far plane's value, which remains if GL rejects the read. The value comes from
    // the depth buffer as it stands, so the scene must have been drawn before.
    float depth = 1.0f;
    glReadPixels(x - m_viewport[0], y - m_viewport[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

cwmesh::Vector3 Scene::viewportToScene(int x, int y) const
{
    float depth = getViewportDepth(x, y);
    if (depth == 1.0f)
    {
        // Nothing drawn there: the plate under the point, when it lies on the frame's floor.
        const cwmesh::Vector3 p =
            getPointOnXYPlane(cwmesh::Vector2(static_cast<float>(x), static_cast<float>(y)), 0.0f, false).first;
        const cwmesh::AABB floor = frameBox(cwmesh::Matrix4::identity);
        if (p.x >= floor.min.x && p.x <= floor.max.x && p.y >= floor.min.y && p.y <= floor.max.y)
            return p;
        // With no surface under the point, the depth of the document's origin is used.
        depth = sceneToViewport(cwmesh::Vector3::zero).z;
    }
    return viewportToScene(x, y, depth);
}

std::pair<cwmesh::Vector3, float> Scene::getPointOnXYPlane(const cwmesh::Vector2& p, float height,
                                                           bool clampToFrame) const
{
    const cwmesh::Vector3 n = viewportToScene(static_cast<int>(p.x), static_cast<int>(p.y), 0.0f);
    const cwmesh::Vector3 f = viewportToScene(static_cast<int>(p.x), static_cast<int>(p.y), 1.0f);
    cwmesh::Vector3 point;
    // The line must pass from one side of the requested height to the other.
    if (std::fabs(n.z - f.z) <= 0.001f || (n.z - height) * (f.z - height) >= -0.001f)
    {
        // A line that is parallel to the plane or does not cross it gives its far end, whose z is
        // not the requested height.
        point = f;
    }
    else
    {
        // k is the ratio in which the height divides the line. With n.z = 100, f.z = -300 and
        // height 0, k is 1/3 and the point is 0.75 n + 0.25 f.
        const float k = (height - n.z) / (f.z - height);
        point = cwmesh::Vector3((n.x + k * f.x) / (k + 1.0f), (n.y + k * f.y) / (k + 1.0f), height);
    }
    if (clampToFrame && m_baseFrame)
    {
        // The limits come from the frame's own box and not from the smaller build volume. The
        // distance returned below is measured to the clamped point.
        const cwmesh::AABB floor = m_baseFrame->aabb();
        point.x = std::clamp(point.x, floor.min.x, floor.max.x);
        point.y = std::clamp(point.y, floor.min.y, floor.max.y);
    }
    return {point, (n - point).length()};
}

// Finds the point of the view line that comes nearest to q when seen from above, which turns a
// pointer position into a height over q. With n = (0, 0, 100), f = (100, 0, -100) and q = (50, 20,
// 0), t is 0.5 and the result (50, 0, 0). t is not limited to 0..1.
cwmesh::Vector3 Scene::getVertical3DPoint(int x, int y, const cwmesh::Vector3& q) const
{
    const cwmesh::Vector3 n = viewportToScene(x, y, 0.0f);
    const cwmesh::Vector3 f = viewportToScene(x, y, 1.0f);
    const float dx = f.x - n.x;
    const float dy = f.y - n.y;
    const float e = dx * dx + dy * dy;
    // A vertical view line has no extent in x and y, and e would be a zero divisor.
    if (e == 0.0f)
        return q;
    const float t = ((q.x - n.x) * dx + (q.y - n.y) * dy) / e;
    return n + (f - n) * t;
}

void Scene::initLight()
{
    if (!m_light)
        return;
    // The fourth value 0 makes this a direction to an infinitely distant light. GL transforms it
    // by the modelview matrix current at this call, so that matrix decides whether the light turns
    // with the document.
    const float position[4] = {m_light->direction.x, m_light->direction.y, m_light->direction.z, 0.0f};
    const float modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, m_light->ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, m_light->diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    // Two-sided lighting lights back faces with reversed normals, so the inside of an open mesh is
    // shaded too.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

} // namespace graph
