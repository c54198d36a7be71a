#pragma once

#include "MeshIO.h"
#include "base/Mesh.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cwmesh
{

// First 24 bytes of a cwm file, little-endian.
struct CWMHeader
{
    char magic[16];
    std::uint32_t vertexCount;
    std::uint32_t indexCount;
};
static_assert(sizeof(CWMHeader) == 24, "cwm header is 24 bytes");

// The mesh file the slicer engine reads: header, all vertices (already placed), then all
// indices, written as one merged mesh of every instance. Results: 0 success, -1 failure.
class CWMParser
{
public:
    CWMParser() = default;
    ~CWMParser();
    CWMParser(const CWMParser&) = delete;
    CWMParser& operator=(const CWMParser&) = delete;

    int load(Mesh& mesh, const std::string& path, ProgressCallback progress, void* user);
    int save(const std::string& path, const MeshInstances& instances, ProgressCallback progress, void* user);

    static bool isValidFile(const std::string& path);
    // False when the counts do not fit the format's 32-bit fields.
    bool makeHeader(CWMHeader& header, const MeshInstances& instances);
    static void transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& m);
    static void generateNormal(Mesh& mesh);
    static std::size_t readWriteTimes(std::size_t n) { return (n + 499) / 500; }
    static int calcPercent(float done, float total) { return static_cast<int>(done / total * 100.0f); }

    static constexpr std::size_t blockItems = 500;

private:
    // Checks the name and opens the stream, printing why when either fails.
    bool openFile(const std::string& path, bool forWrite);

    std::fstream m_fileStream;
};

} // namespace cwmesh
