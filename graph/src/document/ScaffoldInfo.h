#pragma once

#include "GraphTypes.h"

#include <memory>
#include <vector>

namespace graph
{

class ScaffoldPlane;
class ScaffoldSupport;

// One level of the document, copied by value (copies share the objects). Level 0 is
// the build plate and has no plate of its own.
struct ScaffoldInfo
{
    float baseHeight = 0.0f;
    std::shared_ptr<ScaffoldPlane> plane;
    std::vector<std::shared_ptr<ScaffoldSupport>> columns;
    ModelPtrs models;
};

} // namespace graph
