#pragma once

#include "ProjectInfo.h"
#include "ScaffoldInfo.h"

#include <vector>

namespace graph
{

// A document as read from a project file, kept apart from the scene until it is applied.
class Project
{
public:
    std::vector<ScaffoldInfo> levels;
    ProjectInfo info;
};

} // namespace graph
