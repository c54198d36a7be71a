#include "core/ModelRepairData.h"

#include "core/ReadAhead.h"
#include "core/RepairFlags.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

namespace cwrepair {

namespace {

std::array<uint32_t, 3> sortedTriple(const std::vector<uint32_t>& indices, std::size_t t)
{
    // Three compare-and-swaps: intake asks this several times of every triangle.
    uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
    return {a, b, c};
}

template <typename T, typename... Args>
T* makeRecord(RecordPool& pool, Args&&... args)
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
void destroyRecord(RecordPool& pool, T* record)
{
    if (!record)
        return;
    record->~T();
    pool.free(record);
}

// Destroys every record of the table and then frees all the pool's blocks at once:
// handing each chunk back first would write to every record for nothing.
template <typename T>
void destroyAll(std::vector<T*>& table, RecordPool& pool)
{
    for (T* record : readingAhead(table))
        if (record)
            record->~T();
    std::vector<T*>().swap(table);
    pool.purge_memory();
}

// Room for the records the repair adds (filled holes, parted edges and vertices), so
// that a large table is not moved to a fresh block: room never written costs no memory.
std::size_t withRoomToGrow(std::size_t records)
{
    return records + records / 8 + 32;
}

template <typename T>
void clearVisit(const std::vector<T*>& table)
{
    for (T* r : readingAhead(table)) {
        if (!(r->m_flags & FLAG_DELETED))
            r->m_flags &= ~FLAG_VISITED;
    }
}
} // namespace

void graphVisitCallback(const uint32_t&) {}

ModelRepairData::ModelRepairData() = default;

// The triangles are read where they are rather than copied, and the given normals not
// at all: the repair works out every normal itself, and a large model would hold both
// twice.
ModelRepairData::ModelRepairData(const _s_mesh_data& mesh)
{
    takePositions(mesh);
    takeIn(mesh.indices, nullptr);
}

ModelRepairData::ModelRepairData(_s_mesh_data&& mesh)
{
    takePositions(mesh);
    m_indices = std::move(mesh.indices);
    mesh = _s_mesh_data();
    init();
}

void ModelRepairData::takePositions(const _s_mesh_data& mesh)
{
    const std::size_t positions = mesh.vertices.size() / 3;
    m_positions.reserve(positions);
    for (std::size_t i = 0; i < positions; ++i)
        m_positions.emplace_back(mesh.vertices[3 * i], mesh.vertices[3 * i + 1], mesh.vertices[3 * i + 2]);
}

ModelRepairData::ModelRepairData(ModelData* source)
{
    if (source && source != this) {
        m_positions = source->getPositions();
        takeIn(source->getIndices(), nullptr);
    } else {
        init();
    }
}

ModelRepairData::~ModelRepairData()
{
    clear();
}

std::vector<uint32_t> ModelRepairData::intakeOrder(const std::vector<uint32_t>& indices) const
{
    // Largest index first, so that faces sharing high vertices end up together; equal
    // triples keep their input order. A bucket per largest index, then each small bucket
    // sorted, orders a million triangles without a copy of them.
    const std::size_t triangles = indices.size() / 3;
    std::vector<uint32_t> start;
    start.reserve(m_positions.size() + 1);
    start.assign(m_positions.size() + 1, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::array<uint32_t, 3> s = sortedTriple(indices, t);
        if (s[2] < m_positions.size())
            ++start[s[2] + 1];
        else if (s[0] != s[1] && s[1] != s[2])
            throw std::out_of_range("ModelRepairData: triangle index beyond the positions");
    }
    for (std::size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    std::vector<uint32_t> order;
    order.reserve(start.back());
    order.resize(start.back());
    for (std::size_t t = 0; t < triangles; ++t) {
        const uint32_t largest = sortedTriple(indices, t)[2];
        if (largest < m_positions.size())
            order[start[largest]++] = static_cast<uint32_t>(t);
    }
    // start[v] now ends bucket v. Each bucket is sorted by the other two corners, which
    // are sorted out of each triangle once rather than at every comparison.
    std::vector<std::array<uint32_t, 3>> keys;
    for (std::size_t v = 0, from = 0; v + 1 < start.size(); from = start[v++]) {
        if (start[v] - from < 2)
            continue;
        keys.clear();
        for (std::size_t i = from; i < start[v]; ++i) {
            const std::array<uint32_t, 3> s = sortedTriple(indices, order[i]);
            keys.push_back({s[1], s[0], order[i]});
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t i = from; i < start[v]; ++i)
            order[i] = keys[i - from][2];
    }
    return order;
}

void ModelRepairData::init()
{
    takeIn(m_indices, &m_indices);
}

void ModelRepairData::takeIn(const std::vector<uint32_t>& indices, std::vector<uint32_t>* release)
{
    try {
        // A trailing partial triangle carries no face.
        const std::size_t triangles = indices.size() / 3;
        std::vector<uint32_t> order = intakeOrder(indices);
        // Degenerate triangles beyond the positions are not in the order at all.
        int degenerate = static_cast<int>(triangles - order.size());
        m_faces.reserve(withRoomToGrow(order.size()));
        {
            RecordBlock block(m_facePool, order.size());
            for (uint32_t t : order) {
                const std::array<uint32_t, 3> s = sortedTriple(indices, t);
                if (s[0] == s[1] || s[1] == s[2]) {
                    ++degenerate;
                    continue;
                }
                Face* face = block.make<Face>(static_cast<int32_t>(indices[3 * t]),
                                              static_cast<int32_t>(indices[3 * t + 1]),
                                              static_cast<int32_t>(indices[3 * t + 2]));
                m_faces.push_back(face);
                face->calNormal(m_positions);
            }
        }

        m_info = "del depulate face:0, degenerate face:" + std::to_string(degenerate)
               + ", toatal:" + std::to_string(triangles - m_faces.size());
        std::printf("ModelRepairData::init --- facesize=%d\n", static_cast<int>(m_faces.size()));
        std::vector<uint32_t>().swap(order);
        // Nothing reads the triangles once the faces are made; the relations built next
        // are the largest part of the model.
        if (release)
            std::vector<uint32_t>().swap(*release);
        createTopology();
    } catch (...) {
        clear();
        throw;
    }
}

void ModelRepairData::createTopology()
{
    // The face-edge step lists each edge at both its ends as it makes it, and notes
    // which sides pair across edges of two faces: the vertex-edge relation and the
    // winding pass's table need no passes of their own over a large model.
    std::vector<uint32_t> mates;
    std::printf("ModelRepairData::createTopology --- 1");
    createFaceVertexTopology();
    std::printf("ModelRepairData::createTopology --- 2");
    makeFaceEdges(&mates);
    std::printf("ModelRepairData::createTopology --- 3");
    createFace2FaceTopology();
    std::printf("ModelRepairData::createTopology --- 4");
    std::printf("ModelRepairData::createTopology --- 5");
    checkFaceNormal(std::move(mates), true);
}

void ModelRepairData::createFaceVertexTopology()
{
    for (Vertex* v : readingAhead(m_vertices))
        destroyRecord(m_vertexPool, v);
    m_vertices.clear();
    m_letGo.clear();
    m_vertices.reserve(withRoomToGrow(m_positions.size()));
    std::vector<uint32_t> degree;
    degree.reserve(m_positions.size());
    degree.assign(m_positions.size(), 0);
    for (const Face* face : readingAhead(m_faces)) {
        for (int k = 0; k < 3; ++k)
            ++degree.at(static_cast<uint32_t>(face->m_vert[k]));
    }
    {
        RecordBlock block(m_vertexPool, m_positions.size());
        for (std::size_t i = 0; i < m_positions.size(); ++i) {
            Vertex* v = block.make<Vertex>(static_cast<int32_t>(i));
            m_vertices.push_back(v);
            v->m_faces.reserve(degree[i]);
        }
    }
    for (std::size_t f = 0; f < m_faces.size(); ++f) {
        readAhead(m_faces, f);
        Face* face = m_faces[f];
        face->m_id = static_cast<int32_t>(f);
        for (int k = 0; k < 3; ++k) {
            // A face meets each of its (distinct) vertices once, and faces come in id
            // order: a repeat could only be the last entry.
            Vertex* v = vertexAt(static_cast<uint32_t>(face->m_vert[k]));
            if (v->m_faces.empty() || v->m_faces.back() != face->m_id)
                v->m_faces.push_back(face->m_id);
        }
    }
}

void ModelRepairData::createFaceEdgeTopology()
{
    makeFaceEdges(nullptr);
}

void ModelRepairData::makeFaceEdges(std::vector<uint32_t>* mates)
{
    // Vertices list only edges that were made; a first build finds every list empty.
    if (!m_edges.empty()) {
        for (Vertex* v : readingAhead(m_vertices))
            v->m_edges.clear();
    }
    for (Edge* e : readingAhead(m_edges))
        destroyRecord(m_edgePool, e);
    m_edges.clear();
    // Per edge id, in the order the face sides first meet them, its two ends, smaller
    // first, in one number. The records are made once their number is known.
    std::vector<uint64_t> ends;
    // A closed mesh has one and a half edges per face; the rest is room for open sides,
    // and past it the lists grow by an eighth, not to double the size.
    const std::size_t expected = m_faces.size() / 2 * 3 + m_faces.size() / 16 + 16;
    ends.reserve(expected);
    const std::size_t count = m_faces.size();
    for (std::size_t f = 0; f < count; ++f) {
        readAhead(m_faces, f);
        Face* face = m_faces[f];
        for (int k = 0; k < 3; ++k) {
            const int32_t a = face->m_vert[k];
            const int32_t b = face->m_vert[(k + 1) % 3];
            const uint64_t pair = (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
            // Every edge made so far is in the lists of both its ends, in the order the
            // faces met them, which is the vertex-edge relation itself; the shorter list
            // is searched, so that a vertex on very many edges costs no more than its
            // neighbours.
            Vertex* va = vertexAt(static_cast<uint32_t>(a));
            Vertex* vb = vertexAt(static_cast<uint32_t>(b));
            const IndexList<3>& near = va->m_edges.size() <= vb->m_edges.size() ? va->m_edges : vb->m_edges;
            int32_t id = -1;
            for (int32_t e : near) {
                if (ends[static_cast<std::size_t>(e)] == pair) {
                    id = e;
                    break;
                }
            }
            if (id < 0) {
                id = static_cast<int32_t>(ends.size());
                if (ends.size() == ends.capacity())
                    ends.reserve(ends.size() + ends.size() / 8 + 16);
                ends.push_back(pair);
                va->m_edges.push_back(id);
                vb->m_edges.push_back(id);
            }
            face->m_edge[k] = id;
        }
    }
    m_edges.reserve(withRoomToGrow(ends.size()));
    {
        RecordBlock block(m_edgePool, ends.size());
        for (uint64_t pair : ends) {
            Edge* edge = block.make<Edge>(static_cast<int32_t>(pair >> 32), static_cast<int32_t>(pair & 0xffffffffu));
            edge->m_id = static_cast<int32_t>(m_edges.size());
            m_edges.push_back(edge);
        }
    }
    std::vector<uint64_t>().swap(ends);
    m_intakeEdges = m_edges.size();
    std::vector<uint32_t> slots;
    if (mates) {
        mates->reserve(3 * count);
        mates->assign(3 * count, 0);
        slots.reserve(m_edges.size());
        slots.assign(m_edges.size(), 0);
    }
    for (std::size_t f = 0; f < count; ++f) {
        readAhead(m_faces, f);
        const Face& face = *m_faces[f];
        for (int k = 0; k < 3; ++k) {
            // The three sides of a face are distinct edges.
            IndexList<2>& faces = m_edges[static_cast<std::size_t>(face.m_edge[k])]->m_faces;
            if (!faces.empty() && faces.back() == face.m_id)
                continue;
            faces.push_back(face.m_id);
            if (mates)
                pairSide(*mates, slots[static_cast<std::size_t>(face.m_edge[k])], face, k);
        }
    }
}

void ModelRepairData::createFace2FaceTopology()
{
    for (Face* face : readingAhead(m_faces)) {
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
    // The vertex that last took each edge: a vertex takes an edge once however many of
    // its faces run along it, without searching its list.
    std::vector<int32_t> takenBy;
    takenBy.reserve(m_edges.size());
    takenBy.assign(m_edges.size(), -1);
    std::vector<int32_t> edges;
    for (Vertex* v : readingAhead(m_vertices)) {
        edges.clear();
        for (int32_t f : v->m_faces) {
            const Face* face = faceAt(f);
            for (int k = 0; k < 3; ++k) {
                const Edge* edge = edgeAt(face->m_edge[k]);
                if ((edge->m_v1 == v->m_id || edge->m_v2 == v->m_id) && takenBy[edge->m_id] != v->m_id) {
                    takenBy[edge->m_id] = v->m_id;
                    edges.push_back(edge->m_id);
                }
            }
        }
        v->m_edges.clear();
        v->m_edges.reserve(edges.size());
        for (int32_t e : edges)
            v->m_edges.push_back(e);
    }
}

void ModelRepairData::keepFacesOnly()
{
    // Records are only ever made from their pools and all of them go: the blocks are
    // freed whole.
    destroyAll(m_vertices, m_vertexPool);
    destroyAll(m_edges, m_edgePool);
    for (std::vector<uint32_t>* list : {&m_boundaryEdges, &m_foldedEdges, &m_threeFaceEdges, &m_overSharedEdges,
                                        &m_walkedVertices})
        std::vector<uint32_t>().swap(*list);
    std::vector<std::vector<uint32_t>>().swap(m_holes);
    std::vector<IndexList<0>>().swap(m_crossings);
    std::vector<std::pair<int32_t, int32_t>>().swap(m_letGo);
    m_intakeEdges = 0;
}

void ModelRepairData::clear()
{
    keepFacesOnly();
    destroyAll(m_faces, m_facePool);
    m_partedAt.clear();
    m_pickedFace = nullptr;
    ModelData::clear();
}

Vertex* ModelRepairData::newVertex(int id)
{
    return makeRecord<Vertex>(m_vertexPool, static_cast<int32_t>(id));
}

Edge* ModelRepairData::newEdge(int a, int b)
{
    return makeRecord<Edge>(m_edgePool, a, b);
}

void ModelRepairData::letGoOfFace(Vertex& vertex, int32_t face)
{
    if (!listContains(vertex.m_faces, face))
        return;
    removeAll(vertex.m_faces, face);
    m_letGo.emplace_back(vertex.m_id, face);
}

std::vector<int32_t> ModelRepairData::attachedFaces(std::size_t vertex) const
{
    const Vertex* v = vertexAt(vertex);
    std::vector<int32_t> faces(v->m_faces.begin(), v->m_faces.end());
    for (const auto& left : m_letGo) {
        if (left.first == v->m_id && std::find(faces.begin(), faces.end(), left.second) == faces.end())
            faces.push_back(left.second);
    }
    return faces;
}

Face* ModelRepairData::newFace(int v0, int v1, int v2)
{
    return makeRecord<Face>(m_facePool, v0, v1, v2);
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

float ModelRepairData::calFacePerimeter(const Face* face) const
{
    const Vector3& p0 = m_positions.at(static_cast<uint32_t>(face->m_vert[0]));
    const Vector3& p1 = m_positions.at(static_cast<uint32_t>(face->m_vert[1]));
    const Vector3& p2 = m_positions.at(static_cast<uint32_t>(face->m_vert[2]));
    float perimeter = 0.0f;
    perimeter += (p1 - p0).length();
    perimeter += (p2 - p1).length();
    perimeter += (p0 - p2).length();
    return perimeter;
}

} // namespace cwrepair
