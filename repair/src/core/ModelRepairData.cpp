#include "core/ModelRepairData.h"

#include "core/RepairFlags.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>

namespace cwrepair {

namespace {
struct TriangleRecord
{
    std::array<uint32_t, 3> sorted;
    std::array<uint32_t, 3> input;
};

// Unordered vertex pair (smaller, larger) packed into one key.
uint64_t edgeKey(int32_t a, int32_t b)
{
    const uint32_t s = static_cast<uint32_t>(std::min(a, b));
    const uint32_t l = static_cast<uint32_t>(std::max(a, b));
    return (static_cast<uint64_t>(s) << 32) | l;
}

struct EdgeKeyHash
{
    std::size_t operator()(uint64_t key) const
    {
        // Unsigned so that the wrap-around is defined.
        const uint32_t s = static_cast<uint32_t>(key >> 32);
        const uint32_t l = static_cast<uint32_t>(key);
        return static_cast<std::size_t>(s * 2147483587u + l);
    }
};

template <typename T, typename... Args>
T* makeRecord(boost::pool<>& pool, Args&&... args)
{
    void* chunk = pool.malloc();
    if (!chunk)
        throw std::bad_alloc();
    try {
        return new (chunk) T(std::forward<Args>(args)...);
    } catch (...) {
        pool.free(chunk);
        throw;
    }
}

template <typename T>
void destroyRecord(boost::pool<>& pool, T* record)
{
    if (!record)
        return;
    record->~T();
    pool.free(record);
}

template <typename T>
void clearVisit(const std::vector<T*>& table)
{
    for (T* r : table) {
        if (!(r->m_flags & FLAG_DELETED))
            r->m_flags &= ~FLAG_VISITED;
    }
}
// Whether b runs some side of a the other way round, as a consistent winding does.
bool woundAlong(const Face& a, const Face& b)
{
    for (int k = 0; k < 3; ++k) {
        if (b.hasSide(a.m_vert[(k + 1) % 3], a.m_vert[k]))
            return true;
    }
    return false;
}
} // namespace

void graphVisitCallback(const uint32_t&) {}

ModelRepairData::ModelRepairData() = default;

ModelRepairData::ModelRepairData(const _s_mesh_data& mesh)
{
    const std::size_t positions = mesh.vertices.size() / 3;
    m_positions.reserve(positions);
    for (std::size_t i = 0; i < positions; ++i)
        m_positions.emplace_back(mesh.vertices[3 * i], mesh.vertices[3 * i + 1], mesh.vertices[3 * i + 2]);
    const std::size_t normals = mesh.normals.size() / 3;
    m_normals.reserve(normals);
    for (std::size_t i = 0; i < normals; ++i)
        m_normals.emplace_back(mesh.normals[3 * i], mesh.normals[3 * i + 1], mesh.normals[3 * i + 2]);
    // A trailing partial triangle carries no face; dropping it keeps every later
    // "index count / 3" consistent.
    m_indices.assign(mesh.indices.begin(), mesh.indices.begin() + (mesh.indices.size() / 3) * 3);
    init();
}

ModelRepairData::ModelRepairData(ModelData* source)
{
    if (source && source != this) {
        m_indices = source->getIndices();
        m_normals = source->getNormals();
        m_positions = source->getPositions();
    }
    init();
}

ModelRepairData::~ModelRepairData()
{
    clear();
}

void ModelRepairData::init()
{
    try {
        const std::size_t triangles = m_indices.size() / 3;
        std::vector<TriangleRecord> records(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            TriangleRecord& r = records[t];
            r.input = {m_indices[3 * t], m_indices[3 * t + 1], m_indices[3 * t + 2]};
            r.sorted = r.input;
            std::sort(r.sorted.begin(), r.sorted.end());
        }
        // Largest index first, so that faces sharing high vertices end up together.
        std::stable_sort(records.begin(), records.end(), [](const TriangleRecord& a, const TriangleRecord& b) {
            return std::make_tuple(a.sorted[2], a.sorted[1], a.sorted[0])
                 < std::make_tuple(b.sorted[2], b.sorted[1], b.sorted[0]);
        });

        int degenerate = 0;
        m_faces.reserve(triangles);
        for (const TriangleRecord& r : records) {
            if (r.sorted[0] == r.sorted[1] || r.sorted[1] == r.sorted[2]) {
                ++degenerate;
                continue;
            }
            Face* face = newFace(m_positions, static_cast<int32_t>(r.input[0]), static_cast<int32_t>(r.input[1]),
                                 static_cast<int32_t>(r.input[2]));
            m_faces.push_back(face);
            face->calNormal();
            calFacePerimeter(face);
        }

        m_info = "del depulate face:0, degenerate face:" + std::to_string(degenerate)
               + ", toatal:" + std::to_string(triangles - m_faces.size());
        std::printf("ModelRepairData::init --- facesize=%d\n", static_cast<int>(m_faces.size()));
        createTopology();
    } catch (...) {
        clear();
        throw;
    }
}

void ModelRepairData::createTopology()
{
    std::printf("ModelRepairData::createTopology --- 1");
    createFaceVertexTopology();
    std::printf("ModelRepairData::createTopology --- 2");
    createFaceEdgeTopology();
    std::printf("ModelRepairData::createTopology --- 3");
    createFace2FaceTopology();
    std::printf("ModelRepairData::createTopology --- 4");
    createVertexToEdge();
    std::printf("ModelRepairData::createTopology --- 5");
    checkFaceNormal();
}

void ModelRepairData::createFaceVertexTopology()
{
    for (Vertex* v : m_vertices)
        destroyRecord(m_vertexPool, v);
    m_vertices.clear();
    m_vertices.reserve(std::max(m_indices.size(), m_positions.size()));
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        Vertex* v = newVertex(m_positions, static_cast<uint32_t>(i));
        v->m_id = static_cast<int32_t>(i);
        m_vertices.push_back(v);
    }
    for (std::size_t f = 0; f < m_faces.size(); ++f) {
        Face* face = m_faces[f];
        face->m_id = static_cast<int32_t>(f);
        for (int k = 0; k < 3; ++k) {
            Vertex* v = vertexAt(static_cast<uint32_t>(face->m_vert[k]));
            if (appendUnique(v->m_faces, face->m_id))
                v->m_attachedFaces.push_back(face->m_id);
        }
    }
}

void ModelRepairData::createFaceEdgeTopology()
{
    std::unordered_map<uint64_t, int32_t, EdgeKeyHash> pairs;
    pairs.max_load_factor(1.0f);
    const std::size_t expected = m_indices.size() + m_faces.size() >= 2 ? m_indices.size() + m_faces.size() - 2 : 0;
    pairs.reserve(expected);
    for (Edge* e : m_edges)
        destroyRecord(m_edgePool, e);
    m_edges.clear();
    m_edges.reserve(expected);

    for (Face* face : m_faces) {
        for (int k = 0; k < 3; ++k) {
            const int32_t a = face->m_vert[k];
            const int32_t b = face->m_vert[(k + 1) % 3];
            const auto found = pairs.find(edgeKey(a, b));
            if (found != pairs.end()) {
                appendUnique(edgeAt(found->second)->m_faces, face->m_id);
                face->m_edge[k] = found->second;
                continue;
            }
            Edge* edge = newEdge(m_positions, a, b);
            edge->m_id = static_cast<int32_t>(m_edges.size());
            edge->m_faces.push_back(face->m_id);
            face->m_edge[k] = edge->m_id;
            pairs.emplace(edgeKey(a, b), edge->m_id);
            m_edges.push_back(edge);
        }
    }
}

void ModelRepairData::createFace2FaceTopology()
{
    for (Face* face : m_faces) {
        for (int k = 0; k < 3; ++k) {
            for (int32_t other : edgeAt(face->m_edge[k])->m_faces) {
                if (other != face->m_id)
                    appendUnique(face->m_neighbors, other);
            }
        }
    }
}

void ModelRepairData::createVertexToEdge()
{
    for (Vertex* v : m_vertices) {
        for (int32_t f : v->m_faces) {
            const Face* face = faceAt(f);
            for (int k = 0; k < 3; ++k) {
                const Edge* edge = edgeAt(face->m_edge[k]);
                if (edge->m_v1 == v->m_id || edge->m_v2 == v->m_id)
                    appendUnique(v->m_edges, edge->m_id);
            }
        }
    }
}

void ModelRepairData::checkFaceNormal()
{
    for (Face* face : m_faces) {
        if (face->m_neighbors.size() < 2)
            continue;
        int live = 0;
        int opposed = 0;
        for (int32_t n : face->m_neighbors) {
            const Face* other = faceAt(n);
            if (other->isDeleted())
                continue;
            ++live;
            if (static_cast<double>(face->m_normal.dotProduct(other->m_normal)) < -0.8 && !woundAlong(*face, *other))
                ++opposed;
        }
        // Every live neighbour faces the other way: this face is the one wound wrongly.
        // A neighbour that runs a shared side the other way is wound alike and merely
        // folded against it (a sliver filling a hole), which is no reason to turn it.
        if (live > 0 && live == opposed)
            face->flip();
    }
}

void ModelRepairData::clear()
{
    for (Vertex* v : m_vertices)
        destroyRecord(m_vertexPool, v);
    for (Face* f : m_faces)
        destroyRecord(m_facePool, f);
    for (Edge* e : m_edges)
        destroyRecord(m_edgePool, e);
    m_vertices.clear();
    m_faces.clear();
    m_edges.clear();
    m_vertices.shrink_to_fit();
    m_faces.shrink_to_fit();
    m_edges.shrink_to_fit();
    m_pickedFace = nullptr;
    // Every record has been destroyed, so all blocks are free.
    m_vertexPool.purge_memory();
    m_edgePool.purge_memory();
    m_facePool.purge_memory();
    ModelData::clear();
}

Vertex* ModelRepairData::newVertex(const std::vector<Vector3>& positions, uint32_t positionIndex)
{
    return makeRecord<Vertex>(m_vertexPool, positions, positionIndex);
}

Edge* ModelRepairData::newEdge(const std::vector<Vector3>& positions, int a, int b)
{
    return makeRecord<Edge>(m_edgePool, positions, a, b);
}

Edge* ModelRepairData::newEdge(const Edge& other, int a, int b)
{
    return makeRecord<Edge>(m_edgePool, other, a, b);
}

Face* ModelRepairData::newFace(const std::vector<Vector3>& positions, int v0, int v1, int v2)
{
    return makeRecord<Face>(m_facePool, positions, v0, v1, v2);
}

void ModelRepairData::deleteVertex(Vertex* vertex)
{
    destroyRecord(m_vertexPool, vertex);
}

void ModelRepairData::deleteEdge(Edge* edge)
{
    destroyRecord(m_edgePool, edge);
}

void ModelRepairData::deleteFace(Face* face)
{
    destroyRecord(m_facePool, face);
}

void ModelRepairData::clearFaceVisitFlag()
{
    clearVisit(m_faces);
}

void ModelRepairData::clearEdgeVisitFlag()
{
    clearVisit(m_edges);
}

void ModelRepairData::clearVertexVisitFlag()
{
    clearVisit(m_vertices);
}

uint32_t ModelRepairData::getFacesCount() const
{
    return static_cast<uint32_t>(
        std::count_if(m_faces.begin(), m_faces.end(), [](const Face* f) { return !f->isDeleted(); }));
}

float ModelRepairData::calFacePerimeter(Face* face)
{
    const Vector3& p0 = m_positions.at(static_cast<uint32_t>(face->m_vert[0]));
    const Vector3& p1 = m_positions.at(static_cast<uint32_t>(face->m_vert[1]));
    const Vector3& p2 = m_positions.at(static_cast<uint32_t>(face->m_vert[2]));
    face->m_perimeter = 0.0f;
    face->m_perimeter += (p1 - p0).length();
    face->m_perimeter += (p2 - p1).length();
    face->m_perimeter += (p0 - p2).length();
    return face->m_perimeter;
}

} // namespace cwrepair
