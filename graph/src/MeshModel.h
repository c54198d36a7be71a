#pragma once

#include "Model.h"

namespace graph
{

// A kind of model; its data, drawing and picking join it with the document model.
class MeshModel : public Model
{
public:
    using Model::Model;
};

} // namespace graph
