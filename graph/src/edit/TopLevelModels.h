#pragma once

#include "GraphTypes.h"

#include <memory>
#include <vector>

namespace graph
{

// Put models on, or take them off, the top level of the scene, in list order.
template <typename T>
void addToTopLevel(const std::vector<std::shared_ptr<T>>& models);
template <typename T>
void removeFromTopLevel(const std::vector<std::shared_ptr<T>>& models);

} // namespace graph
