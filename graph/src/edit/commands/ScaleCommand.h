#pragma once

#include "ScaleCommandBase.h"

namespace graph
{

// Multiplies the models' scale by factors. A factor of zero or one that is not finite
// is refused: it would flatten the models beyond any further edit. A drag rewrites the
// factors between an undo and the next start.
class ScaleCommand : public ScaleCommandBase
{
public:
    ScaleCommand(const ModelPtrs& models, const cwmesh::Vector3& factors);

    cwmesh::Vector3 m_factors;

protected:
    void apply() override;
};

} // namespace graph
