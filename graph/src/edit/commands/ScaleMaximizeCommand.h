#pragma once

#include "ScaleCommandBase.h"

namespace graph
{

// Scales a group to fill the usable build volume, less a margin on each side of the
// plate, and moves it in where it would reach past the margins or the top. The volume is
// centred on the plate's centre in X and Y. An axis along which the group has no extent
// takes no part.
class ScaleMaximizeCommand : public ScaleCommandBase
{
public:
    ScaleMaximizeCommand(const ModelPtrs& models, const cwmesh::Vector3& volume, bool keepRatio,
                         float margin);

    // The factors of the last start; (1, 1, 1) before it, or when the group cannot be
    // scaled to the volume.
    const cwmesh::Vector3& factors() const { return m_factors; }
    float margin() const { return m_margin; }

protected:
    void apply() override;

private:
    // False when no usable factors exist.
    bool computeFactors(cwmesh::Vector3& f) const;
    void moveIn();

    bool m_keepRatio;
    float m_margin;
    cwmesh::Vector3 m_volume;
    cwmesh::Vector3 m_factors{1.0f, 1.0f, 1.0f};
};

} // namespace graph
