#pragma once

#include "ScaleCommandBase.h"
#include "AABB2f.h"

#include <utility>
#include <vector>

namespace graph
{

// Scales a group to fill the usable build volume, less a margin on each side of the plate, and
// sets it in the middle of the plate, standing on it: wherever it stood, turned, sunk or floating,
// it ends where it prints. The volume is centred on the plate's centre in X and Y. An axis along
// which the group has no extent takes no part. Squares on the plate kept clear (a prime tower) keep
// the margin from the group as the plate's edges do: the group is made smaller until it stands
// beside them, and beside a square across the plate's middle it stands in the widest strip of the
// plate left beside the square, in that strip's middle.
class ScaleMaximizeCommand : public ScaleCommandBase
{
public:
    ScaleMaximizeCommand(const ModelPtrs& models, const cwmesh::Vector3& volume, bool keepRatio, float margin,
                         std::vector<AABB2f> keptClear = {});

    // The factors of the last start; (1, 1, 1) before it, or when the group cannot be
    // scaled to the volume.
    const cwmesh::Vector3& factors() const { return m_factors; }
    float margin() const { return m_margin; }

protected:
    void apply() override;

private:
    // False when no usable factors exist.
    bool computeFactors(cwmesh::Vector3& f) const;
    // The factors made smaller, where needed, for the group in the middle of the plate to keep the
    // margin from every square kept clear; where a square lies across the plate's middle, the
    // group stands beside it.
    void keepClear(cwmesh::Vector3& f);
    void standBeside(const AABB2f& square, cwmesh::Vector3& f);
    void setInTheMiddle();

    bool m_keepRatio;
    float m_margin;
    cwmesh::Vector3 m_volume;
    std::vector<AABB2f> m_keptClear;
    cwmesh::Vector3 m_factors{1.0f, 1.0f, 1.0f};
    // Where the group's middle is set on the plate.
    std::pair<float, float> m_middle{0.0f, 0.0f};
};

} // namespace graph
