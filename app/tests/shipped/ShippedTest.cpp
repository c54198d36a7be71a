// The example models and the user guide the build puts beside the program.
#include "../TestApplication.h"

#include "shipped/ExampleModels.h"
#include "shipped/UserGuide.h"

#include "MeshLoader.h"
#include "base/Maths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace {

using Edge = std::pair<cwmesh::Vector3, cwmesh::Vector3>;

// Orders points by x, then y, then z, and edges by their first end and then their second, so one
// comparator can serve a map keyed by edges. Direction is part of the key: the edge from a to b
// and the edge from b to a are two entries, which closedAndConsistent relies on.
struct PointLess
{
    bool operator()(const cwmesh::Vector3& a, const cwmesh::Vector3& b) const
    {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    }
    bool operator()(const Edge& a, const Edge& b) const
    {
        if ((*this)(a.first, b.first))
            return true;
        // Neither first end being less than the other means they are equal, and only then may the
        // second ends decide; without this check the order would contradict itself and the map
        // would lose entries.
        if ((*this)(b.first, a.first))
            return false;
        return (*this)(a.second, b.second);
    }
};

// Every edge is walked once in each direction, by two triangles: closed, and every face
// turned the same way. Points are compared by value, as a file written and read keeps them.
bool closedAndConsistent(const cwmesh::Mesh& mesh)
{
    std::map<Edge, int, PointLess> walked;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        cwmesh::Vector3 c[3];
        mesh.getTriangle(t, c[0], c[1], c[2]);
        // The remainder closes the ring: corners 0-1, 1-2 and 2-0, in the triangle's own winding
        // order.
        for (int i = 0; i < 3; ++i)
            ++walked[{c[i], c[(i + 1) % 3]}];
    }
    // A count of 2 means two triangles walk the edge the same way, so one is turned over or
    // doubled; a missing reverse edge means an open border. A mesh without triangles passes, so
    // callers also compare the volume or the triangle count.
    for (const auto& [edge, count] : walked) {
        const auto back = walked.find({edge.second, edge.first});
        if (count != 1 || back == walked.end() || back->second != 1)
            return false;
    }
    return true;
}

// Positive when the faces turn outwards.
double volume(const cwmesh::Mesh& mesh)
{
    // Each triangle spans a signed tetrahedron with the origin, and the triple product is six
    // times its volume. On a closed mesh the parts outside the solid cancel, wherever the origin
    // lies; on an open one the sum means nothing.
    double sixTimes = 0.0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        cwmesh::Vector3 a, b, c;
        mesh.getTriangle(t, a, b, c);
        sixTimes += a.dotProduct(b.crossProduct(c));
    }
    return sixTimes / 6.0;
}

// Adds up one isosceles triangle per side. The hole is a 48-sided polygon, not a circle: with
// radius 6 that is about 112.8 against 113.1, and over a height of 8 the difference of 2.6 would
// exceed the volume tolerance of about 0.9.
double regularPolygonArea(double radius, int corners)
{
    return 0.5 * corners * radius * radius * std::sin(2.0 * M_PI / corners);
}

// The guide test calls this before writing its PDF, as Qt needs a QGuiApplication for fonts and
// text layout.
QGuiApplication& app()
{
    return testApplication<QGuiApplication>("shipped_tests");
}

} // namespace

TEST(ExampleModels, AreClosedSolidsStandingOnTheMiddleOfThePlate)
{
    const double tan15 = std::tan(15.0 * M_PI / 180), tan30 = std::tan(30.0 * M_PI / 180),
                 tan60 = std::tan(60.0 * M_PI / 180);
    // The overhang's side view: foot 10 wide, then 8 mm steps leaning out.
    double side = 0.0;
    double x = 10.0;
    // Each step is a trapezoid 8 high whose top is 8 * tan(angle) wider than its bottom, and that
    // top is the next step's bottom. The width grows from 10 to about 12.1, 16.8, 24.8 and 38.6,
    // so x ends as the model's full width. The 1.0 is the tangent of 45 degrees.
    for (const double t : {tan15, tan30, 1.0, tan60}) {
        side += 8.0 * (x + x + 8.0 * t) / 2.0;
        x += 8.0 * t;
    }
    const struct
    {
        QString name;
        double volume;
        cwmesh::Vector3 size;
    } expected[] = {
        {QStringLiteral("Calibration cube.stl"), 8000.0, {20, 20, 20}},
        {QStringLiteral("Overhang test.stl"), side * 20.0, {float(x), 20, 32}},
        {QStringLiteral("Part with a hole.stl"), (40.0 * 30.0 - regularPolygonArea(6.0, 48)) * 8.0, {40, 30, 8}},
    };
    const std::vector<ExampleModels::Example> all = ExampleModels::all();
    // Stops the test here on a mismatch, since the loop indexes both lists together; the order of
    // the examples counts too.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        const cwmesh::Mesh& mesh = *all[i].mesh;
        EXPECT_EQ(all[i].fileName, expected[i].name);
        EXPECT_TRUE(closedAndConsistent(mesh));
        // The volume is signed, so a cube turned inside out gives -8000 and fails even though its
        // edges are consistent.
        EXPECT_NEAR(volume(mesh), expected[i].volume, expected[i].volume * 1e-4);
        const cwmesh::Vector3 size = mesh.aabb.getSize();
        EXPECT_NEAR(size.x, expected[i].size.x, 1e-3);
        EXPECT_NEAR(size.y, expected[i].size.y, 1e-3);
        EXPECT_NEAR(size.z, expected[i].size.z, 1e-3);
        EXPECT_NEAR(mesh.aabb.min.z, 0.0f, 1e-4f);
        EXPECT_NEAR(mesh.aabb.getCenter().x, 0.0f, 1e-3f);
        EXPECT_NEAR(mesh.aabb.getCenter().y, 0.0f, 1e-3f);
        ASSERT_EQ(mesh.normals.size(), mesh.triangleCount());
    }
}

TEST(ExampleModels, TheOverhangTestLeansOutAtItsFourAngles)
{
    const std::shared_ptr<cwmesh::Mesh> mesh = ExampleModels::overhangTest();
    std::set<int> angles;
    // Leaves out walls and upward faces (z near zero or above) and the flat underside (z near -1).
    // A face leaning out 30 degrees from the vertical has a normal z of -0.5, and asin(0.5) gives
    // 30 back. Rounding absorbs float error, and the set merges the triangles of one face.
    for (const cwmesh::Vector3& n : mesh->normals)
        if (n.z < -1e-4f && n.z > -0.9999f)
            angles.insert(static_cast<int>(std::lround(std::asin(-n.z) / cwmesh::Math::deg2Rad)));
    EXPECT_EQ(angles, (std::set<int>{15, 30, 45, 60}));
}

TEST(ExampleModels, AreWrittenAsFilesThatReadBackAndAFailureIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This folder does not exist yet, so writeAll has to make it.
    const QString folder = dir.filePath(QStringLiteral("example"));
    QString error;
    ASSERT_TRUE(ExampleModels::writeAll(folder, error)) << error.toStdString();
    for (const ExampleModels::Example& e : ExampleModels::all()) {
        SCOPED_TRACE(e.fileName.toStdString());
        const auto read = cwmesh::MeshLoader::loadMesh(QFile::encodeName(QDir(folder).filePath(e.fileName)).toStdString(),
                                                       nullptr, nullptr);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->triangleCount(), e.mesh->triangleCount());
        EXPECT_TRUE(closedAndConsistent(*read));
    }

    // A plain file standing where a folder is needed makes the write fail for any user, which a
    // folder without write permission would not do for root.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Cleared so that the text checked below can come only from the failing call.
    error.clear();
    EXPECT_FALSE(ExampleModels::writeAll(dir.filePath(QStringLiteral("plain/example")), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(UserGuide, IsWrittenAsAPdfOfItsPagesOrReportsWhyNot)
{
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString html = QStringLiteral("<h1>Guide</h1>");
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>Paragraph %1 of the first steps.</p>").arg(i);
    const QString pdf = dir.filePath(QStringLiteral("guide.pdf"));
    QString error;
    ASSERT_TRUE(UserGuide::writePdf(html, pdf, error)) << error.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Trimmed first, because a line end may follow the closing mark.
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    // The line end in the pattern keeps out "/Type /Pages", the node that groups the pages and
    // would otherwise be counted as one.
    const int pages = bytes.count("/Type /Page\n");
    EXPECT_GT(pages, 1) << "two hundred paragraphs need more than one page";

    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(UserGuide::writePdf(html, dir.filePath(QStringLiteral("plain/guide.pdf")), error));
    EXPECT_FALSE(error.isEmpty());
}
