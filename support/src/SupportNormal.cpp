#include "SupportNormal.h"

#include "SupportGeneratorImpl.h"
#include "base/Maths.h"
#include "base/Matrix3.h"
#include "base/Ray.h"

#include <cmath>

namespace support
{

namespace
{

bool finite(const cwmesh::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Normals turn with the inverse transpose of the placement, so that a stretched model
// keeps them at right angles to its surface.
cwmesh::Matrix3 normalMatrix(const cwmesh::Matrix4& placement)
{
    return placement.inverse().getMatrix3().transpose();
}

// The stored normal, or one from the corners where the mesh holds none.
cwmesh::Vector3 faceNormal(const cwmesh::Mesh& mesh, std::size_t t)
{
    if (t < mesh.normals.size() && mesh.normals[t].squaredLength() > 0.0f)
        return mesh.normals[t];
    cwmesh::Vector3 a, b, c;
    mesh.getTriangle(t, a, b, c);
    return cwmesh::Math::calculateFaceNormal(a, b, c);
}

} // namespace

int SupportNormal::generatePathNormal(std::vector<SupportPath>& paths, const ModelInfo& models,
                                      const SupportParam& param)
{
    const std::size_t m = models.models.size();
    if (m == 0)
        return 0;
    std::vector<cwmesh::Matrix3> normals(m);
    std::vector<std::vector<cwmesh::Vector3>> world(m);
    for (std::size_t i = 0; i < m; ++i)
    {
        const MeshInfo& model = models.models[i];
        normals[i] = normalMatrix(model.matrix);
        if (!model.mesh)
            continue;
        world[i].reserve(model.mesh->vertices.size());
        for (const cwmesh::Vector3& v : model.mesh->vertices)
            world[i].push_back(model.matrix * v);
    }
    const float band = 10.0f * param.layerHeight;
    for (SupportPath& path : paths)
    {
        if (path.points.empty() || path.modelIndex < 0 || static_cast<std::size_t>(path.modelIndex) >= m)
            continue;
        const auto c = static_cast<std::size_t>(path.modelIndex);
        if (!models.models[c].mesh)
            continue;
        SupportPoint& top = path.points.front();
        const cwmesh::Vector3 at(static_cast<float>(top.x) / 1000.0f, static_cast<float>(top.y) / 1000.0f,
                                 static_cast<float>(top.layer) * param.layerHeight);
        cwmesh::Vector3 hit, face;
        if (!pointPick(at, *models.models[c].mesh, world[c], band, hit, face))
            continue;
        const cwmesh::Vector3 n = (normals[c] * face).normalisedCopy();
        if (!finite(n) || !finite(hit))
            continue;
        top.x = SupportGeneratorImpl::mmToMicron(hit.x);
        top.y = SupportGeneratorImpl::mmToMicron(hit.y);
        path.normal[0] = n.x;
        path.normal[1] = n.y;
        path.normal[2] = n.z;
    }
    return 0;
}

bool SupportNormal::pointPick(const cwmesh::Vector3& point, const cwmesh::Mesh& mesh,
                              const std::vector<cwmesh::Vector3>& world, float band, cwmesh::Vector3& hit,
                              cwmesh::Vector3& normal)
{
    const cwmesh::Ray ray({point.x, point.y, point.z - band}, cwmesh::Vector3::unitZ);
    const float low = point.z - band;
    const float high = point.z + band;
    bool found = false;
    float best = 0.0f;
    const std::size_t count = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < count; ++t)
    {
        const std::uint32_t* idx = &mesh.indices[3 * t];
        if (idx[0] >= world.size() || idx[1] >= world.size() || idx[2] >= world.size())
            continue;
        const cwmesh::Vector3& a = world[idx[0]];
        const cwmesh::Vector3& b = world[idx[1]];
        const cwmesh::Vector3& c = world[idx[2]];
        if ((a.z < low && b.z < low && c.z < low) || (a.z > high && b.z > high && c.z > high))
            continue;
        const std::pair<bool, float> r = cwmesh::Math::intersects(ray, a, b, c);
        if (!r.first || (found && !(r.second < best)))
            continue;
        found = true;
        best = r.second;
        normal = faceNormal(mesh, t);
    }
    if (found)
        hit = ray.getPoint(best);
    return found;
}

} // namespace support
