/*
 * Gives the view's light its default ambient and diffuse colours and direction.
 */
#include "Light.h"

namespace graph
{

void Light::initialize()
{
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        ambient[i] = grey[i];
        diffuse[i] = 1.0f;
    }
    direction = cwmesh::Vector3(1.0f, 1.0f, 1.0f);
}

} // namespace graph
