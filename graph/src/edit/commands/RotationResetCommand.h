#pragma once

#include "RotateCommandBase.h"
#include "base/Matrix3.h"
#include <vector>

namespace graph
{

// Takes back every turn of the models.
class RotationResetCommand : public RotateCommandBase
{
public:
    explicit RotationResetCommand(const ModelPtrs& models);

protected:
    void apply() override;

private:
    std::vector<cwmesh::Matrix3> m_rotations;
};

} // namespace graph
