#include "_3mfParser.h"

#include "MeshModel.h"
#include "ReplacingFile.h"
#include "_3mfInputCheck.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace graph
{

using namespace NMR;

static_assert(sizeof(cwmesh::Vector3) == sizeof(MODELMESHVERTEX), "vertices are passed without conversion");
static_assert(sizeof(std::uint32_t[3]) == sizeof(MODELMESHTRIANGLE), "indices are passed without conversion");

namespace
{

// Millimetres per length unit of a 3MF model, by the library's unit value; values past the
// table are taken as millimetres.
constexpr float unitFactors[] = {0.001f, 1.0f, 10.0f, 25.4f, 304.8f, 1000.0f};

// Coordinates beyond this are not written, and no read places a mesh there; such vertices
// are taken as garbage.
constexpr float maxCoordinate = 1e9f;

bool isValidCoordinate(const cwmesh::Vector3& p)
{
    // Written so that NaN fails too.
    return std::fabs(p.x) <= maxCoordinate && std::fabs(p.y) <= maxCoordinate &&
           std::fabs(p.z) <= maxCoordinate;
}

// A placement the scene can hold: a finite matrix that keeps every corner of the mesh's box
// within the coordinates this file exchange writes.
bool isPlaceable(const cwmesh::Mesh& mesh, const cwmesh::Matrix4& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    if (mesh.vertices.empty())
        return true;
    const cwmesh::AABB& box = mesh.aabb;
    for (int corner = 0; corner < 8; ++corner)
    {
        const cwmesh::Vector3 p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                                corner & 4 ? box.max.z : box.min.z);
        if (!isValidCoordinate(m * p))
            return false;
    }
    return true;
}

MODELTRANSFORM toTransform(const cwmesh::Matrix4& m)
{
    MODELTRANSFORM t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            t.m_fFields[r][c] = m[r][c];
    return t;
}

} // namespace

int _3mfParser::checkVersion()
{
    DWORD major = 0;
    DWORD minor = 0;
    DWORD micro = 0;
    const LIB3MFRESULT result = lib3mf_getinterfaceversion(&major, &minor, &micro);
    if (result != LIB3MF_OK)
    {
        std::printf("could not get 3MF Library version: %x\n", unsigned(result));
        return 1;
    }
    if (major != 1)
    {
        std::printf("invalid 3MF Library version: %d.%d.%d\n", int(major), int(minor), int(micro));
        return 1;
    }
    return 0;
}

bool _3mfParser::checkInterface()
{
    return checkVersion() == 0;
}

int _3mfParser::loadModels(std::vector<std::shared_ptr<MeshModel>>& out, const QString& path)
{
    std::vector<PlacedMesh> meshes;
    const int result = loadMeshes(meshes, path);
    for (const PlacedMesh& placed : meshes)
    {
        std::shared_ptr<MeshModel> model(new MeshModel(placed.mesh));
        model->setErrorFlag(placed.errorFlag);
        model->setInitMatrix(placed.matrix);
        out.push_back(std::move(model));
    }
    return result;
}

int _3mfParser::loadMeshes(std::vector<PlacedMesh>& out, const QString& path)
{
    if (checkVersion() != 0)
        return 1;
    NMRAutoPtr model;
    if (!readModel(model, path))
        return 2;
    const int result = convertModel(model, out);
    m_meshCache.clear();
    return result;
}

namespace
{

const char* const rootRelations = "_rels/.rels";

QByteArray readEntry(zip_t* zip, const char* name)
{
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return {};
    QByteArray data(int(st.size), Qt::Uninitialized);
    zip_file_t* file = zip_fopen(zip, name, 0);
    const bool whole = file && zip_fread(file, data.data(), st.size) == zip_int64_t(st.size);
    if (file)
        zip_fclose(file);
    return whole ? data : QByteArray();
}

// The package's root relations without those whose target part the package does not hold;
// empty when none dangles.
QByteArray relationsWithoutDangling(zip_t* zip, const QByteArray& relations)
{
    QByteArray kept;
    QXmlStreamWriter writer(&kept);
    QXmlStreamReader reader(relations);
    bool dropped = false;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Relationships"))
        return {};
    writer.writeStartDocument();
    writer.writeDefaultNamespace(reader.namespaceUri().toString());
    writer.writeStartElement(reader.namespaceUri().toString(), QStringLiteral("Relationships"));
    while (reader.readNextStartElement())
    {
        QString target = reader.attributes().value(QLatin1String("Target")).toString();
        while (target.startsWith('/'))
            target.remove(0, 1);
        if (zip_name_locate(zip, target.toUtf8().constData(), 0) < 0)
            dropped = true;
        else
        {
            writer.writeStartElement(reader.namespaceUri().toString(), QStringLiteral("Relationship"));
            writer.writeAttributes(reader.attributes());
            writer.writeEndElement();
        }
        reader.skipCurrentElement();
    }
    writer.writeEndDocument();
    return dropped && !reader.hasError() ? kept : QByteArray();
}

// The whole package again, in memory, with the given root relations.
QByteArray packageWithRelations(zip_t* original, const QByteArray& relations)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* copy = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!copy)
    {
        zip_source_free(memory);
        return {};
    }
    zip_source_keep(memory);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(original, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i)
    {
        const char* name = zip_get_name(original, zip_uint64_t(i), 0);
        zip_source_t* entry = name && std::strcmp(name, rootRelations) == 0
                                  ? zip_source_buffer(copy, relations.constData(), zip_uint64_t(relations.size()), 0)
                                  : zip_source_zip(copy, original, zip_uint64_t(i), 0, 0, -1);
        ok = name && entry && zip_file_add(copy, name, entry, ZIP_FL_ENC_UTF_8) >= 0;
        if (!ok && entry)
            zip_source_free(entry);
    }
    // A close that fails (an entry that does not read back) leaves the archive open: it
    // must still be let go.
    const bool closed = ok && zip_close(copy) == 0;
    if (!closed)
        zip_discard(copy);
    QByteArray bytes;
    if (closed && zip_source_open(memory) == 0)
    {
        zip_source_seek(memory, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(memory);
        zip_source_seek(memory, 0, SEEK_SET);
        bytes.resize(int(std::max<zip_int64_t>(size, 0)));
        if (zip_source_read(memory, bytes.data(), zip_uint64_t(bytes.size())) != size)
            bytes.clear();
        zip_source_close(memory);
    }
    zip_source_free(memory);
    return bytes;
}

// Packages often name a part they do not hold (a thumbnail a program announced but did not
// write), which the library refuses outright. The same package without those relations;
// empty when there is nothing to leave out.
QByteArray withoutDanglingRelations(const QByteArray& path)
{
    int error = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    const QByteArray relations = relationsWithoutDangling(zip, readEntry(zip, rootRelations));
    const QByteArray package = relations.isEmpty() ? QByteArray() : packageWithRelations(zip, relations);
    zip_discard(zip);
    return package;
}

LIB3MFRESULT readInto(NMRAutoPtr& model, const QByteArray& path, QByteArray* package)
{
    LIB3MFRESULT result = lib3mf_createmodel(model.receive());
    NMRAutoPtr reader;
    if (result == LIB3MF_OK)
        result = lib3mf_model_queryreader(model.get(), "3mf", reader.receive());
    if (result != LIB3MF_OK)
        return result;
    if (package)
        return lib3mf_reader_readfrombuffer(reader.get(), reinterpret_cast<BYTE*>(package->data()),
                                            ULONG64(package->size()));
    return lib3mf_reader_readfromfileutf8(reader.get(), path.constData());
}

} // namespace

bool _3mfParser::readModel(NMRAutoPtr& model, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    if (!_3mfInputCheck::check(utf8))
        return false;
    LIB3MFRESULT result = readInto(model, utf8, nullptr);
    if (result != LIB3MF_OK)
    {
        QByteArray repaired = withoutDanglingRelations(utf8);
        if (!repaired.isEmpty())
            result = readInto(model, utf8, &repaired);
    }
    if (result != LIB3MF_OK)
    {
        std::printf("could not parse file: %x\n", unsigned(result));
        return false;
    }
    return true;
}

int _3mfParser::convertModel(const NMRAutoPtr& model, std::vector<PlacedMesh>& out)
{
    DWORD unit = MODELUNIT_MILLIMETER;
    lib3mf_model_getunit(model.get(), &unit);
    NMRAutoPtr items;
    if (lib3mf_model_getbuilditems(model.get(), items.receive()) != LIB3MF_OK)
        return 3;
    const std::size_t before = out.size();
    BOOL hasNext = false;
    while (lib3mf_builditemiterator_movenext(items.get(), &hasNext) == LIB3MF_OK && hasNext)
    {
        NMRAutoPtr item;
        NMRAutoPtr object;
        if (lib3mf_builditemiterator_getcurrent(items.get(), item.receive()) != LIB3MF_OK ||
            lib3mf_builditem_getobjectresource(item.get(), object.receive()) != LIB3MF_OK)
            return 3; // the file's placement cannot be trusted, even for the models made so far
        MODELTRANSFORM transform;
        lib3mf_builditem_getobjecttransform(item.get(), &transform);
        // A failing object leaves the others of the file.
        convertObject(object, convertMatrix(transform, unit), out);
    }
    return out.size() > before ? 0 : 3;
}

cwmesh::Matrix4 _3mfParser::convertMatrix(const MODELTRANSFORM& transform, unsigned unit)
{
    cwmesh::Matrix4 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = transform.m_fFields[r][c];
    if (unit >= sizeof(unitFactors) / sizeof(unitFactors[0]) || unit == MODELUNIT_MILLIMETER)
        return m;
    // The scale goes last, so the translation is converted too and the whole file keeps
    // its proportions.
    cwmesh::Matrix4 scale;
    scale[0][0] = scale[1][1] = scale[2][2] = unitFactors[unit];
    return scale * m;
}

bool _3mfParser::convertObject(const NMRAutoPtr& object, const cwmesh::Matrix4& matrix,
                               std::vector<PlacedMesh>& out)
{
    BOOL isComponents = false;
    BOOL isMesh = false;
    lib3mf_object_iscomponentsobject(object.get(), &isComponents);
    lib3mf_object_ismeshobject(object.get(), &isMesh);
    if (isComponents)
        return convertComponents(object, matrix, out);
    if (!isMesh)
        return true;
    CachedMesh mesh;
    if (!convertMesh(object, mesh))
        return false;
    if (!isPlaceable(*mesh.mesh, matrix))
    {
        std::printf("3MF object placed out of range\n");
        return false;
    }
    out.push_back({mesh.mesh, matrix, mesh.sound ? EF_SOUND : EF_FAULTY});
    return true;
}

bool _3mfParser::convertComponents(const NMRAutoPtr& object, const cwmesh::Matrix4& matrix,
                                   std::vector<PlacedMesh>& out)
{
    DWORD count = 0;
    lib3mf_componentsobject_getcomponentcount(object.get(), &count);
    bool ok = true;
    for (DWORD i = 0; ok && i < count; ++i)
    {
        NMRAutoPtr component;
        NMRAutoPtr child;
        ok = lib3mf_componentsobject_getcomponent(object.get(), i, component.receive()) == LIB3MF_OK;
        MODELTRANSFORM transform;
        if (ok)
            lib3mf_component_gettransform(component.get(), &transform);
        ok = ok && lib3mf_component_getobjectresource(component.get(), child.receive()) == LIB3MF_OK;
        // The file's unit is already in matrix.
        ok = ok && convertObject(child, matrix * convertMatrix(transform, MODELUNIT_MILLIMETER), out);
    }
    return ok;
}

bool _3mfParser::isManifold(const NMRAutoPtr& object)
{
    BOOL sound = false;
    const LIB3MFRESULT result = lib3mf_meshobject_ismanifoldandoriented(object.get(), &sound);
    if (result != LIB3MF_OK)
    {
        // A check that cannot run must not pass a mesh that may need repair.
        std::printf("could not check 3MF mesh: %x\n", unsigned(result));
        return false;
    }
    return sound;
}

bool _3mfParser::convertMesh(const NMRAutoPtr& object, CachedMesh& mesh)
{
    DWORD id = 0;
    lib3mf_resource_getresourceid(object.get(), &id);
    const auto cached = m_meshCache.find(id);
    if (cached != m_meshCache.end())
    {
        mesh = cached->second;
        return true;
    }
    auto data = std::make_shared<cwmesh::Mesh>();
    DWORD vertexCount = 0;
    DWORD triangleCount = 0;
    if (lib3mf_meshobject_getvertexcount(object.get(), &vertexCount) != LIB3MF_OK ||
        lib3mf_meshobject_gettrianglecount(object.get(), &triangleCount) != LIB3MF_OK)
        return false;
    data->vertices.resize(vertexCount);
    data->indices.resize(std::size_t(triangleCount) * 3);
    DWORD read = 0;
    if (lib3mf_meshobject_getvertices(object.get(), reinterpret_cast<MODELMESHVERTEX*>(data->vertices.data()),
                                      vertexCount, &read) != LIB3MF_OK ||
        lib3mf_meshobject_gettriangleindices(object.get(),
                                             reinterpret_cast<MODELMESHTRIANGLE*>(data->indices.data()),
                                             triangleCount, &read) != LIB3MF_OK)
        return false;
    data->generateNormal();
    data->updateBoundingBox();
    mesh = {data, isManifold(object)};
    m_meshCache.emplace(id, mesh);
    return true;
}

int _3mfParser::saveModels(const MeshInstances& meshes, const QString& path)
{
    if (checkVersion() != 0)
        return 1;
    NMRAutoPtr model;
    if (!convertModel(meshes, model))
        return 2;
    return writeModel(model, path) ? 0 : 3;
}

bool _3mfParser::convertModel(const MeshInstances& meshes, NMRAutoPtr& model)
{
    if (lib3mf_createmodel(model.receive()) != LIB3MF_OK)
        return false;
    std::unordered_map<const cwmesh::Mesh*, NMRAutoPtr> objects;
    for (const auto& [mesh, matrix] : meshes)
    {
        if (!mesh)
            return false;
        NMRAutoPtr& object = objects[mesh.get()];
        if (!object && convertObject(model, mesh, object, true) != LIB3MF_OK)
            return false;
        MODELTRANSFORM transform = toTransform(matrix);
        NMRAutoPtr item;
        if (lib3mf_model_addbuilditem(model.get(), object.get(), &transform, item.receive()) != LIB3MF_OK)
            return false;
    }
    return true;
}

int _3mfParser::convertObject(const NMRAutoPtr& model, const std::shared_ptr<cwmesh::Mesh>& mesh,
                              NMRAutoPtr& object, bool filter)
{
    LIB3MFRESULT result = lib3mf_model_addmeshobject(model.get(), object.receive());
    if (result != LIB3MF_OK)
        return int(result);
    unsigned vertexCount = 0;
    unsigned triangleCount = 0;
    const cwmesh::Vector3* vertices = convertVertex(mesh, vertexCount, filter);
    const std::uint32_t* indices = convertIndex(mesh, triangleCount, filter);
    // The library only reads the arrays.
    result = lib3mf_meshobject_setgeometry(
        object.get(), reinterpret_cast<MODELMESHVERTEX*>(const_cast<cwmesh::Vector3*>(vertices)), vertexCount,
        reinterpret_cast<MODELMESHTRIANGLE*>(const_cast<std::uint32_t*>(indices)), triangleCount);
    if (result != LIB3MF_OK)
        std::printf("could not set mesh geometry: %x\n", unsigned(result));
    return int(result);
}

const cwmesh::Vector3* _3mfParser::convertVertex(const std::shared_ptr<cwmesh::Mesh>& mesh, unsigned& count,
                                                 bool filter)
{
    const std::vector<cwmesh::Vector3>& vertices = mesh->vertices;
    count = unsigned(vertices.size());
    if (!filter)
        return vertices.data();
    m_invalidVertices.clear();
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (!isValidCoordinate(vertices[i]))
            m_invalidVertices.insert(std::uint32_t(i));
    if (m_invalidVertices.empty())
        return vertices.data();
    m_vertexBuffer = vertices;
    for (std::uint32_t i : m_invalidVertices)
        m_vertexBuffer[i] = cwmesh::Vector3();
    return m_vertexBuffer.data();
}

const std::uint32_t* _3mfParser::convertIndex(const std::shared_ptr<cwmesh::Mesh>& mesh, unsigned& count,
                                              bool filter)
{
    const std::vector<std::uint32_t>& indices = mesh->indices;
    const std::size_t triangles = indices.size() / 3;
    count = unsigned(triangles);
    if (!filter)
        return indices.data();
    const std::size_t vertexCount = mesh->vertices.size();
    const auto usable = [&](std::uint32_t i) { return i < vertexCount && !m_invalidVertices.count(i); };
    m_indexBuffer.clear();
    for (std::size_t t = 0; t < triangles; ++t)
    {
        const std::uint32_t a = indices[3 * t];
        const std::uint32_t b = indices[3 * t + 1];
        const std::uint32_t c = indices[3 * t + 2];
        if (usable(a) && usable(b) && usable(c) && a != b && b != c && a != c)
            m_indexBuffer.insert(m_indexBuffer.end(), {a, b, c});
    }
    if (m_indexBuffer.size() == triangles * 3)
        return indices.data();
    count = unsigned(m_indexBuffer.size() / 3);
    return m_indexBuffer.data();
}

bool _3mfParser::writeModel(const NMRAutoPtr& model, const QString& path)
{
    NMRAutoPtr writer;
    if (lib3mf_model_querywriter(model.get(), "3mf", writer.receive()) != LIB3MF_OK)
        return false;
    // The library's own file output throws past its interface on files it cannot seek
    // (devices, pipes); it writes into memory, the file is written here.
    ULONG64 size = 0;
    LIB3MFRESULT result = lib3mf_writer_getstreamsize(writer.get(), &size);
    std::vector<BYTE> data;
    if (result == LIB3MF_OK)
    {
        data.resize(size);
        result = lib3mf_writer_writetobuffer(writer.get(), data.data(), size);
    }
    if (result != LIB3MF_OK)
    {
        std::printf("could not write file: %x\n", unsigned(result));
        return false;
    }
    const bool written = cwmesh::ReplacingFile::replace(QFile::encodeName(path).toStdString(),
                                                         reinterpret_cast<const char*>(data.data()), std::size_t(size));
    if (!written)
        std::printf("could not write file: %s\n", std::strerror(errno));
    return written;
}

int _3mfParser::isManifoldAndOriented(const std::shared_ptr<cwmesh::Mesh>& mesh, bool& result)
{
    // Whatever keeps the check from answering counts as a faulty mesh.
    result = false;
    if (checkVersion() != 0)
        return 1;
    NMRAutoPtr model;
    if (lib3mf_createmodel(model.receive()) != LIB3MF_OK)
        return 2;
    NMRAutoPtr object;
    if (!mesh || convertObject(model, mesh, object, false) != LIB3MF_OK)
        return 3;
    result = isManifold(object);
    return 0;
}

} // namespace graph
