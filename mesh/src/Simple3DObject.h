#pragma once

#include "base/Mesh.h"

#include <memory>

namespace cwmesh
{

// Small closed meshes built in code around the Z axis at the origin; callers place them.
// Every result carries one normal per triangle and a current bounding box.
class Simple3DObject
{
public:
    static std::shared_ptr<Mesh> createMesh();
    static std::shared_ptr<Mesh> makeCube(float size);
    static std::shared_ptr<Mesh> makeCylinder(float radius, float height, int segments);
    static std::shared_ptr<Mesh> makeTorus(float ringRadius, float tubeRadius, int tubeSegments, int ringSegments);
    static std::shared_ptr<Mesh> makeSphere(float radius, int slices, int stacks);
    // Its triangles wind clockwise seen from outside; the stored normals point away from the solid.
    static std::shared_ptr<Mesh> makeHollowCuboid(float size, float wall);
};

} // namespace cwmesh
