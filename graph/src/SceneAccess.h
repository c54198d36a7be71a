#pragma once

#include "PickContainer.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

// The scene and its selection exist once per process; the managers and commands reach them alike.
inline Scene* scene()
{
    return Singleton<Scene>::instance();
}

inline PickContainer* picks()
{
    return Singleton<PickContainer>::instance();
}

} // namespace graph
