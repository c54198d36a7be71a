#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace cwrepair {
namespace winding {

// Points and sums in double: the winding pass compares solid angles of faces whose
// corners are stored as floats.
struct Point
{
    double x, y, z;
};

inline Point operator-(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Point cross(const Point& a, const Point& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double norm(const Point& a)
{
    return std::sqrt(dot(a, a));
}

// How far, relative to their size, corners stored as floats may stray from where they
// were meant to be, with room for a few steps of arithmetic: faces meant to lie in one
// plane lie in it up to this.
const double kCornerRounding = 1e-6;

// A point on a face is neither inside nor outside: the face's solid angle there is a
// half turn of either sign, and a rounding of the corners picks the sign.
const double kOnSurface = std::numeric_limits<double>::quiet_NaN();

// The corners of a face, in double.
struct FaceCorners
{
    Point corner[3];
};

Point middleOf(const FaceCorners& t);

// The solid angle the face subtends at the point, kOnSurface when the point lies on it.
double solidAngle(const FaceCorners& t, const Point& p);

// Faces, wound as they will be, in a tree of boxes. Seen from a point well away from a
// box, its faces turn about the point as the first two terms of their expansion round
// the box's middle say (their areas along their normals, and how those lie about the
// middle), give or take a bound that falls with the fourth power of the distance;
// nearer boxes are opened down to their faces. The tree is split by the faces' places
// alone, so the order of the faces given has no say in it.
class WindingTree
{
public:
    WindingTree() = default;
    explicit WindingTree(std::vector<FaceCorners> faces);

    // The solid angle the faces subtend at the point, kOnSurface when it lies on one. A
    // box well away is taken whole when the bound of its error stays within share of
    // the most its faces can subtend there, which is added to most; the others are
    // opened, all with share 0. Each face or box taken adds one point-face sum to work;
    // once work passes limit the walk stops, and what it returns stands for nothing.
    double solidAngle(const Point& p, double share, double& most, std::size_t& work,
                      std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    std::size_t size() const { return m_faces.size(); }

private:
    struct Node
    {
        Point middle{0, 0, 0};
        Point areaNormal{0, 0, 0};
        // Sum over the faces of area normal (i) times the face middle's offset from the
        // box's middle (j), at 3 * i + j.
        std::array<double, 9> moment{};
        double radius = 0.0;
        double area = 0.0;
        uint32_t first = 0, last = 0;
        // Children, none for a leaf.
        uint32_t left = 0, right = 0;
    };
    // Where a face stands: its middle, and its lowest and highest corners to part faces
    // of one middle.
    struct Place
    {
        Point middle, lowest, highest;
    };
    uint32_t buildNode(std::vector<uint32_t>& ids, const std::vector<Place>& places, uint32_t first, uint32_t last);
    static double farAngle(const Node& node, const Point& towards, double distance);

    std::vector<FaceCorners> m_faces;
    std::vector<Node> m_nodes;
};

} // namespace winding
} // namespace cwrepair
