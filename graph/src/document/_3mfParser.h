#pragma once

#include "GraphTypes.h"
#include "NMRAutoPtr.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "base/Vector3.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace graph
{

class MeshModel;

// Reads 3MF files into placed meshes and writes placed meshes to 3MF files through the
// 3MF library. One object per load or save. Results: 0 success, 1 unusable library
// version, then per operation as below. Messages go to standard output.
class _3mfParser
{
public:
    // One mesh object reached from a build item: meshes reached twice are shared.
    struct PlacedMesh
    {
        std::shared_ptr<cwmesh::Mesh> mesh;
        cwmesh::Matrix4 matrix;
        ErrorFlag errorFlag = EF_UNCHECKED;
    };
    using MeshInstances = std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>;

    // Appends one mesh model per placed mesh object, placed by its initial matrix; the models
    // compile their display lists, so a current OpenGL context is needed.
    // 2 when the file cannot be read or exceeds the input bounds, 3 when no mesh was found.
    // An object whose placement is not finite or reaches past 1e9 is left out.
    int loadModels(std::vector<std::shared_ptr<MeshModel>>& out, const QString& path);
    // The same as bare placed meshes.
    int loadMeshes(std::vector<PlacedMesh>& out, const QString& path);
    // Each distinct mesh (by address) once as a mesh object, one build item per instance.
    // 2 when the 3MF model cannot be built, 3 when it cannot be written.
    int saveModels(const MeshInstances& meshes, const QString& path);
    // 0 with result set; 2 or 3 when the check could not run, with result false.
    int isManifoldAndOriented(const std::shared_ptr<cwmesh::Mesh>& mesh, bool& result);
    bool checkInterface();

private:
    struct CachedMesh
    {
        std::shared_ptr<cwmesh::Mesh> mesh;
        bool sound = false;
    };

    int checkVersion();
    bool readModel(NMRAutoPtr& model, const QString& path);
    int convertModel(const NMRAutoPtr& model, std::vector<PlacedMesh>& out);
    bool convertObject(const NMRAutoPtr& object, const cwmesh::Matrix4& matrix, std::vector<PlacedMesh>& out);
    bool convertComponents(const NMRAutoPtr& object, const cwmesh::Matrix4& matrix,
                           std::vector<PlacedMesh>& out);
    bool convertMesh(const NMRAutoPtr& object, CachedMesh& mesh);
    static cwmesh::Matrix4 convertMatrix(const NMR::MODELTRANSFORM& transform, unsigned unit);
    static bool isManifold(const NMRAutoPtr& object);

    bool convertModel(const MeshInstances& meshes, NMRAutoPtr& model);
    int convertObject(const NMRAutoPtr& model, const std::shared_ptr<cwmesh::Mesh>& mesh, NMRAutoPtr& object,
                      bool filter);
    const cwmesh::Vector3* convertVertex(const std::shared_ptr<cwmesh::Mesh>& mesh, unsigned& count,
                                         bool filter);
    const std::uint32_t* convertIndex(const std::shared_ptr<cwmesh::Mesh>& mesh, unsigned& count,
                                      bool filter);
    bool writeModel(const NMRAutoPtr& model, const QString& path);

    // Save: copies used only when a mesh must be filtered before it is written.
    std::vector<cwmesh::Vector3> m_vertexBuffer;
    std::vector<std::uint32_t> m_indexBuffer;
    std::unordered_set<std::uint32_t> m_invalidVertices;
    // Load: one mesh per mesh object.
    std::unordered_map<std::uint32_t, CachedMesh> m_meshCache;
};

} // namespace graph
