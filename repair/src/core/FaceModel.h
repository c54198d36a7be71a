#pragma once

#include "core/AABB.h"

namespace cwrepair {

// A placed model that can report its bounding box; only the box is needed here.
class FaceModel
{
public:
    virtual ~FaceModel() = default;
    virtual AABB getAABB() const = 0;
};

} // namespace cwrepair
