/*
 * Checks the free helpers of PublicFunc with inputs small enough to work out by hand: text,
 * matrices and rays, boxes, polygons, model casts and file streams. The tests don't depend on each
 * other; the one piece of global state they change, the default locale, is restored by
 * LocaleScope. Several box tests share one convention: a box that has received no point is
 * inverted, with min at FLT_MAX and max at -FLT_MAX.
 */
#include "GraphTestSupport.h"
#include "PublicFunc.h"
#include "MeshModel.h"
#include "ScaffoldPlane.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

using namespace graph;
using graph::test::expectNear;

TEST(PublicFuncText, FileExtensionsAndPaths)
{
    struct Case
    {
        const char* path;
        const char* ext;
        const char* dir;
    };
    // A dot in a folder name is not an extension. Without an extension the last part of the path
    // is dropped, as in Models/Part; with one the whole path comes back. Both results are in lower
    // case.
    const Case cases[] = {
        {"dir.v/file", "", "dir.v"},
        {"a.STL", "stl", "a.stl"},
        {"Models/Part", "", "models"},
        {"x.tar.GZ", "gz", "x.tar.gz"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PublicFunc::getFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(PublicFunc::getFilePath(c.path), c.dir) << c.path;
    }
}

TEST(PublicFuncText, NumbersInTheDefaultLocaleWithoutGroupSeparators)
{
    struct Case
    {
        double value;
        int decimals; // < 0: six significant digits
        const char* english;
        const char* german;
    };
    // The large value would read 12,345.68 in English with group separators, so these rows show
    // that none are written. Six significant digits turn 12345.678 into 12345.7, and 1.04 is not
    // padded with zeros.
    const Case cases[] = {
        {12.5, 2, "12.50", "12,50"},
        {-0.125, 1, "-0.1", "-0,1"},
        {45.0, 0, "45", "45"},
        {12345.678, 2, "12345.68", "12345,68"},
        {12345.678, -1, "12345.7", "12345,7"},
        {1.04, -1, "1.04", "1,04"},
    };
    const QLocale before;
    for (const QLocale::Language language : {QLocale::English, QLocale::German})
    {
        // Lives for one round of the loop, so the German round starts from the original locale and
        // not from the English one.
        const graph::test::LocaleScope scope(language);
        for (const Case& c : cases)
        {
            // A negative count stands for the overload without decimals; it is not passed on to
            // the function.
            const QString text =
                c.decimals < 0 ? PublicFunc::numberText(c.value) : PublicFunc::numberText(c.value, c.decimals);
            EXPECT_EQ(text.toStdString(), language == QLocale::German ? c.german : c.english)
                << c.value << " " << c.decimals;
        }
    }
    EXPECT_EQ(QLocale(), before) << "the default locale is put back";
}

TEST(PublicFuncText, TrimOnlyBlanksAndTabs)
{
    // The texts are arrays and not literals because trimming on the right shortens the text in
    // place, and writing to a literal is undefined.
    char blanks[] = "   ";
    EXPECT_STREQ(PublicFunc::rightTrim(blanks), "");

    char lead[] = "\t x";
    char* inner = PublicFunc::leftTrim(lead);
    // leftTrim returns a pointer into the same buffer, here past one tab and one blank. A caller
    // that owns the buffer must keep the original pointer to free it.
    EXPECT_EQ(inner, lead + 2);
    EXPECT_STREQ(lead, "\t x") << "leftTrim must not move the text";

    // The line feed at the end stops the trimming from the right, so the tab and the blank before
    // it stay as well.
    char both[] = " \tab c\t \n";
    EXPECT_STREQ(PublicFunc::trim(both), "ab c\t \n") << "a line feed is not trimmed";

    char words[] = "  ab  ";
    EXPECT_STREQ(PublicFunc::trim(words), "ab");
}

TEST(PublicFuncText, TimeStringUsesTwelveHourClock)
{
    const std::string s = PublicFunc::getTimeString();
    // Ends the test on a wrong length, because substr and stoi below would throw on a text that is
    // too short.
    ASSERT_EQ(s.size(), 17u) << s;
    const int hour = std::stoi(s.substr(9, 2));
    // The text comes from the current time, so just the range can be checked: midnight must read
    // 12 and not 0, and one in the afternoon 1 and not 13.
    EXPECT_GE(hour, 1);
    EXPECT_LE(hour, 12);
}

TEST(PublicFuncMatrix, GlRoundTripIsColumnOrder)
{
    // The numbers are given row by row, so x translation 4 ends the first row. By columns it
    // becomes element 12, and the 5 that starts the second row becomes element 1.
    const cwmesh::Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1);
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    EXPECT_EQ(gl[12], 4.0) << "translation x is the thirteenth element";
    EXPECT_EQ(gl[1], 5.0);
    expectNear(PublicFunc::toMatrix(gl), m, 0.0f);
}

TEST(PublicFuncMatrix, RayThroughWindowCentreOfOrthographicView)
{
    // Orthographic view looking down -Z over x, y in [-10, 10].
    const double projection[16] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -0.02, 0, 0, 0, -1, 1};
    const int viewport[4] = {0, 0, 200, 200};
    // Pixel 100 of 200 is the middle of the view, which is x = 0 and y = 0 in the world. In an
    // orthographic view the direction is the same for any pixel.
    const cwmesh::Ray ray = PublicFunc::getRay({100.0f, 100.0f}, cwmesh::Matrix4::identity, viewport, projection);
    expectNear(ray.direction, {0, 0, -1});
    EXPECT_NEAR(ray.direction.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(ray.origin.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ray.origin.y, 0.0f, 1e-4f);
}

TEST(PublicFuncMatrix, RayThroughAPointBetweenPixelsOfAShiftedViewport)
{
    const double projection[16] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -0.02, 0, 0, 0, -1, 1};
    const int viewport[4] = {100, 50, 200, 200};
    // A quarter and a half pixel right of the viewport's centre, in window coordinates.
    const cwmesh::Ray ray = PublicFunc::getRay({200.25f, 150.5f}, cwmesh::Matrix4::identity, viewport, projection);
    // The centre is at 100 + 100 = 200 across and 50 + 100 = 150 up. The view is 20 units wide
    // over 200 pixels, 0.1 a pixel, so the offsets are 0.025 and 0.05. Rounding to whole pixels,
    // or leaving out the viewport's origin, would fail here.
    EXPECT_NEAR(ray.origin.x, 0.25f * 20.0f / 200.0f, 1e-4f);
    EXPECT_NEAR(ray.origin.y, 0.5f * 20.0f / 200.0f, 1e-4f);
    expectNear(ray.direction, {0, 0, -1});
}

TEST(PublicFuncMatrix, TransformRayKeepsUnitDirection)
{
    cwmesh::Matrix4 scale;
    scale[0][0] = 3.0f;
    scale[1][1] = 0.5f;
    scale[2][2] = 7.0f;
    // Scaling alone would make the direction about 4.4 long, so it has to be normalised again. The
    // origin is simply scaled: (1 * 3, 2 * 0.5, 3 * 7).
    const cwmesh::Ray ray = PublicFunc::transformRay({{1, 2, 3}, cwmesh::Vector3(1, 1, 1).normalisedCopy()}, scale);
    EXPECT_NEAR(ray.direction.length(), 1.0f, 1e-5f);
    expectNear(ray.origin, {3, 1, 21});
}

TEST(PublicFuncMatrix, TransformPlaneIntoPlacedFrame)
{
    // The plane z = 5 of the world seen from a mesh placed 2 higher is its z = 3.
    cwmesh::Matrix4 lift;
    lift.setTrans({0, 0, 2});
    // A plane holds the points where normal · p + d = 0, so z = 5 has d = -5. The matrix places
    // the mesh in the world, and the plane goes the opposite way: z + 2 = 5 gives z = 3 and d =
    // -3.
    const cwmesh::Plane local = PublicFunc::transformPlane(cwmesh::Plane({0, 0, 1}, -5.0f), lift);
    expectNear(local.normal, {0, 0, 1});
    EXPECT_NEAR(local.d, -3.0f, 1e-4f);
}

TEST(PublicFuncBoxes, EmptyPointListGivesInvertedBox)
{
    // An inverted box is the neutral start for merging, as the first point replaces both ends.
    // Code that uses the result must check for min > max before taking a size or centre.
    const cwmesh::AABB box = PublicFunc::calcAABB({}, cwmesh::Matrix4::identity);
    EXPECT_EQ(box.min.x, FLT_MAX);
    EXPECT_EQ(box.max.z, -FLT_MAX);
}

TEST(PublicFuncBoxes, TransformBoxUsesAllCorners)
{
    cwmesh::Matrix3 turn;
    // A turn of 45 degrees. Turning just min and max would put both at x = 0; the width of √2
    // comes from the other corners, such as (1, -1).
    turn.fromAngleAxis({0, 0, 1}, cwmesh::Math::halfPi / 2.0f);
    cwmesh::Matrix4 m;
    m.setMatrix3(turn);
    const cwmesh::AABB box = PublicFunc::transformBox(m, {{-1, -1, 0}, {1, 1, 1}});
    EXPECT_NEAR(box.max.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(box.min.y, -std::sqrt(2.0f), 1e-5f);
}

namespace
{

// Window coordinates equal world x and y: orthographic over [0, 100] x [0, 100].
struct FlatView
{
    // Stored by columns, with the offsets of -1 in elements 12 and 13. For x = 30 this gives 0.02
    // * 30 - 1 = -0.4, and the viewport maps that to (-0.4 + 1) * 50 = 30.
    double projection[16] = {0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, -0.01, 0, -1, -1, 0, 1};
    int viewport[4] = {0, 0, 100, 100};
};

} // namespace

TEST(PublicFuncBoxes, ProjectionOfMeshKeepsOnlyWhatIsAbovePlate)
{
    FlatView view;
    auto mesh = std::make_shared<cwmesh::Mesh>();
    // One triangle from z = -10 to z = 10: only its upper half counts.
    mesh->vertices = {{10, 10, -10}, {30, 10, -10}, {10, 30, 10}};
    mesh->indices = {0, 1, 2};
    cwmesh::AABB box = PublicFunc::calcProjectionAABB(mesh, cwmesh::Matrix4::identity, cwmesh::Matrix4::identity,
                                                      view.projection, view.viewport);
    // The two edges that rise from z = -10 to 10 cross the plate at their midpoints, (10, 20) and
    // (20, 20). With the tip at (10, 30) that leaves x from 10 to 20 and y from 20 to 30.
    EXPECT_NEAR(box.min.y, 20.0f, 1e-3f);
    EXPECT_NEAR(box.max.y, 30.0f, 1e-3f);
    EXPECT_NEAR(box.max.x, 20.0f, 1e-3f);
    EXPECT_EQ(box.min.z, FLT_MAX) << "z stays at its start value";

    cwmesh::Matrix4 sink;
    // Lowers the triangle to z from -60 to -40, so no edge reaches the plate and the box keeps its
    // inverted start.
    sink.setTrans({0, 0, -50});
    box = PublicFunc::calcProjectionAABB(mesh, sink, cwmesh::Matrix4::identity, view.projection, view.viewport);
    EXPECT_EQ(box.min.x, FLT_MAX) << "a mesh below the plate projects nothing";
    EXPECT_EQ(box.max.x, -FLT_MAX);
}

TEST(PublicFuncBoxes, SortVertexByZ)
{
    // The x values serve as tags: the heights 3, 1, 2 must come out ascending, and the tags show
    // that whole points are swapped, not just their z.
    cwmesh::Vector3 a(0, 0, 3), b(1, 0, 1), c(2, 0, 2);
    PublicFunc::sortVertexByZ(a, b, c);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(b.x, 2.0f);
    EXPECT_EQ(c.x, 0.0f);
}

TEST(PublicFuncPolygon, PointInPolygonHasNoClosingEdge)
{
    // The edge from (2, 0) back to (1, 2) is missing here. It passes x = 1.75 at the height of the
    // test point, and without it (1, 0.5) counts as outside. Callers have to repeat the first
    // point to close the outline.
    const std::vector<cwmesh::Vector2> open = {{1, 2}, {0, 0}, {2, 0}};
    std::vector<cwmesh::Vector2> closed = open;
    closed.push_back(open.front());
    struct Case
    {
        cwmesh::Vector2 p;
        const std::vector<cwmesh::Vector2>* polygon;
        bool inside;
    };
    const std::vector<cwmesh::Vector2> single = {{0, 0}};
    const Case cases[] = {
        {{1, 0.5f}, &open, false},
        {{1, 0.5f}, &closed, true},
        {{5, 0.5f}, &closed, false},
        {{0, 0}, &single, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PublicFunc::isPointInPolygon(c.p, *c.polygon), c.inside) << c.p.x << ", " << c.p.y;
}

TEST(PublicFuncPolygon, Orientation)
{
    EXPECT_TRUE(PublicFunc::isPolygonClockwise({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_FALSE(PublicFunc::isPolygonClockwise({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Two points enclose no area and so have no direction; the answer is false, which therefore
    // does not prove a counter-clockwise polygon.
    EXPECT_FALSE(PublicFunc::isPolygonClockwise({{0, 0}, {0, 1}}));
}

TEST(PublicFuncCasts, DownCastsTestTheKind)
{
    // Marking the display list as made lets the mesh model be built without an OpenGL context.
    const ModelPtr mesh = std::make_shared<MeshModel>(graph::test::withoutLists(graph::test::makeGrid(1)));
    EXPECT_FALSE(PublicFunc::modelToMeshModel(std::make_shared<graph::test::BoxModel>()));
    EXPECT_EQ(PublicFunc::modelToMeshModel(mesh).get(), mesh.get());
    // The two owners are the variable above and the returned pointer, so a cast result keeps the
    // model alive by itself.
    EXPECT_EQ(PublicFunc::modelToMeshModel(mesh).use_count(), 2) << "the result shares ownership";
    EXPECT_FALSE(PublicFunc::modelToScaffoldPlane(mesh));
    EXPECT_FALSE(PublicFunc::modelToSlcModel(nullptr));
    // The list version keeps repeated entries.
    EXPECT_EQ(PublicFunc::modelToMeshModel(ModelPtrs{mesh, mesh}).size(), 2u);
}

TEST(PublicFuncBoxes, ModelBoxesStartInverted)
{
    const cwmesh::AABB none = PublicFunc::getModelAABB(ModelPtrs{}, true);
    EXPECT_EQ(none.min.x, FLT_MAX);
    auto a = std::make_shared<graph::test::BoxModel>();
    auto b = std::make_shared<graph::test::BoxModel>();
    b->translate({10, 0, 0}, false);
    // The second box spans x from 9 to 11 after its move, so the union with -1..1 runs from -1 to
    // 11. These values are exact in float, which allows the comparison without a tolerance.
    const cwmesh::AABB both = PublicFunc::getModelAABB(ModelPtrs{a, b}, false);
    EXPECT_EQ(both.min.x, -1.0f);
    EXPECT_EQ(both.max.x, 11.0f);
}

TEST(PublicFuncFiles, OpenFileStreamReportsFailure)
{
    std::fstream stream;
    EXPECT_FALSE(PublicFunc::openFileStream(stream, "/nonexistent/dir/file", true, false));
    EXPECT_TRUE(stream.fail());
    const std::string path = testing::TempDir() + "publicfunc_stream.bin";
    // Uses the stream that has just failed: the earlier error must not stick once a file opens.
    EXPECT_TRUE(PublicFunc::openFileStream(stream, path, true, true));
    EXPECT_TRUE(stream.good());
}
