#pragma once

#include "GraphTypes.h"
#include "base/Triangle.h"
#include "base/Vector3.h"

#include <memory>

namespace graph
{

class ScaffoldSupport;

// The result of one pick, in the top level's own coordinates (without its base height).
struct PickInfo
{
    std::shared_ptr<Model> model;
    std::shared_ptr<Support> support;
    // The scaffold column hit; only the column pick sets it.
    std::shared_ptr<Object> object;
    cwmesh::Vector3 point;
    cwmesh::Vector3 normal;
    cwmesh::Triangle triangle;
    float distance = FLOAT_MAX;
};

} // namespace graph
