#pragma once

#include "FaceSplitter.h"
#include "MeshIO.h"
#include "base/Mesh.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cwmesh
{

// Reads the "v" and "f" statements of a Wavefront OBJ file (no welding; a face of any number of
// corners becomes triangles covering it) and writes placed instances as one OBJ file. Results:
// 0 success, -1 failure.
class ObjParser
{
public:
    explicit ObjParser(void* user = nullptr) : m_user(user) {}

    int loadMesh(const std::string& path, Mesh& mesh, ProgressCallback progress);
    // After a successful read: the file ended inside its last face, which was left out.
    bool cutShort() const { return m_cutShort; }
    // After a failed read: why, where the reader can tell.
    ReadFailure failure() const { return m_failure; }
    int saveMesh(const std::string& path, const MeshInstances& instances, ProgressCallback progress);

    bool checkFileType(const std::string& path) const;
    bool openStream(std::fstream& stream, const std::string& path, bool forWrite) const;
    void getStatCount(std::fstream& stream, std::size_t& lines, std::size_t& vertices, std::size_t& triangles) const;
    // Both parse the text after the statement's first character.
    void insertVertex(std::vector<Vector3>& vertices, const char* text) const;
    // Negative corner numbers count back from the vertices read so far; numbers that name no
    // vertex (0, before the first) are stored as invalidIndex, and a face with one becomes the fan
    // from its first corner. Beyond the third, a corner that reads as 0 is no corner. A face naming
    // vertices not read yet is split once the whole file is read. False, and nothing stored, for a
    // face of fewer than three corners.
    bool insertIndex(std::vector<std::uint32_t>& indices, const char* text, const std::vector<Vector3>& vertices);
    static void generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<std::uint32_t>& indices);
    static std::size_t getInsertLines(const MeshInstances& instances);

    static constexpr std::uint32_t invalidIndex = 0xFFFFFFFFu;

private:
    // False when the file could not be read to its end.
    bool readStatements(std::fstream& stream, Mesh& mesh, ProgressReporter reporter);
    int fail(ReadFailure failure, const char* why);
    void addFace(std::vector<std::uint32_t>& indices, const std::vector<Vector3>& vertices);
    void splitPendingFaces(std::vector<std::uint32_t>& indices, const std::vector<Vector3>& vertices);

    // A face whose triangles go in at index `at` once every vertex is read.
    struct PendingFace
    {
        std::size_t at;
        std::size_t first; // in m_pendingCorners
        std::size_t count;
    };

    void* m_user;
    bool m_cutShort = false;
    ReadFailure m_failure = ReadFailure::none;
    std::size_t m_faces = 0; // faces of three corners or more read
    FaceSplitter m_splitter;
    std::vector<std::uint32_t> m_corners; // of the face being read
    std::vector<PendingFace> m_pending;
    std::vector<std::uint32_t> m_pendingCorners;
};

} // namespace cwmesh
