#pragma once

#include "base/Vector3.h"

namespace graph
{

class Scene;

// The one directional light of the view, fixed to the eye. Only ambient, diffuse and
// direction are used.
class Light
{
public:
    explicit Light(Scene* scene = nullptr) : scene(scene) {}

    // Ambient 0.5 grey, diffuse white, from (1, 1, 1).
    void initialize();

    bool enabled = true;
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    cwmesh::Vector3 direction;
    cwmesh::Vector3 spare;
    Scene* scene = nullptr;
};

} // namespace graph
