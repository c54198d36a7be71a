/*
 * Holds one layer of a print as its list of paths.
 */
#pragma once

#include "PathCommand.h"

#include <vector>

namespace graph
{

struct LayerCommand
{
    std::vector<PathCommand> paths;
};

} // namespace graph
