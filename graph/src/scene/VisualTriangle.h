/*
 * A triangle that outlines itself: setTriangle() replaces its corners and normal, and render()
 * draws them between beginRender() and endRender() while visible is set.
 */
#pragma once

#include "base/Triangle.h"

#include <memory>

namespace graph
{

class MeshModel;

// The red outline of the model facet under the mouse, in the model's level coordinates.
class VisualTriangle : public cwmesh::Triangle
{
public:
    VisualTriangle() = default;
    VisualTriangle(const cwmesh::Vector3& a, const cwmesh::Vector3& b, const cwmesh::Vector3& c)
        : cwmesh::Triangle(a, b, c)
    {
    }
    VisualTriangle(const cwmesh::Vector3& n, const cwmesh::Vector3& a, const cwmesh::Vector3& b,
                   const cwmesh::Vector3& c)
        : cwmesh::Triangle(n, a, b, c)
    {
    }
    explicit VisualTriangle(const cwmesh::Triangle& t) : cwmesh::Triangle(t) {}

    void setTriangle(const cwmesh::Triangle& t);
    void setTriangle(const cwmesh::Vector3& a, const cwmesh::Vector3& b, const cwmesh::Vector3& c);
    void render();
    // Both need a current GL context; a caller using them directly must pair them.
    void beginRender();
    void endRender();

    bool visible = true;
    // Shared ownership: the model lives at least as long as this refers to it.
    std::shared_ptr<MeshModel> model;
};

} // namespace graph
