/*
 * Rasterises lines and boxes into plate cells and answers questions about them: what is free, what
 * the edge reaches, how high a way is. reset() sizes the maps before anything else; the marking
 * calls then fill them through walk(), which also makes the sums used by free() stale. findOpen()
 * takes a snapshot of the marks, so it has to run again after further marking before
 * reachedFromEdge() tells of them.
 */
#include "PlateGrid.h"

namespace cwslicer
{

void PlateBox::add(float x, float y, float z)
{
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

// An empty box stays as it is, and maxZ is not grown.
PlateBox PlateBox::grown(float d) const
{
    PlateBox box = *this;
    if (!empty())
        box.minX -= d, box.minY -= d, box.maxX += d, box.maxY += d;
    return box;
}

void PlateGrid::reset(float sizeX, float sizeY)
{
    m_x0 = -sizeX / 2;
    m_y0 = -sizeY / 2;
    const double area = double(std::max(0.0f, sizeX)) * double(std::max(0.0f, sizeY));
    // Up to 4e6 square millimetres a cell is 1 mm; beyond that it grows with the root of the area.
    // A plate of 4000 by 4000 gives 16e6 / 4e6 = 4, so cells of 2 mm and 2000 columns by 2000
    // rows. An area that is not finite gives a cell of 0 and no cells, which the other methods
    // test for.
    m_cell = std::isfinite(area) ? static_cast<float>(std::max(1.0, std::sqrt(area / 4e6))) : 0.0f;
    m_columns = m_cell > 0.0f ? static_cast<int>(std::ceil(sizeX / m_cell)) : 0;
    m_rows = m_cell > 0.0f ? static_cast<int>(std::ceil(sizeY / m_cell)) : 0;
    m_taken.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), 0);
    m_height.assign(m_taken.size(), 0.0f);
    m_sequence.assign(m_taken.size(), kNoSequence);
    // With no open map, reachedFromEdge() answers true until findOpen() has run.
    m_open.clear();
    m_summed = false;
}

void PlateGrid::mark(float ax, float ay, float bx, float by, float z, unsigned char marks, float halfWidth,
                     std::int16_t sequence)
{
    // The walk is compiled in two forms: without a sequence the height goes to the cells under the
    // centre alone, with one it goes to every cell in reach. Nobody watches the cells here, so the
    // callback is empty.
    const auto unseen = [](std::size_t, float, std::int16_t) {};
    if (sequence == kNoSequence)
        walk<false>(ax, ay, bx, by, z, marks, halfWidth, sequence, unseen);
    else
        walk<true>(ax, ay, bx, by, z, marks, halfWidth, sequence, unseen);
}

bool PlateGrid::clip(float& ax, float& ay, float& bx, float& by) const
{
    // The line is a + t * (b - a), and t0..t1 is the stretch still over the plate. Each of the
    // four edges narrows it: a negative p enters across that edge and raises t0, a positive p
    // leaves and lowers t1. From x = -150 to 50 on a plate starting at -100, p is -200 and q is
    // -50, so t0 becomes 0.25, which is x = -100.
    double t0 = 0.0, t1 = 1.0;
    const double dx = double(bx) - ax, dy = double(by) - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(ax) - m_x0, m_x0 + double(m_columns) * m_cell - ax, double(ay) - m_y0,
                         m_y0 + double(m_rows) * m_cell - ay};
    for (int i = 0; i < 4; ++i)
    {
        // A line parallel to an edge (p of 0) is refused when it lies outside that edge; it must
        // not reach the divisions below.
        if (!std::isfinite(p[i]) || !std::isfinite(q[i]) || (p[i] == 0.0 && q[i] < 0.0))
            return false;
        if (p[i] < 0.0)
            t0 = std::max(t0, q[i] / p[i]);
        else if (p[i] > 0.0)
            t1 = std::min(t1, q[i] / p[i]);
    }
    if (t0 > t1 || m_cell <= 0.0f || m_columns <= 0 || m_rows <= 0)
        return false;
    // Kept a hair inside the plate's far edges.
    const double keep = 1.0 - 1e-6;
    // The start is copied first, because ax and ay are overwritten before bx and by are worked out
    // from them.
    const double ox = ax, oy = ay;
    ax = float(ox + t0 * dx * keep), ay = float(oy + t0 * dy * keep);
    bx = float(ox + t1 * dx * keep), by = float(oy + t1 * dy * keep);
    return true;
}

void PlateGrid::mark(const PlateBox& box, float z)
{
    // Lines one cell apart fill the box, the last one held to maxY so that the far edge is
    // covered: from 0 to 2.5 with cells of 1 they lie at 0, 1, 2 and 2.5. An empty box draws none.
    for (float y = box.minY; y < box.maxY + m_cell && m_cell > 0.0f; y += m_cell)
        mark(box.minX, std::min(y, box.maxY), box.maxX, std::min(y, box.maxY), z);
}

void PlateGrid::raise(std::vector<float>& heights, const PlateBox& box, float z) const
{
    // The map must have one height for each cell of this grid; one of another size is left
    // untouched.
    if (box.empty() || m_cell <= 0.0f || heights.size() != m_taken.size())
        return;
    // Clamping brings whatever lies beyond the plate onto its border cells.
    const int c0 = std::clamp(static_cast<int>(std::floor((box.minX - m_x0) / m_cell)), 0, m_columns - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor((box.maxX - m_x0) / m_cell)), 0, m_columns - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor((box.minY - m_y0) / m_cell)), 0, m_rows - 1);
    const int r1 = std::clamp(static_cast<int>(std::floor((box.maxY - m_y0) / m_cell)), 0, m_rows - 1);
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column)
        {
            float& h = heights[at(column, row)];
            h = std::max(h, z);
        }
}

// The cells beside the way count too: the nozzle and what holds it are wider than a line.
float PlateGrid::highestOn(const std::vector<float>& heights, float ax, float ay, float bx, float by) const
{
    if (heights.size() != m_taken.size() || !clip(ax, ay, bx, by))
        return 0.0f;
    const float inverse = 1.0f / m_cell;
    const float length = std::max(std::fabs(bx - ax), std::fabs(by - ay)) * inverse;
    // Steps stay under half a cell: a way 10 cells long gets 21 of them. The cap of 1 << 20 bounds
    // the work on very long ways.
    const int steps = std::min(1 << 20, static_cast<int>(2.0f * length) + 1);
    const float sx = (bx - ax) * inverse / float(steps), sy = (by - ay) * inverse / float(steps);
    float fx = (ax - m_x0) * inverse, fy = (ay - m_y0) * inverse, highest = 0.0f;
    for (int i = 0; i <= steps; ++i, fx += sx, fy += sy)
    {
        const int column = static_cast<int>(fx), row = static_cast<int>(fy);
        // Three by three cells round each step, cut off at the plate's borders. The result starts
        // at 0, so heights below that never show.
        for (int r = std::max(0, row - 1); r <= std::min(m_rows - 1, row + 1); ++r)
            for (int c = std::max(0, column - 1); c <= std::min(m_columns - 1, column + 1); ++c)
                highest = std::max(highest, heights[at(c, r)]);
    }
    return highest;
}

bool PlateGrid::free(const PlateBox& area) const
{
    // An area that leaves the plate counts as not free, and so does an empty one. The far edges
    // are excluded, which keeps the indices below within the grid.
    if (area.empty() || m_cell <= 0.0f || area.minX < m_x0 || area.minY < m_y0 ||
        area.maxX - m_x0 >= m_columns * m_cell || area.maxY - m_y0 >= m_rows * m_cell)
        return false;
    const int c0 = static_cast<int>(std::floor((area.minX - m_x0) / m_cell));
    const int c1 = static_cast<int>(std::floor((area.maxX - m_x0) / m_cell));
    const int r0 = static_cast<int>(std::floor((area.minY - m_y0) / m_cell));
    const int r1 = static_cast<int>(std::floor((area.maxY - m_y0) / m_cell));
    const std::size_t width = static_cast<std::size_t>(m_columns) + 1;
    if (!m_summed)
    {
        // m_sums[(r + 1) * width + c + 1]: the taken cells of rows 0..r and columns 0..c.
        m_sums.assign(width * (static_cast<std::size_t>(m_rows) + 1), 0);
        for (int row = 0; row < m_rows; ++row)
            for (int column = 0, line = 0; column < m_columns; ++column)
            {
                // line counts the taken cells of this row so far; adding the sum of the rows
                // before gives the whole rectangle up to this cell. Row 0 and column 0 of m_sums
                // stay 0, so areas at the border need no special case.
                line += m_taken[at(column, row)] != 0;
                m_sums[(row + 1) * width + column + 1] = m_sums[row * width + column + 1] + line;
            }
        m_summed = true;
    }
    // Everything up to the far corner, less the rows before and the columns before, plus the
    // corner taken off twice. For columns 2 to 4 the reads are at 5 and 2.
    const int count = m_sums[(r1 + 1) * width + c1 + 1] - m_sums[r0 * width + c1 + 1] -
                      m_sums[(r1 + 1) * width + c0] + m_sums[r0 * width + c0];
    return count == 0;
}

void PlateGrid::findOpen()
{
    m_open.assign(m_taken.size(), 0);
    std::vector<std::size_t> next;
    // A cell is flagged as it is pushed, so it enters the stack once and the flood ends. A wall
    // mark outweighs a closing mark in the same cell.
    const auto visit = [&](int column, int row) {
        const std::size_t cell = at(column, row);
        if ((!(m_taken[cell] & kClosing) || (m_taken[cell] & kWall)) && !m_open[cell])
            m_open[cell] = 1, next.push_back(cell);
    };
    for (int column = 0; column < m_columns; ++column)
        visit(column, 0), visit(column, m_rows - 1);
    for (int row = 0; row < m_rows; ++row)
        visit(0, row), visit(m_columns - 1, row);
    // Side to side only: a line's cells that touch at their corners close it. The wall's loop
    // round the models closes no hole: inside it is room for the pads of the models it encloses.
    while (!next.empty())
    {
        const std::size_t cell = next.back();
        next.pop_back();
        const int column = static_cast<int>(cell % m_columns), row = static_cast<int>(cell / m_columns);
        if (column > 0)
            visit(column - 1, row);
        if (column + 1 < m_columns)
            visit(column + 1, row);
        if (row > 0)
            visit(column, row - 1);
        if (row + 1 < m_rows)
            visit(column, row + 1);
    }
}

// For a free area: whether it lies open to the edge (one cell tells, all of it being free).
bool PlateGrid::reachedFromEdge(const PlateBox& area) const
{
    if (m_open.size() != m_taken.size() || m_cell <= 0.0f)
        return true;
    const int column = std::clamp(static_cast<int>(std::floor((area.minX - m_x0) / m_cell)), 0, m_columns - 1);
    const int row = std::clamp(static_cast<int>(std::floor((area.minY - m_y0) / m_cell)), 0, m_rows - 1);
    return m_open[at(column, row)] != 0;
}

} // namespace cwslicer
