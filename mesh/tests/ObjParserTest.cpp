/*
 * Feeds small OBJ texts through the parser and checks the triangles that come out, and writes a
 * mesh out to read it back. The load helper puts each text in a temporary file, so the tests take
 * the same path as a real load. Small cases compare exact indices. Larger faces are judged by
 * measure instead: the 2D outline gives the expected area, length and volume, and the mesh read
 * back must match them, be wound the right way and, for solids, be closed.
 */
#include "MeshTestSupport.h"

#include "ObjParser.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

using namespace cwmesh;
using namespace cwmesh::test;

namespace
{
// Five vertices, numbered 1 to 5 in a file and 0 to 4 in the mesh; the relative and out-of-range
// numbers in FaceTokens depend on this count.
const std::string kTriangleVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n";

// Returns the parser's result, 0 for success and -1 for failure. The file is overwritten on each
// call. The log goes to the parser's constructor and reaches ProgressLog::record as its user
// pointer, so the function is passed only when there is a log.
int load(const std::string& text, Mesh& mesh, ProgressLog* log = nullptr)
{
    const std::string path = tempPath("obj_case.obj");
    writeFile(path, text);
    return ObjParser(log).loadMesh(path, mesh, log ? ProgressLog::record : nullptr);
}

// Twice the area of triangle t, along its normal.
Vector3 doubleAreaVector(const Mesh& mesh, std::size_t t)
{
    Vector3 a, b, c;
    mesh.getTriangle(t, a, b, c);
    return (b - a).crossProduct(c - a);
}

// A plane tilted against every axis, so that no face lies in a plane of the coordinates:
// u and v span it, w stands on it.
const double kU[3] = {2.0 / 3, 2.0 / 3, 1.0 / 3};
const double kV[3] = {-2.0 / 3, 1.0 / 3, 2.0 / 3};
// The three vectors have length 1 and stand at right angles, with u x v = w. Lengths and areas
// measured on the flat outline therefore hold in space, and a counter-clockwise outline has its
// normal along w.
const double kW[3] = {1.0 / 3, -2.0 / 3, 2.0 / 3};

using Outline = std::vector<std::array<double, 2>>;

std::string vertexLine(const std::array<double, 2>& p, double w)
{
    std::ostringstream line;
    // Nine significant digits tell any two floats apart; the default of six would push corners
    // further off the tilted plane.
    line.precision(9);
    line << "v";
    for (int k = 0; k < 3; ++k)
        line << ' ' << p[0] * kU[k] + p[1] * kV[k] + w * kW[k];
    line << '\n';
    return line.str();
}

// The outline, counter-clockwise seen from w, as one face.
std::string faceObj(const Outline& outline)
{
    std::string text;
    for (const auto& p : outline)
        text += vertexLine(p, 0.0);
    text += "f";
    for (std::size_t i = 1; i <= outline.size(); ++i)
        text += " " + std::to_string(i);
    return text + "\n";
}

// A closed prism over the outline, `height` along w: the outline below facing down, above
// facing up, and a quad on each side, all wound outward.
std::string prismObj(const Outline& outline, double height)
{
    // The lower outline takes the numbers 1 to n and the upper one n + 1 to 2n. For n = 4 the
    // faces are "f 4 3 2 1" below, "f 5 6 7 8" above, and the last side is "f 4 1 5 8".
    const std::size_t n = outline.size();
    std::string text;
    for (double w : {0.0, height})
    {
        for (const auto& p : outline)
            text += vertexLine(p, w);
    }
    std::string below = "f", above = "f";
    for (std::size_t i = 1; i <= n; ++i)
    {
        // Counting down reverses the winding, which turns this face outward.
        below += " " + std::to_string(n + 1 - i);
        above += " " + std::to_string(n + i);
        // Wraps from the last corner to the first, so that the final side closes the ring.
        const std::size_t next = i % n + 1;
        text += "f " + std::to_string(i) + " " + std::to_string(next) + " " + std::to_string(n + next) + " " +
                std::to_string(n + i) + "\n";
    }
    return text + below + "\n" + above + "\n";
}

// Sums the cross products of neighbouring corners, which gives a positive area for a
// counter-clockwise outline. For (0, 0), (4, 0), (0, 3) the sum is 12 and the area 6.
double outlineArea(const Outline& outline)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % outline.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return twice / 2.0;
}

double outlineLength(const Outline& outline)
{
    double length = 0.0;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const auto& a = outline[i];
        // The remainder brings in the edge from the last corner back to the first; without it one
        // side of the prism would be missing from the expected surface.
        const auto& b = outline[(i + 1) % outline.size()];
        length += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    return length;
}

double surfaceArea(const Mesh& mesh)
{
    double total = 0.0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
    {
        // Adds sizes without sign, so a triangle that spills outside the face or overlaps another
        // raises the total instead of cancelling out.
        total += doubleAreaVector(mesh, t).length() / 2.0;
    }
    return total;
}

// Positive where every triangle faces out of the solid.
double enclosedVolume(const Mesh& mesh)
{
    // Adds up the signed tetrahedra between the origin and each triangle. The parts outside the
    // solid cancel only if the mesh is closed, so the result means nothing for an open one.
    double total = 0.0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
        total += mesh.vertices[mesh.indices[3 * t]].dotProduct(doubleAreaVector(mesh, t)) / 6.0;
    return total;
}

// Triangles as sets to compare: each turned to start at its least corner, then sorted.
std::vector<std::array<std::uint32_t, 3>> triangleSet(const std::vector<std::uint32_t>& indices)
{
    std::vector<std::array<std::uint32_t, 3>> set;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        std::array<std::uint32_t, 3> t{indices[i], indices[i + 1], indices[i + 2]};
        // Turning keeps the winding: 2 0 1 becomes 0 1 2, while 0 2 1 stays different from it.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        set.push_back(t);
    }
    std::sort(set.begin(), set.end());
    return set;
}
} // namespace

TEST(ObjParserTest, FaceTokens)
{
    struct Case
    {
        const char* face;
        std::vector<std::uint32_t> indices;
    };
    // A relative number -n names index count - n. With five vertices, -1 is index 4 and -5 is
    // index 0, while -6 falls before the first. A number that names no vertex costs the triangles
    // that use it, not the whole face: "1 2 3 -9" keeps 0 1 2.
    const Case cases[] = {
        {"f 1 2 3", {0, 1, 2}},
        {"f 1 2 3 4", {0, 1, 2, 0, 2, 3}},
        {"f 1 2 3 4 5", {0, 1, 2, 0, 2, 3, 0, 3, 4}}, // every corner kept
        {"f 1/1/1 2/2/2 3/3/3", {0, 1, 2}},
        {"f 1//1\t2//2   3//3", {0, 1, 2}},
        {"F 1 2 3", {0, 1, 2}},
        {"f 1 2 3 0", {0, 1, 2}},
        {"f 1 2", {}},
        {"f 1 2 9", {}},           // beyond the vertices: dropped
        {"f -1 -2 -3", {4, 3, 2}}, // counted back from the last vertex read
        {"f -5/1/1 -4/2/2 -3//3 -2//4", {0, 1, 2, 0, 2, 3}},
        {"f 1 -6 2", {}}, // before the first vertex: dropped
        {"f 0 1 2", {}},  // 0 names no vertex
        {"f 1 2 3 -2", {0, 1, 2, 0, 2, 3}},
        {"f 1 2 3 -4", {}}, // 1 2 3 2 folds back onto itself: no area
        {"f 1 2 3 -9", {0, 1, 2}}, // only the second triangle is dropped
        {"f 1 2 3 99", {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.face);
        Mesh mesh;
        // The extra face "2 3 4" shows that reading goes on after a dropped face. It also keeps
        // the load from failing, as a file that yields no triangle returns -1.
        const int result = load(kTriangleVertices + c.face + "\nf 2 3 4\n", mesh);
        ASSERT_EQ(result, 0);
        std::vector<std::uint32_t> expected = c.indices;
        expected.insert(expected.end(), {1, 2, 3});
        EXPECT_EQ(mesh.indices, expected);
        EXPECT_EQ(mesh.normals.size(), expected.size() / 3);
    }
}

// Teeth one wide and two deep on a back three high, with a corner at every unit along the back.
Outline comb(int teeth)
{
    // Runs counter-clockwise: along the bottom from left to right, then back over the teeth from
    // right to left. One tooth gives (0,0) (1,0) (2,0) (2,3) (1,3) (1,1) (0,1), an area of 4. In
    // general there are 6 * teeth + 1 corners, so 241 for 40 teeth.
    Outline outline;
    for (int k = 0; k <= 2 * teeth; ++k)
        outline.push_back({double(k), 0.0});
    for (int i = teeth - 1; i >= 0; --i)
    {
        outline.push_back({2.0 * i + 2, 3.0});
        outline.push_back({2.0 * i + 1, 3.0});
        outline.push_back({2.0 * i + 1, 1.0});
        outline.push_back({2.0 * i, 1.0});
    }
    return outline;
}

// Faces as modelling programs write them: every corner kept, concave ones split inside the
// face, each triangle wound as the file winds the face, and closed solids stay closed.
TEST(ObjParserTest, FacesOfAnyCornerCountCoverTheFace)
{
    struct Case
    {
        const char* name;
        Outline outline;
    };
    // Outlines must be counter-clockwise, or the expected area turns negative. The same shape
    // appears with different first corners because a plain fan fails only from some of them: the
    // first dart has area 6, but a fan from (0, 0) gives triangles of 2 and 8, the smaller one
    // wound backwards and outside the face.
    const Case cases[] = {
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}},
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"dart notched at its second corner", {{0, 0}, {2, 1}, {4, 0}, {2, 4}}},
        {"dart notched at its first corner", {{2, 1}, {4, 0}, {2, 4}, {0, 0}}},
        {"house gable", {{0, 0}, {4, 0}, {4, 3}, {2, 5}, {0, 3}}},
        {"gable notched in line with its first corner", {{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}},
        {"rectangle with a corner on an edge", {{0, 0}, {2, 0}, {4, 0}, {4, 3}, {0, 3}}},
        {"L from its outer corner", {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}},
        {"L from the end of an arm", {{4, 1}, {1, 1}, {1, 4}, {0, 4}, {0, 0}, {4, 0}}},
        {"octagon", {{1, 0}, {3, 0}, {4, 1}, {4, 3}, {3, 4}, {1, 4}, {0, 3}, {0, 1}}},
        {"four-pointed star", {{4, 0}, {1, 1}, {0, 4}, {-1, 1}, {-4, 0}, {-1, -1}, {0, -4}, {1, -1}}},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {0, 3}}},
        {"comb of 40 teeth with corners in line along its back", comb(40)},
    };
    const double height = 2.5;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double area = outlineArea(c.outline);
        Mesh face;
        ASSERT_EQ(load(faceObj(c.outline), face), 0);
        // Cutting a face of n corners along diagonals gives n - 2 triangles. The rectangle with a
        // corner on an edge must therefore give 3, not the 2 that would cover it.
        EXPECT_EQ(face.triangleCount(), c.outline.size() - 2);
        // Each triangle must face along w and have a real area; the small bound rules out slivers
        // made of corners in line.
        for (std::size_t t = 0; t < face.triangleCount(); ++t)
            EXPECT_GT(doubleAreaVector(face, t).dotProduct(Vector3(kW[0], kW[1], kW[2])), 1e-3) << "triangle " << t;
        EXPECT_NEAR(surfaceArea(face), area, 1e-4 * area);

        Mesh prism;
        ASSERT_EQ(load(prismObj(c.outline, height), prism), 0);
        // Caps and sides share their edges, so a corner lost from a cap would leave a side's edge
        // without its opposite.
        EXPECT_TRUE(isClosed(prism));
        // Two caps and the sides: for the square of 4 by 4 this is 2 * 16 + 16 * 2.5 = 72, and the
        // volume is 40.
        const double surface = 2.0 * area + outlineLength(c.outline) * height;
        EXPECT_NEAR(surfaceArea(prism), surface, 1e-4 * surface);
        EXPECT_NEAR(enclosedVolume(prism), area * height, 1e-4 * area * height);
    }
}

namespace
{
// A closed cylinder of `sides` sides, radius 10, height 5, as modelling programs write one: each
// cap a single face, every corner "v/vt/vn", the side quads sharing the caps' vertices.
std::string cylinderObj(int sides, std::size_t& longestLine)
{
    const double pi = std::acos(-1.0);
    std::ostringstream text;
    text.precision(9);
    for (double z : {0.0, 5.0})
        for (int i = 0; i < sides; ++i)
            text << "v " << 10.0 * std::cos(2 * pi * i / sides) << ' ' << 10.0 * std::sin(2 * pi * i / sides) << ' ' << z
                 << '\n';
    text << "vt 0 0\nvn 0 0 -1\nvn 0 0 1\nvn 1 0 0\n";
    // The blank is a char, but adding it to a std::string joins text rather than adding numbers.
    auto corner = [](int v, int n) { return ' ' + std::to_string(v) + "/1/" + std::to_string(n); };
    std::string below = "f", above = "f";
    // Vertices are numbered as in prismObj, the lower ring first, and the lower cap again runs
    // backwards so that it faces out.
    for (int i = 1; i <= sides; ++i)
    {
        below += corner(sides + 1 - i, 1);
        above += corner(sides + i, 2);
        const int next = i % sides + 1;
        text << 'f' << corner(i, 3) << corner(next, 3) << corner(sides + next, 3) << corner(sides + i, 3) << '\n';
    }
    // Handed back so that the test can prove its faces really are long lines.
    longestLine = std::max(below.size(), above.size());
    text << below << '\n' << above << '\n';
    return text.str();
}
} // namespace

// A face of hundreds of corners is one line of thousands of characters: read whole, the caps
// close the cylinder and cover the polygon's area.
TEST(ObjParserTest, FacesOfHundredsOfCornersOnLongLines)
{
    const double pi = std::acos(-1.0);
    for (int sides : {128, 500})
    {
        SCOPED_TRACE(sides);
        std::size_t longest = 0;
        const std::string text = cylinderObj(sides, longest);
        // Guards the test itself: with shorter lines the checks below would pass without showing
        // anything about length.
        ASSERT_GT(longest, 1024u);
        Mesh mesh;
        ASSERT_EQ(load(text, mesh), 0);
        // Each cap gives sides - 2 triangles and each side quad gives 2: for 128 sides, 252 + 256
        // = 508.
        EXPECT_EQ(mesh.triangleCount(), std::size_t(2 * (sides - 2) + 2 * sides));
        EXPECT_TRUE(isClosed(mesh));
        // The area of the polygon with its corners on the circle, not that of the circle. At 128
        // sides the two differ by about 4 parts in 10000, more than the tolerance allows.
        const double cap = sides / 2.0 * 100.0 * std::sin(2 * pi / sides);
        // Each side is a chord of length 2 * 10 * sin(pi / sides), times the height of 5.
        const double side = sides * 2.0 * 10.0 * std::sin(pi / sides) * 5.0;
        EXPECT_NEAR(surfaceArea(mesh), 2 * cap + side, 1e-4 * (2 * cap + side));
        EXPECT_NEAR(enclosedVolume(mesh), cap * 5.0, 1e-4 * cap * 5.0);
    }
}

TEST(ObjParserTest, FacesThatCollapseRepeatCornersOrComeBeforeTheirVertices)
{
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const std::string dart = "v 0 0 0\nv 2 1 0\nv 4 0 0\nv 2 4 0\n";
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::uint32_t> indices;
    };
    // Faces with no area give nothing, repeats in a row count once, and a corner met again later,
    // as in the two lobes, is kept. In the spike case the way out to corner 5 and back is removed;
    // of the remaining 0 1 2 3, corners 0, 2 and 3 lie on one line, so the cut must run from 1 to
    // 3. A dart that also names a missing vertex falls back to the plain fan, 0 1 2 and 0 2 3.
    // Positive numbers may name vertices that come later, as they do in the case with faces first.
    const Case cases[] = {
        {"corners on one line", "v 0 0 0\nv 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 3 4\n", {}},
        {"corners on one line as read",
         "v 0 0 0\nv 0.1 0.2 0.3\nv 0.3 0.6 0.9\nv 0.7 1.4 2.1\nv 0.2 0.4 0.6\nf 1 2 3 4 5\n",
         {}},
        {"one corner four times", square + "f 1 1 1 1\n", {}},
        {"folded back", square + "f 1 2 3 2\n", {}},
        {"corner repeated in a row", square + "f 1 2 2 3 4\n", {0, 1, 2, 0, 2, 3}},
        {"closed on its first corner", square + "f 1 2 3 4 1\n", {0, 1, 2, 0, 2, 3}},
        {"two lobes meeting at a corner", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv -1 0 0\nv -1 -1 0\nf 1 2 3 1 4 5\n",
         {0, 1, 2, 0, 3, 4}},
        {"spike out and back", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 1 0\nv 0 2 0\nf 1 2 3 4 5 4\n", {1, 2, 3, 0, 1, 3}},
        {"quad notched at its second corner", dart + "f 1 2 3 4\n", {1, 2, 3, 1, 3, 0}},
        {"edges crossing", "v 0 0 0\nv 2 2 0\nv 2 0 0\nv 0 1 0\nf 1 2 3 4\n", {0, 1, 2, 0, 2, 3}},
        {"vertices after the faces", "f 1 2 3\nf 1 2 3 4\nf -1 -2 -3 -4 1\n" + dart,
         {0, 1, 2, 1, 2, 3, 1, 3, 0}}, // the relative face names no vertex: dropped
        {"a corner never read", dart + "f 1 2 3 4 9\n", {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        // A known triangle is appended so that cases that give nothing still load. It comes last
        // and uses relative numbers, which leaves the numbering of the case before it untouched.
        const int result = load(c.text + "v 7 7 7\nv 8 7 7\nv 7 8 7\nf -3 -2 -1\n", mesh);
        ASSERT_EQ(result, 0);
        std::vector<std::uint32_t> expected = c.indices;
        // The index of the first appended vertex: 4 after the square, which brings the total to 7.
        const auto extra = static_cast<std::uint32_t>(mesh.vertices.size() - 3);
        expected.insert(expected.end(), {extra, extra + 1, extra + 2});
        // The order of the triangles and the corner each starts at are left open; the winding is
        // not.
        EXPECT_EQ(triangleSet(mesh.indices), triangleSet(expected));
    }
}

// Writers that emit each object's vertices right before its faces number them relatively.
TEST(ObjParserTest, RelativeNumbersCountFromTheVerticesReadSoFar)
{
    Mesh mesh;
    // With four vertices read, -4 is index 0; with seven read, -3 is index 4. The last face
    // becomes 0 4 0 and is kept although it has no area, unlike the folded faces of four corners
    // above.
    ASSERT_EQ(load("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                   "f -4 -3 -2 -1\n"
                   "v 5 0 0\nv 6 0 0\nv 6 1 0\n"
                   "f -3/-3/-3 -2/-2/-2 -1/-1/-1\n"
                   "f 1 -3 -7\n", // mixed: 1, 5, 1
                   mesh),
              0);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 0, 4, 0}));
}

TEST(ObjParserTest, VertexLinesAndIgnoredStatements)
{
    struct Case
    {
        const char* name;
        std::string text;
        int result;
        std::size_t vertices;
    };
    // A vertex line counts even with two numbers or four, since skipping it would shift the
    // numbers of those after it. The indented "v 9 9 9" is not taken as a vertex. A coordinate
    // that is not a number fails the load.
    const Case cases[] = {
        {"extraNumber", "v 1.5 2 3 1\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", 0, 3},
        {"twoNumbersOnly", "v 1 2\nv 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", 0, 3},
        {"upperCase", "V 0 0 0\nV 0 1 0\nV 1 0 0\nF 1 2 3\n", 0, 3},
        {"ignored", "# c\nvn 0 0 1\nvt 0 0\ng part\nusemtl red\n  v 9 9 9\nv 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", 0,
         3},
        // Read whole: a vertex cut at some length would shift every vertex after it.
        {"longLine", "v 0 0 0\nv 0 1 0\nv 1 0 0\nv 1." + std::string(1100, '0') + " 0 0\nf 1 2 3\n", 0, 4},
        {"noFaces", "v 0 0 0\nv 0 1 0\nv 1 0 0\n", -1, 3},
        {"onlyBadFaces", "v 0 0 0\nv 0 1 0\nv 1 0 0\nf 4 5 6\n", -1, 3},
        {"noVertices", "f 1 2 3\n", -1, 0},
        {"nan", "v nan 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", -1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        EXPECT_EQ(load(c.text, mesh), c.result);
        // Vertices that were read stay in the mesh when the load fails, so a caller must go by the
        // result and not by the contents.
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
    }
    Mesh mesh;
    ASSERT_EQ(load("v 1.5 2 3 1\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", mesh), 0);
    // The fourth number on the line is ignored and does not change the first three.
    EXPECT_EQ(mesh.vertices[0], Vector3(1.5f, 2, 3));
}

TEST(ObjParserTest, FileTypeAndProgress)
{
    const ObjParser parser;
    // The extension is compared without regard to case.
    EXPECT_TRUE(parser.checkFileType("a/model.Obj"));
    EXPECT_FALSE(parser.checkFileType("model.stl"));
    EXPECT_FALSE(parser.checkFileType("model"));
    Mesh mesh;
    EXPECT_EQ(ObjParser().loadMesh(tempPath("missing.obj"), mesh, nullptr), -1);

    ProgressLog log;
    ASSERT_EQ(load("v 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", mesh, &log), 0);
    // The four lines are equally long, 8 of 32 bytes each, so each adds 25; the final 100 is
    // reported once more at the end.
    EXPECT_EQ(log.values, (std::vector<int>{25, 50, 75, 100, 100}));
}

TEST(ObjParserTest, WriterRoundTripsInstances)
{
    const auto cube = Simple3DObject::makeCube(10);
    Matrix4 moved;
    // Mirrors in x and moves by 20. A mirror turns the winding round, which the writer has to
    // undo.
    moved.makeTransform(Vector3(20, 0, 0), Vector3(-1, 1, 1), Matrix3::identity);
    const std::string path = tempPath("two.obj");
    ASSERT_EQ(ObjParser().saveMesh(path, {{cube, Matrix4::identity}, {cube, moved}}, nullptr), 0);
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, 46), "# solid Calderwynd export OBJ\n\n# begin vertex\n");
    EXPECT_NE(text.find("f 1// 2// 3// \n"), std::string::npos);
    // The first cube uses numbers 1 to 8, so its face 1 2 3 becomes 9 10 11 here, and the mirror
    // swaps the last two.
    EXPECT_NE(text.find("f 9// 11// 10// \n"), std::string::npos); // second instance, mirrored
    EXPECT_EQ(text.substr(text.size() - 12), "# end facet\n");

    Mesh back;
    ASSERT_EQ(ObjParser().loadMesh(path, back, nullptr), 0);
    ASSERT_EQ(back.vertices.size(), 16u);
    ASSERT_EQ(back.indices.size(), 72u);
    // Vertices are written already placed, so reading the file back needs no matrix.
    EXPECT_EQ(back.vertices[8], moved * cube->vertices[0]);
    for (std::size_t t = 0; t < 12; ++t)
    {
        EXPECT_EQ(back.normals[t], cube->normals[t]);
        const Vector3 n = cube->normals[t];
        // The faces are written without normal numbers, so the normals read back come from the
        // winding. Had the mirrored corners not been swapped, they would point into the cube.
        EXPECT_EQ(back.normals[12 + t], Vector3(-n.x, n.y, n.z));
    }
    // Saving refuses a name with another extension, and on the next line a folder that does not
    // exist.
    EXPECT_EQ(ObjParser().saveMesh(tempPath("x.txt"), {{cube, Matrix4::identity}}, nullptr), -1);
    EXPECT_EQ(ObjParser().saveMesh(tempPath("none/x.obj"), {{cube, Matrix4::identity}}, nullptr), -1);
}
