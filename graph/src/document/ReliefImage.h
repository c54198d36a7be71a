#pragma once

#include "AnaglyphParam.h"
#include "base/Mesh.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace graph
{

// Closed relief meshes whose surface height follows a picture's grey values: a plate and
// columns (tube, canister, lamp shade) as flat vertex and index lists, a sphere as a mesh.
// Triangles are counter-clockwise seen from outside; every result stands on z = 0.
// Sizes, heights or a pixel size that are zero, negative or not finite and null pictures
// give no mesh: empty lists, or no sphere.
class ReliefImage
{
public:
    // The picture's top row lies at +y, so it reads upright from above.
    static bool makeReliefImage(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                                const QImage& image, float width, float depth, float reliefHeight,
                                float baseThickness, float pixelSize, bool darkBulge);
    // A wall around the Z axis from lowerRadius at z = 0 to upperRadius at height, closed by a
    // floor of solidThickness when that is at least half a row; upright false builds it upside
    // down with the picture mirrored, as a lamp shade that stands on its closed end.
    static bool makeReliefImagecolumn(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                                      const QImage& image, float upperRadius, float lowerRadius, float height,
                                      float reliefHeight, float baseThickness, float solidThickness,
                                      float pixelSize, bool darkBulge, bool upright);
    // No sphere either when one shell would need more than about 16 million samples.
    static std::shared_ptr<cwmesh::Mesh> makeReliefImageSphere(const QImage& image, float radius,
                                                               AnaglyphMapMode mapMode, float baseThickness,
                                                               float reliefHeight, float pixelSize,
                                                               bool darkBulge);

    // The picture of a BMP, PNG or JPEG file, as the relief builders take it; null, after one
    // line on standard output, when the file is unreadable, of another kind, or declares a
    // size past the bounds below (checked from its header, before any pixel is decoded).
    static QImage readPicture(const QString& path);
    static constexpr int maxPictureSide = 30000;
    static constexpr long long maxPicturePixels = 64ll << 20;

    // Shared by the relief builders.
    // Grey value 0 to 255 of a pixel.
    static int gray(QRgb pixel);
    // Height above the base of a grey value for the given range.
    static float grayHeight(float gray, float range, bool darkBulge);
    // A float count truncated to int, capped far above any sample count.
    static int toCount(float value);
    // Mean grey of a picture row, the row clamped into the picture.
    static float calcLineAverageGray(const QImage& image, int row);
    // The picture shrunk to at most maxWidth by maxHeight samples, never below 2 by 2, in a
    // format without a colour table.
    static QImage fitImage(const QImage& image, int maxWidth, int maxHeight);
    // True when every size is positive and finite and every thickness is finite and not negative.
    // The picture with its colours in the pixels: a colour table shorter than the indices used
    // reads those pixels as black instead of one warning per pixel read.
    static QImage withoutColourTable(const QImage& image);
    static bool validSizes(std::initializer_list<float> sizes, std::initializer_list<float> thicknesses);
    // Closes a w by h grid of top vertices (row 0 at -y, column 0 at -x) with walls from its
    // outline down to the outline's bottom copies and a bottom fan to centre.
    using GridIndex = std::function<std::uint32_t(int row, int column)>;
    static void closeGrid(int w, int h, const GridIndex& top, const GridIndex& bottom, std::uint32_t centre,
                          std::vector<std::uint32_t>& indices);
    // Two triangles per cell between two rows of equal length, facing out of the left-hand
    // side of the strip seen from row a to row b.
    static void triangledata(std::vector<std::uint32_t>& indices, std::uint32_t rowA, std::uint32_t rowB,
                             std::uint32_t length);

private:
    static void processimage(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                             const QImage& image, float width, float depth, float reliefHeight,
                             float baseThickness, bool darkBulge);
    static void processimagecolumn(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                                   const QImage& image, float upperRadius, float lowerRadius, float height,
                                   float reliefHeight, float baseThickness, float solidThickness,
                                   bool darkBulge, bool upright);
    // Points 0..n-1 of one ring at the distance radius + d(k), then a closing copy of point 0.
    static void pluscircledata(std::vector<float>& vertices, const QImage& image, int row, float radius,
                               float z, int n, float reliefHeight, bool darkBulge, bool upright);
    static void circledata(std::vector<float>& vertices, float radius, float z, int n);
};

} // namespace graph
