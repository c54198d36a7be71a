/*
 * Turns the grey values of a picture into relief heights and builds closed triangle meshes from
 * them: a flat plate, a hollow column and a hollow ellipsoid. Each maker refuses a null picture or
 * unusable sizes, derives a sample count from the pixel size, rescales the picture and then lays
 * out vertices and triangles. Plate and column fill flat arrays of floats and indices, while the
 * sphere fills a Mesh directly. Triangles refer to vertices by computed position, so the order in
 * which vertices are appended and the index arithmetic must change together.
 */
#include "ReliefImage.h"

#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace graph
{

namespace
{

constexpr float pi = 3.1415926f;
// The ramps that lead a column's wall from the picture's edges down to the bare wall.
constexpr int rampSteps = 15;
// Samples of one sphere shell: a 300 mm sphere sampled every 0.2 mm needs about 11 million.
// A tall picture kept in proportion on an ellipsoid could ask for many times that.
constexpr double maxSphereSamples = double(1 << 24);

// Three floats per vertex, so vertex i starts at element 3 * i and the next vertex number is
// vertices.size() / 3.
void addVertex(std::vector<float>& vertices, float x, float y, float z)
{
    vertices.insert(vertices.end(), {x, y, z});
}

// The corners run counter-clockwise seen from outside the body. Swapping two of them turns the
// face inside out.
void addTriangle(std::vector<std::uint32_t>& indices, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    indices.insert(indices.end(), {a, b, c});
}

float pixelHeight(const QImage& image, int x, int y, float range, bool darkBulge)
{
    return ReliefImage::grayHeight(float(ReliefImage::gray(image.pixel(x, y))), range, darkBulge);
}

// Height of step k of a ring whose picture covers the first covered steps: the picture's
// pixel there, or the ramps down to the bare wall and back up to the picture's first pixel.
float ringHeight(const std::vector<float>& picture, int k, int n)
{
    const int covered = int(picture.size());
    if (k < covered)
        return picture[k];
    // Without room for both ramps the whole gap stays bare. With 100 covered steps, n = 130 gives
    // no ramps; n = 131 gives ramps on steps 100 to 114 and 116 to 130, with step 115 bare between
    // them.
    if (n <= covered + 2 * rampSteps)
        return 0.0f;
    // Falls from 14/15 of the last pixel's height to 0 on the fifteenth step.
    if (k < covered + rampSteps)
        return picture.back() * float(rampSteps - 1 - (k - covered)) / rampSteps;
    // Rises from 1/15 to the full height of the first pixel at step n - 1, so the ring meets step
    // 0 without a jump.
    if (k >= n - rampSteps)
        return picture.front() * float(k - (n - rampSteps) + 1) / rampSteps;
    return 0.0f;
}

} // namespace

QImage ReliefImage::readPicture(const QString& path)
{
    QImageReader reader(path);
    // Only the kinds the program offers: no other decoder sees a user's file.
    const QByteArray format = reader.format();
    // The size comes from the reader before any pixel is decoded, so an oversized picture is
    // refused before its memory is allocated.
    const QSize size = reader.size();
    const char* problem = nullptr;
    // An unreadable or missing file has an empty format and ends in this branch too.
    if (format != "bmp" && format != "png" && format != "jpeg")
        problem = "not a BMP, PNG or JPEG picture";
    else if (size.width() < 1 || size.height() < 1)
        problem = "no picture size";
    else if (size.width() > maxPictureSide || size.height() > maxPictureSide ||
             (long long)size.width() * size.height() > maxPicturePixels)
        problem = "picture too large";
    QImage image;
    if (!problem && !reader.read(&image))
        problem = "unreadable picture";
    if (!problem)
        return image;
    std::printf("Picture refused (%s): %s\n", path.toUtf8().constData(), problem);
    // The null image is the failure signal; the makers below test it with isNull().
    return QImage();
}

QImage ReliefImage::withoutColourTable(const QImage& image)
{
    // Conversion fills the table up with black, as pixel() reads a missing entry.
    return image.colorCount() > 0 ? image.convertToFormat(QImage::Format_RGB32) : image;
}

// The weights add up to 32 and the shift divides by 32, so the result stays within 0 to 255: white
// gives 255, pure green 16 * 255 >> 5 = 127. Alpha is ignored.
int ReliefImage::gray(QRgb pixel)
{
    return (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) >> 5;
}

int ReliefImage::toCount(float value)
{
    // Beyond this no picture has samples to spare; the cap keeps the conversion defined.
    constexpr float cap = 1e9f;
    // Infinity and NaN both fail this comparison and yield the cap, so a quotient that overflowed
    // still becomes a valid int.
    return value < cap ? int(value) : int(cap);
}

// Scales 0 to 255 linearly onto 0 to range. With a range of 5, grey 51 gives a height of 1, or 4
// when dark areas bulge.
float ReliefImage::grayHeight(float gray, float range, bool darkBulge)
{
    return (darkBulge ? 255.0f - gray : gray) * (range / 255.0f);
}

float ReliefImage::calcLineAverageGray(const QImage& image, int row)
{
    // A row outside the picture is replaced by the nearest edge row. The picture must have at
    // least one pixel, or the bounds cross and the division below has a zero width.
    row = std::clamp(row, 0, image.height() - 1);
    float sum = 0.0f;
    for (int x = 0; x < image.width(); ++x)
        sum += float(gray(image.pixel(x, row)));
    return sum / float(image.width());
}

// Shrinks a picture that exceeds the limits and leaves a smaller one at its own resolution, apart
// from sides of one pixel, which are stretched. The sides are limited separately: 2000 x 500 under
// limits of 1000 x 1000 becomes 1000 x 500.
QImage ReliefImage::fitImage(const QImage& image, int maxWidth, int maxHeight)
{
    // A grid needs two samples per side to have a spacing at all.
    maxWidth = std::max(maxWidth, 2);
    maxHeight = std::max(maxHeight, 2);
    QImage fitted = image;
    if (image.width() > maxWidth || image.height() > maxHeight)
        fitted = image.scaled(std::min(image.width(), maxWidth), std::min(image.height(), maxHeight),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else if (image.width() == 1)
        fitted = image.scaledToWidth(2, Qt::FastTransformation);
    else if (image.height() == 1)
        fitted = image.scaledToHeight(2, Qt::FastTransformation);
    // Shrinking can leave a side of one pixel: 4000 x 1 under limits of 1000 x 1000 is 1000 x 1 at
    // this point and becomes 1000 x 2 here.
    if (fitted.width() < 2 || fitted.height() < 2)
        fitted = fitted.scaled(std::max(fitted.width(), 2), std::max(fitted.height(), 2),
                               Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return withoutColourTable(fitted);
}

// Sizes are used as divisors or extents and must be above zero, while a thickness of zero is
// allowed. The finite test also refuses NaN.
bool ReliefImage::validSizes(std::initializer_list<float> sizes, std::initializer_list<float> thicknesses)
{
    const bool sizesValid =
        std::all_of(sizes.begin(), sizes.end(), [](float s) { return std::isfinite(s) && s > 0.0f; });
    return sizesValid && std::all_of(thicknesses.begin(), thicknesses.end(),
                                     [](float t) { return std::isfinite(t) && t >= 0.0f; });
}

// Adds the side walls and the underside of a grid with at least two rows and two columns. The two
// callbacks translate a row and column into vertex numbers, and are asked for outline positions
// alone.
void ReliefImage::closeGrid(int w, int h, const GridIndex& top, const GridIndex& bottom, std::uint32_t centre,
                            std::vector<std::uint32_t>& indices)
{
    // Counter-clockwise seen from above: along row 0, up the last column, back along the last
    // row and down column 0.
    std::vector<std::pair<int, int>> outline;
    // Each of the four loops stops one short of its last corner, which the next loop enters, so no
    // corner appears twice. A grid of 3 columns and 2 rows gives 2 + 1 + 2 + 1 = 6 points.
    for (int j = 0; j < w - 1; ++j)
        outline.emplace_back(0, j);
    for (int i = 0; i < h - 1; ++i)
        outline.emplace_back(i, w - 1);
    for (int j = w - 1; j > 0; --j)
        outline.emplace_back(h - 1, j);
    for (int i = h - 1; i > 0; --i)
        outline.emplace_back(i, 0);
    for (std::size_t k = 0; k < outline.size(); ++k)
    {
        const auto [rowP, columnP] = outline[k];
        // The remainder joins the last point back to the first and so closes the wall.
        const auto [rowQ, columnQ] = outline[(k + 1) % outline.size()];
        const std::uint32_t topP = top(rowP, columnP);
        const std::uint32_t topQ = top(rowQ, columnQ);
        const std::uint32_t bottomP = bottom(rowP, columnP);
        const std::uint32_t bottomQ = bottom(rowQ, columnQ);
        addTriangle(indices, bottomP, bottomQ, topQ);
        addTriangle(indices, bottomP, topQ, topP);
        // P and Q are swapped against the walking direction so that the underside faces down.
        addTriangle(indices, centre, bottomQ, bottomP);
    }
}

// Joins two neighbouring rows of length vertices by length - 1 quads, each split along the
// diagonal from rowA + k to rowB + k + 1. The faces point up when k runs along x and rowB lies at
// greater y, and outward when k runs counter-clockwise around a column and rowB lies above rowA.
void ReliefImage::triangledata(std::vector<std::uint32_t>& indices, std::uint32_t rowA, std::uint32_t rowB,
                               std::uint32_t length)
{
    // Written as k + 1 < length because length - 1 would wrap around for an unsigned length of 0.
    for (std::uint32_t k = 0; k + 1 < length; ++k)
    {
        addTriangle(indices, rowA + k, rowB + k + 1, rowB + k);
        addTriangle(indices, rowA + k + 1, rowB + k + 1, rowA + k);
    }
}

bool ReliefImage::makeReliefImage(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                                  const QImage& image, float width, float depth, float reliefHeight,
                                  float baseThickness, float pixelSize, bool darkBulge)
{
    // Cleared before the checks, so a refused call leaves empty arrays and not the previous body.
    vertices.clear();
    indices.clear();
    if (image.isNull() || !validSizes({width, depth, pixelSize}, {reliefHeight, baseThickness}))
        return false;
    // A width of 50 at a pixel size of 0.5 allows 100 samples. A picture with fewer pixels keeps
    // its own count, and its samples then lie further apart.
    const QImage sized =
        fitImage(image, toCount(width / pixelSize + 0.5f), toCount(depth / pixelSize + 0.5f));
    processimage(vertices, indices, sized, width, depth, reliefHeight, baseThickness, darkBulge);
    return true;
}

void ReliefImage::processimage(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                               const QImage& image, float width, float depth, float reliefHeight,
                               float baseThickness, bool darkBulge)
{
    const int w = image.width();
    const int h = image.height();
    // Centres the plate on the origin; w samples have w - 1 gaps, hence the need for two per side.
    // With w = 5 and width 40, x runs from -20 to 20. Picture row 0 is the top one, so rows are
    // read from the last upwards as y grows.
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            addVertex(vertices, (float(j) - float(w - 1) / 2.0f) * width / float(w - 1),
                      (float(i) - float(h - 1) / 2.0f) * depth / float(h - 1),
                      baseThickness + pixelHeight(image, j, h - 1 - i, reliefHeight, darkBulge));
    for (int i = 0; i + 1 < h; ++i)
        triangledata(indices, std::uint32_t(i * w), std::uint32_t((i + 1) * w), std::uint32_t(w));

    // Bottom copies of the outline pixels: row 0, then first and last pixel of each middle
    // row, then the last row.
    const auto top = [w](int i, int j) { return std::uint32_t(i * w + j); };
    // Entries of inner pixels stay 0; closeGrid asks for outline pixels and does not reach them.
    std::vector<std::uint32_t> bottomOf(std::size_t(w) * h, 0);
    std::uint32_t next = std::uint32_t(w * h);
    const auto copyDown = [&](int i, int j)
    {
        const float* p = &vertices[3 * top(i, j)];
        // x and y are copied out first because addVertex may reallocate the array and leave p
        // dangling.
        const float x = p[0];
        const float y = p[1];
        addVertex(vertices, x, y, 0.0f);
        bottomOf[top(i, j)] = next++;
    };
    for (int j = 0; j < w; ++j)
        copyDown(0, j);
    // Two copies per middle row; the corners belong to the first and last row, so none is copied
    // twice.
    for (int i = 1; i + 1 < h; ++i)
    {
        copyDown(i, 0);
        copyDown(i, w - 1);
    }
    for (int j = 0; j < w; ++j)
        copyDown(h - 1, j);
    // The centre of the underside comes right after the copies, so next is its number. A 4 x 3
    // grid has 12 top vertices and 10 copies, which makes the centre number 22.
    addVertex(vertices, 0.0f, 0.0f, 0.0f);

    closeGrid(
        w, h, top, [&](int i, int j) { return bottomOf[top(i, j)]; }, next, indices);
}

bool ReliefImage::makeReliefImagecolumn(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                                        const QImage& image, float upperRadius, float lowerRadius,
                                        float height, float reliefHeight, float baseThickness,
                                        float solidThickness, float pixelSize, bool darkBulge, bool upright)
{
    vertices.clear();
    indices.clear();
    if (image.isNull() || !validSizes({upperRadius, lowerRadius, height, pixelSize},
                                      {reliefHeight, baseThickness, solidThickness}))
        return false;
    // Circumference at the mean radius, counted in samples.
    const float around = (upperRadius + lowerRadius) / 2.0f * 2.0f * pi / pixelSize;
    const float rows = float(toCount(height / pixelSize));
    // The smaller factor keeps the proportions and fits both directions. With both radii 10,
    // height 40 and pixel size 0.5 there are 125 samples around and 80 rows; a 500 x 200 picture
    // gets min(0.25, 0.4) and is reduced to 125 x 50.
    const float f = std::min(float(toCount(around)) / float(image.width()), rows / float(image.height()));
    const int w = toCount(f * float(image.width()) + 0.5f);
    const int h = toCount(f * float(image.height()) + 0.5f);
    const QImage sized = fitImage(image, w, h);
    processimagecolumn(vertices, indices, sized, upperRadius, lowerRadius, height, reliefHeight,
                       baseThickness, solidThickness, darkBulge, upright);
    return true;
}

void ReliefImage::processimagecolumn(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                                     const QImage& image, float upperRadius, float lowerRadius, float height,
                                     float reliefHeight, float baseThickness, float solidThickness,
                                     bool darkBulge, bool upright)
{
    const int w = image.width();
    const int h = image.height();
    // Steps about as wide as the rows are high; a ring needs three to enclose anything.
    const int n = std::max(
        3, toCount((upperRadius + lowerRadius) * 3.14159f / height / (float(w) / float(h)) * float(w)));
    // Each ring stores n + 1 vertices, the last repeating the first, so triangledata can cross the
    // seam without wrapping.
    const std::uint32_t ring = std::uint32_t(n + 1);
    const float dz = height / float(h - 1);
    const float dr = (upperRadius - lowerRadius) / float(h);

    for (int i = 0; i < h; ++i)
        pluscircledata(vertices, image, upright ? h - 1 - i : i, lowerRadius + float(i) * dr, float(i) * dz,
                       n, reliefHeight, darkBulge, upright);
    for (int i = 0; i + 1 < h; ++i)
        triangledata(indices, std::uint32_t(i) * ring, std::uint32_t(i + 1) * ring, ring);

    // The row nearest to solidThickness: 1.6 at a row distance of 0.5 gives 3. Less than half a
    // row gives 0, which means a tube without a floor.
    const int t = toCount(solidThickness / dz + 0.5f);
    // The two inner rings follow the h outer ones: ringA at the floor, ringB at the top. The
    // circledata calls below must stay in this order.
    const std::uint32_t ringA = std::uint32_t(h) * ring;
    const std::uint32_t ringB = ringA + ring;
    const std::uint32_t topRow = std::uint32_t(h - 1) * ring;
    circledata(vertices, lowerRadius + float(t) * dr - baseThickness, solidThickness, n);
    circledata(vertices, lowerRadius + float(h - 1) * dr - baseThickness, height, n);
    for (std::uint32_t k = 0; k < std::uint32_t(n); ++k)
    {
        // The bore's wall faces the axis, so its triangles turn the opposite way to the outer
        // wall. The last two triangles of the loop form the rim between bore and outer wall.
        addTriangle(indices, ringB + k, ringB + k + 1, ringA + k);
        addTriangle(indices, ringA + k, ringB + k + 1, ringA + k + 1);
        addTriangle(indices, ringB + k, topRow + k, topRow + k + 1);
        addTriangle(indices, ringB + k + 1, ringB + k, topRow + k + 1);
    }
    // Without a floor the underside is a band from the outer wall's lowest ring to ringA, and the
    // centre points below are not added.
    if (t < 1)
    {
        for (std::uint32_t k = 0; k < std::uint32_t(n); ++k)
        {
            addTriangle(indices, k, ringA + k, ringA + k + 1);
            addTriangle(indices, ringA + k + 1, k + 1, k);
        }
        return;
    }
    const std::uint32_t floorCentre = ringB + ring;
    addVertex(vertices, 0.0f, 0.0f, float(t) * dz);
    addVertex(vertices, 0.0f, 0.0f, 0.0f);
    for (std::uint32_t k = 0; k < std::uint32_t(n); ++k)
    {
        // The floor's upper side faces up into the bore; the second triangle closes the underside
        // and faces down.
        addTriangle(indices, floorCentre, ringA + k, ringA + k + 1);
        addTriangle(indices, floorCentre + 1, k + 1, k);
    }
}

void ReliefImage::pluscircledata(std::vector<float>& vertices, const QImage& image, int row, float radius,
                                 float z, int n, float reliefHeight, bool darkBulge, bool upright)
{
    // Picture columns beyond the n steps of the ring are left out.
    const int covered = std::min(image.width(), n);
    std::vector<float> picture(covered);
    // When upright is false the columns run backwards here and the caller reverses the rows, which
    // together turn the picture by 180 degrees without mirroring it.
    for (int k = 0; k < covered; ++k)
        picture[k] = pixelHeight(image, upright ? k : covered - 1 - k, row, reliefHeight, darkBulge);
    const float step = 360.0f / float(n) * 0.017453292f;
    for (int k = 0; k <= n; ++k)
    {
        // Step n reuses the angle and height of step 0, so both ends of the seam coincide exactly,
        // free of rounding differences.
        const int at = k < n ? k : 0;
        const float angle = float(at) * step + pi;
        const float r = radius + ringHeight(picture, at, n);
        addVertex(vertices, r * std::cos(angle), r * std::sin(angle), z);
    }
}

// Uses the same start angle and steps as pluscircledata, so equal k means equal direction and the
// rings can be joined index by index.
void ReliefImage::circledata(std::vector<float>& vertices, float radius, float z, int n)
{
    const float step = 360.0f / float(n) * 0.017453292f;
    for (int k = 0; k <= n; ++k)
    {
        const float angle = float(k < n ? k : 0) * step + pi;
        addVertex(vertices, radius * std::cos(angle), radius * std::sin(angle), z);
    }
}

std::shared_ptr<cwmesh::Mesh> ReliefImage::makeReliefImageSphere(const QImage& image, float radius,
                                                                 AnaglyphMapMode mapMode, float baseThickness,
                                                                 float reliefHeight, float pixelSize,
                                                                 bool darkBulge)
{
    if (image.isNull() || !validSizes({radius, pixelSize}, {baseThickness, reliefHeight}))
        return nullptr;
    const float circumference = 2.0f * pi * radius;
    // One column per picture pixel, unless pixels would lie closer than pixelSize at the equator.
    // Radius 10 and 1000 pixels give a spacing of 0.063; a pixel size of 0.1 cuts that to 628
    // columns.
    int n = image.width();
    float g = circumference / float(n);
    if (pixelSize > g)
    {
        n = toCount(circumference / pixelSize);
        g = pixelSize;
    }
    // Three columns and one ring between the poles are the least that encloses a volume.
    n = std::max(n, 3);
    // The rows the scaling below gives, so that a grid past the bound is refused before the
    // scaled picture or any vertex is allocated.
    const double rows = mapMode == AMM_ELLIPSOID ? std::ceil(double(n) * image.height() / image.width())
                                                 : std::floor(double(n) / 2.0 + 0.5);
    // Computed in double because the product can exceed the range of int. The bound is inclusive:
    // 4096 x 4096 samples just pass.
    if (double(n) * std::max(rows, 2.0) > maxSphereSamples)
        return nullptr;
    QImage picture;
    float c = radius;
    if (mapMode == AMM_ELLIPSOID)
    {
        picture = image.scaledToWidth(n, Qt::FastTransformation);
        if (picture.height() < 2)
            picture = image.scaled(n, 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // The picture's height becomes the length from pole to pole, which is pi * c on a circle.
        // With 628 columns at a spacing of 0.1, 314 rows give c = 10, so a 2:1 picture yields
        // nearly a sphere.
        c = g * float(picture.height()) / pi;
    }
    else
        picture = image.scaled(n, std::max(2, int(float(n) / 2.0f + 0.5f)), Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
    picture = withoutColourTable(picture);
    const int l = picture.height();

    auto mesh = std::make_shared<cwmesh::Mesh>("relief_sphere");
    std::vector<cwmesh::Vector3>& v = mesh->vertices;
    const auto angles = [&](int ring, int column)
    { return std::pair(float(ring) * pi / float(l), 2.0f * pi * float(column) / float(n)); };
    // Inner shell: north pole, l - 1 rings of n vertices, south pole. The outer shell repeats this
    // order, which lets one index function serve both.
    v.emplace_back(0.0f, 0.0f, c);
    for (int ring = 1; ring < l; ++ring)
        for (int column = 0; column < n; ++column)
        {
            const auto [p, a] = angles(ring, column);
            v.emplace_back(radius * std::sin(p) * std::cos(a), radius * std::sin(p) * std::sin(a),
                           c * std::cos(p));
        }
    v.emplace_back(0.0f, 0.0f, -c);

    const float outerA = radius + baseThickness;
    const float outerC = c + baseThickness;
    // A pole is one vertex shared by all columns, so it takes the average height of the nearest
    // picture row.
    const float hTop = grayHeight(calcLineAverageGray(picture, 0), reliefHeight, darkBulge);
    const float hBottom = grayHeight(calcLineAverageGray(picture, l - 1), reliefHeight, darkBulge);
    v.emplace_back(0.0f, 0.0f, outerC + hTop);
    for (int ring = 1; ring < l; ++ring)
        for (int column = 0; column < n; ++column)
        {
            const auto [p, a] = angles(ring, column);
            const cwmesh::Vector3 point(outerA * std::sin(p) * std::cos(a),
                                        outerA * std::sin(p) * std::sin(a), outerC * std::cos(p));
            // The gradient of the ellipsoid's equation is perpendicular to its surface, so the
            // relief rises at right angles to it even when the two axes differ.
            cwmesh::Vector3 normal(point.x / (outerA * outerA), point.y / (outerA * outerA),
                                   point.z / (outerC * outerC));
            normal.normalise();
            v.push_back(point + normal * pixelHeight(picture, column, ring - 1, reliefHeight, darkBulge));
        }
    v.emplace_back(0.0f, 0.0f, -(outerC + hBottom));

    // Vertices per shell, and so the number of the first outer vertex: 3 columns and 2 rows give 3
    // * 1 + 2 = 5.
    const std::uint32_t shell = std::uint32_t(n * (l - 1) + 2);
    const auto at = [n, l](std::uint32_t base, int ring, int column)
    {
        if (ring == 0)
            return base;
        if (ring == l)
            return base + std::uint32_t(n * (l - 1) + 1);
        // The remainder leads column n back to column 0, so these rings need no repeated seam
        // vertex.
        return base + 1 + std::uint32_t((ring - 1) * n + column % n);
    };
    // Caps then bands; the inner shell faces the centre, so its triangles turn the other way.
    const auto surface = [&](std::uint32_t base, bool inward)
    {
        const auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c2)
        { inward ? addTriangle(mesh->indices, a, c2, b) : addTriangle(mesh->indices, a, b, c2); };
        for (int j = 0; j < n; ++j)
            tri(at(base, 0, 0), at(base, 1, j), at(base, 1, j + 1));
        for (int j = 0; j < n; ++j)
            tri(at(base, l, 0), at(base, l - 1, j + 1), at(base, l - 1, j));
        // With two rows there is a single ring, this loop does not run and the two caps alone
        // close the shell.
        for (int ring = 1; ring + 1 < l; ++ring)
            for (int j = 0; j < n; ++j)
            {
                tri(at(base, ring, j), at(base, ring + 1, j + 1), at(base, ring, j + 1));
                tri(at(base, ring, j), at(base, ring + 1, j), at(base, ring + 1, j + 1));
            }
    };
    surface(0, true);
    surface(shell, false);

    // Normals and bounding box depend on the finished vertices and triangles, so these calls come
    // last.
    mesh->generateNormal();
    mesh->updateBoundingBox();
    mesh->platformMesh();
    return mesh;
}

} // namespace graph
