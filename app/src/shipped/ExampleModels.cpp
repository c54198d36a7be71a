#include "shipped/ExampleModels.h"

#include "GluPoly2Tri.h"
#include "MeshLoader.h"
#include "base/Maths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

using Outline = std::vector<cwmesh::Vector2>;
// Maps a point of the outline's plane and a height above it into the model's space; must
// keep the handedness, so that outward faces stay outward.
using Placement = std::function<cwmesh::Vector3(float u, float v, float w)>;

float signedArea(const Outline& o)
{
    float twice = 0.0f;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const cwmesh::Vector2& a = o[i];
        const cwmesh::Vector2& b = o[(i + 1) % o.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0f;
}

// The outer outline runs counter-clockwise and holes clockwise: the solid is then on the
// left of every edge, which fixes the winding of the walls.
std::vector<Outline> oriented(std::vector<Outline> contours)
{
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const bool outer = i == 0;
        if ((signedArea(contours[i]) > 0.0f) != outer)
            std::reverse(contours[i].begin(), contours[i].end());
    }
    return contours;
}

void addTriangle(cwmesh::Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
    const auto& v = mesh.vertices;
    mesh.normals.push_back(cwmesh::Math::calculateFaceNormal(v[a], v[b], v[c]).normalisedCopy());
}

// The outline's area split into triangles, each counter-clockwise.
std::vector<std::int32_t> capTriangles(const std::vector<Outline>& contours)
{
    std::vector<double> coordinates;
    std::vector<std::int32_t> ends;
    Outline flat;
    for (const Outline& contour : contours) {
        for (const cwmesh::Vector2& p : contour) {
            coordinates.insert(coordinates.end(), {p.x, p.y, 0.0});
            flat.push_back(p);
        }
        ends.push_back(static_cast<std::int32_t>(flat.size()));
    }
    cwmesh::GluPoly2Tri tessellator;
    std::vector<double> added;
    std::vector<std::int32_t> triangles;
    if (tessellator.getIndex(coordinates.data(), static_cast<std::uint32_t>(flat.size()), ends, added, triangles)
        || !added.empty())
        throw std::runtime_error("the outline of an example model crosses itself");
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        if (signedArea({flat[triangles[t]], flat[triangles[t + 1]], flat[triangles[t + 2]]}) < 0.0f)
            std::swap(triangles[t + 1], triangles[t + 2]);
    return triangles;
}

// A solid of the outline (holes included) raised by `height`; the vertices of the floor and
// the top are shared with the walls, so the mesh is closed.
std::shared_ptr<cwmesh::Mesh> prism(const std::vector<Outline>& outline, float height, const Placement& place)
{
    const std::vector<Outline> contours = oriented(outline);
    auto mesh = std::make_shared<cwmesh::Mesh>();
    std::vector<std::uint32_t> starts;
    for (const Outline& contour : contours) {
        starts.push_back(static_cast<std::uint32_t>(mesh->vertices.size()));
        for (const cwmesh::Vector2& p : contour)
            mesh->vertices.push_back(place(p.x, p.y, 0.0f));
    }
    const auto n = static_cast<std::uint32_t>(mesh->vertices.size());
    for (const Outline& contour : contours)
        for (const cwmesh::Vector2& p : contour)
            mesh->vertices.push_back(place(p.x, p.y, height));
    const std::vector<std::int32_t> cap = capTriangles(contours);
    for (std::size_t t = 0; t + 2 < cap.size(); t += 3) {
        const auto a = static_cast<std::uint32_t>(cap[t]);
        const auto b = static_cast<std::uint32_t>(cap[t + 1]);
        const auto c = static_cast<std::uint32_t>(cap[t + 2]);
        addTriangle(*mesh, n + a, n + b, n + c); // the top faces along the height
        addTriangle(*mesh, a, c, b);             // the floor faces the other way
    }
    for (std::size_t k = 0; k < contours.size(); ++k) {
        const auto size = static_cast<std::uint32_t>(contours[k].size());
        for (std::uint32_t i = 0; i < size; ++i) {
            const std::uint32_t a = starts[k] + i;
            const std::uint32_t b = starts[k] + (i + 1) % size;
            addTriangle(*mesh, a, b, n + b);
            addTriangle(*mesh, a, n + b, n + a);
        }
    }
    mesh->updateBoundingBox();
    return mesh;
}

// Moves the mesh so that it stands on the plate, centred on it.
std::shared_ptr<cwmesh::Mesh> onPlate(std::shared_ptr<cwmesh::Mesh> mesh)
{
    const cwmesh::Vector3 c = mesh->aabb.getCenter();
    const cwmesh::Vector3 shift(-c.x, -c.y, -mesh->aabb.min.z);
    for (cwmesh::Vector3& v : mesh->vertices)
        v += shift;
    mesh->updateBoundingBox();
    return mesh;
}

cwmesh::Vector3 upright(float u, float v, float w)
{
    return {u, v, w};
}

Outline rectangle(float width, float depth)
{
    return {{0, 0}, {width, 0}, {width, depth}, {0, depth}};
}

} // namespace

std::shared_ptr<cwmesh::Mesh> ExampleModels::calibrationCube()
{
    return onPlate(prism({rectangle(20.0f, 20.0f)}, 20.0f, upright));
}

std::shared_ptr<cwmesh::Mesh> ExampleModels::overhangTest()
{
    // The side view of the wall: a 10 mm foot, then one 8 mm step per angle, leaning out.
    const float step = 8.0f;
    Outline side{{0, 0}, {10, 0}};
    float x = 10.0f;
    float z = 0.0f;
    for (const float degrees : {15.0f, 30.0f, 45.0f, 60.0f}) {
        x += step * std::tan(degrees * cwmesh::Math::deg2Rad);
        z += step;
        side.push_back({x, z});
    }
    side.push_back({0, z});
    // The side view lies in x and z; the wall runs 20 mm along -y (a turn, no mirror).
    const Placement standing = [](float u, float v, float w) { return cwmesh::Vector3(u, -w, v); };
    return onPlate(prism({side}, 20.0f, standing));
}

std::shared_ptr<cwmesh::Mesh> ExampleModels::partWithHole()
{
    const int segments = 48;
    const float radius = 6.0f;
    Outline hole;
    for (int i = 0; i < segments; ++i) {
        const float a = cwmesh::Math::twoPi * static_cast<float>(i) / static_cast<float>(segments);
        hole.push_back({20.0f + radius * std::cos(a), 15.0f + radius * std::sin(a)});
    }
    return onPlate(prism({rectangle(40.0f, 30.0f), hole}, 8.0f, upright));
}

std::vector<ExampleModels::Example> ExampleModels::all()
{
    return {{QStringLiteral("Calibration cube.stl"), calibrationCube()},
            {QStringLiteral("Overhang test.stl"), overhangTest()},
            {QStringLiteral("Part with a hole.stl"), partWithHole()}};
}

bool ExampleModels::writeAll(const QString& folder, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    for (const Example& e : all()) {
        const QString path = QDir(folder).filePath(e.fileName);
        if (cwmesh::MeshLoader::saveMesh(QFile::encodeName(path).toStdString(),
                                         {{e.mesh, cwmesh::Matrix4::identity}}, true, nullptr, nullptr)
            != 0) {
            error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    return true;
}
