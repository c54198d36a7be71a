// The prime-tower operations of the editor: its size and wall thickness, its place on the
// plate with the preview that follows the pointer, and its removal by hiding.
#include "EditManagerImpl.h"
#include "SceneAccess.h"

#include "BaseFrame.h"
#include "CommandManager.h"
#include "PrimeTower.h"
#include "PrimeTowerPositionCommand.h"
#include "PrimeTowerSizeCommand.h"
#include "PrimeTowerThicknessCommand.h"
#include "PrimeTowerVisibleCommand.h"
#include "Scene.h"
#include "Singleton.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace graph
{

namespace
{

// How far the tower may reach beyond the usable plate.
constexpr float towerEdgeTolerance = 0.001f;

void record(Command* command)
{
    Singleton<CommandManager>::instance()->callCommand(command, true);
}

// A shown tower changes as an undo step, and only when the value differs; a hidden one
// takes the value at once, and since the project stores a hidden tower's sizes too, a new
// value marks the document. A value that is not finite or not above 0 would reach the
// project file, so it is refused.
template <typename MakeCommand>
std::int32_t setTowerValue(const char* operation, float value, float current, void (Scene::*setHidden)(float),
                           MakeCommand makeCommand)
{
    if (!std::isfinite(value) || value <= 0.0f)
    {
        std::printf("%s: %g refused, the value must be finite and above 0\n", operation, value);
        return -1;
    }
    Scene* s = scene();
    if (value == current)
        return 0;
    if (!s->isPrimeTowerShow())
    {
        (s->*setHidden)(value);
        s->setDirty(true);
    }
    else
        record(makeCommand(s->primeTower()));
    return 0;
}

} // namespace

std::int32_t EditManagerImpl::setPrimeTowerSize(float size)
{
    return setTowerValue("setPrimeTowerSize", size, scene()->primeTowerSize(), &Scene::setPrimeTowerSize,
                         [size](const std::shared_ptr<PrimeTower>& t) { return new PrimeTowerSizeCommand(t, size); });
}

float EditManagerImpl::primeTowerSize()
{
    return scene()->primeTowerSize();
}

std::int32_t EditManagerImpl::setPrimeTowerThickness(float thickness)
{
    return setTowerValue(
        "setPrimeTowerThickness", thickness, scene()->primeTowerThickness(), &Scene::setPrimeTowerThickness,
        [thickness](const std::shared_ptr<PrimeTower>& t) { return new PrimeTowerThicknessCommand(t, thickness); });
}

float EditManagerImpl::primeTowerThickness()
{
    return scene()->primeTowerThickness();
}

std::int32_t EditManagerImpl::setPrimeTowerPosition(int x, int y, bool preview)
{
    Scene* s = scene();
    const cwmesh::Vector3 hit =
        s->getPointOnXYPlane(cwmesh::Vector2(static_cast<float>(x), static_cast<float>(y)), 0.0f, false).first;
    const cwmesh::Vector2 p(hit.x, hit.y);
    // A view that meets no plate gives no place to stand on.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return 0;
    bool entirelyOutside = false;
    const bool outside = isPrimeTowerOutofFrame(p, s->primeTowerSize(), entirelyOutside);
    if (preview)
    {
        const std::shared_ptr<PrimeTower> ghost = s->previewPrimeTower();
        if (!ghost)
            return 0;
        s->showPreviewPrimeTower(!entirelyOutside);
        ghost->setSize(s->primeTowerSize());
        ghost->setThickness(s->primeTowerThickness());
        ghost->setError(outside);
        ghost->setPosition(p);
        return 0;
    }
    const std::shared_ptr<PrimeTower> tower = s->primeTower();
    if (outside || !tower)
        return 0;
    s->showPreviewPrimeTower(false);
    // A hidden tower placed where it last stood must still come back, so only a shown one is
    // left alone where it already stands.
    const cwmesh::Vector2& current = tower->position();
    if (p.x == current.x && p.y == current.y && tower->isVisible() && !tower->isError())
        return 0;
    record(new PrimeTowerPositionCommand(tower, p));
    return 0;
}

void EditManagerImpl::primeTowerPosition(float& x, float& y)
{
    const cwmesh::Vector2 p = scene()->primeTowerPosition();
    x = p.x;
    y = p.y;
}

std::int32_t EditManagerImpl::removePrimeTower()
{
    Scene* s = scene();
    if (s->isPrimeTowerShow())
        record(new PrimeTowerVisibleCommand(s->primeTower(), false));
    return 0;
}

bool EditManagerImpl::isPrimeTowerOutofFrame(const cwmesh::Vector2& p, float size, bool& entirelyOutside)
{
    entirelyOutside = false;
    const Scene* s = scene();
    if (!s->m_baseFrame)
        return false;
    const float hw = s->usableHalfWidth();
    const float hd = s->m_baseFrame->depth() / 2.0f;
    const float half = size / 2.0f;
    const float e = towerEdgeTolerance;
    if (p.x + half < -hw - e || p.x - half > hw + e || p.y + half < -hd - e || p.y - half > hd + e)
    {
        entirelyOutside = true;
        return true;
    }
    return p.x - half + hw < -e || p.x + half - hw > e || p.y - half + hd < -e || p.y + half - hd > e;
}

} // namespace graph
