#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cwslicer
{

// A rectangle on the plate seen from above, and the highest point laid over it.
struct PlateBox
{
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f, maxZ = 0.0f;
    bool empty() const { return minX > maxX; }
    void add(float x, float y, float z);
    // Grown by d on every side.
    PlateBox grown(float d) const;
};

// What the print lays on the plate, seen from above, in cells of a millimetre (larger on a plate
// too large for four million of them), the plate centred on the origin: the cells a line's width
// covers, taken; the height the lines over the cells under their centres reach; and, in a print
// of one sequence after another, which sequence laid such a cell last.
class PlateGrid
{
public:
    // A cell's marks: a line lies over it; a line that closes a hole; the wall, whose loop
    // round the models closes none and leaves room inside it (on the first layer the
    // backend may not tell it from the brim: a cell of the wall on any layer is the wall's).
    static constexpr unsigned char kLine = 1, kClosing = 2, kWall = 4;
    static constexpr std::int16_t kNoSequence = -1;

    void reset(float sizeX, float sizeY);
    float cell() const { return m_cell; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // A line from a to b, as wide as 2 * halfWidth, laid at z: every cell its width covers takes
    // the marks; every cell under its centre the height; where sequence is given, every cell its
    // width covers the height and the sequence.
    void mark(float ax, float ay, float bx, float by, float z = 0.0f, unsigned char marks = kLine | kClosing,
              float halfWidth = 0.0f, std::int16_t sequence = kNoSequence);
    // As mark, but every cell the line's width covers takes the height and the sequence (two
    // lines whose widths meet share a cell, wherever the cells' borders fall), and onLaid sees
    // each such cell before: its index, the height and the sequence it held.
    template <typename Seen>
    void markSeen(float ax, float ay, float bx, float by, float z, unsigned char marks, float halfWidth,
                  std::int16_t sequence, Seen&& onLaid);
    // Every cell the box covers, edges included.
    void mark(const PlateBox& box, float z = 0.0f);
    bool free(const PlateBox& area) const; // on the plate, and nothing in it

    // Free cells the plate's edge reaches without crossing a closing line: not in a model's
    // hole, inside the wall's loop too.
    void findOpen();
    bool reachedFromEdge(const PlateBox& area) const;

    const std::vector<float>& heights() const { return m_height; }
    // Raises the cells under the box to z in a map of heights of this plate's cells.
    void raise(std::vector<float>& heights, const PlateBox& box, float z) const;
    // The highest of the heights under the way from a to b and the cells beside it.
    float highestOn(const std::vector<float>& heights, float ax, float ay, float bx, float by) const;

private:
    template <bool kNear, typename Seen>
    void walk(float ax, float ay, float bx, float by, float z, unsigned char marks, float halfWidth,
              std::int16_t sequence, Seen&& onLaid);
    // Cuts the line from a to b to the plate; false where none of it lies over the plate.
    bool clip(float& ax, float& ay, float& bx, float& by) const;
    std::size_t at(int column, int row) const { return static_cast<std::size_t>(row) * m_columns + column; }

    float m_x0 = 0.0f, m_y0 = 0.0f, m_cell = 1.0f;
    int m_columns = 0, m_rows = 0;
    std::vector<unsigned char> m_taken;
    std::vector<float> m_height;
    std::vector<std::int16_t> m_sequence;
    // Taken cells summed up to each cell, for a look at an area in four reads; made again
    // after a mark.
    mutable std::vector<int> m_sums;
    mutable bool m_summed = false;
    std::vector<unsigned char> m_open;
};

template <bool kNear, typename Seen>
void PlateGrid::walk(float ax, float ay, float bx, float by, float z, unsigned char marks, float halfWidth,
                     std::int16_t sequence, Seen&& onLaid)
{
    const float width = float(m_columns) * m_cell, depth = float(m_rows) * m_cell;
    const bool inside = ax >= m_x0 && bx >= m_x0 && ay >= m_y0 && by >= m_y0 && ax - m_x0 < width &&
                        bx - m_x0 < width && ay - m_y0 < depth && by - m_y0 < depth;
    if (!inside && !clip(ax, ay, bx, by))
        return;
    // Steps of half a cell miss no cell the line passes.
    const float inverse = 1.0f / m_cell, reach = halfWidth * inverse;
    const float length = std::max(std::fabs(bx - ax), std::fabs(by - ay)) * inverse;
    const int steps = std::min(1 << 20, static_cast<int>(2.0f * length) + 1);
    m_summed = false;
    const float sx = (bx - ax) * inverse / float(steps), sy = (by - ay) * inverse / float(steps);
    float fx = (ax - m_x0) * inverse, fy = (ay - m_y0) * inverse;
    const auto lay = [&](std::size_t cell) {
        onLaid(cell, m_height[cell], m_sequence[cell]);
        m_height[cell] = std::max(m_height[cell], z);
        if (sequence != kNoSequence)
            m_sequence[cell] = sequence;
    };
    for (int i = 0; i <= steps; ++i, fx += sx, fy += sy)
    {
        const int column = std::clamp(static_cast<int>(fx), 0, m_columns - 1);
        const int row = std::clamp(static_cast<int>(fy), 0, m_rows - 1);
        const std::size_t cell = at(column, row);
        m_taken[cell] |= marks;
        if constexpr (kNear)
        {
            const int n0 = std::clamp(static_cast<int>(fx - reach), 0, m_columns - 1);
            const int n1 = std::clamp(static_cast<int>(fx + reach), 0, m_columns - 1);
            const int m0 = std::clamp(static_cast<int>(fy - reach), 0, m_rows - 1);
            const int m1 = std::clamp(static_cast<int>(fy + reach), 0, m_rows - 1);
            for (int r = m0; r <= m1; ++r)
                for (int c = n0; c <= n1; ++c)
                    lay(at(c, r));
        }
        else
            lay(cell);
        // The line's edge reaches into the cells beside only near the sides of its centre's cell;
        // the four corners of its reach are marked without asking which (no branch to mispredict:
        // the same cell marked twice is as marked).
        const int c0 = std::clamp(static_cast<int>(fx - reach), 0, m_columns - 1);
        const int c1 = std::clamp(static_cast<int>(fx + reach), 0, m_columns - 1);
        const int r0 = std::clamp(static_cast<int>(fy - reach), 0, m_rows - 1);
        const int r1 = std::clamp(static_cast<int>(fy + reach), 0, m_rows - 1);
        m_taken[at(c0, r0)] |= marks;
        m_taken[at(c1, r0)] |= marks;
        m_taken[at(c0, r1)] |= marks;
        m_taken[at(c1, r1)] |= marks;
    }
}

template <typename Seen>
void PlateGrid::markSeen(float ax, float ay, float bx, float by, float z, unsigned char marks, float halfWidth,
                         std::int16_t sequence, Seen&& onLaid)
{
    walk<true>(ax, ay, bx, by, z, marks, halfWidth, sequence, onLaid);
}

} // namespace cwslicer
