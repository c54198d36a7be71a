#pragma once

#include "base/Vector3.h"

namespace graph
{

// The swept-angle marker shown while a model is rotated: two spokes and an arc.
class AngleShape
{
public:
    AngleShape(float radius, float degree);

    // The radius must be above 0: anything else is a programming error and aborts.
    void setRadius(float radius);
    void setDegree(float degree);
    double radius() const { return m_radius; }
    double degree() const { return m_degree; }
    bool isChanged() const { return m_changed; }
    void render();
    void beginRender();
    void endRender();
    // From the lower to the upper end of the swept angle, in degrees.
    static void arcRange(double degree, double& from, double& to);

    bool visible = true;
    cwmesh::Vector3 position;
    // About X, then Y, then Z, in degrees.
    cwmesh::Vector3 rotations;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};

private:
    double m_radius;
    double m_degree;
    bool m_changed = false;
};

} // namespace graph
