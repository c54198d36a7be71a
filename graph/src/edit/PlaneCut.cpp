/*
 * Runs the plane cut as a chain: split the triangles, join the cut segments into polygons, nest
 * those into parts, and triangulate the parts as caps on both halves. Each stage consumes what the
 * one before it produced, so the order is fixed. Input that fails the check skips the chain, yet
 * both outputs are still finished and progress still reaches its end.
 */
#include "PlaneCut.h"

#include "PartPolys.h"
#include "PlaneSplit.h"
#include "Poly2Tri.h"
#include "Seg2Poly.h"

#include <cmath>

namespace graph
{

namespace
{
bool finite(const cwmesh::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every stage indexes the vertices by the source's indices and hashes exact positions, so a
// broken mesh is refused as a whole rather than read outside its arrays or welded wrongly.
bool cuttable(const cwmesh::Mesh& mesh, const cwmesh::Vector3& point, const cwmesh::Vector3& normal)
{
    // A zero normal gives no sides to sort the vertices into.
    if (!finite(point) || !finite(normal) || normal == cwmesh::Vector3::zero || mesh.indices.size() % 3 != 0)
        return false;
    for (const cwmesh::Vector3& v : mesh.vertices)
    {
        if (!finite(v))
            return false;
    }
    for (const std::uint32_t i : mesh.indices)
    {
        if (i >= mesh.vertices.size())
            return false;
    }
    return true;
}

void emptyMesh(cwmesh::Mesh& mesh)
{
    mesh.vertices.clear();
    mesh.indices.clear();
    mesh.normals.clear();
}
} // namespace

void PlaneCut::setCallBack(CallBack callBack, void* user, int from, int to)
{
    m_callBack = callBack;
    m_user = user;
    m_from = from;
    m_to = to;
}

void PlaneCut::cutMesh(const cwmesh::Mesh& mesh, const cwmesh::Vector3& point, const cwmesh::Vector3& normal,
                       cwmesh::Mesh& above, cwmesh::Mesh& below)
{
    // The outputs are emptied before the source is read, so the source must not be the same object
    // as either of them.
    emptyMesh(above);
    emptyMesh(below);
    if (cuttable(mesh, point, normal))
    {
        cut_info_t info;
        PlaneSplit().splitMesh(mesh, point, normal, above, below, info);
        callBack(0.3f);
        cut_poly_data_t data;
        Seg2Poly().genPolys(mesh, above, normal, info, data);
        // The later stages work from the polygon data alone.
        clearInfo(info);
        callBack(0.6f);
        std::vector<std::vector<int>> parts;
        PartPolys().genParts(data.polys, parts);
        callBack(0.8f);
        Poly2Tri().genTris(data, parts, above, below);
        callBack(0.95f);
    }
    // Normals wait until the caps are in, so that cap triangles get theirs too.
    genNormels(above);
    above.updateBoundingBox();
    genNormels(below);
    below.updateBoundingBox();
    callBack(1.0f);
}

void PlaneCut::clearInfo(cut_info_t& info)
{
    info.faceSegs.clear();
    info.segs.clear();
}

void PlaneCut::callBack(float progress)
{
    if (!m_callBack)
        return;
    // The product is truncated: for a range of 20 to 70, progress 0.95 gives 47.5, reported as 67.
    const float t = static_cast<float>(m_to - m_from) * progress;
    m_callBack(m_from + static_cast<int>(t), m_user);
}

void PlaneCut::genNormels(cwmesh::Mesh& mesh)
{
    const std::size_t count = mesh.indices.size() / 3;
    mesh.normals.reserve(count);
    // Normals are appended one per triangle in index order, so the list must be empty on entry.
    for (std::size_t t = 0; t < count; ++t)
    {
        const cwmesh::Vector3& a = mesh.vertices[mesh.indices[3 * t]];
        const cwmesh::Vector3& b = mesh.vertices[mesh.indices[3 * t + 1]];
        const cwmesh::Vector3& c = mesh.vertices[mesh.indices[3 * t + 2]];
        // A triangle without area keeps the zero normal.
        mesh.normals.push_back((b - a).crossProduct(c - a).normalisedCopy());
    }
}

} // namespace graph
