/*
 * Exercises the builders that turn a picture's grey values into solid meshes: plates, columns,
 * seals and spheres. Thin wrappers supply default sizes and turn the vertex and index lists into a
 * mesh, or into null when the builder refuses; the shapes table lets one test run over all of
 * these forms. The tests check closedness, refusal of bad sizes, exact vertex and triangle counts,
 * and heights worked out by hand. Many index straight into the vertex list, so they also fix the
 * order in which the builders emit vertices. The last part covers reading pictures from files,
 * with the bounds and printed reasons for refusal.
 */
#include "GraphTestSupport.h"
#include "Image2Stl.h"
#include "ReliefImage.h"
#include "ReliefTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

using namespace graph;
using graph::test::expectClosedSolid;
using graph::test::filledImage;
using graph::test::halvesImage;
using graph::test::reliefMesh;

namespace
{

using Builder = std::function<std::shared_ptr<cwmesh::Mesh>(const QImage&)>;

// The mesh of a builder's lists; none when the builder refused, which must leave them empty.
template <class Build> std::shared_ptr<cwmesh::Mesh> built(Build build)
{
    // The lists start with junk on purpose: a builder that refuses without clearing them is caught
    // below, and one that merely appends would spoil the mesh.
    std::vector<float> v{1.0f};
    std::vector<std::uint32_t> i{7};
    if (build(v, i))
        return reliefMesh(v, i);
    EXPECT_TRUE(v.empty() && i.empty()) << "a refusal leaves nothing behind";
    return nullptr;
}

std::shared_ptr<cwmesh::Mesh> plate(const QImage& image, float width = 20, float depth = 20, float relief = 2,
                                    float base = 1, float pixel = 0.2f, bool dark = false)
{
    // The defaults give a 20 by 20 mm plate, 1 mm thick where the relief is zero and 3 mm at its
    // highest.
    return built(
        [&](auto& v, auto& i)
        { return ReliefImage::makeReliefImage(v, i, image, width, depth, relief, base, pixel, dark); });
}

std::shared_ptr<cwmesh::Mesh> column(const QImage& image, float upper = 10, float lower = 10,
                                     float height = 20, float solid = 0, bool upright = true,
                                     float relief = 2, float base = 1, float pixel = 0.2f, bool dark = false)
{
    // The parameter order differs from the wrapped call: here the floor thickness and the
    // direction come before relief and base, so that tests can vary them without repeating the
    // rest. A floor of 0 gives an open tube.
    return built(
        [&](auto& v, auto& i)
        {
            return ReliefImage::makeReliefImagecolumn(v, i, image, upper, lower, height, relief, base, solid,
                                                      pixel, dark, upright);
        });
}

std::shared_ptr<cwmesh::Mesh> seal(const QImage& image, float width = 20, float depth = 10, float height = 5,
                                   float pattern = 1, float pixel = 0.2f, bool dark = false)
{
    // The pattern height comes on top of the body height, so the defaults reach z = 6.
    return built([&](auto& v, auto& i)
                 { return Image2Stl::makeSeal(v, i, image, width, depth, height, pattern, pixel, dark); });
}

std::shared_ptr<cwmesh::Mesh> sphere(const QImage& image, float radius = 10,
                                     AnaglyphMapMode mode = AMM_STRETCH, float base = 1, float relief = 2,
                                     float pixel = 0.2f, bool dark = false)
{
    // This builder returns a mesh itself, so the check for emptied lists does not apply. Note that
    // base comes before relief here, the reverse of the plate.
    return ReliefImage::makeReliefImageSphere(image, radius, mode, base, relief, pixel, dark);
}

// Distance from the Z axis of vertex k of the outer ring i of a column with n steps.
float ringDistance(const cwmesh::Mesh& mesh, int n, int i, int k)
{
    // A ring has n + 1 vertices, because the seam is stored twice: with n = 314, step 99 of ring
    // 50 is vertex 50 * 315 + 99 = 15849. The bounds-checked access makes a mesh that is too short
    // throw instead of reading past the end.
    const cwmesh::Vector3& p = mesh.vertices.at(std::size_t(i) * (n + 1) + k);
    return std::hypot(p.x, p.y);
}

// Pairs a builder, reduced to a function of the picture alone, with the name shown when it fails.
struct Shape
{
    const char* name;
    Builder build;
};

// Covers open and closed columns, unequal radii in both directions and both sphere modes, so a
// test looping over the table reaches the different ways of closing a mesh.
const std::vector<Shape> shapes = {
    {"plate", [](const QImage& im) { return plate(im); }},
    {"tube", [](const QImage& im) { return column(im); }},
    {"canister", [](const QImage& im) { return column(im, 12, 8, 20, 3); }},
    {"lamp shade", [](const QImage& im) { return column(im, 6, 12, 20, 2, false); }},
    {"seal", [](const QImage& im) { return seal(im); }},
    {"sphere", [](const QImage& im) { return sphere(im); }},
    {"ellipsoid", [](const QImage& im) { return sphere(im, 10, AMM_ELLIPSOID); }},
};

TEST(ReliefImageTest, EveryShapeIsAClosedSolidOnThePlate)
{
    // The colours differ from pixel to pixel and stay in range: the largest components are 39 * 6
    // = 234, 29 * 8 = 232 and 68 * 3 = 204.
    QImage gradient(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) * 3));
    // Besides the gradient, the pictures are extremes: a single pixel, a single column, a single
    // row, and one far wider than the sampling allows, which must be shrunk.
    for (const Shape& shape : shapes)
        for (const QImage& image : {gradient, filledImage(1, 1, Qt::gray), filledImage(1, 7, Qt::white),
                                    filledImage(9, 1, Qt::black), filledImage(3000, 20, Qt::white)})
        {
            SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(image.width()) + "x" +
                         std::to_string(image.height()));
            const auto mesh = shape.build(image);
            // Fatal, because the next line dereferences the mesh; the trace above names the shape
            // and picture.
            ASSERT_TRUE(mesh);
            expectClosedSolid(*mesh);
        }
}

TEST(ReliefImageTest, BadSizesAndNullPicturesGiveNoMesh)
{
    const QImage image = filledImage(8, 8, Qt::white);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case spoils one argument and leaves the others valid, so a refusal can be put down to
    // that value. The builders run in the loop below, not while the table is filled.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<cwmesh::Mesh>()>>> cases = {
        {"null picture plate", [] { return plate(QImage()); }},
        {"null picture tube", [] { return column(QImage()); }},
        {"null picture seal", [] { return seal(QImage()); }},
        {"null picture sphere", [] { return sphere(QImage()); }},
        {"plate width 0", [&] { return plate(image, 0); }},
        {"plate depth negative", [&] { return plate(image, 20, -5); }},
        {"plate relief NaN", [&] { return plate(image, 20, 20, nan); }},
        {"plate base infinite", [&] { return plate(image, 20, 20, 2, inf); }},
        {"plate pixel 0", [&] { return plate(image, 20, 20, 2, 1, 0); }},
        {"plate pixel negative", [&] { return plate(image, 20, 20, 2, 1, -0.2f); }},
        {"tube radius 0", [&] { return column(image, 0); }},
        {"tube lower radius NaN", [&] { return column(image, 10, nan); }},
        {"tube height 0", [&] { return column(image, 10, 10, 0); }},
        {"canister floor negative", [&] { return column(image, 10, 10, 20, -1); }},
        {"tube pixel infinite", [&] { return column(image, 10, 10, 20, 0, true, 2, 1, inf); }},
        {"seal height negative", [&] { return seal(image, 20, 10, -1); }},
        {"seal pattern NaN", [&] { return seal(image, 20, 10, 5, nan); }},
        {"seal pixel 0", [&] { return seal(image, 20, 10, 5, 1, 0); }},
        {"sphere radius 0", [&] { return sphere(image, 0); }},
        {"sphere base negative", [&] { return sphere(image, 10, AMM_STRETCH, -1); }},
        {"sphere pixel NaN", [&] { return sphere(image, 10, AMM_STRETCH, 1, 2, nan); }},
    };
    // Apart from the sphere cases, this also runs the check in built() that a refusal empties the
    // lists.
    for (const auto& [name, build] : cases)
        EXPECT_FALSE(build()) << name;
}

TEST(ReliefImageTest, DegenerateSizesKeepTwoSamplesPerSide)
{
    const QImage image = filledImage(50, 50, Qt::white);
    struct Case
    {
        const char* name;
        Builder build;
    };
    // At 0.2 mm a pixel, a width of 0.2 mm leaves room for one sample and 0.05 mm for none, yet a
    // grid needs two per side to have an area. The thin column also passes a wall of 0.02, since
    // the default of 1 would not fit inside a radius of 0.05.
    for (const Case& c :
         std::vector<Case>{
             {"plate 0.2 mm wide", [](const QImage& im) { return plate(im, 0.2f, 20); }},
             {"plate 0.05 mm deep", [](const QImage& im) { return plate(im, 20, 0.05f); }},
             {"seal 0.1 mm wide", [](const QImage& im) { return seal(im, 0.1f, 10); }},
             {"column 0.3 mm high", [](const QImage& im) { return column(im, 10, 10, 0.3f); }},
             {"column 0.1 mm across",
              [](const QImage& im) { return column(im, 0.05f, 0.05f, 20, 0, true, 2, 0.02f); }},
             {"sphere 0.1 mm", [](const QImage& im) { return sphere(im, 0.1f); }},
         })
    {
        SCOPED_TRACE(c.name);
        const auto mesh = c.build(image);
        ASSERT_TRUE(mesh);
        expectClosedSolid(*mesh);
    }
}

TEST(ReliefImageTest, PlateHeightsFollowTheGreyValues)
{
    // Base 1, maximum 3: a white picture is 3 thick when lighter is thicker, 1 when darker is.
    for (const auto& [dark, top] : {std::pair(false, 3.0f), std::pair(true, 1.0f)})
    {
        const auto mesh = plate(filledImage(10, 10, Qt::white), 20, 20, 2, 1, 0.2f, dark);
        ASSERT_TRUE(mesh);
        // The 10 by 10 picture is not enlarged although 100 samples would fit per side. It gives
        // 100 top vertices, 2 * 10 + 2 * 10 - 4 = 36 on the lower rim and one bottom centre.
        ASSERT_EQ(mesh->vertices.size(), 100u + 36u + 1u);
        // Two triangles for each of the 81 cells, and for each of the 36 rim edges two in the wall
        // and one in the bottom fan: 162 + 108 = 270.
        EXPECT_EQ(mesh->triangleCount(), 2u * 9 * 9 + 3u * (2 * 9 + 2 * 9));
        // The top grid comes first in the vertex list, so the indices below 100 are exactly the
        // relief surface.
        for (int i = 0; i < 100; ++i)
            EXPECT_FLOAT_EQ(mesh->vertices[i].z, top) << "top vertex " << i;
        graph::test::expectNear(mesh->aabb.min, cwmesh::Vector3(-10, -10, 0));
        graph::test::expectNear(mesh->aabb.max, cwmesh::Vector3(10, 10, top));
    }
}

TEST(ReliefImageTest, PlateGreyFormulaAndUprightPicture)
{
    // Grey (11 r + 16 g + 5 b) >> 5 of (100, 200, 50) is 142; the picture's top row lies at +y.
    QImage image = filledImage(2, 2, QColor(100, 200, 50));
    // The picture's lower row becomes black, so the two rows give different heights and a flipped
    // picture would be noticed.
    image.setPixel(0, 1, qRgb(0, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    // With relief 255 and base 0 the height in mm equals the grey value: (1100 + 3200 + 250) >> 5
    // = 4550 >> 5 = 142.
    const auto mesh = plate(image, 10, 10, 255, 0);
    ASSERT_TRUE(mesh);
    EXPECT_FLOAT_EQ(mesh->vertices[0].z, 0.0f) << "bottom picture row at -y";
    // Rows have two vertices, so index 2 begins the second one, at half the depth of 10 behind the
    // centre.
    EXPECT_FLOAT_EQ(mesh->vertices[2].z, 142.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[2].y, 5.0f);
}

TEST(ReliefImageTest, LargePicturesAreShrunkToThePixelSize)
{
    // 20 by 10 mm at 0.2 mm: 100 by 50 samples, whatever the picture's resolution.
    const auto mesh = plate(filledImage(1000, 1000, Qt::white), 20, 10);
    ASSERT_TRUE(mesh);
    // 5000 top vertices, 296 on the rim and the bottom centre, 5297 together.
    EXPECT_EQ(mesh->vertices.size(), 100u * 50u + (2u * 100 + 2u * 50 - 4u) + 1u);
    // The samples reach both edges, so 100 of them span 99 gaps and lie slightly more than 0.2 mm
    // apart.
    EXPECT_NEAR(mesh->vertices[1].x - mesh->vertices[0].x, 20.0f / 99.0f, 1e-5f);
}

TEST(ReliefImageTest, OnePixelPictureIsATwoByTwoGrid)
{
    const auto mesh = plate(filledImage(1, 1, Qt::white));
    ASSERT_TRUE(mesh);
    // The single pixel is doubled in both directions: four top vertices, four on the rim and the
    // centre.
    EXPECT_EQ(mesh->vertices.size(), 4u + 4u + 1u);
    EXPECT_EQ(mesh->triangleCount(), 2u + 3u * 4u);
    const auto stamp = seal(filledImage(1, 1, Qt::white));
    ASSERT_TRUE(stamp);
    // The count formula for seals with w = h = 2, which gives 8 + 4 - 3 = 9.
    EXPECT_EQ(stamp->vertices.size(), 2u * (2 + 2) + 4u - 3u);
}

TEST(ReliefImageTest, TubeRampsDownWhereThePictureEnds)
{
    // Radius 10 and height 20 at 0.2 mm: a 100 by 100 picture stays as it is and the ring has
    // (int)(20 pi) = 314 steps, 100 of them covered; white is 2 thick, the bare wall 1.
    const int n = 314;
    // The default column: both radii 10, wall 1, relief 2, no floor.
    const auto mesh = column(filledImage(100, 100, Qt::white));
    ASSERT_TRUE(mesh);
    ASSERT_GE(mesh->vertices.size(), std::size_t(100) * (n + 1));
    // The covered steps are 0 to 99. Behind them the relief falls by one fifteenth a step, 14/15
    // at step 100 down to 0 at 114, and before the seam it climbs again from 1/15 at 299 to full
    // height at 313. Step 314 repeats step 0 to close the ring.
    const struct
    {
        int step;
        float relief;
    } expected[] = {{0, 2},
                    {99, 2},
                    {100, 2 * 14 / 15.0f},
                    {107, 2 * 7 / 15.0f},
                    {114, 0},
                    {200, 0},
                    {298, 0},
                    {299, 2 / 15.0f},
                    {313, 2},
                    {314, 2}};
    // First, middle and last row, as the ramp must be the same over the full height.
    for (int row : {0, 50, 99})
        for (const auto& e : expected)
            EXPECT_NEAR(ringDistance(*mesh, n, row, e.step), 10 + e.relief, 1e-3f)
                << "row " << row << " step " << e.step;
}

TEST(ReliefImageTest, TubeDropsAtOnceWhenLittleIsUncovered)
{
    // A 300 by 100 picture: 314 steps, 14 uncovered.
    const int n = 314;
    const auto mesh = column(filledImage(300, 100, Qt::white));
    ASSERT_TRUE(mesh);
    // Step 299 is the last covered one and 300 is already bare. The 14 free steps are fewer than
    // one ramp of 15 would take.
    for (const auto& [step, relief] : {std::pair(299, 2.0f), std::pair(300, 0.0f), std::pair(313, 0.0f)})
        EXPECT_NEAR(ringDistance(*mesh, n, 10, step), 10 + relief, 1e-3f) << step;
}

TEST(ReliefImageTest, ThinCanisterFloorLeavesItOpen)
{
    // 100 rows over 20 mm: rows 0.202 mm apart; a 0.09 mm floor is under half a row.
    const QImage image = filledImage(100, 100, Qt::white);
    const auto tube = column(image);
    // 20 mm over 99 gaps is 0.202 mm a row, half of that is 0.101, and 0.09 stays below it.
    const auto thin = column(image, 10, 10, 20, 0.09f);
    const auto floored = column(image, 10, 10, 20, 2);
    ASSERT_TRUE(tube && thin && floored);
    // Equal counts show that the thin floor was dropped altogether and not built as a sliver.
    EXPECT_EQ(thin->vertices.size(), tube->vertices.size());
    EXPECT_EQ(thin->triangleCount(), tube->triangleCount());
    EXPECT_EQ(floored->vertices.size(), tube->vertices.size() + 2) << "floor centre and bottom centre";
    // The bottom centre is the last vertex emitted, and it rests on the plate at the axis.
    graph::test::expectNear(floored->vertices.back(), cwmesh::Vector3(0, 0, 0));
    expectClosedSolid(*thin);
}

TEST(ReliefImageTest, LampShadeStandsOnItsClosedEndWithThePictureMirrored)
{
    // Left half black, right half white, lighter thicker: the tube starts its rings with the
    // black half, the lamp shade with the white one.
    const int n = 314;
    // Two different halves make the direction of the picture around the column visible; a plain
    // picture would look the same mirrored.
    const QImage image = halvesImage(100, 100);
    const auto tube = column(image);
    const auto lamp = column(image, 10, 10, 20, 2, false);
    ASSERT_TRUE(tube && lamp);
    // Steps 0 and 99 are the first and last covered ones. Black adds nothing to the radius of 10
    // and white adds 2, so the two shapes must show these values exchanged.
    EXPECT_NEAR(ringDistance(*tube, n, 50, 0), 10.0f, 1e-3f);
    EXPECT_NEAR(ringDistance(*tube, n, 50, 99), 12.0f, 1e-3f);
    EXPECT_NEAR(ringDistance(*lamp, n, 50, 0), 12.0f, 1e-3f);
    EXPECT_NEAR(ringDistance(*lamp, n, 50, 99), 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(lamp->aabb.min.z, 0.0f);
    // The last vertex is the centre of the closed end; finding it at the origin shows that the
    // lamp shade stands on that end.
    graph::test::expectNear(lamp->vertices.back(), cwmesh::Vector3(0, 0, 0));
}

TEST(ReliefImageTest, SphereShapes)
{
    // R = 10 and a 100-pixel-wide picture: 100 columns 2 pi / 10 mm apart. The ellipsoid keeps
    // a 4:1 picture's 25 rings, so its polar semi-axis is g L / pi = 5; stretched it is R.
    const float g = 2.0f * 3.1415926f * 10.0f / 100.0f;
    struct Case
    {
        AnaglyphMapMode mode;
        int rings;
        float polar;
    };
    // The ellipsoid's polar semi-axis is 25 * 0.628 / pi = 5. Stretched, the rings have to span
    // half the circumference, 10 pi = 31.4 mm, which takes 50 of them at the same spacing.
    for (const Case& c : {Case{AMM_ELLIPSOID, 25, g * 25 / 3.1415926f}, Case{AMM_STRETCH, 50, 10.0f}})
    {
        SCOPED_TRACE(c.mode);
        const auto mesh = sphere(filledImage(100, 25, Qt::black), 10, c.mode, 1, 2);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->name, "relief_sphere");
        // Each of the two shells has rings - 1 circles of 100 vertices and two poles: 4804
        // vertices for 25 rings, 9804 for 50.
        EXPECT_EQ(mesh->vertices.size(), 2u * 100 * (c.rings - 1) + 4u);
        // A shell has 200 triangles in its pole caps and 200 between neighbouring circles, 200 *
        // (rings - 1) in total, and there are two shells.
        EXPECT_EQ(mesh->triangleCount(), 4u * 100 * (c.rings - 1));
        const cwmesh::Vector3 north = mesh->vertices[0];
        // The inner shell comes first, running from its north pole through the circles to the
        // south pole, at index 2401 for 25 rings.
        const cwmesh::Vector3 south = mesh->vertices[100 * (c.rings - 1) + 1];
        EXPECT_NEAR(north.z - south.z, 2 * c.polar, 1e-3f) << "inner poles";
        // Black and lighter thicker: the outer shell is the inner one grown by the base.
        EXPECT_NEAR(mesh->aabb.max.z - mesh->aabb.min.z, 2 * (c.polar + 1), 1e-3f);
        // The equator need not be a ring of samples.
        EXPECT_LE(mesh->aabb.max.x, 11.0f + 1e-3f);
        EXPECT_GT(mesh->aabb.max.x, 10.9f);
    }
}

TEST(ReliefImageTest, SealCountsAndMirroredPattern)
{
    // The top picture row is white, the rest black: it lies at the front (-y), 1 mm proud.
    QImage image = filledImage(10, 5, Qt::black);
    // Only the row at y = 0 is white, so its position in the mesh tells which way the picture was
    // laid.
    for (int x = 0; x < 10; ++x)
        image.setPixel(x, 0, qRgb(255, 255, 255));
    const auto mesh = seal(image, 20, 10, 5, 1);
    ASSERT_TRUE(mesh);
    const int w = 10;
    const int h = 5;
    // 5 * 12 + 20 - 3 = 77 vertices and 100 + 40 + 20 - 10 = 150 triangles, which fits a closed
    // surface without holes: 150 / 2 + 2 = 77.
    EXPECT_EQ(mesh->vertices.size(), std::size_t(h * (w + 2) + 2 * w - 3));
    EXPECT_EQ(mesh->triangleCount(), std::size_t(2 * w * h + 4 * w + 4 * h - 10));
    // The 26 vertices of the bottom rim and the bottom centre come first, so the pattern grid
    // starts at index 27 and its 50 vertices end the list.
    const std::size_t grid = std::size_t(2 * w + 2 * h - 3);
    graph::test::expectNear(mesh->vertices[grid], cwmesh::Vector3(-10, -5, 6));
    // The next row lies 10 / 4 = 2.5 further back, as five rows have four gaps, and being black it
    // stays at the body height of 5.
    graph::test::expectNear(mesh->vertices[grid + w], cwmesh::Vector3(-10, -5 + 2.5f, 5));
    graph::test::expectNear(mesh->vertices.back(), cwmesh::Vector3(10, 5, 5));
}

namespace warnings
{
// A global, because Qt takes a plain function pointer as its message handler, which cannot carry
// any state of the test.
int count = 0;
void counter(QtMsgType type, const QMessageLogContext&, const QString&)
{
    // Other messages are swallowed without being counted.
    count += type == QtWarningMsg ? 1 : 0;
}
} // namespace warnings

TEST(ReliefImageTest, ColourTableIndicesPastItsEndReadAsBlackWithoutAWarningEach)
{
    // A file may hold indices past its colour table; Qt reads such a pixel as black but warns
    // on every read.
    QImage indexed(12, 8, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 255, 255), qRgb(128, 128, 128)});
    // The reference picture starts out black and receives just the colours whose index is valid,
    // so it holds what the indexed picture should read as.
    QImage same = filledImage(12, 8, Qt::black);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // A third of the pixels get index 7, past the two-entry table; for the others the
            // remainder 1 or 2 becomes index 0 or 1.
            const int index = (x + y) % 3 == 0 ? 7 : (x + y) % 3 - 1;
            indexed.scanLine(y)[x] = uchar(index); // setPixel refuses such an index
            if (index < 2)
                same.setPixel(x, y, indexed.color(index));
        }
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        warnings::count = 0;
        // The handler is in place just for the build and is restored before the checks, so an
        // early return from a failed assertion cannot leave it installed.
        const QtMessageHandler previous = qInstallMessageHandler(warnings::counter);
        const auto mesh = shape.build(indexed);
        qInstallMessageHandler(previous);
        EXPECT_EQ(warnings::count, 0);
        const auto expected = shape.build(same);
        ASSERT_TRUE(mesh && expected);
        ASSERT_EQ(mesh->vertices.size(), expected->vertices.size());
        // Compared exactly, not within a tolerance, since equal grey values must lead to the same
        // arithmetic.
        for (std::size_t i = 0; i < mesh->vertices.size(); ++i)
            ASSERT_EQ(mesh->vertices[i], expected->vertices[i]) << "vertex " << i;
    }
}

TEST(ReliefImageTest, SphereGridPastTheBoundIsRefusedNotBuilt)
{
    // Kept in proportion on an ellipsoid, a tall picture asks for 1024 columns of 17000 rows
    // at radius 40 (over 17 million samples a shell); at radius 1 the same picture needs 31
    // columns of 515 rows.
    QImage tall(1024, 17000, QImage::Format_Mono);
    tall.fill(0);
    // The circumference at radius 40 has room for 1256 columns at 0.2 mm, so the 1024 are not
    // reduced, and 1024 * 17000 is 17,408,000 samples.
    EXPECT_FALSE(sphere(tall, 40, AMM_ELLIPSOID));
    const auto small = sphere(tall, 1, AMM_ELLIPSOID);
    ASSERT_TRUE(small);
    // 2 pi / 0.2 gives 31 columns, and 17000 * 31 / 1024 = 514.7 is rounded to 515 rows. With 514
    // circles a shell that makes 31872 vertices.
    EXPECT_EQ(small->vertices.size(), 2u * 31 * (515 - 1) + 4u);
}

// A BMP file header declaring the given size, with an 8-bit run-length body that ends at
// once: a few bytes that a decoder would expand to width x height pixels.
QByteArray declaredBmp(std::int32_t width, std::int32_t height)
{
    QByteArray bytes;
    // Writes the low byte first with an explicit width, so the result does not depend on the
    // machine's byte order.
    const auto put = [&](std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    bytes.append("BM");
    // The file is 64 bytes long, and the pixel data starts at 62, behind the file header of 14,
    // the info header of 40 and two colours of 4 bytes.
    put(64, 4);
    put(0, 4);
    put(62, 4);
    // Value and width of each info header field; the widths add up to the 40 that the first field
    // declares.
    for (const auto& [value, size] :
         std::initializer_list<std::pair<std::uint32_t, int>>{{40, 4},
                                                              {std::uint32_t(width), 4},
                                                              {std::uint32_t(height), 4},
                                                              {1, 2},
                                                              {8, 2},
                                                              {1, 4},
                                                              {2, 4},
                                                              {2835, 4},
                                                              {2835, 4},
                                                              {2, 4},
                                                              {0, 4}})
        put(value, size);
    put(0, 4);
    put(0xffffff, 4);
    put(0x0100, 2); // end of picture
    return bytes;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes, which therefore has to be declared before it and outlive it.
    buffer.open(QIODevice::WriteOnly);
    // Reports a format the Qt installation cannot write here, where the cause is clear, and not
    // later as a refused picture.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

TEST(ReliefImageTest, PicturesAreReadByContentWithinBoundsOrRefusedWithAReason)
{
    const QImage picture = halvesImage(6, 4);
    const QByteArray png = encoded(picture, "PNG");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QSize size; // invalid: refused
        // Null for pictures that must be accepted, in which case nothing may be printed.
        const char* reason;
    };
    // The bounds are probed from both sides: 30000 is allowed for a side and 30001 is not, and
    // 8192 x 8192 passes while 8193 x 8193 is refused although its sides are short, so the pixel
    // count is limited too. The misnamed JPEG and the ICO called icon.png show that content
    // decides, not the extension.
    const std::vector<Case> cases = {
        {"a.png", png, {6, 4}, nullptr},
        {"a.bmp", encoded(picture, "BMP"), {6, 4}, nullptr},
        {"a.jpg", encoded(picture, "JPG"), {6, 4}, nullptr},
        {"jpeg named.png", encoded(picture, "JPG"), {6, 4}, nullptr},
        {"strip.bmp", declaredBmp(2, 30000), {2, 30000}, nullptr},
        {"square.bmp", declaredBmp(8192, 8192), {8192, 8192}, nullptr},
        {"icon.png", encoded(picture, "ICO"), {}, "not a BMP, PNG or JPEG picture"},
        {"text.png", "not a picture at all", {}, "not a BMP, PNG or JPEG picture"},
        {"empty.png", "", {}, "not a BMP, PNG or JPEG picture"},
        {"truncated.png", png.left(png.size() - 20), {}, "unreadable picture"},
        {"wide.bmp", declaredBmp(30001, 1), {}, "picture too large"},
        {"tall.bmp", declaredBmp(1, 30001), {}, "picture too large"},
        {"large.bmp", declaredBmp(8193, 8193), {}, "picture too large"},
        {"huge.bmp", declaredBmp(0x7fffffff, 0x7fffffff), {}, "no picture size"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(c.name));
        // Comparing the written length catches a short write, which would otherwise look like a
        // damaged picture.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        file.close();
        // The reason for a refusal goes to standard output, so the capture encloses just this call
        // and ends before the checks.
        testing::internal::CaptureStdout();
        const QImage image = ReliefImage::readPicture(file.fileName());
        const std::string printed = testing::internal::GetCapturedStdout();
        // A null image is mapped to the invalid default QSize, which is also what the empty braces
        // in the table stand for.
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.size);
        if (c.reason)
            EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        else
            EXPECT_EQ(printed, "");
    }
    testing::internal::CaptureStdout();
    // For a missing file the wording of the message is left open; it just has to say something.
    EXPECT_TRUE(ReliefImage::readPicture(dir.filePath("missing.png")).isNull());
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    // The last pixel lies in the white right half, so the content is checked as well as the size.
    EXPECT_EQ(ReliefImage::readPicture(dir.filePath("a.png")).pixel(5, 3), qRgb(255, 255, 255));
}

} // namespace
