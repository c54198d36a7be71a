#include "ScaleMaximizeCommand.h"

#include "Model.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace graph
{

namespace
{

// How far a span round the plate's middle may reach out before it meets [low, high]; 0 where that
// lies across the middle.
float roomBefore(float low, float high)
{
    return low > 0.0f ? low : high < 0.0f ? -high : 0.0f;
}

} // namespace

ScaleMaximizeCommand::ScaleMaximizeCommand(const ModelPtrs& models, const cwmesh::Vector3& volume,
                                           bool keepRatio, float margin, std::vector<AABB2f> keptClear)
    : ScaleCommandBase(models), m_keepRatio(keepRatio), m_margin(margin < 0.0f ? 0.01f : margin),
      m_volume(volume), m_keptClear(std::move(keptClear))
{
}

void ScaleMaximizeCommand::apply()
{
    cwmesh::Vector3 f;
    if (m_models.empty() || !computeFactors(f))
        return;
    keepClear(f);
    for (const ModelPtr& model : m_models)
        scale(model, f);
    m_factors = f;
    setInTheMiddle();
}

// Scaled where it stood, a group off the plate's centre would hang over an edge, and one turned
// below the plate or lifted off it would not print: it is set in the middle of the plate, its
// lowest point on it, where the margins are the same on opposite sides.
void ScaleMaximizeCommand::setInTheMiddle()
{
    const cwmesh::AABB box = editGroupBox(m_models);
    if (!isValidBox(box))
        return;
    const cwmesh::Vector3 c = box.getCenter();
    const cwmesh::Vector3 offset(m_middle.first - c.x, m_middle.second - c.y, -box.min.z);
    if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f)
        return;
    for (const ModelPtr& model : m_models)
        model->translate(offset, true);
}

void ScaleMaximizeCommand::keepClear(cwmesh::Vector3& f)
{
    m_middle = {0.0f, 0.0f};
    for (const AABB2f& square : m_keptClear)
    {
        if (square.isEmpty())
            continue;
        const float halfX = f.x * m_size.x / 2.0f, halfY = f.y * m_size.y / 2.0f;
        // Beside the square along whichever axis leaves the larger size.
        const float roomX = roomBefore(square.minX - m_margin, square.maxX + m_margin);
        const float roomY = roomBefore(square.minY - m_margin, square.maxY + m_margin);
        if (halfX <= roomX || halfY <= roomY)
            continue;
        const float shrink = std::max(roomX / halfX, roomY / halfY);
        if (shrink > 0.0f)
            f = f * shrink;
        else
            standBeside(square, f);
    }
}

// A square across both of the plate's middle lines leaves no size centred: the group stands in the
// middle of the widest strip of the plate beside it instead, in front before behind, left, right.
void ScaleMaximizeCommand::standBeside(const AABB2f& square, cwmesh::Vector3& f)
{
    const float x0 = -m_volume.x / 2.0f + m_margin, x1 = m_volume.x / 2.0f - m_margin;
    const float y0 = -m_volume.y / 2.0f + m_margin, y1 = m_volume.y / 2.0f - m_margin;
    const AABB2f strips[] = {{x0, y0, x1, square.minY - m_margin},
                             {x0, square.maxY + m_margin, x1, y1},
                             {x0, y0, square.minX - m_margin, y1},
                             {square.maxX + m_margin, y0, x1, y1}};
    const float sizeX = std::max(f.x * m_size.x, 1e-6f), sizeY = std::max(f.y * m_size.y, 1e-6f);
    float best = 0.0f;
    for (const AABB2f& strip : strips)
    {
        const float shrink = std::min({1.0f, (strip.maxX - strip.minX) / sizeX, (strip.maxY - strip.minY) / sizeY});
        if (strip.isEmpty() || shrink <= best)
            continue;
        best = shrink;
        m_middle = {(strip.minX + strip.maxX) / 2.0f, (strip.minY + strip.maxY) / 2.0f};
    }
    // No strip at all: the plate is the square's; the slicing dialogs refuse the tower over the group.
    if (best > 0.0f)
        f = f * best;
}

bool ScaleMaximizeCommand::computeFactors(cwmesh::Vector3& f) const
{
    const cwmesh::Vector3 usable(m_volume.x - 2.0f * m_margin, m_volume.y - 2.0f * m_margin, m_volume.z);
    if (!isFinite(usable) || !(usable.x > 0.0f && usable.y > 0.0f && usable.z > 0.0f))
        return false;
    bool takesPart[3];
    float smallest = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        takesPart[axis] = m_size[axis] > 0.001f;
        f[axis] = takesPart[axis] ? usable[axis] / m_size[axis] : 1.0f;
        if (takesPart[axis])
            smallest = std::min(smallest, f[axis]);
    }
    if (!std::isfinite(smallest))
        return false;
    if (m_keepRatio)
        f = cwmesh::Vector3(smallest, smallest, smallest);
    return isFinite(f) && f.x > 0.0f && f.y > 0.0f && f.z > 0.0f;
}

} // namespace graph
