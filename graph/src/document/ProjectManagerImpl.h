/*
 * Declares the project manager that keeps the state of the current document and moves it to and
 * from project files. Writing goes through one static routine fed with the scaffold levels, whose
 * shared bodies are collected by getModelDataMap. Reading starts after the 64-byte header text,
 * with a separate parser for each group of file versions. The private getters pass one
 * ProjectInput along, so each continues where the one before it stopped. The version, the
 * new-project flag and the pending support parameters live in the object and so outlast a single
 * call.
 */
#pragma once

#include "Project.h"
#include "ProjectManager.h"
#include "ProjectStreams.h"
#include "SupportParam.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cwmesh
{
// Pointers and references are the sole uses of these two types below, so an incomplete type is
// enough.
struct slc_data_t;
class Mesh;
} // namespace cwmesh

namespace graph
{

class Support;
class MeshModel;
class SlcModel;

// The value is ten times the number in the name: 3800 for the suffix 380. Comparisons need the
// four-digit form.
constexpr int PROJECT_FILE_VERSION_300 = 3000;
constexpr int PROJECT_FILE_VERSION_310 = 3100;
constexpr int PROJECT_FILE_VERSION_320 = 3200;
constexpr int PROJECT_FILE_VERSION_340 = 3400;
constexpr int PROJECT_FILE_VERSION_380 = 3800;

class ProjectManagerImpl : public ProjectManager
{
public:
    // The distinct meshes and contour stacks of a document in the order they are written:
    // each with the first model showing it.
    struct ModelData
    {
        std::vector<ModelPtr> models;
        // Keyed by the address of the mesh or contour stack, so two models share an entry when
        // they show the same object, not when their contents are equal. The untyped pointer lets
        // both kinds live in one map. It owns nothing, so the models have to keep the bodies
        // alive.
        std::map<const void*, int> index;
    };

    ProjectManagerImpl() = default;

    int newProject() override;
    int openProject(ProjectPtr& project, const QString& path, ProgressCallback progress, void* user) override;
    int applyProject(const ProjectPtr& project) override;
    int saveProject(const QImage& thumbnail1, const QImage& thumbnail2, ProgressCallback progress,
                    void* user) override;
    int saveProject(const QString& path, const QImage& thumbnail1, const QImage& thumbnail2,
                    ProgressCallback progress, void* user) override;
    int clearProject() override;
    bool isNewProject() override { return m_newProject; }
    bool isDirty() override;
    bool hasUnsavedChanges() override;
    QString getProjectName() override;
    QStringList getSupprotedProjectExt() override { return {QStringLiteral("vxp")}; }

    void setDirty(bool dirty);
    void getVersionNum(const char* text);
    int fileVersion() const { return m_fileVersion; }
    static int calcPercent(std::int64_t done, std::int64_t total);

    // --- writing
    static ModelData getModelDataMap(const std::vector<ScaffoldInfo>& levels);
    static std::int64_t calcWriteSize(const std::vector<ScaffoldInfo>& levels, const ModelData& map,
                                      std::int64_t size2, std::int64_t size1);
    // Static, so it works from its arguments and not from a manager's state. ProjectOutput does
    // not test its writes: exceptions have to be enabled on the stream, or a full disk goes
    // unnoticed.
    static void writeProject(std::ostream& out, const std::vector<ScaffoldInfo>& levels,
                             const QImage& thumbnail1, const QImage& thumbnail2, ProgressCallback progress,
                             void* user);

    // --- reading a 4200 file after its 64-byte header text; fills m_supportParam
    int parserProject(Project& project, std::istream& in, std::int64_t fileSize, ProgressCallback progress,
                      void* user);
    static void generateNormal(cwmesh::Mesh& mesh);

    // --- reading the older versions after their 64-byte header text
    int parserProject_350(Project& project, std::istream& in, std::int64_t fileSize,
                          ProgressCallback progress, void* user);
    int parserProject_380(Project& project, std::istream& in, std::int64_t fileSize,
                          ProgressCallback progress, void* user);
    int parserProject_410(Project& project, std::istream& in, std::int64_t fileSize,
                          ProgressCallback progress, void* user);

private:
    // Nested so that its definition can stay out of this header and still reach the private
    // members.
    struct Writer;

    int writeFile(const std::string& path, const QImage& thumbnail1, const QImage& thumbnail2,
                  ProgressCallback progress, void* user);
    static int unwritten(const std::string& path);
    // The resulting models are what getLevel takes as its data, so the bodies have to be read
    // before the levels that refer to them.
    std::vector<ModelPtr> getModelData(ProjectInput& in, std::int64_t count, ProgressCallback progress,
                                       void* user);
    std::shared_ptr<MeshModel> getMesh(ProjectInput& in, ProgressCallback progress, void* user);
    std::shared_ptr<SlcModel> getSlcModel(ProjectInput& in, ProgressCallback progress, void* user);
    void getLevel(ProjectInput& in, ScaffoldInfo& level, const std::vector<ModelPtr>& data,
                  ProgressCallback progress, void* user);
    void getSupportStructure(ProjectInput& in, std::int64_t count, const ModelPtr& model);
    // The supports of the versions before 3800, all made under the file's settings record.
    void getOldSupports(ProjectInput& in, std::int64_t count, const ModelPtr& model,
                        const support::SupportParam& param);
    void getSupports300(ProjectInput& in, std::int64_t count, const ModelPtr& model);
    support::SupportParam getSupportParamInfo(ProjectInput& in);
    static std::shared_ptr<cwmesh::Mesh> getMeshBody(ProjectInput& in, const std::string& name,
                                                     std::int64_t v, std::int64_t i,
                                                     ProgressCallback progress, void* user);
    static void getLayers(ProjectInput& in, cwmesh::slc_data_t& data, std::int64_t layers, float scale,
                          ProgressCallback progress, void* user);
    static std::shared_ptr<SlcModel> makeSlcModel(const std::shared_ptr<cwmesh::slc_data_t>& data);
    std::int64_t getLevelHead(ProjectInput& in, ScaffoldInfo& level);
    // One 108-byte model record of 3600 to 4100 with its body and supports.
    ModelPtr getModel_410(ProjectInput& in, const support::SupportParam& param, ProgressCallback progress,
                          void* user);
    static support::SupportParam convertParam(const std::shared_ptr<Support>& support, float ballThreshold);

    // True from construction, so isNewProject() holds before any file has been opened.
    bool m_newProject = true;
    // 0 lies below every version constant above, so it cannot pass for one of them.
    int m_fileVersion = 0;
    QString m_projectName = QStringLiteral("untitle.vxp");
    // The parameters of the last model's first support read, for the support cache once the
    // whole file proved sound.
    std::optional<support::SupportParam> m_supportParam;
};

} // namespace graph
