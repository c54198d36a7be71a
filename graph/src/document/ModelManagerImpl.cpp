/*
 * Loads, saves, checks and repairs the models of the scene, and answers questions about them and
 * about the current print preview. Loading picks a reader by file extension, wraps the result in a
 * model and remembers the path; saving gathers placed meshes and passes them to a writer. Repair
 * takes two steps: repairMesh works on copies and stores the results per model, then updateMesh
 * swaps them into the shared meshes. The mesh check stores its verdict as a flag on the model, so
 * that later questions need no new check. Work that may throw mostly runs inside guarded, which
 * turns exceptions into result codes.
 */
#include "ModelManagerImpl.h"
#include "SceneAccess.h"

#include "GcodeModel.h"
#include "GcodeParser.h"
#include "Guarded.h"
#include "MeshModel.h"
#include "ModelLoader.h"
#include "PublicFunc.h"
#include "RenderSlcData.h"
#include "SaveAside.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "SupportCache.h"
#include "SvgModel.h"
#include "_3mfParser.h"

#include "MeshLevel.h"
#include "MeshLoader.h"
#include "core/RepairModel.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <ios>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace graph
{

namespace
{

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

std::string extensionOf(const QString& path)
{
    return PublicFunc::getFileExt(utf8(path));
}

// A model is known by the name of the file it came from, without folder and extension.
std::string modelNameOf(const QString& path)
{
    // baseName ends at the first dot: "part.v2.stl" becomes "part".
    return utf8(QFileInfo(path).baseName());
}

// The placed meshes a mesh file receives for a model: mesh models, plates and columns.
void appendPlacedMeshes(ModelManagerImpl::MeshInstances& out, const ModelPtr& model)
{
    // The kinds are tried in turn, and a model that is none of the three adds nothing.
    if (auto mesh = PublicFunc::modelToMeshModel(model))
        out.emplace_back(mesh->mesh(), mesh->fullTransformedMatrix(true));
    else if (auto plane = PublicFunc::modelToScaffoldPlane(model))
        out.push_back(plane->meshInfo());
    else if (auto column = PublicFunc::modelToScaffoldSupport(model))
    {
        const auto parts = column->meshInfoList();
        out.insert(out.end(), parts.begin(), parts.end());
    }
}

void appendSupportMeshes(ModelManagerImpl::MeshInstances& out, const ModelPtr& model)
{
    // Collected in a list of its own, so what `out` already holds does not depend on how
    // getSupportInfo fills its argument.
    ModelManagerImpl::MeshInstances supports;
    model->getSupportInfo(supports);
    out.insert(out.end(), supports.begin(), supports.end());
}

} // namespace

// --- loading

int ModelManagerImpl::loadModel(ModelPtrs& out, bool& hasError, const QString& path, ProgressCallback cb,
                                void* user, const std::atomic<bool>* stop)
{
    // Cleared here for all readers: load3mf builds on this value rather than setting it afresh.
    hasError = false;
    const std::string name = modelNameOf(path);
    const std::string ext = extensionOf(path);
    // Stays 4 when no reader below knows the extension.
    int result = 4;
    // A save of this file that was cut short left its unfinished copy beside it.
    SaveAside::removeLeftovers(path);
    if (ext == "stl" || ext == "obj")
        result = loadMeshFile(out, hasError, utf8(path), name, cb, user, stop);
    else if (ext == "3mf")
        result = load3mf(out, hasError, path, name);
    else if (ext == "slc")
        result = loadSlcFile(out, utf8(path), name, cb, user);
    else
        std::printf("Unsupport File Type(%s)!\n", ext.c_str());
    // A mesh file that ends early still gave a model, so its path counts as the last one loaded.
    // Any other failure leaves the earlier path in place.
    if (result == 0 || result == kCutShort)
        m_lastModelFile = path;
    return result;
}

namespace
{

// The plane a mesh would be laid flat on; none (a zero normal) when none was found or it
// already rests on it.
cwmesh::Plane restingPlane(bool found, const cwmesh::Plane& plane)
{
    // A normal pointing straight down has z = -1, and the difference is 0: the mesh already rests
    // on that plane. With z = -0.9 the difference is 0.1, so the plane is returned.
    return found && std::fabs(-1.0f - plane.normal.z) > 1e-5f ? plane : cwmesh::Plane();
}

// The faces by their corners' coordinates, each turned to start at its smallest corner,
// sorted: equal for two meshes with the same faces wound the same way, whatever the order
// of their faces and vertices.
std::vector<std::array<float, 9>> orientedFaces(const cwmesh::Mesh& mesh)
{
    std::vector<std::array<float, 9>> faces(mesh.triangleCount());
    for (std::size_t t = 0; t < faces.size(); ++t)
    {
        std::array<std::array<float, 3>, 3> c;
        for (int k = 0; k < 3; ++k)
        {
            const cwmesh::Vector3& p = mesh.vertices[mesh.indices[3 * t + k]];
            c[k] = {p.x, p.y, p.z};
        }
        // Turning keeps the winding: with A the smallest, corners C A B become A B C, while the
        // reversed face C B A becomes A C B and stays different.
        const std::size_t first = std::size_t(std::min_element(c.begin(), c.end()) - c.begin());
        for (std::size_t k = 0; k < 3; ++k)
            std::copy(c[(first + k) % 3].begin(), c[(first + k) % 3].end(), faces[t].begin() + 3 * k);
    }
    // With the faces in a fixed order, comparing two of these lists no longer depends on the order
    // in the files or arrays they came from.
    std::sort(faces.begin(), faces.end());
    return faces;
}

// Whether some face spans an area: faces that all collapse to points or lines hold no shape.
bool hasArea(const cwmesh::Mesh& mesh)
{
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
    {
        cwmesh::Vector3 a, b, c;
        mesh.getTriangle(t, a, b, c);
        const cwmesh::Vector3 n = (b - a).crossProduct(c - a);
        // Compared with exact zero, so a very thin face still counts as having an area.
        if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f)
            return true;
    }
    return false;
}

// The reader's reason as the document's result, 1 where it gave none.
int resultOf(cwmesh::ReadFailure failure)
{
    using F = cwmesh::ReadFailure;
    // A reason missing from this table, such as none, falls through to the general 1.
    static const std::pair<F, int> results[] = {{F::unreadable, ModelManager::kUnreadable},
                                                {F::noFaces, ModelManager::kNoFaces},
                                                {F::noArea, ModelManager::kNoArea},
                                                {F::badCoordinate, ModelManager::kBadCoordinate}};
    for (const auto& r : results)
        if (r.first == failure)
            return r.second;
    return 1;
}

bool sameFaces(const cwmesh::Mesh& a, const cwmesh::Mesh& b)
{
    // Comparing the counts first saves building and sorting both lists when they cannot match.
    return a.triangleCount() == b.triangleCount() && orientedFaces(a) == orientedFaces(b);
}

} // namespace

int ModelManagerImpl::loadMeshFile(ModelPtrs& out, bool& hasError, const std::string& path,
                                   const std::string& name, ProgressCallback cb, void* user,
                                   const std::atomic<bool>* stop)
{
    // A null flag means that the caller cannot stop the load.
    const auto stopped = [stop] { return stop && *stop; };
    bool cutShort = false;
    cwmesh::ReadFailure failure = cwmesh::ReadFailure::none;
    std::shared_ptr<cwmesh::Mesh> mesh = cwmesh::MeshLoader::loadMesh(path, cb, user, &cutShort, &failure, stop);
    // Asked before the null test: a stopped read may have no mesh either, and must be told apart
    // from a failed one.
    if (stopped())
        return kStopped;
    if (!mesh)
    {
        std::printf("Fail To Load Model From File(%s)!\n", path.c_str());
        return resultOf(failure);
    }
    // Such a mesh would have faces to count but nothing to show or print, so it is refused before
    // the costly steps.
    if (!hasArea(*mesh))
    {
        std::printf("File (%s) has no face with an area\n", path.c_str());
        return kNoArea;
    }
    // This is a warning and no failure: the faces that were read go on through the steps below,
    // and the result at the end tells the caller.
    if (cutShort)
        std::printf("File (%s) ends before all its faces\n", path.c_str());
    mesh->name = name;
    // Both only read the mesh, and each takes about as long as the read on a large model,
    // so the resting plane is searched beside the check (or after it, when no thread is left).
    cwmesh::Plane plane;
    // The task holds references to `mesh` and `plane`, so both are declared before the future and
    // outlive it. With both launch flags the library may also put the search off until get() is
    // called, which is why `plane` must not be read before that.
    std::future<bool> levelled = std::async(std::launch::async | std::launch::deferred,
                                            [&] { return cwmesh::MeshLevel::getLevelPlane(*mesh, plane); });
    hasError = isMeshError(mesh);
    std::printf("End check error\n");
    // The mesh is not turned here: laying it flat is an edit of its own.
    mesh->setMaxPlane(restingPlane(levelled.get(), plane));
    // The drawing lists of a large mesh take as long as its read: the model takes them made.
    if (stopped() || RenderMesh::compile(mesh, stop) == RenderMesh::kStopped)
        return kStopped;
    // The constructor finds the lists compiled above and need not make them again.
    auto model = std::make_shared<MeshModel>(mesh);
    // Keeping the verdict on the model lets isMeshError answer later without repeating the check.
    model->setErrorFlag(hasError ? EF_FAULTY : EF_SOUND);
    out.push_back(std::move(model));
    return cutShort ? kCutShort : 0;
}

int ModelManagerImpl::load3mf(ModelPtrs& out, bool& hasError, const QString& path, const std::string& name)
{
    std::vector<std::shared_ptr<MeshModel>> models;
    // The parser delivers finished models with their error flags set or unset, so no mesh check is
    // run here.
    if (_3mfParser().loadModels(models, path) != 0)
    {
        std::printf("Fail To Load Models From File(%s)!\n", utf8(path).c_str());
        return 1;
    }
    for (const auto& model : models)
    {
        // All models of one file get the same name, that of the file.
        model->mesh()->name = name;
        // One faulty model is enough to mark the whole file, and a later sound one does not clear
        // the mark.
        hasError = hasError || model->errorFlag() == EF_FAULTY;
        out.push_back(model);
    }
    return 0;
}

int ModelManagerImpl::loadSlcFile(ModelPtrs& out, const std::string& path, const std::string& name,
                                  ProgressCallback cb, void* user)
{
    // Declared outside the try block, so a read that throws leaves it null and takes the same way
    // out as a missing file.
    std::shared_ptr<cwmesh::slc_data_t> contour;
    try
    {
        contour = cwmesh::MeshLoader::loadSlcModel(path, cb, user);
    }
    catch (const std::ios_base::failure&)
    {
        // A truncated file is as unreadable as a missing one.
    }
    if (!contour)
        return 1;
    contour->name = name;
    auto model = std::make_shared<SlcModel>();
    model->setData(std::make_shared<RenderSlcData>(contour));
    out.push_back(std::move(model));
    return 0;
}

int ModelManagerImpl::loadAnaglyphImage(ModelPtr& out, bool& hasError, const QImage& image, const QString& path,
                                        const AnaglyphParam& param, ProgressCallback cb, void* user)
{
    // Set before the guarded part, so the caller has a defined value even when building the relief
    // throws.
    hasError = false;
    // A large picture at a fine spacing can exhaust memory: that is a result, 2, like the
    // other loads give.
    return guarded(
        [&]
        {
            std::shared_ptr<cwmesh::Mesh> mesh = ModelLoader::getReliefImageMesh(image, param, cb, user);
            if (!mesh)
            {
                std::printf("Fail To Make Relief From Image!\n");
                return 1;
            }
            // Named like a model loaded from a file, after the picture it was made from.
            mesh->name = modelNameOf(path);
            // The relief builders make closed meshes.
            auto model = std::make_shared<MeshModel>(mesh);
            model->setErrorFlag(EF_SOUND);
            // `out` and the last path change together at the end; a failure before this point
            // leaves both alone.
            out = std::move(model);
            m_lastModelFile = path;
            return 0;
        });
}

int ModelManagerImpl::loadGcode(GcodeId& out, const QString& path, ProgressCallback cb, void* user)
{
    const std::string file = utf8(path);
    const std::string ext = PublicFunc::getFileExt(file);
    // Untyped because it can hold either preview class. The caller must cast it back by the type
    // in `out`: SvgModel for SVG, GcodeModel for GCODE, which includes X3G files.
    void* model = nullptr;
    std::int32_t kind = GcodeId::GCODE;
    const char* failure = nullptr;
    // Only the G-code branch fills this, so svgx and x3g failures end in the general result 1.
    int read = 0;
    if (ext == "gcode" || ext == "g" || ext == "gx")
    {
        model = ModelLoader::getGcodeModel(out.frameMode, file, cb, user, CCT_COMPUTE_UNLESS_GX, &read);
        failure = "Fail To Load Gcode Model(%s)!\n";
    }
    else if (ext == "svgx")
    {
        model = ModelLoader::getSvgModel(file, cb, user);
        kind = GcodeId::SVG;
        failure = "Fail To Load Svg Model(%s)!\n";
    }
    else if (ext == "x3g")
    {
        model = ModelLoader::getX3GModel(file, cb, user);
        failure = "Fail To Load X3G Model(%s)!\n";
    }
    else
    {
        std::printf("Unknown File Type(%s)\n", ext.c_str());
        return 4;
    }
    // Written on failure too, as null, so the caller never keeps an old pointer. The type changes
    // on success alone.
    out.model = model;
    if (!model)
    {
        // Each format set above takes exactly one string, the path.
        std::printf(failure, file.c_str());
        return read == GcodeParser::noMotion ? kNoPrint : 1;
    }
    out.type = kind;
    return 0;
}

bool ModelManagerImpl::isPrintFile(const QString& path)
{
    const std::string file = utf8(path);
    const std::string ext = PublicFunc::getFileExt(file);
    // G-code is searched for motion without building a preview, which is the cheaper test.
    if (ext == "gcode" || ext == "g" || ext == "gx")
        return GcodeParser::holdsMotion(file);
    if (ext != "svgx" && ext != "x3g")
        return false;
    // The other kinds are read whole, as the preview reads them.
    GcodeId id;
    if (loadGcode(id, path, nullptr, nullptr) != 0)
        return false;
    // An SVG file counts once it has parsed, while an X3G file must also hold at least one layer.
    // The answer is taken before the model is deleted.
    const bool shown = id.type == GcodeId::SVG || static_cast<GcodeModel*>(id.model)->layerCount() > 0;
    // The model belongs to this function after the load, and a void pointer cannot be deleted: it
    // has to go back to the class it was created as.
    if (id.type == GcodeId::SVG)
        delete static_cast<SvgModel*>(id.model);
    else
        delete static_cast<GcodeModel*>(id.model);
    return shown;
}

// --- saving

int ModelManagerImpl::saveMesh(const QString& path, const ModelPtrs& models, bool withSupports, bool binary,
                               ProgressCallback cb, void* user)
{
    // 3MF has a way of its own, because there supports can be merged into the model they hold up
    // instead of being written as separate meshes.
    if (QFileInfo(path).suffix().toLower() == "3mf")
        return save3mf(path, models, withSupports);
    return guarded(
        [&]
        {
            MeshInstances meshes;
            for (const ModelPtr& model : models)
                if (model)
                    appendPlacedMeshes(meshes, model);
            // A second pass, so all models come before all supports: models A and B are listed as
            // A, B, supports of A, supports of B.
            for (const ModelPtr& model : models)
                if (model && withSupports)
                    appendSupportMeshes(meshes, model);
            return saveMesh(path, meshes, binary, cb, user);
        });
}

int ModelManagerImpl::saveSupport(const QString& path, const ModelPtrs& models, bool binary, ProgressCallback cb,
                                  void* user)
{
    return guarded(
        [&]
        {
            MeshInstances meshes;
            // Only the supports are collected; the models themselves are left out of the file.
            for (const ModelPtr& model : models)
                if (model)
                    appendSupportMeshes(meshes, model);
            return saveMesh(path, meshes, binary, cb, user);
        });
}

int ModelManagerImpl::saveMesh(const QString& path, const MeshInstances& meshes, bool binary, ProgressCallback cb,
                               void* user)
{
    const std::string ext = extensionOf(path);
    // Also the common end of the overloads that gather meshes from models, which call this from
    // inside their own guard.
    return guarded(
        [&]
        {
            // "cwm" can be written here although the list of supported mesh extensions does not
            // offer it.
            if (ext == "stl" || ext == "obj" || ext == "cwm")
                return cwmesh::MeshLoader::saveMesh(utf8(path), meshes, binary, cb, user);
            // The list is written as it comes, without merging. The format choice and the progress
            // callback do not apply to this writer.
            if (ext == "3mf")
                return _3mfParser().saveModels(meshes, path);
            std::printf("Unsupport File Type(%s)!\n", ext.c_str());
            return 4;
        });
}

int ModelManagerImpl::save3mf(const QString& path, const ModelPtrs& models, bool withSupports)
{
    return guarded(
        [&]
        {
            // While supports are being edited, the settings in work decide; in other render modes
            // the stored ones do.
            const SupportCache* cache = Singleton<SupportCache>::instance();
            const support::SupportParam& settings =
                scene()->renderMode() == RM_SUPPORT_EDIT ? cache->workingSupportParam() : cache->supportParam();
            // Line supports are never merged into their model.
            const bool merge = withSupports && settings.type != support::Line;
            MeshInstances meshes;
            for (const ModelPtr& model : models)
            {
                if (!model)
                    continue;
                // Plates and columns are no mesh models: they are added as they are and never
                // merged with supports.
                const auto mesh = PublicFunc::modelToMeshModel(model);
                if (!mesh)
                {
                    appendPlacedMeshes(meshes, model);
                    continue;
                }
                // The model itself is the first part, so more than one part means that supports
                // were added.
                MeshInstances parts{{mesh->mesh(), mesh->fullTransformedMatrix(true)}};
                if (merge)
                    appendSupportMeshes(parts, model);
                std::shared_ptr<cwmesh::Mesh> merged = parts.size() > 1 ? mergeMeshes(parts) : nullptr;
                // Merged vertices are already in their placed positions and therefore go with a
                // default matrix. An unmerged mesh keeps its own matrix, which the writer still
                // has to apply.
                meshes.push_back(merged ? std::make_pair(merged, cwmesh::Matrix4()) : parts.front());
            }
            return _3mfParser().saveModels(meshes, path);
        });
}

std::shared_ptr<cwmesh::Mesh> ModelManagerImpl::mergeMeshes(const MeshInstances& meshes)
{
    if (meshes.empty())
        return nullptr;
    // A first pass counts, so the lists below are allocated once. Null meshes are skipped in both
    // passes.
    std::size_t vertexCount = 0;
    std::size_t indexCount = 0;
    for (const auto& placed : meshes)
    {
        if (!placed.first)
            continue;
        vertexCount += placed.first->vertices.size();
        indexCount += placed.first->indices.size();
    }
    auto merged = std::make_shared<cwmesh::Mesh>();
    merged->vertices.reserve(vertexCount);
    merged->indices.reserve(indexCount);
    for (const auto& [mesh, matrix] : meshes)
    {
        if (!mesh)
            continue;
        // Indices count from the start of their own mesh and must move up by the vertices already
        // present. After a mesh of 8 vertices, index 3 of the next one becomes 11. The base has to
        // be read before that mesh's vertices are added.
        const auto base = std::uint32_t(merged->vertices.size());
        for (const cwmesh::Vector3& v : mesh->vertices)
            merged->vertices.push_back(matrix * v);
        // Marks where this mesh begins, so a flip touches its triangles alone. Mirroring along x
        // has determinant -1, and triangle 0 1 2 becomes 0 2 1.
        const std::size_t first = merged->indices.size();
        for (std::uint32_t i : mesh->indices)
            merged->indices.push_back(i + base);
        // A mirroring placement turns the triangles inside out unless two corners swap.
        if (matrix.determinant() < 0.0f)
            for (std::size_t t = first; t + 2 < merged->indices.size(); t += 3)
                std::swap(merged->indices[t + 1], merged->indices[t + 2]);
    }
    // The placement turns the faces too, so the stored normals no longer fit.
    merged->generateNormal();
    return merged;
}

int ModelManagerImpl::saveSlc(const QString& path, const ModelPtr& model, ProgressCallback cb, void* user)
{
    const auto slc = PublicFunc::modelToSlcModel(model);
    // A model without contour data has nothing to write: the result is 0 and no file is made.
    if (!slc || !slc->data())
        return 0;
    return guarded(
        [&]
        {
            return cwmesh::MeshLoader::saveSlcModel(slc->data()->data(), utf8(path), slc->fullTransformedMatrix(true),
                                                    cb, user);
        });
}

int ModelManagerImpl::getPrintTimeAndMaterial(const QString& path, float switchTime, float& time,
                                              float& rightMaterial, float& leftMaterial)
{
    const std::string file = utf8(path);
    const std::string ext = PublicFunc::getFileExt(file);
    if (ext != "gcode" && ext != "g" && ext != "gx")
    {
        std::printf("Unknown File Type(%s)\n", ext.c_str());
        return 4;
    }
    // Needed by the loader's signature only; the frame mode that counts below is the scene's.
    FrameMode scratch = FM_SINGLE;
    // The model exists just for its figures and is freed on return. The three outputs are written
    // on success alone.
    std::unique_ptr<GcodeModel> model(ModelLoader::getGcodeModel(scratch, file, nullptr, nullptr, CCT_COMPUTE));
    if (!model)
    {
        std::printf("Fail To Load Model(%s)!\n", file.c_str());
        return 1;
    }
    time = model->getTimeConsume();
    if (PublicFunc::getFileExt(model->fileName()) != "gx")
        time += float(model->extruderSwitchTimes()) * switchTime / 60.0f;
    // The right head's figure is read first because the left one may be a copy of it. With 12 on
    // the right, any mode but FM_SINGLE reports 12 for the left as well.
    rightMaterial = model->getExtrusionConsume(ET_RIGHT);
    // Duplicate and mirror printing print both copies from the same file.
    leftMaterial = scene()->frameMode() != FM_SINGLE ? rightMaterial : model->getExtrusionConsume(ET_LEFT);
    return 0;
}

// --- extension lists

QStringList ModelManagerImpl::getSupprotedMeshExt()
{
    // Lower case and without a dot, the form loadModel compares with. It reads slc as well, which
    // has a list of its own below.
    return {"stl", "obj", "3mf"};
}

QStringList ModelManagerImpl::getSupprotedGcodeExt()
{
    // Other programs name their G-code files with the longer extension; the reader is the same.
    return {"g", "gcode"};
}

QStringList ModelManagerImpl::getSupprotedGcodeExtEx()
{
    // Kept apart from plain G-code because such a file brings its own estimate; loadGcode reads
    // both with the same parser.
    return {"gx"};
}

QStringList ModelManagerImpl::getSupprotedDlpExt()
{
    return {"svgx"};
}

QStringList ModelManagerImpl::getSupportedSlcExt()
{
    return {"slc"};
}

QStringList ModelManagerImpl::getSupprotedX3GExt()
{
    return {"x3g"};
}

QString ModelManagerImpl::getLastModelFile()
{
    // The path of the last mesh, contour or relief picture that gave a model. Loading a print
    // preview does not change it.
    return m_lastModelFile;
}

// --- mesh check and repair

bool ModelManagerImpl::isMeshError(const std::shared_ptr<cwmesh::Mesh>& mesh)
{
    // Stays false for a null mesh and when the check throws, and both count as an error.
    bool sound = false;
    // A check that cannot answer must not pass a mesh that may need repair.
    const int result = guarded(
        [&]
        {
            sound = mesh && isClosedAndOriented(*mesh);
            return 0;
        });
    return result != 0 || !sound;
}

// Works on directed edges: a closed surface with one winding uses each edge exactly once in each
// direction. The tetrahedron 0 2 1, 0 1 3, 1 2 3, 2 0 3 has 12 directed edges in 6 opposite pairs
// and passes; without one face, three edges lack their partner. Vertices are compared by index and
// not by position, so two vertices at the same place do not join faces.
bool ModelManagerImpl::isClosedAndOriented(const cwmesh::Mesh& mesh)
{
    const std::vector<std::uint32_t>& indices = mesh.indices;
    const std::size_t vertexCount = mesh.vertices.size();
    // The loops below read indices in threes and count vertices in 32 bits, so other sizes are
    // refused first.
    if (indices.empty() || indices.size() % 3 != 0 || vertexCount >= UINT32_MAX)
        return false;
    // Outgoing edges grouped by their first vertex: start[v] .. start[v + 1] in `targets`.
    std::vector<std::uint32_t> start(vertexCount + 2, 0);
    for (std::size_t t = 0; t < indices.size(); t += 3)
    {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // The range test must come before the counting, which uses the indices as positions in
        // `start`. A face that repeats a corner has no proper edges and fails the mesh.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount || a == b || b == c || a == c)
            return false;
        // Each face gives one outgoing edge to each corner. Counting two places ahead leaves room
        // for the running sums and for the fill that follows.
        ++start[a + 2];
        ++start[b + 2];
        ++start[c + 2];
    }
    // After this, start[v + 1] is the first free place for vertex v. With 2, 3 and 1 outgoing
    // edges, `start` goes from 0 0 2 3 1 to 0 0 2 5 6.
    for (std::size_t v = 2; v < start.size(); ++v)
        start[v] += start[v - 1];
    std::vector<std::uint32_t> targets(indices.size());
    // Each edge stored moves start[v + 1] on by one, until it marks the end of v's group. The
    // example ends as 0 2 5 6 6, so vertex 1 owns places 2 to 4.
    for (std::size_t t = 0; t < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            targets[start[indices[t + k] + 1]++] = indices[t + (k + 1) % 3];
    const auto edgesOf = [&](std::uint32_t v)
    { return std::make_pair(targets.begin() + start[v], targets.begin() + start[v + 1]); };
    for (std::uint32_t v = 0; v < vertexCount; ++v)
    {
        const auto [first, last] = edgesOf(v);
        // Sorting puts equal targets side by side for the test below and allows the binary search
        // of the last pass, so all groups must be sorted before that pass starts.
        std::sort(first, last);
        // A repeated target means that two faces run along the same edge in the same direction:
        // either a neighbour is wound the wrong way or more than two faces meet there.
        if (std::adjacent_find(first, last) != last)
            return false;
    }
    // Each edge distinct, so each reverse found is found exactly once.
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        for (auto [it, last] = edgesOf(v); it != last; ++it)
        {
            // For an edge from v to another vertex, v must be among the targets of that vertex. If
            // it is not, the edge is an open border.
            const auto [first, end] = edgesOf(*it);
            if (!std::binary_search(first, end, v))
                return false;
        }
    return true;
}

int ModelManagerImpl::repairMesh(const ModelPtrs& models, ProgressCallback cb, void* user)
{
    std::printf("Repair Mesh\n");
    // Results gather here first, so the stored ones stay untouched until it is known how the run
    // ended.
    RepairRun run;
    const int thrown = guarded(
        [&]
        {
            // Models of other kinds are passed over.
            for (const ModelPtr& model : models)
                if (auto mesh = PublicFunc::modelToMeshModel(model))
                    repairOne(mesh, cb, user, run);
            return 0;
        });
    if (thrown != 0)
        run.result = thrown;
    std::printf("End repair Mesh\n");
    // Only a repair that succeeded as a whole is offered to updateMesh.
    for (const ModelPtr& model : models)
    {
        // Earlier results of these models are dropped even when this run failed, so updateMesh
        // cannot apply an outdated repair. The inserts below rely on it too, as they would keep an
        // old entry.
        const auto mesh = PublicFunc::modelToMeshModel(model);
        m_repairedMeshes.erase(mesh);
        m_unchangedByRepair.erase(mesh);
        m_leftOpenByRepair.erase(mesh);
    }
    if (run.result == 0)
    {
        // Moved rather than copied, since the meshes can be large and `run` ends with this
        // function.
        for (auto& entry : run.repaired)
            m_repairedMeshes[entry.first] = std::move(entry.second);
        m_unchangedByRepair.insert(run.unchanged.begin(), run.unchanged.end());
        m_leftOpenByRepair.insert(run.leftOpen.begin(), run.leftOpen.end());
    }
    return run.result;
}

void ModelManagerImpl::repairOne(const std::shared_ptr<MeshModel>& model, ProgressCallback cb, void* user,
                                 RepairRun& run)
{
    // Outlives the block below, at whose end the repair object is freed before the result is
    // converted, so the two do not add up in memory.
    cwrepair::_s_mesh_data out;
    {
        cwrepair::_s_mesh_data data;
        constructRepairMeshData(data, model);
        cwrepair::RepairModel repair(data);
        // Lets go of the input arrays before the long repair starts.
        data = cwrepair::_s_mesh_data();
        if (repair.repairAuto(out, cb, user) != 0)
        {
            std::printf("Repair Model Fail\n");
            // The loop in repairMesh still goes on to the next model, but this result keeps it
            // from storing any mesh of the run.
            run.result = 1;
        }
        // Noted even when the faces turn out unchanged, so the caller can still tell which shells
        // stayed open.
        if (!repair.shellsLeftOpen().empty())
            run.leftOpen[model] = repair.shellsLeftOpen();
    }
    // The result is built apart from the model, whose own mesh stays as it is until updateMesh is
    // called.
    cwmesh::Mesh mesh;
    convertRepairMesh(mesh, out);
    // Faces given back as they were, or none (which updateMesh would not put in): the
    // model keeps its mesh, and the caller can tell that its faults remain.
    if (mesh.indices.empty() || (model->mesh() && sameFaces(*model->mesh(), mesh)))
    {
        run.unchanged.insert(model);
        return;
    }
    // The plane found for the broken mesh may lean on faces the repair changed.
    cwmesh::Plane plane;
    const bool found = !mesh.indices.empty() && cwmesh::MeshLevel::getLevelPlane(mesh, plane);
    mesh.setMaxPlane(restingPlane(found, plane));
    run.repaired[model] = std::move(mesh);
}

void ModelManagerImpl::constructRepairMeshData(cwrepair::_s_mesh_data& data, const std::shared_ptr<MeshModel>& model)
{
    // Without a mesh the data stay empty, and the repair gets nothing to work on.
    if (!model || !model->mesh())
        return;
    const cwmesh::Mesh& mesh = *model->mesh();
    // The repair code takes flat lists: vertex i lies at places 3i to 3i + 2. The indices can be
    // passed on unchanged because they count vertices, not floats.
    data.vertices.reserve(mesh.vertices.size() * 3);
    for (const cwmesh::Vector3& v : mesh.vertices)
        data.vertices.insert(data.vertices.end(), {v.x, v.y, v.z});
    data.normals.reserve(mesh.normals.size() * 3);
    for (const cwmesh::Vector3& n : mesh.normals)
        data.normals.insert(data.normals.end(), {n.x, n.y, n.z});
    data.indices = mesh.indices;
}

void ModelManagerImpl::convertRepairMesh(cwmesh::Mesh& mesh, const cwrepair::_s_mesh_data& data)
{
    const std::size_t vertexCount = data.vertices.size() / 3;
    const std::uint32_t largest =
        data.indices.empty() ? 0 : *std::max_element(data.indices.begin(), data.indices.end());
    // An index beyond the vertices would read past the list. The mesh is left empty instead, which
    // repairOne then notes as unchanged.
    if (!data.indices.empty() && largest >= vertexCount)
    {
        std::printf("Repair output refers to vertex %u of %zu\n", unsigned(largest), vertexCount);
        return;
    }
    for (std::size_t i = 0; i + 2 < data.normals.size(); i += 3)
        mesh.normals.emplace_back(data.normals[i], data.normals[i + 1], data.normals[i + 2]);
    const auto vertexAt = [&](std::size_t i)
    { return cwmesh::Vector3(data.vertices[3 * i], data.vertices[3 * i + 1], data.vertices[3 * i + 2]); };
    // When the highest index used is the last vertex, as with 8 vertices and index 7, both lists
    // are taken over in their order and need no renumbering.
    if (vertexCount > 0 && largest == vertexCount - 1)
    {
        mesh.indices = data.indices;
        mesh.vertices.reserve(vertexCount);
        for (std::size_t i = 0; i < vertexCount; ++i)
            mesh.vertices.push_back(vertexAt(i));
    }
    else
    {
        // Repair left vertices no triangle uses: keep the used ones in the order of first use.
        std::unordered_map<std::uint32_t, std::uint32_t> renumbered(vertexCount);
        mesh.indices.reserve(data.indices.size());
        for (std::uint32_t old : data.indices)
        {
            // The number offered is the next free one, and emplace keeps the old number of a
            // vertex already met. Triangles 7 2 9 and 9 2 4 become 0 1 2 and 2 1 3, with four
            // vertices kept.
            const auto [it, added] = renumbered.emplace(old, std::uint32_t(mesh.vertices.size()));
            if (added)
                mesh.vertices.push_back(vertexAt(old));
            mesh.indices.push_back(it->second);
        }
    }
    // The normals of the repair are used when there is exactly one per triangle; any other count
    // means they do not fit, and new ones are made.
    if (mesh.normals.size() != mesh.triangleCount())
        mesh.generateNormal();
}

bool ModelManagerImpl::updateMesh(const ModelPtrs& models)
{
    for (const ModelPtr& model : models)
    {
        const auto mesh = PublicFunc::modelToMeshModel(model);
        // Models without a waiting repair are skipped, so calling this twice applies a result
        // once.
        const auto entry = m_repairedMeshes.find(mesh);
        if (!mesh || entry == m_repairedMeshes.end())
            continue;
        cwmesh::Mesh& repaired = entry->second;
        if (!repaired.vertices.empty() && !repaired.indices.empty())
        {
            // In place, so every holder of the mesh, undo steps included, sees the repair.
            cwmesh::Mesh& shared = *mesh->mesh();
            // The swap leaves the old arrays in the stored entry, which frees them when it is
            // erased below. The normals and the resting plane belong to the new faces and must
            // change with them.
            shared.vertices.swap(repaired.vertices);
            shared.indices.swap(repaired.indices);
            shared.normals.swap(repaired.normals);
            shared.maxPlane = repaired.maxPlane;
            // The faces have changed under the drawing lists, so the model must be told before it
            // is drawn again.
            mesh->updateMesh();
            // Checked again instead of taken as sound, because a repair can leave shells open.
            mesh->setErrorFlag(isMeshError(mesh->mesh()) ? EF_FAULTY : EF_SOUND);
            // The marked edges were found on the old faces and no longer match.
            mesh->clearErrorEdges();
        }
        m_repairedMeshes.erase(entry);
    }
    return true;
}

bool ModelManagerImpl::isMeshError(const ModelPtr& model)
{
    const auto mesh = PublicFunc::modelToMeshModel(model);
    // The check applies to triangle meshes; other models report no error.
    if (!mesh)
        return false;
    // A stored verdict is used as it stands, so code that changes a mesh has to set the flag
    // again, as updateMesh does.
    if (mesh->errorFlag() != EF_UNCHECKED)
        return mesh->errorFlag() == EF_FAULTY;
    const bool faulty = isMeshError(mesh->mesh());
    mesh->setErrorFlag(faulty ? EF_FAULTY : EF_SOUND);
    return faulty;
}

// --- queries

int ModelManagerImpl::removeMesh(const ModelPtr& model)
{
    if (model)
        scene()->removeModel(model);
    return 0;
}

ExtruderType ModelManagerImpl::getMeshExtruder(const ModelPtr& model)
{
    return model ? model->extruder() : ET_NONE;
}

bool ModelManagerImpl::setMeshExtruder(const ModelPtr& model, const ExtruderType& e)
{
    if (model)
        model->setExtruder(e);
    // Tells whether the scene has an update waiting, not whether this call changed anything.
    return scene()->updateType() != UT_NONE;
}

ModelPtrs ModelManagerImpl::getExtruderTypeMesh(const ExtruderType& e, bool topOnly)
{
    // A list of its own, so the filter below takes nothing out of the scene.
    ModelPtrs models = scene()->getModel(topOnly);
    // ET_NONE asks for all models and not for those without a head.
    if (e != ET_NONE)
        models.erase(std::remove_if(models.begin(), models.end(),
                                    [e](const ModelPtr& m) { return m->extruder() != e; }),
                     models.end());
    return models;
}

ModelPtrs ModelManagerImpl::getSlcModel(bool topOnly)
{
    ModelPtrs models = scene()->getModel(topOnly);
    models.erase(std::remove_if(models.begin(), models.end(),
                                [](const ModelPtr& m) { return !PublicFunc::modelToSlcModel(m); }),
                 models.end());
    return models;
}

ModelPtrs ModelManagerImpl::getScaffoldModel()
{
    return scene()->getScaffoldModels();
}

bool ModelManagerImpl::isExtruderUsed(const ExtruderType& e)
{
    // A model without a head prints with the right one.
    const ModelPtrs models = scene()->getModel(false);
    return std::any_of(models.begin(), models.end(),
                       [e](const ModelPtr& m)
                       { return m->extruder() == e || (e == ET_RIGHT && m->extruder() == ET_NONE); });
}

int ModelManagerImpl::getSupportCount(const ModelPtr& model)
{
    return model ? int(model->supports().size()) : 0;
}

int ModelManagerImpl::getModelType(const ModelPtr& model)
{
    // 1 stands for a contour model, 0 for the other kinds.
    return PublicFunc::modelToSlcModel(model) ? 1 : 0;
}

bool ModelManagerImpl::repairChangedNothing(const ModelPtr& model)
{
    // Speaks of the last repair that succeeded for this model; without one the answer is false.
    return m_unchangedByRepair.count(PublicFunc::modelToMeshModel(model)) != 0;
}

std::vector<cwrepair::ShellLeftOpen> ModelManagerImpl::repairShellsLeftOpen(const ModelPtr& model)
{
    // An empty list can mean that no shell stayed open or that no result is stored for the model.
    const auto entry = m_leftOpenByRepair.find(PublicFunc::modelToMeshModel(model));
    return entry == m_leftOpenByRepair.end() ? std::vector<cwrepair::ShellLeftOpen>() : entry->second;
}

void ModelManagerImpl::removeUnrenderableModel()
{
    // Each from its own level: a model left on a lower level would fail at every repaint.
    for (ScaffoldInfo& level : scene()->m_scaffolds)
    {
        // Copied because removeModel changes the level's own list, which would upset a loop
        // running over it.
        const ModelPtrs models = level.models;
        for (const ModelPtr& model : models)
            if (model->isUnrenderable())
                scene()->removeModel(level, model);
    }
}

int ModelManagerImpl::getGcodeLayerCount()
{
    // The G-code preview is asked first here and in the getters below, so it wins if both are set.
    // Without a preview the count is 0.
    if (const GcodeModel* gcode = scene()->m_gcodeModel)
        return int(gcode->layerCount());
    if (const SvgModel* svg = scene()->m_svgModel)
        return int(svg->layerCount());
    return 0;
}

int ModelManagerImpl::getGcodeCurrentLayer()
{
    // The G-code model counts one higher than the index returned here: its 5 is reported as 4. The
    // SVG model's value is passed on as it is, and -1 means no preview.
    if (const GcodeModel* gcode = scene()->m_gcodeModel)
        return int(gcode->currentLayer()) - 1;
    if (const SvgModel* svg = scene()->m_svgModel)
        return int(svg->currentLayer());
    return -1;
}

void ModelManagerImpl::setGcodeCurrentLayer(unsigned int layer)
{
    // The model takes a signed number, so larger values are held at the limit: 3000000000 becomes
    // 2147483647 instead of turning negative.
    if (GcodeModel* gcode = scene()->m_gcodeModel)
        gcode->setCurrentLayer(int(std::min(layer, unsigned(INT32_MAX))));
    if (SvgModel* svg = scene()->m_svgModel)
        svg->setCurrentLayer(layer);
}

float ModelManagerImpl::getGcodePrintTime(float switchTime)
{
    if (const GcodeModel* gcode = scene()->m_gcodeModel)
    {
        // The switch time is divided by 60 before it is added: 30 head changes at 10 each add 300
        // / 60 = 5 to the time.
        float time = gcode->getTimeConsume();
        // A .gx header's time already holds the head changes.
        if (PublicFunc::getFileExt(gcode->fileName()) != "gx")
            time += float(gcode->extruderSwitchTimes()) * switchTime / 60.0f;
        return time;
    }
    if (const SvgModel* svg = scene()->m_svgModel)
        return svg->getTimeConsume();
    return 0.0f;
}

float ModelManagerImpl::getGcodePrintMaterial(const ExtruderType& e)
{
    if (const GcodeModel* gcode = scene()->m_gcodeModel)
        return gcode->getExtrusionConsume(e);
    // An SVG preview has a single material figure, so the extruder asked for makes no difference.
    if (const SvgModel* svg = scene()->m_svgModel)
        return svg->getMaterialConsume();
    return 0.0f;
}

} // namespace graph
