#pragma once

// Scenes and timing shared by the support benchmarks.

#include "ModelInfo.h"
#include "ModelSliceData.h"
#include "SupportParam.h"
#include "Simple3DObject.h"

#include <chrono>
#include <cmath>

namespace benchscene
{

// A torus (ring 30 mm, tube 10 mm) of 2 x tube x ring triangles, tilted 45 degrees about X
// and resting on the plate.
inline support::ModelInfo tiltedTorus(int tube = 200, int ring = 500)
{
    auto mesh = cwmesh::Simple3DObject::makeTorus(30.0f, 10.0f, tube, ring);
    const float c = std::cos(0.78539816f);
    const float s = std::sin(0.78539816f);
    for (cwmesh::Vector3& v : mesh->vertices)
        v = cwmesh::Vector3(v.x + 50.0f, c * v.y - s * v.z + 50.0f, s * v.y + c * v.z);
    mesh->updateBoundingBox();
    const float lift = -mesh->aabb.min.z;
    for (cwmesh::Vector3& v : mesh->vertices)
        v.z += lift;
    mesh->updateBoundingBox();
    support::ModelInfo out;
    support::MeshInfo m;
    m.mesh = mesh;
    m.aabb = mesh->aabb;
    out.models.push_back(m);
    return out;
}

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One slicing of the models through a fresh slice cache.
inline double sliceMilliseconds(const support::ModelInfo& models, const support::SupportParam& param)
{
    const auto start = Clock::now();
    support::ModelSliceData cache;
    cache.sliceModel(models, param, nullptr, nullptr, 0, 10);
    return millisecondsSince(start);
}

} // namespace benchscene
