/*
 * Moves the first point of each support path onto the model surface and records the surface normal
 * there. Vertices are brought into world space once per model, then each path casts a vertical ray
 * through its contact and keeps the lowest hit. A height index, built when a model's first path
 * needs it, narrows the triangles to test; where it cannot be used, all of them are scanned. Both
 * ways run through pick and visit triangles in ascending order, so they settle ties alike.
 */
#include "SupportNormal.h"

#include "SupportGeneratorImpl.h"
#include "base/Maths.h"
#include "base/Matrix3.h"
#include "base/Ray.h"

#include <algorithm>
#include <cmath>
#include <memory>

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
    // With x stretched by 2, the normal (1, 0, 1) becomes (0.5, 0, 1), still at right angles to
    // the surface direction (1, 0, -1), now (2, 0, -1). The placement itself would give (2, 0, 1),
    // which is not.
    return placement.inverse().getMatrix3().transpose();
}

// The stored normal, or one from the corners where the mesh holds none.
cwmesh::Vector3 faceNormal(const cwmesh::Mesh& mesh, std::size_t t)
{
    // A stored normal of zero length has no direction, so it counts as missing. Either result is
    // in model space and need not have unit length; generatePathNormal turns and normalises it.
    if (t < mesh.normals.size() && mesh.normals[t].squaredLength() > 0.0f)
        return mesh.normals[t];
    cwmesh::Vector3 a, b, c;
    mesh.getTriangle(t, a, b, c);
    return cwmesh::Math::calculateFaceNormal(a, b, c);
}

// The triangles by height: each listed, in index order, in every bin of 2 x band its
// heights cover, so that the triangles within band of a height lie in at most two bins.
class HeightIndex
{
public:
    HeightIndex(const cwmesh::Mesh& mesh, const std::vector<cwmesh::Vector3>& world, float band)
        : m_bin(2.0f * band)
    {
        const std::size_t count = mesh.indices.size() / 3;
        // Written as a negated comparison so that a NaN band is turned away as well as zero or a
        // negative one. Each early return leaves m_usable false, which sends the caller to the
        // full scan.
        if (world.empty() || count == 0 || !(m_bin > 0.0f))
            return;
        m_low = world[0].z;
        float high = world[0].z;
        for (const cwmesh::Vector3& v : world)
        {
            m_low = std::min(m_low, v.z);
            high = std::max(high, v.z);
        }
        // An infinite height leaves no finite range to divide into bins.
        if (!std::isfinite(m_low) || !std::isfinite(high))
            return;
        m_bins.resize(binOf(high) + 1);
        for (std::size_t t = 0; t < count; ++t)
        {
            const std::uint32_t* idx = &mesh.indices[3 * t];
            // pick skips the same triangles, so leaving them out here does not change the result.
            if (idx[0] >= world.size() || idx[1] >= world.size() || idx[2] >= world.size())
                continue;
            const float lo = std::min({world[idx[0]].z, world[idx[1]].z, world[idx[2]].z});
            const float hi = std::max({world[idx[0]].z, world[idx[1]].z, world[idx[2]].z});
            // Triangles are added in index order, so every bin is sorted, as the merge in
            // candidates requires.
            for (std::size_t b = binOf(lo); b <= binOf(hi); ++b)
                m_bins[b].push_back(static_cast<std::uint32_t>(t));
        }
        m_usable = true;
    }

    bool usable() const { return m_usable; }

    // The triangles that may reach from low to high, ascending.
    void candidates(float low, float high, std::vector<std::uint32_t>& out) const
    {
        out.clear();
        // A range wholly below the model must stop here, because binOf would clamp it to bin 0 and
        // return triangles out of reach.
        if (m_bins.empty() || high < m_low)
            return;
        // With a band of 0.5 the bins are 1.0 high; if the model starts at 0, a contact at 3.2
        // reaches from 2.7 to 3.7 and reads bins 2 and 3. A range above the model gives first >
        // last or just the top bin.
        const std::size_t first = binOf(std::max(low, m_low));
        const std::size_t last = std::min(binOf(high), m_bins.size() - 1);
        for (std::size_t b = first; b <= last && b < m_bins.size(); ++b)
        {
            const std::size_t middle = out.size();
            out.insert(out.end(), m_bins[b].begin(), m_bins[b].end());
            std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(middle), out.end());
        }
        // A triangle listed in both bins appears twice side by side after the merge: bins {1, 4}
        // and {2, 4} give 1, 2, 4, 4 and then 1, 2, 4.
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    std::size_t binOf(float z) const
    {
        // The cap bounds the number of bins for a very tall model or thin band. Heights beyond it
        // share the last bin, so no triangle is lost.
        const float b = std::floor((z - m_low) / m_bin);
        return b <= 0.0f ? 0 : static_cast<std::size_t>(std::min(b, 1e7f));
    }

    float m_bin;
    float m_low = 0.0f;
    bool m_usable = false;
    std::vector<std::vector<std::uint32_t>> m_bins;
};

// pointPick over the given triangles, in their order.
template <typename Triangles>
bool pick(const cwmesh::Vector3& point, const cwmesh::Mesh& mesh, const std::vector<cwmesh::Vector3>& world,
          float band, const Triangles& triangles, cwmesh::Vector3& hit, cwmesh::Vector3& normal)
{
    // Distances count from band below the point, so the lowest hit wins, not the one nearest the
    // point. For a point at 5 and a band of 0.5, hits at 4.8 and 5.1 lie at 0.3 and 0.6, and 4.8
    // is taken.
    const cwmesh::Ray ray({point.x, point.y, point.z - band}, cwmesh::Vector3::unitZ);
    const float low = point.z - band;
    const float high = point.z + band;
    bool found = false;
    float best = 0.0f;
    triangles([&](std::size_t t) {
        const std::uint32_t* idx = &mesh.indices[3 * t];
        if (idx[0] >= world.size() || idx[1] >= world.size() || idx[2] >= world.size())
            return;
        const cwmesh::Vector3& a = world[idx[0]];
        const cwmesh::Vector3& b = world[idx[1]];
        const cwmesh::Vector3& c = world[idx[2]];
        // This tests the triangle's whole height range, not the hit, so a steep triangle that only
        // partly reaches into the band can still be hit above it.
        if ((a.z < low && b.z < low && c.z < low) || (a.z > high && b.z > high && c.z > high))
            return;
        const std::pair<bool, float> r = cwmesh::Math::intersects(ray, a, b, c);
        // The strict comparison lets the first of two equally distant triangles win, which is why
        // the visiting order matters.
        if (!r.first || (found && !(r.second < best)))
            return;
        found = true;
        best = r.second;
        normal = faceNormal(mesh, t);
    });
    if (found)
        hit = ray.getPoint(best);
    return found;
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
    std::vector<std::unique_ptr<HeightIndex>> indices(m);
    std::vector<std::uint32_t> candidates;
    for (SupportPath& path : paths)
    {
        // The sign is checked before the cast, since a negative index would turn into a huge
        // unsigned one.
        if (path.points.empty() || path.modelIndex < 0 || static_cast<std::size_t>(path.modelIndex) >= m)
            continue;
        const auto c = static_cast<std::size_t>(path.modelIndex);
        if (!models.models[c].mesh)
            continue;
        SupportPoint& top = path.points.front();
        // Points hold micrometres and a layer number, while the meshes are in millimetres: x =
        // 12500 is 12.5, and layer 40 at a layer height of 0.05 is 2.0.
        const cwmesh::Vector3 at(static_cast<float>(top.x) / 1000.0f, static_cast<float>(top.y) / 1000.0f,
                                 static_cast<float>(top.layer) * param.layerHeight);
        const cwmesh::Mesh& mesh = *models.models[c].mesh;
        if (!indices[c])
            indices[c] = std::make_unique<HeightIndex>(mesh, world[c], band);
        cwmesh::Vector3 hit, face;
        bool found = false;
        if (indices[c]->usable())
        {
            // The same triangles in the same order as the full scan, less those out of reach.
            indices[c]->candidates(at.z - band, at.z + band, candidates);
            found = pick(at, mesh, world[c], band,
                         [&](const auto& visit) {
                             for (std::uint32_t t : candidates)
                                 visit(t);
                         },
                         hit, face);
        }
        else
            found = pointPick(at, mesh, world[c], band, hit, face);
        if (!found)
            continue;
        const cwmesh::Vector3 n = (normals[c] * face).normalisedCopy();
        // Both results are checked before the first write, so a path changes its point and normal
        // together or keeps both.
        if (!finite(n) || !finite(hit))
            continue;
        // Only x and y are written back; the contact keeps its layer even where the hit lies at
        // another height.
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
    // Integer division drops an incomplete triple at the end of the index list.
    const std::size_t count = mesh.indices.size() / 3;
    return pick(point, mesh, world, band,
                [count](const auto& visit) {
                    for (std::size_t t = 0; t < count; ++t)
                        visit(t);
                },
                hit, normal);
}

} // namespace support
