/*
 * Turns a picture into a closed triangle mesh in three steps: resample the picture, write the
 * vertices, then write the indices. The vertex order is fixed: the base centre, the base outline,
 * then the top grid row by row. The index step recomputes that order from the picture size alone,
 * so the two steps must be changed together.
 */
#include "Image2Stl.h"

#include "ReliefImage.h"

#include <cmath>

namespace graph
{

bool Image2Stl::makeSeal(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                         const QImage& image, float width, float depth, float height, float patternThickness,
                         float pixelSize, bool darkBulge)
{
    // Cleared before the check, so a refused call leaves both lists empty rather than with an
    // older mesh.
    vertices.clear();
    indices.clear();
    if (image.isNull() || !ReliefImage::validSizes({width, depth, height, pixelSize}, {patternThickness}))
        return false;
    const QImage sized = preprocessImage(image, width, depth, pixelSize);
    genVertexs(vertices, sized, width, depth, height, patternThickness, darkBulge);
    genIndexs(indices, sized.width(), sized.height());
    return true;
}

QImage Image2Stl::preprocessImage(const QImage& image, float width, float depth, float pixelSize)
{
    // A width of 30 with a pixel size of 0.2 asks for 150 columns. The later steps read the size
    // of the returned image, not these counts.
    return ReliefImage::fitImage(image, ReliefImage::toCount(std::round(width / pixelSize)),
                                 ReliefImage::toCount(std::round(depth / pixelSize)));
}

void Image2Stl::genVertexs(std::vector<float>& vertices, const QImage& image, float width, float depth,
                           float height, float patternThickness, bool darkBulge)
{
    const int w = image.width();
    const int h = image.height();
    const float x0 = -width / 2.0f;
    const float y0 = -depth / 2.0f;
    // There is one gap fewer than there are samples, so 51 columns over a width of 10 stand 0.2
    // apart. Both counts must be at least 2, or this divides by zero.
    const float dx = width / float(w - 1);
    const float dy = depth / float(h - 1);
    vertices.insert(vertices.end(), {0.0f, 0.0f, 0.0f});
    for (int j = 0; j < w; ++j)
        vertices.insert(vertices.end(), {x0 + float(j) * dx, y0, 0.0f, x0 + float(j) * dx, -y0, 0.0f});
    // The first and last rows are already in the outline with their corners, so just the middle
    // rows add a left and a right point.
    for (int j = 1; j + 1 < h; ++j)
        vertices.insert(vertices.end(), {x0, y0 + float(j) * dy, 0.0f, -x0, y0 + float(j) * dy, 0.0f});
    // Picture rows count downwards while y grows from the front edge, which gives the mirroring.
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k)
        {
            const float gray = float(ReliefImage::gray(image.pixel(k, j)));
            vertices.insert(vertices.end(),
                            {x0 + float(k) * dx, y0 + float(j) * dy,
                             height + ReliefImage::grayHeight(gray, patternThickness, darkBulge)});
        }
}

void Image2Stl::genIndexs(std::vector<std::uint32_t>& indices, int w, int h)
{
    // One centre, 2w front and back points and 2(h - 2) side points come before the grid: for w =
    // 4 and h = 3 that is 1 + 8 + 2 = 11.
    const std::uint32_t grid = std::uint32_t(2 * w + 2 * h - 3);
    const auto top = [grid, w](int row, int column) { return grid + std::uint32_t(row * w + column); };
    // The base outline: front and back edge alternate from vertex 1, the side edges of the
    // middle rows follow.
    const auto front = [](int column) { return std::uint32_t(1 + 2 * column); };
    const auto back = [](int column) { return std::uint32_t(2 + 2 * column); };
    // With w = 4 the outline pairs end at index 8, so row 1 has 9 on the left and 10 on the right.
    const auto side = [w](int row, bool right)
    { return std::uint32_t(2 * w + 1 + 2 * (row - 1) + (right ? 1 : 0)); };
    // Any column but 0 is taken as the right edge in a middle row, so this is valid for points on
    // the rim only.
    const auto base = [&](int row, int column)
    {
        if (row == 0)
            return front(column);
        if (row == h - 1)
            return back(column);
        return side(row, column != 0);
    };

    // Two triangles per cell, counter-clockwise seen from above, so the relief faces up.
    for (int j = 0; j + 1 < h; ++j)
        for (int k = 0; k + 1 < w; ++k)
            indices.insert(indices.end(), {top(j, k), top(j, k + 1), top(j + 1, k), top(j, k + 1),
                                           top(j + 1, k + 1), top(j + 1, k)});

    ReliefImage::closeGrid(w, h, top, base, 0, indices);
}

} // namespace graph
