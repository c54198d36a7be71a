#pragma once

#include "MeshIO.h"
#include "base/Mesh.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cwmesh
{

// Welding key of one vertex: each coordinate on a 1e-8 mm grid shifted by 5e-9 mm.
struct _Vertex3
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;

    _Vertex3() = default;
    explicit _Vertex3(const Vector3& v) : x(gridKey(v.x)), y(gridKey(v.y)), z(gridKey(v.z)) {}
    // The caller makes sure c is finite and within +-1e9 mm, so the conversion is defined.
    static std::int64_t gridKey(float c)
    {
        return static_cast<std::int64_t>((static_cast<double>(c) + 5e-9) * 1e8);
    }
    bool operator==(const _Vertex3& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Reads binary and ASCII STL into one indexed mesh (welded vertices, recomputed normals)
// and writes placed instances into one file. Results: 0 success, -1 failure.
class STLParser
{
public:
    struct HashFunc
    {
        std::size_t operator()(const _Vertex3& v) const
        {
            // Mixed rather than summed: a plain sum sends symmetric models' vertices to one bucket.
            // Independent products keep the three coordinates out of one dependency chain.
            std::uint64_t h = static_cast<std::uint64_t>(v.x) * 0x9E3779B97F4A7C15ULL +
                              static_cast<std::uint64_t>(v.y) * 0xC2B2AE3D27D4EB4FULL +
                              static_cast<std::uint64_t>(v.z) * 0x165667B19E3779F9ULL;
            h ^= h >> 32;
            h *= 0xBF58476D1CE4E5B9ULL;
            h ^= h >> 29;
            return static_cast<std::size_t>(h);
        }
    };

    // Welding map from key to vertex index, kept flat in 32-bit slots: each holds the vertex index
    // and, in the bits the index does not need, part of its key's hash, so probes rarely touch the
    // vertex list and a multi-million-vertex read stays small. Keys are compared through the
    // vertex list (recomputed, not stored).
    class WeldMap
    {
    public:
        explicit WeldMap(std::size_t expectedVertices = 0);
        // Index of the vertex with this key, or appends v to `vertices` and returns its index.
        std::uint32_t findOrAdd(const _Vertex3& key, const Vector3& v, std::vector<Vector3>& vertices)
        {
            return findOrAdd(key, HashFunc()(key), v, vertices);
        }
        // As above with the key's hash computed by the caller, who may have prefetched its slot.
        std::uint32_t findOrAdd(const _Vertex3& key, std::uint64_t hash, const Vector3& v,
                                std::vector<Vector3>& vertices);
        // A hint only: starts loading the slot where a lookup of this hash begins.
        void prefetch(std::uint64_t hash) const;

    private:
        void resize(std::size_t capacity);
        void grow(const std::vector<Vector3>& vertices);
        std::vector<std::uint32_t> m_slots;
        std::uint32_t m_tagMask = 0;
        std::size_t m_count = 0;
    };

    explicit STLParser(void* user = nullptr) : m_user(user) {}
    ~STLParser();
    STLParser(const STLParser&) = delete;
    STLParser& operator=(const STLParser&) = delete;

    int loadMesh(Mesh& mesh, const std::string& path, ProgressCallback progress);
    // After a successful read: the file ended before all the faces it announced or began,
    // so the mesh holds only those read whole.
    bool cutShort() const { return m_cutShort; }
    // After a failed read: why, where the reader can tell.
    ReadFailure failure() const { return m_failure; }
    // A read ends early, failed with an empty mesh, once `stop` is set (its owner is ending).
    void setStop(const std::atomic<bool>* stop) { m_stop = stop; }
    // Off for a caller that works out its own normals, which saves a pass over a large model.
    void setMakeNormals(bool make) { m_makeNormals = make; }
    bool isSTLFile(const std::string& path) const;
    bool isBinary(const std::string& path);
    int loadAsciiMesh(Mesh& mesh, ProgressCallback progress);
    int loadBinaryMesh(Mesh& mesh, ProgressCallback progress);
    std::size_t getAsciiFacetNumber();
    std::string readLine();

    // False when the coordinate cannot be keyed (not finite, or beyond +-1e9 mm).
    static bool insertVertex(std::vector<Vector3>& vertices, std::vector<std::uint32_t>& indices,
                             WeldMap& map, const Vector3& v);
    static void generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<std::uint32_t>& indices);
    static void transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& m);

    int saveMesh(const std::string& path, const MeshInstances& instances, bool binary,
                 ProgressCallback progress);
    int writeAsciiMesh(const MeshInstances& instances, ProgressCallback progress);
    int writeBinaryMesh(const MeshInstances& instances, ProgressCallback progress);

    bool openStream(const std::string& path, bool binary, bool forWrite);
    // False when the stream reported an error, including one that showed only on closing.
    bool closeStream();

private:
    int finishRead(Mesh& mesh, WeldMap& map, ProgressReporter& progress, bool keyedAll);

    std::fstream m_stream;
    void* m_user;
    const std::atomic<bool>* m_stop = nullptr;
    bool m_makeNormals = true;
    bool m_cutShort = false;
    ReadFailure m_failure = ReadFailure::none;
};

} // namespace cwmesh
