#pragma once

#include "Camera.h"
#include "Scene.h"
#include "base/Matrix4.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

namespace graph::test
{

// Gives the scene a view without drawing anything: a camera at eye looking at the origin,
// an orthographic projection of one millimetre per pixel and a viewport of the size, with
// the document seen as it is (no turn, zoom or shift of the view).
inline void fixView(Scene* scene, const cwmesh::Vector3& eye, const cwmesh::Vector3& up, int width = 800,
                    int height = 600)
{
    scene->setCamera(new Camera(eye, cwmesh::Vector3::zero, up));
    scene->m_viewport[0] = 0;
    scene->m_viewport[1] = 0;
    scene->m_viewport[2] = width;
    scene->m_viewport[3] = height;
    const double r = width / 2.0, t = height / 2.0, n = 1.0, f = 5000.0;
    double* p = scene->m_projection;
    for (int i = 0; i < 16; ++i)
        p[i] = 0.0;
    p[0] = 1.0 / r;
    p[5] = 1.0 / t;
    p[10] = -2.0 / (f - n);
    p[14] = -(f + n) / (f - n);
    p[15] = 1.0;
    scene->m_rotateMatrix = cwmesh::Matrix4::identity;
    scene->m_scaleMatrix = cwmesh::Matrix4::identity;
    scene->m_translate = cwmesh::Vector3::zero;
    scene->needUpdate();
}

// The window point of a scene point.
inline cwmesh::Vector2 windowOf(const Scene* scene, const cwmesh::Vector3& p)
{
    const cwmesh::Vector3 w = scene->sceneToViewport(p);
    return {w.x, w.y};
}

} // namespace graph::test
