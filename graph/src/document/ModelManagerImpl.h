#pragma once

#include "ModelManager.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "core/_s_mesh_data.h"

#include <map>
#include <set>
#include <memory>
#include <utility>
#include <vector>

namespace graph
{

class MeshModel;

// The one model manager: files by extension, the mesh check, repair in two steps (the
// task thread computes, the GUI thread puts the results into the models) and the queries
// about the scene's models and print-file previews. State is per instance.
class ModelManagerImpl : public ModelManager
{
public:
    using MeshInstances = std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>;

    int loadModel(ModelPtrs& out, bool& hasError, const QString& path, ProgressCallback cb, void* user,
                  const std::atomic<bool>* stop = nullptr) override;
    int loadAnaglyphImage(ModelPtr& out, bool& hasError, const QImage& image, const QString& path,
                          const AnaglyphParam& param, ProgressCallback cb, void* user) override;
    int loadGcode(GcodeId& out, const QString& path, ProgressCallback cb, void* user) override;
    int saveMesh(const QString& path, const ModelPtrs& models, bool withSupports, bool binary, ProgressCallback cb,
                 void* user) override;
    int saveSupport(const QString& path, const ModelPtrs& models, bool binary, ProgressCallback cb,
                    void* user) override;
    int saveSlc(const QString& path, const ModelPtr& model, ProgressCallback cb, void* user) override;
    int removeMesh(const ModelPtr& model) override;
    ExtruderType getMeshExtruder(const ModelPtr& model) override;
    bool setMeshExtruder(const ModelPtr& model, const ExtruderType& e) override;
    ModelPtrs getExtruderTypeMesh(const ExtruderType& e, bool topOnly) override;
    ModelPtrs getSlcModel(bool topOnly) override;
    ModelPtrs getScaffoldModel() override;
    bool isExtruderUsed(const ExtruderType& e) override;
    int getGcodeLayerCount() override;
    int getGcodeCurrentLayer() override;
    void setGcodeCurrentLayer(unsigned int layer) override;
    float getGcodePrintTime(float switchTime) override;
    float getGcodePrintMaterial(const ExtruderType& e) override;
    int getPrintTimeAndMaterial(const QString& path, float switchTime, float& time, float& rightMaterial,
                                float& leftMaterial) override;
    QStringList getSupprotedMeshExt() override;
    QStringList getSupprotedGcodeExt() override;
    QStringList getSupprotedGcodeExtEx() override;
    QStringList getSupprotedDlpExt() override;
    QStringList getSupportedSlcExt() override;
    QStringList getSupprotedX3GExt() override;
    QString getLastModelFile() override;
    bool isMeshError(const ModelPtr& model) override;
    int repairMesh(const ModelPtrs& models, ProgressCallback cb, void* user) override;
    bool updateMesh(const ModelPtrs& models) override;
    int getSupportCount(const ModelPtr& model) override;
    int getModelType(const ModelPtr& model) override;
    void removeUnrenderableModel() override;
    bool repairChangedNothing(const ModelPtr& model) override;
    std::vector<cwrepair::ShellLeftOpen> repairShellsLeftOpen(const ModelPtr& model) override;
    bool isPrintFile(const QString& path) override;

    int saveMesh(const QString& path, const MeshInstances& meshes, bool binary, ProgressCallback cb, void* user);
    int save3mf(const QString& path, const ModelPtrs& models, bool withSupports);
    // The instances in one mesh, placed; a mirroring placement keeps its triangles facing out.
    static std::shared_ptr<cwmesh::Mesh> mergeMeshes(const MeshInstances& meshes);

    // True when the mesh is not closed and consistently oriented.
    bool isMeshError(const std::shared_ptr<cwmesh::Mesh>& mesh);
    // Closed and consistently oriented: every triangle has three distinct indices below the
    // vertex count and each directed edge occurs exactly once, its reverse too. No triangles
    // is not closed.
    static bool isClosedAndOriented(const cwmesh::Mesh& mesh);
    static void constructRepairMeshData(cwrepair::_s_mesh_data& data, const std::shared_ptr<MeshModel>& model);
    // Leaves the mesh empty when the output refers to vertices it does not have.
    static void convertRepairMesh(cwmesh::Mesh& mesh, const cwrepair::_s_mesh_data& data);

private:
    int loadMeshFile(ModelPtrs& out, bool& hasError, const std::string& path, const std::string& name,
                     ProgressCallback cb, void* user, const std::atomic<bool>* stop);
    int load3mf(ModelPtrs& out, bool& hasError, const QString& path, const std::string& name);
    int loadSlcFile(ModelPtrs& out, const std::string& path, const std::string& name, ProgressCallback cb,
                    void* user);
    // What the repair of a list of models found, kept only when every model's repair ran.
    struct RepairRun
    {
        int result = 0;
        std::map<std::shared_ptr<MeshModel>, cwmesh::Mesh> repaired;
        std::set<std::shared_ptr<MeshModel>> unchanged;
        std::map<std::shared_ptr<MeshModel>, std::vector<cwrepair::ShellLeftOpen>> leftOpen;
    };
    // Puts the repaired mesh in run.repaired, or the model in run.unchanged when the repair
    // gave its faces back as they were; the shells it left open in run.leftOpen.
    void repairOne(const std::shared_ptr<MeshModel>& model, ProgressCallback cb, void* user, RepairRun& run);

    QString m_lastModelFile;
    std::map<std::shared_ptr<MeshModel>, cwmesh::Mesh> m_repairedMeshes;
    // Weak: a model deleted after its repair is not kept alive.
    using WeakMeshModel = std::weak_ptr<MeshModel>;
    std::set<WeakMeshModel, std::owner_less<WeakMeshModel>> m_unchangedByRepair;
    std::map<WeakMeshModel, std::vector<cwrepair::ShellLeftOpen>, std::owner_less<WeakMeshModel>> m_leftOpenByRepair;
};

} // namespace graph
