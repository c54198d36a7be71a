#pragma once

#include "base/Vector3.h"

class GLUquadric;

namespace graph
{

// A line with a cone head, pointing along +Z before its rotations.
class Arrow
{
public:
    explicit Arrow(double length);
    Arrow(const Arrow& other);
    Arrow& operator=(const Arrow& other);
    ~Arrow();

    void render();
    void beginRender();
    void endRender();

    bool visible = true;
    bool highlighted = false;
    float length;
    cwmesh::Vector3 position;
    // About X, then Y, then Z, in degrees.
    cwmesh::Vector3 rotations;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float highlightColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float spareColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

private:
    GLUquadric* m_quadric = nullptr;
};

} // namespace graph
