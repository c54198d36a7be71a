/*
 * Passes requests on to the one scene and ties its editing modes to the caches, the selection and
 * the command manager. setRenderMode runs leaveMode for the old mode, switches the scene, then
 * runs enterMode for the new one. Entering an editing mode records the state before the edit;
 * returning to RM_MODEL_EDIT compares it with the present state and issues a command only if
 * something changed. Methods that start with REQUIRE_INITIALIZED expect initialize to have run.
 * Several setters answer whether the scene has an update pending.
 */
#include "SceneManagerImpl.h"
#include "SceneAccess.h"

#include "ColorManager.h"
#include "CommandManager.h"
#include "Model.h"
#include "PickContainer.h"
#include "PrimeTower.h"
#include "PrimeTowerUpdateCommand.h"
#include "ScaffoldUpdateCommand.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "SupportCache.h"
#include "SupportGenerator.h"
#include "SupportUpdateCommand.h"

#include <QGLContext>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace graph
{

namespace
{

SupportCache* supportCache()
{
    return Singleton<SupportCache>::instance();
}

// Ignores order, so {A, B} and {B, A} are the same. Looking in one direction is enough because the
// sizes are equal, provided that no item occurs twice in a list.
template <typename T>
bool sameMembers(const std::vector<T>& current, const std::vector<T>& before)
{
    if (current.size() != before.size())
        return false;
    return std::all_of(current.begin(), current.end(),
                       [&](const T& item) { return std::find(before.begin(), before.end(), item) != before.end(); });
}

} // namespace

SceneManagerImpl::SceneManagerImpl() = default;

// ScaffoldUpdateCommand is a complete type here, which the owning m_scaffoldCommand needs in order
// to delete it.
SceneManagerImpl::~SceneManagerImpl() = default;

void SceneManagerImpl::initialize(float x, float y, float z)
{
    std::printf("Begin Initialize Scene!\n");
    scene()->initialize({x, y, z});
    buildShaders();
    std::printf("Success Initialize Scene!\n");
    // Set before the home view is chosen but after the scene is ready. The shaders may still be
    // unbuilt at this point, since buildShaders waits for a current context.
    m_initialize = true;
    scene()->setView(VM_HOME);
}

void SceneManagerImpl::buildShaders()
{
    // The document may be made before the window that draws it has a context; shaders built
    // then would fail, and the models would be drawn without overhang, clipping or layer
    // colours. They are built in the first context that is current, once.
    if (m_shadersTried || !QGLContext::currentContext())
        return;
    // Set before the build, so a build that fails is not repeated on every frame.
    m_shadersTried = true;
    Singleton<ShaderManager>::instance()->initialize();
}

void SceneManagerImpl::destroy()
{
    scene()->destroy();
    // From here on the methods guarded by REQUIRE_INITIALIZED need a new initialize.
    // m_shadersTried keeps its value, so the shaders are not built a second time.
    m_initialize = false;
}

bool SceneManagerImpl::setFrameSize(float x, float y, float z)
{
    scene()->setFrameSize({x, y, z});
    return true;
}

// --- render modes and editing periods

bool SceneManagerImpl::setRenderMode(const RenderMode& mode, bool modeHistory)
{
    // Both ends of the range are accepted. False is returned for a mode outside it and also when
    // the mode is already active, though in the latter case the picked facet has been hidden.
    if (mode < RM_MODEL_EDIT || mode > RM_PRIME_TOWER_EDIT)
    {
        std::printf("setRenderMode\xEF\xBC\x9A not available render mode (_RM_COUNT)\n");
        return false;
    }
    Scene* s = scene();
    s->showPickedFacet(false);
    const RenderMode old = s->renderMode();
    if (old == mode)
        return false;
    // Must come before enterMode: leaveMode clears the commands of the editing period, and
    // enterMode may then issue the single command that sums the period up. In the other order that
    // command would be cleared as well.
    leaveMode(old);
    s->setRenderMode(mode, modeHistory);
    enterMode(mode, old);
    return s->updateType() != UT_NONE;
}

void SceneManagerImpl::leaveMode(RenderMode old)
{
    Scene* s = scene();
    switch (old)
    {
    case RM_SUPPORT_EDIT:
        setClipPlane(FLOAT_MIN);
        Singleton<CommandManager>::instance()->clearCommand();
        clearSupportGeneratorCache();
        // Counterpart of the copy made on entry in enterMode: parameters changed in the working
        // set during the edit become the regular ones, whichever mode follows.
        supportCache()->setSupportParam(supportCache()->workingSupportParam());
        break;
    case RM_PRIME_TOWER_EDIT:
        s->setPreviewPrimeTower(nullptr);
        Singleton<CommandManager>::instance()->clearCommand();
        break;
    case RM_SCAFFOLD_EDIT:
        s->m_previewScaffoldSupport.reset();
        Singleton<CommandManager>::instance()->clearCommand();
        break;
    default:
        break;
    }
}

void SceneManagerImpl::clearSupportGeneratorCache()
{
    support::SupportGenerator generator;
    generator.clearCachedData();
}

void SceneManagerImpl::enterMode(RenderMode mode, RenderMode old)
{
    Scene* s = scene();
    switch (mode)
    {
    case RM_MODEL_EDIT:
        // The old mode decides which edit is closed. The close functions are reached only from
        // here, on the way back to model editing.
        if (old == RM_SUPPORT_EDIT)
            closeSupportEdit();
        else if (old == RM_PRIME_TOWER_EDIT)
            closePrimeTowerEdit();
        else if (old == RM_SCAFFOLD_EDIT)
            closeScaffoldEdit();
        break;
    case RM_SUPPORT_EDIT:
        s->enableHighlight(false);
        supportCache()->initCachedSupport();
        supportCache()->setWorkingSupportParam(supportCache()->supportParam());
        break;
    case RM_SCAFFOLD_EDIT:
        // Replaces a command that an earlier period left behind because nothing had changed. The
        // levels are copied now, before any edit, to serve as the state to compare with and return
        // to.
        m_scaffoldCommand = std::make_unique<ScaffoldUpdateCommand>();
        m_scaffoldCommand->setPreScaffoldInfo(s->m_scaffolds);
        Singleton<PickContainer>::instance()->clearModel();
        Singleton<PickContainer>::instance()->setHoverObject(nullptr);
        break;
    case RM_PRIME_TOWER_EDIT:
        if (s->primeTower())
        {
            std::shared_ptr<PrimeTower> preview = s->primeTower()->duplicate();
            preview->hide();
            s->setPreviewPrimeTower(preview);
        }
        // Records the tower's values for closePrimeTowerEdit to compare with. The call is made
        // even when the scene has no tower.
        supportCache()->setPrimeTowerCached(s->primeTower());
        break;
    default:
        break;
    }
}

// Gathers the supports added and removed during the edit, counts attached ones as added, and puts
// them into one command. The caches are cleared only after the command has received the lists.
// Highlighting, switched off in enterMode, comes back on whether or not a command was issued.
void SceneManagerImpl::closeSupportEdit()
{
    Scene* s = scene();
    SupportCache* cache = supportCache();
    SupportPtrs added;
    SupportPtrs removed;
    cache->getCachedSupport(added, removed);
    const SupportPtrs attached = cache->getAttachedSupport();
    added.insert(added.end(), attached.begin(), attached.end());

    bool changed = !added.empty() || !removed.empty();
    const ModelPtrs models = s->getModel(true);
    float cachedZ = 0.0f;
    // With no support changed, a moved model still calls for a command, which then carries empty
    // lists. Only the first model of the top level is checked: a bottom at 5.2 against a cached
    // 5.0 counts, 5.0005 does not.
    if (!changed && !models.empty() && cache->getSupportModelZCached(models.front(), cachedZ))
        changed = std::fabs(models.front()->aabb().min.z - cachedZ) > 0.001f;
    if (changed)
        Singleton<CommandManager>::instance()->callCommand(new SupportUpdateCommand(added, removed), true);
    cache->clearCachedSupport();
    cache->clearUnattachedSupport();
    s->enableHighlight(true);
}

void SceneManagerImpl::closePrimeTowerEdit()
{
    cwmesh::Vector2 position;
    float size = 0.0f;
    float thickness = 0.0f;
    bool visible = false;
    supportCache()->primeTowerCached(position, size, thickness, visible);
    const std::shared_ptr<PrimeTower> tower = scene()->primeTower();
    if (!tower || !isPrimeTowerChanged(tower, position, size, thickness, visible))
        return;
    // The tower already holds the new values, so the command is given the cached ones from before
    // the edit.
    Singleton<CommandManager>::instance()->callCommand(
        new PrimeTowerUpdateCommand(tower, position, size, thickness, visible), false);
}

void SceneManagerImpl::closeScaffoldEdit()
{
    if (!m_scaffoldCommand)
        return;
    // Plates and columns are changed in place, so the same objects may hold new values.
    if (!isScaffoldChanged(scene()->m_scaffolds, m_scaffoldCommand->preScaffoldInfo()) &&
        !m_scaffoldCommand->isParamChanged())
        return;
    m_scaffoldCommand->setScaffoldInfo(scene()->m_scaffolds);
    // release() leaves m_scaffoldCommand empty, so closing again without a new scaffold edit
    // returns at the first test.
    Singleton<CommandManager>::instance()->callCommand(m_scaffoldCommand.release(), false);
}

// Levels are compared by position, so swapping two different levels is a change, while reordering
// models or columns inside one is not. Plates, columns and models are compared as pointers. Base
// heights of 10.0 and 10.0005 count as equal, 10.0 and 10.01 do not.
bool SceneManagerImpl::isScaffoldChanged(const std::vector<ScaffoldInfo>& current,
                                         const std::vector<ScaffoldInfo>& before)
{
    if (current.size() != before.size())
        return true;
    for (std::size_t i = 0; i < current.size(); ++i)
    {
        const ScaffoldInfo& a = current[i];
        const ScaffoldInfo& b = before[i];
        // Written so that a NaN difference counts as a change.
        if (!(std::fabs(a.baseHeight - b.baseHeight) <= 0.001f))
            return true;
        if (a.plane != b.plane || !sameMembers(a.columns, b.columns) || !sameMembers(a.models, b.models))
            return true;
    }
    return false;
}

// Compares exactly, without the tolerance used for level heights, so even the smallest shift of
// the tower counts as a change.
bool SceneManagerImpl::isPrimeTowerChanged(const std::shared_ptr<PrimeTower>& tower, const cwmesh::Vector2& position,
                                           float size, float thickness, bool visible)
{
    const cwmesh::Vector2& p = tower->position();
    return !(p.x == position.x) || !(p.y == position.y) || !(tower->size() == size) ||
           !(tower->thickness() == thickness) || tower->isVisible() != visible;
}

RenderMode SceneManagerImpl::getRenderMode()
{
    return scene()->renderMode();
}

// --- drawing and the view

void SceneManagerImpl::render()
{
    REQUIRE_INITIALIZED();
    // Covers the case where no context was current during initialize. After the first attempt the
    // call returns at once.
    buildShaders();
    scene()->render();
}

void SceneManagerImpl::setViewport(int x, int y, int width, int height)
{
    REQUIRE_INITIALIZED();
    scene()->setViewPort(x, y, width, height);
}

void SceneManagerImpl::setViewMode(const ViewMode& view)
{
    REQUIRE_INITIALIZED();
    scene()->setScale(1.0f, cwmesh::Vector3::zero);
    scene()->setTranslate(cwmesh::Vector3::zero);
    scene()->setView(view);
}

// Gives the middle of the selection, or the origin when nothing is selected. Outside FM_SINGLE the
// arrangement appears twice, so yaw and pitch turn about the origin there; roll passes true and
// keeps the selection's centre.
cwmesh::Vector3 SceneManagerImpl::rotationCentre(bool anyFrameMode) const
{
    const PickContainer* picks = Singleton<PickContainer>::instance();
    if (picks->getModels().empty() || (!anyFrameMode && scene()->frameMode() != FM_SINGLE))
        return cwmesh::Vector3::zero;
    return picks->getModelAABB().getCenter();
}

void SceneManagerImpl::yaw(float degrees)
{
    REQUIRE_INITIALIZED();
    scene()->rotate({0.0f, 0.0f, degrees}, rotationCentre(false), RSP_DOCUMENT);
}

void SceneManagerImpl::pitch(float degrees)
{
    REQUIRE_INITIALIZED();
    Scene* s = scene();
    // The view turns about its own X axis, so the centre is carried into view space.
    const cwmesh::Vector3 centre = s->getViewMatrix() * rotationCentre(false) - s->m_translate;
    s->rotate({degrees, 0.0f, 0.0f}, centre, RSP_VIEW);
}

void SceneManagerImpl::roll(float degrees)
{
    REQUIRE_INITIALIZED();
    scene()->rotate({0.0f, degrees, 0.0f}, rotationCentre(true), RSP_DOCUMENT);
}

void SceneManagerImpl::translate(float x1, float y1, float x2, float y2)
{
    REQUIRE_INITIALIZED();
    Scene* s = scene();
    const cwmesh::Vector3 p = s->getPointOnXYPlane({x1, y1}, 0.0f, false).first;
    // Both pixels are unprojected at the depth of the platform point under the first one. In
    // perspective a pixel spans more world distance the farther away it lies, so a shared depth is
    // needed for a meaningful difference. World points with x of 12 and 10 give a shift of 2; y is
    // left at zero.
    const float depth = s->sceneToViewport(p).z;
    const cwmesh::Vector3 w1 = s->viewportToWorld(static_cast<int>(x1), static_cast<int>(y1), depth);
    const cwmesh::Vector3 w2 = s->viewportToWorld(static_cast<int>(x2), static_cast<int>(y2), depth);
    s->translate({w1.x - w2.x, 0.0f, w1.z - w2.z});
}

void SceneManagerImpl::scale(float factor)
{
    REQUIRE_INITIALIZED();
    scene()->scale(factor, cwmesh::Vector3::zero);
}

void SceneManagerImpl::mouseScale(float x, float y, float factor)
{
    REQUIRE_INITIALIZED();
    // The scene takes the factor first, whereas this method takes it last.
    scene()->mouseScale(factor, x, y);
}

bool SceneManagerImpl::showOutline(bool show)
{
    REQUIRE_INITIALIZED();
    scene()->showOutline(show);
    return scene()->updateType() != UT_NONE;
}

bool SceneManagerImpl::showOverhang(bool show)
{
    REQUIRE_INITIALIZED();
    scene()->showSteep(show);
    return scene()->updateType() != UT_NONE;
}

void SceneManagerImpl::setPickMode(const PickMode& mode)
{
    REQUIRE_INITIALIZED();
    Singleton<PickContainer>::instance()->setPickMode(mode);
}

// --- display switches

void SceneManagerImpl::enableFacetHighlight(bool enable)
{
    scene()->enableFacetHighligh(enable);
}

void SceneManagerImpl::showPickedFacet(bool show)
{
    scene()->showPickedFacet(show);
}

// Clips the top level's models only, then stores the height in the scene. leaveMode passes
// FLOAT_MIN, the value m_clipHeight starts with, to end clipping after a support edit.
void SceneManagerImpl::setClipPlane(float height)
{
    for (const ModelPtr& model : scene()->getModel(true))
        model->setClipPlane(height);
    scene()->m_clipHeight = height;
}

void SceneManagerImpl::setModelGradualColorFlag(bool flag)
{
    scene()->setGradualColorFlag(flag);
}

void SceneManagerImpl::setModelCurrentHeightColor(float height, float r, float g, float b)
{
    Singleton<ColorManager>::instance()->setModelCurrentHeightColor(height, Color(r, g, b, 1.0f));
}

float SceneManagerImpl::steepAngle()
{
    return scene()->m_steepAngle;
}

void SceneManagerImpl::setSteepAngle(float degrees)
{
    scene()->setSteepAngle(degrees);
}

ProjectionMode SceneManagerImpl::projectionMode()
{
    return scene()->projectionMode();
}

bool SceneManagerImpl::setProjectionMode(ProjectionMode mode)
{
    scene()->setProjectionMode(mode);
    return scene()->updateType() != UT_NONE;
}

void SceneManagerImpl::setHighlightType(HighlightType type)
{
    scene()->setHighlightType(type);
}

void SceneManagerImpl::showVisualSlice(bool show)
{
    scene()->showVisualSlice(show);
}

bool SceneManagerImpl::isVisualSliceShown()
{
    return scene()->m_showVisualSlice;
}

// Resets the height colour to FLOAT_MIN and the support colour. The scene's m_showVisualSlice flag
// is not touched, so isVisualSliceShown answers as before.
void SceneManagerImpl::clearVisualSlice()
{
    ColorManager* colors = Singleton<ColorManager>::instance();
    colors->setModelCurrentHeightColor(FLOAT_MIN, colors->getSupportColor());
}

FrameMode SceneManagerImpl::frameMode()
{
    return scene()->frameMode();
}

float SceneManagerImpl::frameSpace()
{
    return scene()->frameSpace();
}

void SceneManagerImpl::setFrameSpace(float space)
{
    scene()->setFrameSpace(space);
}

void SceneManagerImpl::showPrimeTower(bool show)
{
    scene()->showPrimeTower(show);
}

bool SceneManagerImpl::isPrimeTowerShow()
{
    return scene()->isPrimeTowerShow();
}

} // namespace graph
