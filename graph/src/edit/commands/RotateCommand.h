#pragma once

#include "RotateCommandBase.h"

namespace graph
{

// Turns models by an angle in radians about an axis: one model about its own centre,
// several about the centre of their common box. A drag rewrites the angle between an
// undo and the next start.
class RotateCommand : public RotateCommandBase
{
public:
    RotateCommand(const ModelPtrs& models, const cwmesh::Vector3& axis, float angle);

    cwmesh::Vector3 m_axis;
    float m_angle;

protected:
    void apply() override;
};

} // namespace graph
