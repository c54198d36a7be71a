#pragma once

#include "ScaleCommandBase.h"
#include <vector>

namespace graph
{

// Takes back every scaling of the models.
class ScaleResetCommand : public ScaleCommandBase
{
public:
    explicit ScaleResetCommand(const ModelPtrs& models);

protected:
    void apply() override;

private:
    std::vector<cwmesh::Vector3> m_scales;
};

} // namespace graph
