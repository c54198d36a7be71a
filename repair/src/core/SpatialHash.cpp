/*
 * Sorts faces into a hashed uniform grid, so that those near a box are found without walking the
 * whole mesh. SpatialHash::build settles the grid's box, takes the cell counts from BestDim and
 * enters the faces. insertFace and queryBox both turn a box into cells through cellRange, so they
 * agree on where a face belongs. build has to run before them, as it sets the cell size they
 * divide by. The positions are held by reference and read again at query time, so the array must
 * outlive the grid.
 */
#include "core/SpatialHash.h"

#include "core/Assert.h"
#include "core/RepairFlags.h"

#include <algorithm>
#include <cmath>

namespace cwrepair {

namespace {
const std::size_t kInitialBuckets = 193;

bool finiteVector(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

bool hasFinitePositions(const Face& face, const std::vector<Vector3>& positions)
{
    for (int k = 0; k < 3; ++k) {
        if (!finiteVector(positions.at(static_cast<std::size_t>(face.m_vert[k]))))
            return false;
    }
    return true;
}

GridBox faceBoundingBox(const Face& face, const std::vector<Vector3>& positions)
{
    GridBox box;
    if (face.isDeleted())
        return box;
    // The first corner seeds both ends. The comparisons below would pass over a NaN in a later
    // corner, so build and insertFace test hasFinitePositions first.
    box.min = box.max = positions.at(static_cast<std::size_t>(face.m_vert[0]));
    for (int k = 1; k < 3; ++k) {
        const Vector3& p = positions.at(static_cast<std::size_t>(face.m_vert[k]));
        for (int i = 0; i < 3; ++i) {
            box.min[i] = std::min(box.min[i], p[i]);
            box.max[i] = std::max(box.max[i], p[i]);
        }
    }
    return box;
}

void BestDim(int elems, const Vector3& size, Vector3& counts)
{
    CWREPAIR_ASSERT(elems > 0);
    // Written as negated comparisons, these checks let a NaN size through; it gets a count of 1
    // below.
    CWREPAIR_ASSERT(!(size.x < 0.0f));
    CWREPAIR_ASSERT(!(size.y < 0.0f));
    CWREPAIR_ASSERT(!(size.z < 0.0f));
    const double s[3] = {size.x, size.y, size.z};
    // An axis shorter than a ten-thousandth of the diagonal keeps one cell. One infinite or NaN
    // size makes eps non-finite too, and then all three counts stay 1.
    const double eps = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) * 0.0001;
    const double n = elems;
    int longAxes[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        // A size that is not a number, or not finite, spreads nothing along its axis.
        if (std::isfinite(s[i]) && std::isfinite(eps) && s[i] > eps)
            longAxes[count++] = i;
    }
    double c[3] = {1.0, 1.0, 1.0};
    if (count == 3) {
        // One factor for all sides makes the product of the counts n: 64 objects in a 4 x 2 x 1
        // box give k = 2 and counts 8, 4 and 2.
        const double k = std::cbrt(n / (s[0] * s[1] * s[2]));
        for (int i = 0; i < 3; ++i)
            c[i] = s[i] * k;
    } else if (count == 2) {
        const int a = longAxes[0], b = longAxes[1];
        c[a] = std::sqrt(n * s[a] / s[b]);
        c[b] = std::sqrt(n * s[b] / s[a]);
    } else if (count == 1) {
        c[longAxes[0]] = n;
    }
    // Each count between 1 and the number of objects, and all cells together not many
    // more than the objects, whatever the proportions: a count that could not be held
    // in an int never reaches one.
    for (double& v : c)
        v = std::isfinite(v) ? std::min(std::max(std::trunc(v), 1.0), n) : 1.0;
    // Raising a thin axis to 1 can push the product far past n. For 100 objects in a 100 x 100 x
    // 0.02 box, 79 x 79 x 1 cells exceed the cap of 208, and halving the largest count in turn
    // ends at 9 x 19 x 1.
    const double cap = 2.0 * n + 8.0;
    while (c[0] * c[1] * c[2] > cap) {
        double& largest = *std::max_element(c, c + 3);
        largest = std::max(1.0, std::trunc(largest / 2.0));
    }
    counts = Vector3(float(c[0]), float(c[1]), float(c[2]));
}

std::size_t SpatialHash::KeyHash::operator()(const Key& key) const
{
    // The conversion to unsigned needs keys that are not negative; cellRange clamps them at 0.
    const uint64_t i = static_cast<uint64_t>(key.i), j = static_cast<uint64_t>(key.j),
                   k = static_cast<uint64_t>(key.k);
    return static_cast<std::size_t>((i * 73856093u) ^ (j * 19349663u) ^ (k * 83492791u));
}

SpatialHash::SpatialHash(const std::vector<Vector3>& positions) : m_cells(kInitialBuckets), m_positions(positions)
{
    m_cells.max_load_factor(1.0f);
}

void SpatialHash::build(const std::vector<Face*>& faces, GridBox box)
{
    if (box.isEmpty()) {
        for (const Face* f : faces) {
            if (f->isDeleted() || !hasFinitePositions(*f, m_positions))
                continue;
            const GridBox b = faceBoundingBox(*f, m_positions);
            if (box.isEmpty()) {
                box = b;
                continue;
            }
            for (int i = 0; i < 3; ++i) {
                box.min[i] = std::min(box.min[i], b.min[i]);
                box.max[i] = std::max(box.max[i], b.max[i]);
            }
        }
        // The margin gives flat meshes some thickness and keeps faces off the upper edge, which
        // cellRange treats as outside. Faces spanning 60 x 80 x 0 have a diagonal of 100, so d is
        // 1 and the box becomes 62 x 82 x 2.
        const float d = (box.max - box.min).length() / 100.0f;
        box.min -= Vector3(d, d, d);
        box.max += Vector3(d, d, d);
    }
    m_box = box;
    m_size = box.max - box.min;
    BestDim(static_cast<int>(std::min<std::size_t>(faces.size(), 0x7fffffff)), m_size, m_counts);
    for (int i = 0; i < 3; ++i)
        m_cellSize[i] = m_size[i] / m_counts[i];
    for (Face* f : faces)
        insertFace(f);
}

bool SpatialHash::cellRange(const GridBox& box, int64_t lo[3], int64_t hi[3]) const
{
    for (int i = 0; i < 3; ++i) {
        // Computed and clamped in double, so that no value outside the grid (or not a
        // number) is ever turned into a whole cell number.
        const double cell = m_cellSize[i];
        double from = (double(box.min[i]) - m_box.min[i]) / cell;
        double to = (double(box.max[i]) - m_box.min[i]) / cell;
        // An axis without extent has only cell 0, and the divisions above gave infinity or NaN for
        // it.
        if (!(cell > 0.0)) {
            from = 0.0;
            to = 0.0;
        }
        // Rejects NaN as well as a reversed range, since both fail the comparison.
        if (!(from <= to))
            return false;
        const double last = double(m_counts[i]) - 1.0;
        if (to < 0.0 || from >= last + 1.0)
            return false;
        // With 10 cells, a range from 2.4 to 12.7 becomes cells 2 to 9.
        lo[i] = static_cast<int64_t>(std::max(from, 0.0));
        hi[i] = static_cast<int64_t>(std::min(to, last));
    }
    return true;
}

void SpatialHash::insertFace(Face* face)
{
    if (face->isDeleted() || !hasFinitePositions(*face, m_positions))
        return;
    int64_t lo[3], hi[3];
    if (!cellRange(faceBoundingBox(*face, m_positions), lo, hi))
        return;
    forEachCell(lo, hi, [&](const Key& key) { m_cells.emplace(key, face); });
}

void SpatialHash::queryBox(const GridBox& box, std::vector<Face*>& list) const
{
    list.clear();
    int64_t lo[3], hi[3];
    if (box.isEmpty() || !cellRange(box, lo, hi))
        return;
    forEachCell(lo, hi, [&](const Key& key) {
        const auto range = m_cells.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            Face* f = it->second;
            // The visited flag keeps a face entered in several cells from being listed twice. It
            // is not cleared here, so the caller must clear it before a later query can return the
            // face again.
            if (f->m_flags & (FLAG_VISITED | FLAG_DELETED | FACE_SEARCHED))
                continue;
            if (faceBoundingBox(*f, m_positions).overlaps(box)) {
                list.push_back(f);
                f->m_flags |= FLAG_VISITED;
            }
        }
    });
}

} // namespace cwrepair
