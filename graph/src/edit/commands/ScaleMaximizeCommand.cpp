#include "ScaleMaximizeCommand.h"

#include "Model.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace graph
{

ScaleMaximizeCommand::ScaleMaximizeCommand(const ModelPtrs& models, const cwmesh::Vector3& volume,
                                           bool keepRatio, float margin)
    : ScaleCommandBase(models), m_keepRatio(keepRatio), m_margin(margin < 0.0f ? 0.01f : margin),
      m_volume(volume)
{
}

void ScaleMaximizeCommand::apply()
{
    cwmesh::Vector3 f;
    if (m_models.empty() || !computeFactors(f))
        return;
    for (const ModelPtr& model : m_models)
        scale(model, f);
    m_factors = f;
    moveIn();
}

// Scaled where it stood, a group off the plate's centre would hang over an edge: it is moved
// the least that sets it within the margins and under the top, each axis alone.
void ScaleMaximizeCommand::moveIn()
{
    const cwmesh::AABB box = editGroupBox(m_models);
    if (!isValidBox(box))
        return;
    const float halfX = m_volume.x / 2.0f - m_margin, halfY = m_volume.y / 2.0f - m_margin;
    auto into = [](float low, float high, float from, float to) {
        if (high - low > to - from)
            return (from + to - low - high) / 2.0f; // wider than the room: centred
        return low < from ? from - low : high > to ? to - high : 0.0f;
    };
    const cwmesh::Vector3 offset(into(box.min.x, box.max.x, -halfX, halfX), into(box.min.y, box.max.y, -halfY, halfY),
                                 box.max.z > m_volume.z ? m_volume.z - box.max.z : 0.0f);
    if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f)
        return;
    for (const ModelPtr& model : m_models)
        model->translate(offset, true);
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
