/*
 * Saves the scene as a project file and reads such files of thirteen later versions and the oldest
 * one back into a Project. Saving collects each distinct mesh or contour set once, then streams
 * header, thumbnails, info record, shared geometry and levels through a Writer, and puts the
 * result in place only when it is complete. Opening takes the version from the first 64 bytes and
 * picks one of four parsers, which share the helpers for meshes, layers and supports. The parsers
 * fill a Project and leave the scaffolds in the scene alone; applyProject must follow to show it.
 * Parsers rely on m_fileVersion, and pass support settings on through m_supportParam.
 */
#include "ProjectManagerImpl.h"
#include "SceneAccess.h"

#include "BaseFrame.h"
#include "CommandManager.h"
#include "GcodeModel.h"
#include "MeshIO.h"
#include "MeshModel.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "RenderSlcData.h"
#include "ReplacingFile.h"
#include "SaveAside.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "SlcModel.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"
#include "SupportGenerator.h"
#include "SupportStructure.h"
#include "SvgModel.h"

#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <unordered_map>

#include <sys/stat.h>

namespace graph
{

namespace
{

const char* const kLogFile = "src/ProjectManagerImpl";
// The text header has a fixed width, and the parsers start their ProjectInput at this offset
// because openProject has already consumed these bytes.
constexpr int kHeaderText = 64;
// 14 bytes of bitmap file header plus 40 bytes of info header, exactly what Writer::image puts
// before the pixels.
constexpr int kBmpHeader = 54;
// Items per read or write of vertices and indices; progress is reported between blocks, so it sets
// how often the callback runs for a large mesh.
constexpr std::size_t kBlock = 500;
// Bytes of a mesh record without its name and arrays: kind, name length, vertex count, index count
// and check state, 4 bytes each.
constexpr std::int64_t kMeshRecordMin = 20;
// Kind, name length, layer count, unit flag, layer thickness and minimum z, 4 bytes each; the name
// and the layers come on top.
constexpr std::int64_t kSlcRecordMin = 24;
constexpr std::int64_t kLevelRecord = 16;
constexpr std::int64_t kPlateRecord = 16;
// A 64-byte matrix follows the column parameters, which leaves 32 bytes for them. They are stored
// as they lie in memory, so changing ScaffoldSupportParam changes the file format.
constexpr std::int64_t kColumnRecord = 96;
// Five 4-byte fields and a 64-byte matrix: 20 + 64 = 84.
constexpr std::int64_t kModelRecord = 84;
// Two 1-byte flags, seven 4-byte fields and a 64-byte matrix: 2 + 28 + 64 = 94. The points follow
// at 12 bytes each.
constexpr std::int64_t kSupportRecord = 94;

// Header prefixes and the versions they name, tried in this order.
const std::pair<const char*, int> kVersions[] = {
    {"#Valdemarix42 ", 4200}, {"#Valdemarix41 ", 4100}, {"#Valdemarix40 ", 4000}, {"#Valdemarix39 ", 3900},
    {"#Valdemarix38 ", 3800}, {"#Valdemarix37 ", 3700}, {"#Valdemarix36 ", 3600}, {"#Valdemarix35 ", 3500},
    {"#Valdemarix34 ", 3400}, {"#Valdemarix33 ", 3300}, {"#Valdemarix32 ", 3200}, {"#Valdemarix31 ", 3100},
    {"#Valdemarix3 ", 3000},  {"#Valdemarix ", 2000},
};

void report(ProgressCallback progress, void* user, int percent)
{
    if (progress)
        progress(percent, user);
}

// The address of the geometry serves as its identity: models holding the same mesh or contour data
// get the same key and share one stored record. A null key means the model has nothing to store,
// and such a model is left out of the file.
const void* modelDataKey(const Model& model)
{
    if (const auto* mesh = dynamic_cast<const MeshModel*>(&model))
        return mesh->mesh().get();
    if (const auto* slc = dynamic_cast<const SlcModel*>(&model))
        return slc->data() ? slc->data()->data().get() : nullptr;
    return nullptr;
}

// Other programs expect the bit count of the stored 4-byte pixels.
QImage storedThumbnail(const QImage& image)
{
    if (image.isNull() || image.sizeInBytes() <= 0)
        return QImage();
    // Both formats take 4 bytes a pixel, so rows need no padding and sizeInBytes can be used as
    // the bitmap's pixel size.
    const auto format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // A bitmap with a positive height keeps its bottom row first, hence the vertical flip.
    return image.convertToFormat(format).mirrored(false, true);
}

// Must agree with what Writer::image emits, because readers skip by this number. An image of 100
// by 50 pixels gives 20000 + 54 = 20054; a null image gives 0 and writes no bytes.
std::int64_t thumbnailSize(const QImage& stored)
{
    return stored.isNull() ? 0 : stored.sizeInBytes() + kBmpHeader;
}

void pre(const std::shared_ptr<Support>& s, std::vector<std::shared_ptr<Support>>& list)
{
    list.push_back(s);
    for (const auto& child : s->children())
        pre(child, list);
}

// Lists a support before its children. The file names a parent by its position in this list, and
// the reader accepts only a parent that came earlier, so another order would turn children into
// roots on loading.
std::vector<std::shared_ptr<Support>> preOrder(const Model& model)
{
    std::vector<std::shared_ptr<Support>> list;
    for (const auto& s : model.supports())
        pre(s, list);
    return list;
}

// Mirrors Writer::slc byte for byte. A 3-letter name and one layer with one contour of 4 points
// give 24 + 3 + 4 + 4 + 32 = 67.
std::int64_t slcBytes(const cwmesh::slc_data_t& data)
{
    std::int64_t bytes = kSlcRecordMin + static_cast<std::int64_t>(data.name.size());
    for (const auto& layer : data.layers)
    {
        bytes += 4;
        for (const auto& contour : layer)
            bytes += 4 + 8 * static_cast<std::int64_t>(contour.size());
    }
    return bytes;
}

// Nothing here reads the pictures: they are for other programs.
void skipThumbnails(ProjectInput& in)
{
    const auto size1 = in.get<std::int32_t>("a thumbnail size");
    const auto size2 = in.get<std::int32_t>("a thumbnail size");
    if (size1 < 0 || size2 < 0)
        throw ProjectFileError("a negative thumbnail size");
    // Widened before adding, since two large 32-bit sizes would overflow an int.
    in.skip(static_cast<std::int64_t>(size1) + size2, "the thumbnails");
}

std::string localTime()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d %I:%M:%S", &local);
    return text;
}

} // namespace

// --- writing

struct ProjectManagerImpl::Writer
{
    ProjectOutput out;
    // Expected size of the whole file; it serves only to turn the output position into a
    // percentage.
    std::int64_t total;
    ProgressCallback progress;
    void* user;

    void step() { report(progress, user, calcPercent(out.position(), total)); }

    void header(std::int64_t size1, std::int64_t size2)
    {
        char text[kHeaderText] = {};
        const std::string s = std::string("#Valdemarix") + "42" + " Project File: " + localTime();
        // The text takes 45 of the 64 bytes and the rest stays 0. The space after the version
        // number matters, as getVersionNum matches it as part of the prefix.
        std::memcpy(text, s.data(), std::min<std::size_t>(s.size(), kHeaderText));
        out.write(text, kHeaderText);
        out.put(static_cast<std::int32_t>(size1));
        out.put(static_cast<std::int32_t>(size2));
    }

    // Writes a complete bitmap file into the stream: the 14-byte file header, the 40-byte info
    // header, then the pixels. The field widths and their order are fixed by the bitmap format.
    void image(const QImage& stored)
    {
        if (stored.isNull())
            return;
        const auto pixels = static_cast<std::uint32_t>(stored.sizeInBytes());
        out.write("BM", 2);
        out.put<std::uint32_t>(pixels + kBmpHeader);
        out.put<std::uint32_t>(0);
        // Offset of the pixels from the start of this bitmap, not of the project file.
        out.put<std::uint32_t>(kBmpHeader);
        out.put<std::uint32_t>(40);
        out.put<std::int32_t>(stored.width());
        out.put<std::int32_t>(stored.height());
        out.put<std::uint16_t>(1);
        out.put<std::uint16_t>(32);
        out.put<std::uint32_t>(0);
        out.put<std::uint32_t>(pixels);
        out.put<std::int32_t>(stored.dotsPerMeterX());
        out.put<std::int32_t>(stored.dotsPerMeterY());
        out.put<std::uint32_t>(0);
        out.put<std::uint32_t>(0);
        out.write(stored.constBits(), pixels);
    }

    void projectInfo(int modelDataCount, int levelCount)
    {
        const Scene* s = scene();
        ProjectInfo info;
        info.modelDataCount = modelDataCount;
        info.levelCount = levelCount;
        info.frameMode = s->frameMode();
        info.primeTowerShown = s->isPrimeTowerShow();
        info.primeTowerSize = s->primeTowerSize();
        info.primeTowerThickness = s->primeTowerThickness();
        info.primeTowerX = s->primeTowerPosition().x;
        info.primeTowerY = s->primeTowerPosition().y;
        // Stored as one raw block, with the padding bytes zeroed by their initialisers.
        // parserProject reads the same 32 bytes field by field, so the two must change together.
        out.put(info);
    }

    // Writes the array in runs of at most kBlock items so that progress moves within a large mesh:
    // 1200 vertices go out as 500, 500 and 200. An empty array writes nothing.
    template <typename T> void blocks(const std::vector<T>& items)
    {
        for (std::size_t i = 0; i < items.size(); i += kBlock)
        {
            out.write(items.data() + i, sizeof(T) * std::min(kBlock, items.size() - i));
            step();
        }
    }

    void mesh(const MeshModel& model)
    {
        const cwmesh::Mesh& m = *model.mesh();
        // The kind that getModelData dispatches on: 0 for a mesh, 1 for contours.
        out.put<std::int32_t>(0);
        out.name(m.name);
        out.put(static_cast<std::uint32_t>(m.vertices.size()));
        out.put(static_cast<std::uint32_t>(m.indices.size()));
        out.put<std::int32_t>(model.errorFlag());
        // Only vertices and indices are stored; normals and the bounding box are computed again by
        // getMeshBody.
        blocks(m.vertices);
        blocks(m.indices);
    }

    void slc(const cwmesh::slc_data_t& data)
    {
        out.put<std::int32_t>(1);
        out.name(data.name);
        out.put(static_cast<std::uint32_t>(data.layers.size()));
        // The unit flag. Any value but 0 makes getSlcModel keep the coordinates unscaled, which
        // fits points written as they are held.
        out.put<std::int32_t>(1);
        out.put(data.layerThickness);
        out.put(data.minZ);
        for (const auto& layer : data.layers)
        {
            out.put(static_cast<std::uint32_t>(layer.size()));
            for (const auto& contour : layer)
            {
                out.put(static_cast<std::uint32_t>(contour.size()));
                out.write(contour.data(), contour.size() * sizeof(cwmesh::Vector2));
            }
            step();
        }
    }

    // The order of this list is the numbering that model records refer to, so it must be written
    // exactly as getModelDataMap built it.
    void modelData(const ModelData& map)
    {
        for (const auto& model : map.models)
        {
            // The map holds only models with a key, so one that is not a MeshModel is an SlcModel
            // with data; the static_cast and the dereferences below rest on that.
            if (const auto* m = dynamic_cast<const MeshModel*>(model.get()))
                mesh(*m);
            else
                slc(*static_cast<const SlcModel&>(*model).data()->data());
        }
    }

    // Field order is the contract with getSupportStructure. The parent is a position in the
    // model's pre-order list, or -1 for a support that stands directly on the model's list.
    void support(const Support& s, int parent)
    {
        out.put(s.topContact());
        out.put(s.bottomOnModel());
        const Support::Param& p = s.param();
        out.put(p.type);
        out.put(p.postDiameter);
        out.put(p.tipDiameter);
        out.put(p.baseDiameter);
        out.put(p.ballDiameter);
        out.put<std::int32_t>(parent);
        out.put(static_cast<std::int32_t>(s.points().size()));
        out.matrix(s.transform());
        out.write(s.points().data(), s.points().size() * sizeof(cwmesh::Vector3));
    }

    // Writes the model's fixed part and then its supports in pre-order, so that the parent of each
    // is already known to the reader.
    void model(const Model& m, const ModelData& map)
    {
        const auto supports = preOrder(m);
        out.put<std::int32_t>(dynamic_cast<const MeshModel*>(&m) ? 0 : 1);
        out.put<std::int32_t>(m.sequence());
        // Cannot miss: level passes only models with a key, and the map was built from the same
        // levels.
        out.put<std::int32_t>(map.index.at(modelDataKey(m)));
        out.put<std::int32_t>(m.extruder());
        out.put(static_cast<std::int32_t>(supports.size()));
        out.matrix(m.fullTransformedMatrix(false));
        // From support to its place in the list. With root A, its child B and a second root C, the
        // places are 0, 1 and 2 and the stored parents are -1, 0 and -1.
        std::unordered_map<const Support*, int> position;
        for (std::size_t i = 0; i < supports.size(); ++i)
            position[supports[i].get()] = static_cast<int>(i);
        for (const auto& s : supports)
        {
            const auto parent = position.find(s->getParentSupport().get());
            support(*s, parent == position.end() || !s->getParentSupport() ? -1 : parent->second);
        }
    }

    void level(const ScaffoldInfo& level, const ModelData& map)
    {
        // Models without data are dropped before the count is written, since the reader takes
        // exactly as many model records as the count says.
        std::vector<const Model*> models;
        for (const auto& m : level.models)
            if (modelDataKey(*m))
                models.push_back(m.get());
        out.put(level.baseHeight);
        // The plate record is present only when this flag is 1; the reader decides by the flag
        // whether to expect its 16 bytes.
        out.put<std::int32_t>(level.plane ? 1 : 0);
        out.put(static_cast<std::int32_t>(level.columns.size()));
        out.put(static_cast<std::int32_t>(models.size()));
        if (level.plane)
        {
            const ScaffoldPlaneParam& p = level.plane->planeParam();
            out.put(p.height);
            out.put(p.thickness);
            out.put(p.reserved);
            out.put(p.kind);
        }
        for (const auto& column : level.columns)
        {
            out.put(column->supportParam());
            out.matrix(column->fullTransformedMatrix(false));
        }
        for (const Model* m : models)
            model(*m, map);
    }
};

// Gives each distinct piece of geometry a number in order of first use and keeps one model to
// write it from. Models using meshes A, B and A yield two entries, with A at 0 and B at 1. Models
// without a key are passed over.
ProjectManagerImpl::ModelData ProjectManagerImpl::getModelDataMap(const std::vector<ScaffoldInfo>& levels)
{
    ModelData map;
    for (const auto& level : levels)
        for (const auto& model : level.models)
        {
            const void* key = modelDataKey(*model);
            // The size before the push is the index the model is about to get; emplace fails for a
            // key already seen, so a repeat adds nothing.
            if (key && map.index.emplace(key, static_cast<int>(map.models.size())).second)
                map.models.push_back(model);
        }
    return map;
}

// Adds up the file size before anything is written, since percentages need the total at the first
// step. It follows the layout of Writer, so a field added there belongs here too; a project
// without models, levels or thumbnails comes to 64 + 8 + 32 = 104.
std::int64_t ProjectManagerImpl::calcWriteSize(const std::vector<ScaffoldInfo>& levels, const ModelData& map,
                                               std::int64_t size2, std::int64_t size1)
{
    std::int64_t total = kHeaderText + 8 + size1 + size2 + sizeof(ProjectInfo);
    for (const auto& model : map.models)
    {
        if (const auto* m = dynamic_cast<const MeshModel*>(model.get()))
            total += kMeshRecordMin + static_cast<std::int64_t>(m->mesh()->name.size()) +
                     12 * static_cast<std::int64_t>(m->mesh()->vertices.size()) +
                     4 * static_cast<std::int64_t>(m->mesh()->indices.size());
        else
            total += slcBytes(*static_cast<const SlcModel&>(*model).data()->data());
    }
    for (const auto& level : levels)
    {
        total += kLevelRecord + (level.plane ? kPlateRecord : 0) +
                 kColumnRecord * static_cast<std::int64_t>(level.columns.size());
        for (const auto& model : level.models)
        {
            total += kModelRecord;
            for (const auto& s : preOrder(*model))
                total += kSupportRecord + 12 * static_cast<std::int64_t>(s->points().size());
        }
    }
    return total;
}

// Converts the thumbnails first because their stored sizes go into the header ahead of the pixels.
// Geometry is written before the levels, whose models refer to it by index. There is no error
// return: failures have to surface as exceptions of the stream, which writeFile enables.
void ProjectManagerImpl::writeProject(std::ostream& out, const std::vector<ScaffoldInfo>& levels,
                                      const QImage& thumbnail1, const QImage& thumbnail2,
                                      ProgressCallback progress, void* user)
{
    const QImage image1 = storedThumbnail(thumbnail1);
    const QImage image2 = storedThumbnail(thumbnail2);
    const ModelData map = getModelDataMap(levels);
    const auto size1 = thumbnailSize(image1);
    const auto size2 = thumbnailSize(image2);
    Writer w{ProjectOutput(out), calcWriteSize(levels, map, size2, size1), progress, user};
    w.header(size1, size2);
    w.image(image1);
    w.image(image2);
    w.projectInfo(static_cast<int>(map.models.size()), static_cast<int>(levels.size()));
    w.step();
    w.modelData(map);
    for (const auto& level : levels)
        w.level(level, map);
    report(progress, user, 100);
}

// --- reading

void ProjectManagerImpl::generateNormal(cwmesh::Mesh& mesh)
{
    cwmesh::generateFaceNormals(mesh.normals, mesh.vertices, mesh.indices);
}

// Reads v vertices and i indices and checks them before anything uses them. The counts come as
// 64-bit values from unsigned 32-bit fields, so v * 12 + i * 4 cannot overflow. Every file version
// ends up here for its meshes.
std::shared_ptr<cwmesh::Mesh> ProjectManagerImpl::getMeshBody(ProjectInput& in, const std::string& name,
                                                              std::int64_t v, std::int64_t i,
                                                              ProgressCallback progress, void* user)
{
    // With this check the block loops always have an element to take the address of.
    if (v == 0 || i == 0)
        throw ProjectFileError("a mesh without vertices or indices");
    if (i % 3 != 0)
        throw ProjectFileError("a mesh index count not of whole triangles");
    // The whole body's size, 12 bytes a vertex and 4 an index, is put to the input before the
    // arrays are allocated.
    in.count(v * 12 + i * 4, 1, "mesh size");
    auto mesh = std::make_shared<cwmesh::Mesh>(name);
    mesh->vertices.resize(static_cast<std::size_t>(v));
    mesh->indices.resize(static_cast<std::size_t>(i));
    // Position plus the bytes left is the end of the input, which spares passing the file size
    // down.
    const std::int64_t total = in.position() + in.left();
    for (std::int64_t k = 0; k < v; k += kBlock)
    {
        in.read(&mesh->vertices[k], 12 * std::min<std::int64_t>(kBlock, v - k), "the vertices");
        report(progress, user, calcPercent(in.position(), total));
    }
    for (std::int64_t k = 0; k < i; k += kBlock)
    {
        in.read(&mesh->indices[k], 4 * std::min<std::int64_t>(kBlock, i - k), "the indices");
        report(progress, user, calcPercent(in.position(), total));
    }
    // Has to come before the normals, which look vertices up by index.
    for (std::uint32_t index : mesh->indices)
        if (index >= v)
            throw ProjectFileError("a vertex index " + std::to_string(index) + " beyond the vertices");
    generateNormal(*mesh);
    mesh->updateBoundingBox();
    return mesh;
}

// Reads what follows the kind field of a mesh record, in the order Writer::mesh wrote it.
std::shared_ptr<MeshModel> ProjectManagerImpl::getMesh(ProjectInput& in, ProgressCallback progress,
                                                       void* user)
{
    const std::string name = in.name("a mesh name");
    const std::int64_t v = in.get<std::uint32_t>("a vertex count");
    const std::int64_t i = in.get<std::uint32_t>("an index count");
    const auto flag = in.get<std::int32_t>("a mesh check state");
    auto model = std::make_shared<MeshModel>(getMeshBody(in, name, v, i, progress, user));
    // Only the two known results are taken over; any other stored value counts as unchecked, so no
    // undefined enum value gets in.
    model->setErrorFlag(flag == EF_FAULTY || flag == EF_SOUND ? static_cast<ErrorFlag>(flag) : EF_UNCHECKED);
    return model;
}

// Reads nested counts and points: layers, contours in each, points in each. Each count is put to
// the input with the least an element can take before a vector is sized: 4 bytes for a layer or
// contour, which is its own count, and 8 for a point.
void ProjectManagerImpl::getLayers(ProjectInput& in, cwmesh::slc_data_t& data, std::int64_t layers,
                                   float scale, ProgressCallback progress, void* user)
{
    const std::int64_t total = in.position() + in.left();
    data.layers.resize(static_cast<std::size_t>(in.count(layers, 4, "layer count")));
    for (auto& layer : data.layers)
    {
        layer.resize(
            static_cast<std::size_t>(in.count(in.get<std::uint32_t>("a contour count"), 4, "contour count")));
        for (auto& contour : layer)
        {
            contour.resize(
                static_cast<std::size_t>(in.count(in.get<std::uint32_t>("a point count"), 8, "point count")));
            in.read(contour.data(), 8 * static_cast<std::int64_t>(contour.size()), "the contour points");
            // Scaling touches only the points; layer thickness and minimum z are kept as the
            // caller read them.
            for (auto& p : contour)
                p = cwmesh::Vector2(p.x * scale, p.y * scale);
        }
        report(progress, user, calcPercent(in.position(), total));
    }
}

std::shared_ptr<SlcModel> ProjectManagerImpl::makeSlcModel(const std::shared_ptr<cwmesh::slc_data_t>& data)
{
    auto model = std::make_shared<SlcModel>();
    model->setData(std::make_shared<RenderSlcData>(data));
    return model;
}

std::shared_ptr<SlcModel> ProjectManagerImpl::getSlcModel(ProjectInput& in, ProgressCallback progress,
                                                          void* user)
{
    auto data = std::make_shared<cwmesh::slc_data_t>();
    data->name = in.name("a contour name");
    const std::int64_t layers = in.get<std::uint32_t>("a layer count");
    // With flag 0 the points are multiplied by 25.4, so a stored x of 2 becomes 50.8.
    const float scale = in.get<std::int32_t>("a unit flag") == 0 ? 25.4f : 1.0f;
    data->layerThickness = in.get<float>("a layer thickness");
    data->minZ = in.get<float>("a minimum z");
    getLayers(in, *data, layers, scale, progress, user);
    return makeSlcModel(data);
}

// Returns the geometry in file order, so that a position in the vector is the index used by the
// model records. These models are templates: getLevel places duplicates of them.
std::vector<ModelPtr> ProjectManagerImpl::getModelData(ProjectInput& in, std::int64_t count,
                                                       ProgressCallback progress, void* user)
{
    std::vector<ModelPtr> models;
    for (std::int64_t k = 0; k < count; ++k)
    {
        const auto kind = in.get<std::int32_t>("a model-data kind");
        if (kind == 0)
            models.push_back(getMesh(in, progress, user));
        else if (kind == 1)
            models.push_back(getSlcModel(in, progress, user));
        else
            throw ProjectFileError("an unknown model-data kind " + std::to_string(kind));
    }
    return models;
}

// Builds the generator's settings from the type and four diameters a support keeps; everything
// else is fixed here because the file does not store it. ballThreshold decides when a ball counts:
// a diameter of 0.0005 has none at the threshold 0.001 used for the mesh, but has one at the
// threshold 0 used for the remembered settings.
support::SupportParam ProjectManagerImpl::convertParam(const std::shared_ptr<Support>& support,
                                                       float ballThreshold)
{
    const Support::Param& p = support->param();
    support::SupportParam param;
    param.type = static_cast<support::SupportType>(p.type);
    param.overhangAngle = 45.0f;
    param.stationSpace = 3.6f;
    param.layerHeight = 0.2f;
    param.tipInset = true;
    param.touchPlatformOnly = true;
    param.linkPillars = false;
    param.hasBallDiameter = p.ballDiameter > ballThreshold;
    param.skipLayerOpening = false;
    param.baseZOffset = 0.1f;
    param.postDiameter = p.postDiameter;
    param.tipDiameter = p.tipDiameter;
    param.ballDiameter = p.ballDiameter;
    param.baseDiameter = p.baseDiameter;
    param.segments = 16;
    param.tipLayers = 3;
    param.baseLayers = 2;
    param.liftHeight = 0.0f;
    return param;
}

// Rebuilds the supports of one model: reads each record, generates its mesh, which the file does
// not hold, and links it to its parent or to the model. Used from version 3800 on, where each
// support carries its own settings.
void ProjectManagerImpl::getSupportStructure(ProjectInput& in, std::int64_t count, const ModelPtr& model)
{
    // The smallest record has two points: 94 + 24 = 118 bytes.
    in.count(count, kSupportRecord + 24, "support count");
    std::vector<std::shared_ptr<Support>> supports;
    support::SupportGenerator generator;
    for (std::int64_t k = 0; k < count; ++k)
    {
        auto s = std::make_shared<Support>();
        s->setParentModel(model, false);
        support::SupportStructure data;
        data.topContact = in.get<std::uint8_t>("a support flag");
        data.bottomContact = in.get<std::uint8_t>("a support flag");
        Support::Param p;
        p.type = in.get<std::int32_t>("a support type");
        p.postDiameter = in.get<float>("a support diameter");
        p.tipDiameter = in.get<float>("a support diameter");
        p.baseDiameter = in.get<float>("a support diameter");
        p.ballDiameter = in.get<float>("a support diameter");
        const auto parent = in.get<std::int32_t>("a support parent");
        const auto points = in.get<std::int32_t>("a support point count");
        const cwmesh::Matrix4 transform = in.matrix("a support transform");
        // Also catches a negative count before it is turned into a size.
        if (points < 2)
            throw ProjectFileError("a support of " + std::to_string(points) + " points");
        data.points.resize(static_cast<std::size_t>(in.count(points, 12, "support point count")));
        in.read(data.points.data(), 12 * static_cast<std::int64_t>(points), "the support points");
        // Set twice on purpose: convertParam reads the settings back from the support, and only
        // then can the meshes be generated and stored with the second call.
        s->setData(data, p);
        data.meshes = generator.getSupportMeshInfo(data, convertParam(s, 0.001f));
        s->setData(data, p);
        // Only an earlier record can be the parent: anything else would make a support its own ancestor.
        if (parent >= 0 && parent < k)
        {
            supports[parent]->addChild(s);
            s->setParentSupport(supports[parent]);
        }
        else
            model->addSupport(s);
        // The support has no children yet, as those come in later records with transforms of their
        // own.
        s->translate(transform);
        supports.push_back(s);
    }
    // The settings of the model's first support are remembered for openProject to hand to
    // SupportCache. Each call overwrites them, so the last model with supports decides.
    if (!supports.empty())
        m_supportParam = convertParam(supports.front(), 0.0f);
}

// Reads the part of a level that versions from 3900 on share and returns the model count. It
// leaves the input at the first model record, whose layout depends on the version and is the
// caller's business.
std::int64_t ProjectManagerImpl::getLevelHead(ProjectInput& in, ScaffoldInfo& level)
{
    level.baseHeight = in.get<float>("a level base height");
    const auto plate = in.get<std::int32_t>("a plate flag");
    const auto columns = in.count(in.get<std::int32_t>("a column count"), kColumnRecord, "column count");
    // The bound of 84 bytes holds for both layouts, since a model record of the older one takes at
    // least 108.
    const auto models = in.count(in.get<std::int32_t>("a model count"), kModelRecord, "model count");
    if (plate > 0)
    {
        ScaffoldPlaneParam p;
        p.height = in.get<float>("a plate height");
        p.thickness = in.get<float>("a plate thickness");
        p.reserved = in.get<float>("a plate field");
        p.kind = in.get<std::int32_t>("a plate kind");
        // The plate's width and depth are not in the file; they come from the current frame, or
        // are 0 without one.
        const BaseFrame* frame = scene()->baseFrame();
        level.plane =
            std::make_shared<ScaffoldPlane>(frame ? frame->width() : 0.0f, frame ? frame->depth() : 0.0f);
        level.plane->setPlaneParam(p);
    }
    for (std::int64_t k = 0; k < columns; ++k)
    {
        auto column = std::make_shared<ScaffoldSupport>();
        column->setSupportParam(in.get<ScaffoldSupportParam>("a column"));
        column->setInitMatrix(in.matrix("a column placement"));
        level.columns.push_back(column);
    }
    return models;
}

// Reads a level of version 4200. A model record holds only placement, extruder and supports, and
// names its geometry by index into data, which therefore has to be complete before the first level
// is read.
void ProjectManagerImpl::getLevel(ProjectInput& in, ScaffoldInfo& level, const std::vector<ModelPtr>& data,
                                  ProgressCallback progress, void* user)
{
    const std::int64_t models = getLevelHead(in, level);
    for (std::int64_t k = 0; k < models; ++k)
    {
        const auto kind = in.get<std::int32_t>("a model kind");
        const auto sequence = in.get<std::int32_t>("a sequence number");
        const auto index = in.get<std::int32_t>("a mesh index");
        const auto extruder = in.get<std::int32_t>("an extruder");
        const auto supports = in.get<std::int32_t>("a support count");
        const cwmesh::Matrix4 placement = in.matrix("a model placement");
        if (index < 0 || index >= static_cast<std::int64_t>(data.size()))
            throw ProjectFileError("a mesh index " + std::to_string(index) + " naming no model data");
        // The kind is stored both with the geometry and with the model; a mismatch means the index
        // points at the wrong record.
        const bool isMesh = dynamic_cast<const MeshModel*>(data[index].get()) != nullptr;
        if (isMesh != (kind == 0))
            throw ProjectFileError("a model of kind " + std::to_string(kind) + " on other model data");
        // Several records may name the same index, so each gets its own copy to carry its
        // sequence, placement, extruder and supports.
        ModelPtr model = data[index]->duplicate();
        model->setSequence(sequence);
        model->setInitMatrix(placement);
        // A value other than left or right becomes ET_NONE instead of being cast unchecked.
        model->setExtruder(extruder == ET_LEFT || extruder == ET_RIGHT ? static_cast<ExtruderType>(extruder)
                                                                       : ET_NONE,
                           false);
        if (supports != 0)
        {
            getSupportStructure(in, supports, model);
            report(progress, user, calcPercent(in.position(), in.position() + in.left()));
        }
        level.models.push_back(model);
    }
}

// Parser for version 4200. Damaged input leaves as a ProjectFileError for openProject to catch;
// the return value is always 0.
int ProjectManagerImpl::parserProject(Project& project, std::istream& stream, std::int64_t fileSize,
                                      ProgressCallback progress, void* user)
{
    ProjectInput in(stream, fileSize, kHeaderText);
    skipThumbnails(in);
    ProjectInfo& info = project.info;
    info.modelDataCount = in.get<std::int32_t>("the model-data count");
    info.levelCount = in.get<std::int32_t>("the level count");
    info.frameMode = in.get<std::int32_t>("the frame mode");
    // Read as a byte and compared, so that any non-zero value gives a proper bool; the 3 padding
    // bytes are then skipped.
    info.primeTowerShown = in.get<std::uint8_t>("the prime tower flag") != 0;
    in.skip(3, "the project info");
    info.primeTowerSize = in.get<float>("the prime tower size");
    info.primeTowerThickness = in.get<float>("the prime tower wall");
    info.primeTowerX = in.get<float>("the prime tower position");
    info.primeTowerY = in.get<float>("the prime tower position");
    // applyProject casts this number to FrameMode, so it has to be in range here.
    if (info.frameMode < FM_SINGLE || info.frameMode > FM_MIRROR)
        info.frameMode = FM_SINGLE;
    // A project without levels is valid: the info is kept, the geometry is not read, and the
    // result has no levels.
    if (project.info.levelCount == 0)
    {
        std::printf("no scaffold in project\n");
        return 0;
    }
    const auto levels = in.count(project.info.levelCount, kLevelRecord, "level count");
    const auto count = in.count(project.info.modelDataCount, kMeshRecordMin, "model-data count");
    report(progress, user, calcPercent(in.position(), fileSize));
    const std::vector<ModelPtr> data = getModelData(in, count, progress, user);
    project.levels.resize(static_cast<std::size_t>(levels));
    for (auto& level : project.levels)
        getLevel(in, level, data, progress, user);
    return 0;
}

// --- the older versions

namespace
{

// The field has 16 bytes; the 17th stays 0 and ends a name that fills it completely.
std::string fixedName(ProjectInput& in)
{
    char text[17] = {};
    in.read(text, 16, "a model name");
    return text; // a name without its 0 ends with the field
}

// Settings for files that do not store them in a common block: those before 3100, where
// getSupports300 replaces the diameters, and those from 3800 on, where each support has its own.
support::SupportParam defaultSupportParam()
{
    support::SupportParam param;
    param.type = support::Tree;
    param.overhangAngle = 45.0f;
    param.stationSpace = 3.6f;
    param.layerHeight = 0.2f;
    param.tipInset = true;
    param.touchPlatformOnly = true;
    param.baseZOffset = 0.1f;
    param.postDiameter = 2.0f;
    param.tipDiameter = 0.6f;
    param.ballDiameter = 0.8f;
    param.baseDiameter = 3.6f;
    param.segments = 16;
    param.tipLayers = 3;
    param.baseLayers = 2;
    return param;
}

cwmesh::Vector3 normalised(cwmesh::Vector3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned as it is, which avoids dividing by 0; along then yields the
    // starting point itself.
    return length > 0.0f ? cwmesh::Vector3(v.x / length, v.y / length, v.z / length) : v;
}

// Steps against the direction: from (0, 0, 10) with direction (0, 0, 1) and t = 3 it arrives at
// (0, 0, 7).
cwmesh::Vector3 along(const cwmesh::Vector3& p, const cwmesh::Vector3& d, float t)
{
    return {p.x - t * d.x, p.y - t * d.y, p.z - t * d.z};
}

// The path of a support as 3000 stored it: a top and a bottom point, each with a direction
// and a length.
std::vector<cwmesh::Vector3> path300(const float* v)
{
    const cwmesh::Vector3 top(v[1], v[2], v[3]);
    const cwmesh::Vector3 bottom(v[9], v[10], v[11]);
    // A top lower than twice v[0] leaves no room for bends, so the support drops straight to z =
    // 0. With v[0] = 2 and a top at 3, 3 - 4 is negative and two points result.
    if (top.z - 2.0f * v[0] < -0.001f)
        return {top, cwmesh::Vector3(top.x, top.y, 0.0f)};
    float t = v[7];
    // A bottom above the plate uses the length of the top end; one on the plate uses its own,
    // v[15].
    float b = bottom.z > 0.001f ? v[7] : v[15];
    const float h = top.z - bottom.z;
    // When both end pieces together are longer than the height, they shrink in proportion: h = 4,
    // t = 3 and b = 5 give f = 0.5, so t = 1.5 and b = 2.5, which add up to 4.
    if (h - (t + b) < -0.001f && t + b > 0.0f)
    {
        const float f = h / (t + b);
        t *= f;
        b *= f;
    }
    return {top, along(top, normalised({v[4], v[5], v[6]}), t),
            along(bottom, normalised({v[12], v[13], v[14]}), b), bottom};
}

} // namespace

// Reads the settings block that files from 3100 up to, but not including, 3800 hold once for all
// supports. Outside that range it consumes no bytes and returns the defaults. The callers must
// call it at the right place in the stream even when no model has supports, or everything after it
// would be misread.
support::SupportParam ProjectManagerImpl::getSupportParamInfo(ProjectInput& in)
{
    support::SupportParam param = defaultSupportParam();
    if (m_fileVersion < PROJECT_FILE_VERSION_310 || m_fileVersion >= PROJECT_FILE_VERSION_380)
        return param;
    std::int32_t type = 0;
    // From 3200 on the block has two more fields, the type at its start and line at its end;
    // before that the type is 0.
    if (m_fileVersion >= PROJECT_FILE_VERSION_320)
        type = in.get<std::int32_t>("the support settings");
    param.segments = in.get<std::int32_t>("the support settings");
    const float post = in.get<float>("the support settings");
    param.tipDiameter = 2.0f * in.get<float>("the support settings");
    param.baseDiameter = 2.0f * in.get<float>("the support settings");
    const float line =
        m_fileVersion >= PROJECT_FILE_VERSION_320 ? in.get<float>("the support settings") : 0.0f;
    param.type = static_cast<support::SupportType>(type);
    param.postDiameter = 2.0f * (type == 1 ? line : post);
    param.hasBallDiameter = false;
    param.ballDiameter = 0.0f;
    return param;
}

// Supports of version 3000 are 17 floats each, 68 bytes, without parents or transforms; path300
// turns them into points, and all of them become direct supports of the model.
void ProjectManagerImpl::getSupports300(ProjectInput& in, std::int64_t count, const ModelPtr& model)
{
    in.count(count, 68, "support count");
    support::SupportParam param = defaultSupportParam();
    support::SupportGenerator generator;
    for (std::int64_t k = 0; k < count; ++k)
    {
        float v[17];
        in.read(v, sizeof v, "a support");
        // The first support's diameters apply to all supports of the model, although each record
        // has fields for them.
        if (k == 0)
        {
            param.postDiameter = v[0];
            param.tipDiameter = v[8];
            param.baseDiameter = v[16];
        }
        support::SupportStructure data;
        data.topContact = 1;
        data.bottomContact = 1;
        data.points = path300(v);
        data.meshes = generator.getSupportMeshInfo(data, param);
        auto s = std::make_shared<Support>(data, param);
        model->addSupport(s);
        s->setParentModel(model, false);
    }
}

// Handles the support records used before 3800, which take their settings from param. From 3200 on
// a support needs two points, and from 3400 on it has a transform, so the smallest record is 10
// bytes for 3100, 34 for 3200 and 98 for 3400.
void ProjectManagerImpl::getOldSupports(ProjectInput& in, std::int64_t count, const ModelPtr& model,
                                        const support::SupportParam& param)
{
    if (m_fileVersion < PROJECT_FILE_VERSION_310)
        return getSupports300(in, count, model);
    const bool transformed = m_fileVersion >= PROJECT_FILE_VERSION_340;
    const std::int64_t minPoints = m_fileVersion >= PROJECT_FILE_VERSION_320 ? 2 : 0;
    in.count(count, 10 + (transformed ? 64 : 0) + 12 * minPoints, "support count");
    support::SupportGenerator generator;
    // Left-out supports stay empty so that later parent indices keep their meaning.
    std::vector<std::shared_ptr<Support>> supports;
    for (std::int64_t k = 0; k < count; ++k)
    {
        support::SupportStructure data;
        data.topContact = in.get<std::uint8_t>("a support flag");
        data.bottomContact = in.get<std::uint8_t>("a support flag");
        const auto parent = in.get<std::int32_t>("a support parent");
        const std::int64_t points = in.get<std::uint32_t>("a support point count");
        const cwmesh::Matrix4 transform =
            transformed ? in.matrix("a support transform") : cwmesh::Matrix4::identity;
        if (points < minPoints)
            throw ProjectFileError("a support of " + std::to_string(points) + " points");
        data.points.resize(static_cast<std::size_t>(in.count(points, 12, "support point count")));
        in.read(data.points.data(), 12 * points, "the support points");
        // Possible only before 3200, where a record may have no points at all.
        if (points == 0)
        {
            supports.push_back(nullptr);
            continue;
        }
        data.meshes = generator.getSupportMeshInfo(data, param);
        auto s = std::make_shared<Support>();
        s->setParentModel(model, false);
        s->setData(data, param);
        // A support whose parent was left out is attached to the model instead.
        if (parent >= 0 && parent < k && supports[parent])
        {
            supports[parent]->addChild(s);
            s->setParentSupport(supports[parent]);
        }
        else
            model->addSupport(s);
        if (transformed)
            s->translate(transform);
        supports.push_back(s);
    }
}

// Parser for versions up to 3500, which know no levels, so everything goes into one. Meshes are
// stored with all headers first, then the support settings, then for each model its body and its
// supports; the bodies cannot be read before the last header.
int ProjectManagerImpl::parserProject_350(Project& project, std::istream& stream, std::int64_t fileSize,
                                          ProgressCallback progress, void* user)
{
    ProjectInput in(stream, fileSize, kHeaderText);
    project.levels.resize(1);
    ScaffoldInfo& level = project.levels[0];
    // Only 3500 stores a kind; in older files the models are meshes.
    const auto kind = m_fileVersion == 3500 ? in.get<std::int32_t>("the model kind") : 0;
    const auto count = in.get<std::int32_t>("the model count");
    // A contour project holds one model, with a position instead of a full placement.
    if (kind == 1)
    {
        in.skip(16, "the contour header");
        const float scale = in.get<std::int32_t>("a unit flag") == 0 ? 25.4f : 1.0f;
        auto data = std::make_shared<cwmesh::slc_data_t>();
        data->minZ = in.get<float>("a minimum z");
        data->layerThickness = in.get<float>("a layer thickness");
        const std::int64_t layers = in.get<std::uint32_t>("a layer count");
        const auto supports = in.get<std::int32_t>("a support count");
        float position[3];
        in.read(position, sizeof position, "the contour position");
        // The block lies between the position and the layers, so this read cannot be moved.
        m_supportParam = getSupportParamInfo(in);
        getLayers(in, *data, layers, scale, progress, user);
        ModelPtr model = makeSlcModel(data);
        // The position goes into the last column, which makes a pure translation.
        cwmesh::Matrix4 m = cwmesh::Matrix4::identity;
        m.m[0][3] = position[0];
        m.m[1][3] = position[1];
        m.m[2][3] = position[2];
        model->setInitMatrix(m);
        if (supports != 0)
            getOldSupports(in, supports, model, *m_supportParam);
        level.models.push_back(model);
        return 0;
    }
    if (kind != 0)
        throw ProjectFileError("Invalid model type (" + std::to_string(kind) + ")!");
    // The base is 16 bytes of name, two counts and a matrix: 16 + 8 + 64 = 88. Version 3000 adds
    // extruder and support count for 96, and 3300 adds the check state for 100. The reads below
    // test this size to know which fields exist.
    const std::int64_t headerBytes = m_fileVersion < PROJECT_FILE_VERSION_300 ? 88
                                     : m_fileVersion < 3300                   ? 96
                                                                              : 100;
    struct Header
    {
        std::string name;
        std::int64_t v = 0;
        std::int64_t i = 0;
        cwmesh::Matrix4 matrix;
        std::int32_t extruder = 0;
        std::int32_t supports = 0;
        std::int32_t state = 0;
    };
    std::vector<Header> headers(static_cast<std::size_t>(in.count(count, headerBytes, "model count")));
    for (Header& h : headers)
    {
        h.name = fixedName(in);
        h.v = in.get<std::uint32_t>("a vertex count");
        h.i = in.get<std::uint32_t>("an index count");
        h.matrix = in.matrix("a model placement");
        if (headerBytes >= 96)
        {
            h.extruder = in.get<std::int32_t>("an extruder flag");
            h.supports = in.get<std::int32_t>("a support count");
        }
        if (headerBytes >= 100)
            h.state = in.get<std::int32_t>("a mesh check state");
    }
    report(progress, user, calcPercent(in.position(), fileSize));
    m_supportParam = getSupportParamInfo(in);
    for (const Header& h : headers)
    {
        auto model = std::make_shared<MeshModel>(getMeshBody(in, h.name, h.v, h.i, progress, user));
        model->setInitMatrix(h.matrix);
        // These files store a flag, not an ExtruderType: 0 means right and anything else left.
        // Version 2000 has no such field, and its default of 0 gives right.
        model->setExtruder(h.extruder == 0 ? ET_RIGHT : ET_LEFT, false);
        model->setErrorFlag(h.state == EF_FAULTY || h.state == EF_SOUND ? static_cast<ErrorFlag>(h.state)
                                                                        : EF_UNCHECKED);
        if (h.supports != 0)
        {
            getOldSupports(in, h.supports, model, *m_supportParam);
            report(progress, user, calcPercent(in.position(), fileSize));
        }
        level.models.push_back(model);
    }
    return 0;
}

// Reads one model with its geometry inline, as versions 3600 to 4100 store it; nothing is shared
// between models. param matters only for files before 3800.
ModelPtr ProjectManagerImpl::getModel_410(ProjectInput& in, const support::SupportParam& param,
                                          ProgressCallback progress, void* user)
{
    const std::string name = fixedName(in);
    const auto kind = in.get<std::int32_t>("a model kind");
    const auto extruder = in.get<std::int32_t>("an extruder");
    const auto supports = in.get<std::int32_t>("a support count");
    const cwmesh::Matrix4 matrix = in.matrix("a model placement");
    ModelPtr model;
    if (kind == 0)
    {
        const std::int64_t v = in.get<std::uint32_t>("a vertex count");
        const std::int64_t i = in.get<std::uint32_t>("an index count");
        const auto state = in.get<std::int32_t>("a mesh check state");
        // These 4 bytes bring the mesh fields to 16, the same as the four contour fields below.
        in.skip(4, "a model record");
        auto mesh = std::make_shared<MeshModel>(getMeshBody(in, name, v, i, progress, user));
        mesh->setErrorFlag(state == EF_FAULTY || state == EF_SOUND ? static_cast<ErrorFlag>(state)
                                                                   : EF_UNCHECKED);
        mesh->setExtruder(extruder == ET_LEFT || extruder == ET_RIGHT ? static_cast<ExtruderType>(extruder)
                                                                      : ET_NONE,
                          false);
        model = mesh;
    }
    else
    {
        auto data = std::make_shared<cwmesh::slc_data_t>();
        const float scale = in.get<std::int32_t>("a unit flag") == 0 ? 25.4f : 1.0f;
        // Here minimum z precedes the thickness and the layer count comes last, unlike in
        // getSlcModel; the two layouts are easy to mix up.
        data->minZ = in.get<float>("a minimum z");
        data->layerThickness = in.get<float>("a layer thickness");
        const std::int64_t layers = in.get<std::uint32_t>("a layer count");
        getLayers(in, *data, layers, scale, progress, user);
        model = makeSlcModel(data);
    }
    model->setInitMatrix(matrix);
    if (supports != 0)
    {
        // From 3800 on every support record has its own settings, so the record layout changes
        // with the version, not only the source of the settings.
        if (m_fileVersion >= PROJECT_FILE_VERSION_380)
            getSupportStructure(in, supports, model);
        else
            getOldSupports(in, supports, model, param);
        report(progress, user, calcPercent(in.position(), in.position() + in.left()));
    }
    return model;
}

// Parser for versions 3600 to 3800: one level, with the model count stored ahead of the
// thumbnails, which exist from 3700 on.
int ProjectManagerImpl::parserProject_380(Project& project, std::istream& stream, std::int64_t fileSize,
                                          ProgressCallback progress, void* user)
{
    ProjectInput in(stream, fileSize, kHeaderText);
    project.levels.resize(1);
    const auto count = in.get<std::int32_t>("the model count");
    if (m_fileVersion >= 3700)
    {
        skipThumbnails(in);
    }
    const support::SupportParam param = getSupportParamInfo(in);
    // For 3800 the settings are just defaults, so they are not remembered; getSupportStructure
    // sets m_supportParam from the supports it reads.
    if (m_fileVersion < PROJECT_FILE_VERSION_380)
        m_supportParam = param;
    report(progress, user, calcPercent(in.position(), fileSize));
    // The smallest model record is 16 bytes of name, 12 of fields, a 64-byte matrix and 16 of
    // geometry fields: 108.
    for (std::int64_t k = 0, n = in.count(count, 108, "model count"); k < n; ++k)
        project.levels[0].models.push_back(getModel_410(in, param, progress, user));
    return 0;
}

// Parser for versions 3900 to 4100. Levels have the same head as in 4200, but their models carry
// geometry inline, and the level count stands before the thumbnails.
int ProjectManagerImpl::parserProject_410(Project& project, std::istream& stream, std::int64_t fileSize,
                                          ProgressCallback progress, void* user)
{
    ProjectInput in(stream, fileSize, kHeaderText);
    const auto levels = in.get<std::int32_t>("the level count");
    if (levels == 0)
    {
        std::printf("no scaffold in project\n");
        return 0;
    }
    skipThumbnails(in);
    ProjectInfo& info = project.info;
    if (m_fileVersion >= 4000)
        info.frameMode = in.get<std::int32_t>("the frame mode");
    if (info.frameMode < FM_SINGLE || info.frameMode > FM_MIRROR)
        info.frameMode = FM_SINGLE;
    if (m_fileVersion >= 4100)
    {
        // The flag takes 4 bytes here, against one byte and padding in 4200.
        info.primeTowerShown = in.get<std::int32_t>("the prime tower flag") != 0;
        info.primeTowerSize = in.get<float>("the prime tower size");
        info.primeTowerThickness = in.get<float>("the prime tower wall");
        info.primeTowerX = in.get<float>("the prime tower position");
        info.primeTowerY = in.get<float>("the prime tower position");
    }
    project.levels.resize(static_cast<std::size_t>(in.count(levels, kLevelRecord, "level count")));
    report(progress, user, calcPercent(in.position(), fileSize));
    // Reads nothing for these versions; it only supplies the argument getModel_410 asks for.
    const support::SupportParam param = getSupportParamInfo(in);
    for (auto& level : project.levels)
        for (std::int64_t k = 0, n = getLevelHead(in, level); k < n; ++k)
            level.models.push_back(getModel_410(in, param, progress, user));
    return 0;
}

// --- the manager

int ProjectManagerImpl::calcPercent(std::int64_t done, std::int64_t total)
{
    // Nothing to measure against gives 0 instead of a division by zero. The result is cut, not
    // rounded: 999 of 1000 is 99.
    if (total <= 0)
        return 0;
    return static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 100.0f);
}

// Expects at least kHeaderText readable bytes and copies them so that the text surely ends in 0.
// Each prefix ends in a space, which keeps "#Valdemarix3 " from matching a header of version 3500.
// Without a match the version is 0, which openProject refuses.
void ProjectManagerImpl::getVersionNum(const char* text)
{
    char header[kHeaderText + 1] = {};
    std::memcpy(header, text, kHeaderText);
    m_fileVersion = 0;
    for (const auto& entry : kVersions)
        if (std::strncmp(header, entry.first, std::strlen(entry.first)) == 0)
        {
            m_fileVersion = entry.second;
            return;
        }
}

void ProjectManagerImpl::setDirty(bool dirty)
{
    scene()->setDirty(dirty);
}

// Resets only the name, the flags and the prime tower; emptying the scene is the work of
// clearProject.
int ProjectManagerImpl::newProject()
{
    m_projectName = QStringLiteral("untitle.vxp");
    m_newProject = true;
    scene()->showPrimeTower(false);
    setDirty(false);
    return 0;
}

// Returns 0 on success, -1 for another extension, 1 if the file cannot be opened, 5 for an unknown
// version and 6 for damaged content. After the extension check, project is an empty Project until
// reading has succeeded; a wrong extension leaves it untouched.
int ProjectManagerImpl::openProject(ProjectPtr& project, const QString& path, ProgressCallback progress,
                                    void* user)
{
    const QString ext = path.contains('.') ? path.mid(path.lastIndexOf('.') + 1).toLower() : QString();
    const QByteArray file = path.toUtf8();
    if (ext != QLatin1String("vxp"))
    {
        PublicFunc::printLog(kLogFile, __LINE__, "Unknown File Type(%s)!\n", ext.toUtf8().constData());
        return -1;
    }
    project = std::make_shared<Project>();
    // A save of this project that was cut short left its unfinished copy beside it.
    SaveAside::removeLeftovers(path);
    std::ifstream in(file.constData(), std::ios::binary);
    if (!in)
    {
        PublicFunc::printLog(kLogFile, __LINE__, "Fail To Open File (%s)!\n", file.constData());
        return 1;
    }
    in.seekg(0, std::ios::end);
    const std::int64_t fileSize = in.tellg();
    in.seekg(0, std::ios::beg);
    char header[kHeaderText] = {};
    in.read(header, kHeaderText);
    getVersionNum(header);
    // A file shorter than the header makes the read fail and is treated as an unknown version,
    // whatever its few bytes say.
    if (!in)
        m_fileVersion = 0;
    if (m_fileVersion == 0 || m_fileVersion > 4200)
    {
        PublicFunc::printLog(kLogFile, __LINE__, "Fail To Open File (%s)!\nUnknown File Version (%i)!\n",
                             file.constData(), m_fileVersion);
        return 5;
    }
    // Otherwise the settings of a file opened earlier would be passed on for one that has no
    // supports.
    m_supportParam.reset();
    // The parsers fill a separate object, so a file that fails halfway never hands its partial
    // content to the caller.
    auto read = std::make_shared<Project>();
    try
    {
        if (m_fileVersion <= 3500)
            parserProject_350(*read, in, fileSize, progress, user);
        else if (m_fileVersion <= 3800)
            parserProject_380(*read, in, fileSize, progress, user);
        else if (m_fileVersion <= 4100)
            parserProject_410(*read, in, fileSize, progress, user);
        else
            parserProject(*read, in, fileSize, progress, user);
    }
    catch (const ProjectFileError& e)
    {
        PublicFunc::printLog(kLogFile, __LINE__, "Fail To Open File (%s)!\n%s\n", file.constData(), e.what());
        return 6;
    }
    project = read;
    // Empty when the file brought no support settings; the cache then keeps what it has.
    if (m_supportParam)
        Singleton<SupportCache>::instance()->setSupportParam(*m_supportParam);
    report(progress, user, 100);
    m_projectName = path;
    m_newProject = false;
    setDirty(false);
    return 0;
}

// Puts a project that was read into the scene. The flag is cleared as the last step, so whatever
// the setters do to it, the scene ends up unmodified.
int ProjectManagerImpl::applyProject(const ProjectPtr& project)
{
    if (!project)
        return -1;
    Scene* s = scene();
    s->resetScaffold(project->levels);
    const ProjectInfo& info = project->info;
    s->setFrameMode(static_cast<FrameMode>(info.frameMode));
    s->setPrimeTowerSize(info.primeTowerSize);
    s->setPrimeTowerThickness(info.primeTowerThickness);
    s->setPrimeTowerPosistion(cwmesh::Vector2(info.primeTowerX, info.primeTowerY));
    s->showPrimeTower(info.primeTowerShown);
    setDirty(false);
    return 0;
}

// Returns 0 without writing when nothing is to be saved. In preview isDirty is false, so this
// overload reports success there, while the one taking a path returns kNoCause.
int ProjectManagerImpl::saveProject(const QImage& thumbnail1, const QImage& thumbnail2,
                                    ProgressCallback progress, void* user)
{
    return isDirty() ? saveProject(m_projectName, thumbnail1, thumbnail2, progress, user) : 0;
}

int ProjectManagerImpl::writeFile(const std::string& path, const QImage& thumbnail1, const QImage& thumbnail2,
                                  ProgressCallback progress, void* user)
{
    // The old file stays until the new one is complete.
    SaveAside::removeLeftovers(QString::fromStdString(path));
    cwmesh::ReplacingFile file(path);
    // Cleared so that unwritten does not report an error left over from earlier calls.
    errno = 0;
    try
    {
        std::ofstream out;
        // From here every failed open, write or close throws, which lets writeProject do without
        // checks of its own.
        out.exceptions(std::ios::failbit | std::ios::badbit);
        if (file.open())
            out.open(file.writePath(), std::ios::binary | std::ios::trunc);
        else
            out.setstate(std::ios::failbit);
        writeProject(out, scene()->scaffolds(), thumbnail1, thumbnail2, progress, user);
        // Closing flushes the last buffered bytes and may fail too, so it belongs inside the try
        // and before commit.
        out.close();
    }
    catch (const std::ios_base::failure&)
    {
        return unwritten(path);
    }
    if (!file.commit())
        return unwritten(path);
    return 0;
}

// Read at once, before anything else may set errno: the user is told why.
int ProjectManagerImpl::unwritten(const std::string& path)
{
    const int cause = errno > 0 ? errno : kNoCause;
    PublicFunc::printLog(kLogFile, __LINE__, "Fail To Write File (%s): %s\n", path.c_str(),
                         cause > 0 ? std::strerror(cause) : "no reason given");
    return cause;
}

// Name, dirty flag and new-project flag change only after the file is complete; after a failure
// the project is still dirty under its old name. A non-zero result is an errno value or kNoCause.
int ProjectManagerImpl::saveProject(const QString& path, const QImage& thumbnail1, const QImage& thumbnail2,
                                    ProgressCallback progress, void* user)
{
    if (scene()->renderMode() == RM_PREVIEW)
    {
        PublicFunc::printLog(kLogFile, __LINE__, "Not Support To Save Gcode Model!\n");
        return kNoCause;
    }
    if (path.isEmpty())
    {
        PublicFunc::printLog(kLogFile, __LINE__, "None FileName\n");
        return kNoCause;
    }
    const int result = writeFile(path.toStdString(), thumbnail1, thumbnail2, progress, user);
    if (result != 0)
        return result;
    m_projectName = path;
    setDirty(false);
    m_newProject = false;
    return 0;
}

// Empties the scene and the undo commands and returns to model editing. The project name is not
// changed here.
int ProjectManagerImpl::clearProject()
{
    Scene* s = scene();
    Singleton<CommandManager>::instance()->clearCommand();
    s->setRenderMode(RM_MODEL_EDIT, true);
    s->clearScaffolds();
    s->setPreviewSupport(nullptr);
    s->setFrameMode(FM_SINGLE);
    Singleton<PickContainer>::instance()->reset();
    return 0;
}

// Tells whether there is something saveProject could write, so it is false in preview even if the
// scene has changed. hasUnsavedChanges reports the scene's flag in every mode.
bool ProjectManagerImpl::isDirty()
{
    const Scene* s = scene();
    return s->renderMode() != RM_PREVIEW && s->isDirty();
}

bool ProjectManagerImpl::hasUnsavedChanges()
{
    return scene()->isDirty();
}

// In preview the name is that of the shown G-code file, or else the SVG file, not of the project;
// with neither loaded a default name is returned.
QString ProjectManagerImpl::getProjectName()
{
    const Scene* s = scene();
    if (s->renderMode() != RM_PREVIEW)
        return m_projectName;
    if (s->gcodeModel())
        return QString::fromUtf8(s->gcodeModel()->fileName().c_str());
    if (s->svgModel())
        return QString::fromUtf8(s->svgModel()->fileName().c_str());
    return QStringLiteral("untitle.g");
}

} // namespace graph
