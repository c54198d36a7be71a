#pragma once

#include "core/Matrix4.h"

namespace cwrepair {

class ModelData;

// A model store placed by a transform; the store is not owned.
struct ModelDataInfo
{
    const ModelData* data = nullptr;
    Matrix4 transform = Matrix4::identity;
};

} // namespace cwrepair
