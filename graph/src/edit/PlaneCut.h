#pragma once

#include "CutRecords.h"
#include "base/Mesh.h"

namespace graph
{

// Cuts a closed mesh by a plane into two closed meshes: the half the normal points to (above)
// and the other (below), each capped where the plane ran through it. Progress is reported after
// each stage, mapped into the range set with the callback. The caps use the platform
// tessellator, which keeps its results in statics: never cut on two threads at once.
class PlaneCut
{
public:
    using CallBack = void (*)(int, void*);

    PlaneCut() = default;

    void setCallBack(CallBack callBack, void* user, int from, int to);
    // `above` and `below` are refilled with vertices, indices, face normals and boxes. A plane
    // that misses the mesh leaves one of them empty; so do both a mesh with coordinates that are
    // not finite or indices outside its vertices, and a point or normal that is not finite.
    void cutMesh(const cwmesh::Mesh& mesh, const cwmesh::Vector3& point, const cwmesh::Vector3& normal,
                 cwmesh::Mesh& above, cwmesh::Mesh& below);
    static void clearInfo(cut_info_t& info);

private:
    void callBack(float progress);
    static void genNormels(cwmesh::Mesh& mesh);

    CallBack m_callBack = nullptr;
    void* m_user = nullptr;
    int m_from = 0;
    int m_to = 0;
};

} // namespace graph
