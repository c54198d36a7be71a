#pragma once

#include "core/Face.h"
#include "core/Vector3.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace cwrepair {

// A box of the face grid; empty when its minimum exceeds its maximum on any axis.
struct GridBox
{
    Vector3 min{1.0f, 1.0f, 1.0f};
    Vector3 max{-1.0f, -1.0f, -1.0f};

    bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    bool overlaps(const GridBox& o) const
    {
        return max.x >= o.min.x && o.max.x >= min.x && max.y >= o.min.y && o.max.y >= min.y && max.z >= o.min.z
            && o.max.z >= min.z;
    }
};

// Whether all three corners of the face are finite: faces elsewhere never enter the grid.
bool hasFinitePositions(const Face& face, const std::vector<Vector3>& positions);
// The box of a live face's corners; empty for a deleted face.
GridBox faceBoundingBox(const Face& face, const std::vector<Vector3>& positions);

// Cell counts per axis for elems objects spread over a box of the given size, about one
// object per cell, shaped after the box; each count at least 1.
void BestDim(int elems, const Vector3& size, Vector3& counts);

// A uniform grid over a mesh, holding only its occupied cells: each face is entered in
// every cell its box touches.
class SpatialHash
{
public:
    // Faces are placed by their corners among these positions.
    explicit SpatialHash(const std::vector<Vector3>& positions);

    // Fills the grid; an empty box is replaced by the faces' box, enlarged by a
    // hundredth of its diagonal on every side.
    void build(const std::vector<Face*>& faces, GridBox box);
    void insertFace(Face* face);
    // Collects, once each, the live faces not yet searched whose boxes overlap box,
    // marking them visited.
    void queryBox(const GridBox& box, std::vector<Face*>& list) const;

    const GridBox& box() const { return m_box; }
    const Vector3& cellCounts() const { return m_counts; }

private:
    struct Key
    {
        float i, j, k;
        bool operator==(const Key& o) const { return i == o.i && j == o.j && k == o.k; }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const;
    };
    // The cell range a box covers, clamped to the grid.
    bool cellRange(const GridBox& box, int64_t lo[3], int64_t hi[3]) const;
    // Calls visit with the key of every cell from lo to hi, x outermost, z innermost.
    template <typename Visit>
    static void forEachCell(const int64_t lo[3], const int64_t hi[3], Visit visit)
    {
        for (int64_t i = lo[0]; i <= hi[0]; ++i)
            for (int64_t j = lo[1]; j <= hi[1]; ++j)
                for (int64_t k = lo[2]; k <= hi[2]; ++k)
                    visit(Key{float(i), float(j), float(k)});
    }

    GridBox m_box;
    Vector3 m_size;
    Vector3 m_counts{1.0f, 1.0f, 1.0f};
    Vector3 m_cellSize;
    std::unordered_multimap<Key, Face*, KeyHash> m_cells;
    const std::vector<Vector3>& m_positions;
};

} // namespace cwrepair
