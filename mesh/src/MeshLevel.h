#pragma once

#include "base/Mesh.h"
#include "base/Plane.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cwmesh
{

// Finds the plane a mesh rests on most stably: the largest flat region that touches the
// mesh's convex outside, preferring faces that already point down.
class MeshLevel
{
public:
    struct PlaneInfo
    {
        Plane plane;
        float area = 0.0f;
    };
    using Adjacency = std::vector<std::array<std::uint32_t, 3>>;
    static constexpr std::uint32_t noNeighbour = 2147483647u;

    static bool getLevelPlane(const Mesh& mesh, Plane& plane);

    static void getAdjacents(const Mesh& mesh, Adjacency& adjacency);
    static void getPlanes(const Mesh& mesh, const Adjacency& adjacency, std::vector<PlaneInfo>& planes);
    static void selLargePlanes(std::vector<PlaneInfo>& planes);
    static void mergePlanes(std::vector<PlaneInfo>& planes);
    static int findLevelPlane(const Mesh& mesh, std::vector<PlaneInfo>& planes);
    static void makeAdjacent(Adjacency& adjacency, std::uint32_t a, std::uint32_t b);
    static float getTriArea(const std::vector<Vector3>& vertices, const std::vector<std::uint32_t>& indices,
                            std::size_t i);
};

} // namespace cwmesh
