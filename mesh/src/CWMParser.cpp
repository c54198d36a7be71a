/*
 * Writes placed mesh instances to a cwm file as one merged mesh, and reads such a file back into a
 * single mesh. Both directions go through openFile and then moveInBlocks, which passes raw vector
 * memory to or from the shared stream and drives the progress callback. Saving makes two passes
 * over the instances, vertices first and then indices, and both must skip the same null meshes
 * that makeHeader skips. Loading checks the header before allocating and the contents before
 * computing normals.
 */
#include "CWMParser.h"

#include "ReplacingFile.h"
#include "base/MeshUtils.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

namespace cwmesh
{

// moveInBlocks copies vector memory as raw bytes, so any padding in Vector3 would end up in the
// file and shift what follows.
static_assert(sizeof(Vector3) == 12, "vertices are stored as three packed floats");

namespace
{
const char kMagic[] = "#Valdemarix100";

// Moves `count` items between the stream and `data` in blocks of 500, reporting after each.
template <typename Item, typename Move, typename Report>
bool moveInBlocks(Item* data, std::size_t count, Move&& move, Report&& report)
{
    // 1200 items move as 500, 500 and 200. A count of zero succeeds without a move or a report,
    // and a failed move ends the loop before its report.
    for (std::size_t done = 0; done < count; done += CWMParser::blockItems)
    {
        const std::size_t n = std::min(CWMParser::blockItems, count - done);
        if (!move(reinterpret_cast<char*>(data + done), n * sizeof(Item)))
            return false;
        report();
    }
    return true;
}
} // namespace

CWMParser::~CWMParser()
{
    if (m_fileStream.is_open())
        m_fileStream.close();
}

bool CWMParser::isValidFile(const std::string& path)
{
    // The length is tested first because size() - 4 would wrap around for a shorter path. The
    // extension matches in any letter case, and just the name is examined, not the file's content.
    if ((path.size() >= 4 && MeshUtils::toUpper(path.substr(path.size() - 4)) == ".CWM") ||
        ReplacingFile::isWritePath(path))
        return true;
    std::printf("File (%s) Is Not CWM!\n", path.c_str());
    return false;
}

bool CWMParser::makeHeader(CWMHeader& header, const MeshInstances& instances)
{
    assert(m_fileStream.is_open());
    // The text is shorter than the field, so clearing it first gives the remaining bytes a fixed
    // value of zero.
    std::memset(header.magic, 0, sizeof(header.magic));
    std::memcpy(header.magic, kMagic, std::strlen(kMagic));
    // Summed in 64 bits so that a total beyond the 32-bit fields is noticed. In that case the
    // header holds truncated counts and must not be written.
    std::uint64_t vertices = 0, indices = 0;
    for (const auto& instance : instances)
    {
        if (!instance.first)
            continue;
        vertices += instance.first->vertices.size();
        indices += instance.first->indices.size();
    }
    header.vertexCount = static_cast<std::uint32_t>(vertices);
    header.indexCount = static_cast<std::uint32_t>(indices);
    return vertices <= UINT32_MAX && indices <= UINT32_MAX;
}

bool CWMParser::openFile(const std::string& path, bool forWrite)
{
    // The name is checked before the stream is opened, so a save under a wrong name leaves that
    // path untouched.
    if (!isValidFile(path))
    {
        std::printf("Not valid cwm file\n");
        return false;
    }
    if (!MeshUtils::openFileStream(m_fileStream, path, true, forWrite))
    {
        std::printf("Fail to open cwm file(%s)\n", path.c_str());
        return false;
    }
    return true;
}

void CWMParser::transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& m)
{
    transformVertices(out, in, m);
}

void CWMParser::generateNormal(Mesh& mesh)
{
    generateFaceNormals(mesh.normals, mesh.vertices, mesh.indices);
}

int CWMParser::save(const std::string& path, const MeshInstances& instances, ProgressCallback progress, void* user)
{
    if (!openFile(path, true))
        return -1;
    CWMHeader header;
    if (!makeHeader(header, instances))
    {
        std::printf("Too many vertices or indices for a cwm file(%s)\n", path.c_str());
        m_fileStream.close();
        return -1;
    }
    ProgressReporter reporter(progress, user);
    // Total bytes to write: the 24-byte header, 12 per vertex and 4 per index. It serves the
    // percentage alone, so float precision is enough.
    const float total = 24.0f + 12.0f * static_cast<float>(header.vertexCount) +
                        4.0f * static_cast<float>(header.indexCount);
    m_fileStream.write(reinterpret_cast<const char*>(&header), sizeof(header));
    std::uint64_t position = sizeof(header);
    reporter.report(calcPercent(static_cast<float>(position), total));
    // Reports success even if the stream has failed: the stream keeps its error state, which is
    // checked once after the last block.
    auto write = [&](const char* bytes, std::size_t n) {
        m_fileStream.write(bytes, static_cast<std::streamsize>(n));
        position += n;
        return true;
    };
    auto report = [&] { reporter.report(calcPercent(static_cast<float>(position), total)); };

    std::vector<Vector3> placed;
    for (const auto& instance : instances)
    {
        if (!instance.first)
            continue;
        transformVertex(placed, instance.first->vertices, instance.second);
        moveInBlocks(placed.data(), placed.size(), write, report);
    }
    std::vector<std::uint32_t> shifted;
    std::uint32_t base = 0;
    for (const auto& instance : instances)
    {
        if (!instance.first)
            continue;
        const Mesh& mesh = *instance.first;
        // A negative determinant means the placement mirrors the mesh, which reverses the winding
        // of its triangles, so orderedCorners is told about it.
        const bool mirrored = instance.second.determinant() < 0.0f;
        shifted.resize(mesh.indices.size());
        // Rounded down to full triangles, for example 8 indices give 6. The leftover ones are
        // still shifted and written, because the header counts them.
        const std::size_t whole = mesh.indices.size() / 3 * 3;
        for (std::size_t t = 0; t < whole; t += 3)
        {
            std::uint32_t c[3];
            orderedCorners(&mesh.indices[t], mirrored, c);
            for (int k = 0; k < 3; ++k)
                shifted[t + k] = base + c[k];
        }
        for (std::size_t k = whole; k < mesh.indices.size(); ++k)
            shifted[k] = base + mesh.indices[k];
        moveInBlocks(shifted.data(), shifted.size(), write, report);
        // Indices refer to the merged vertex list: after a first mesh with 8 vertices, index 0 of
        // the second becomes 8. The sum cannot wrap, since makeHeader has already limited the
        // total.
        base += static_cast<std::uint32_t>(mesh.vertices.size());
    }
    // The state is taken before closing, and fail() is asked again afterwards because close()
    // flushes buffered data and can itself fail.
    const bool written = m_fileStream.good();
    m_fileStream.close();
    if (!written || m_fileStream.fail())
    {
        std::printf("Fail to write cwm file(%s)\n", path.c_str());
        return -1;
    }
    reporter.finish();
    return 0;
}

int CWMParser::load(Mesh& mesh, const std::string& path, ProgressCallback progress, void* user)
{
    if (!openFile(path, false))
        return -1;
    m_fileStream.seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(m_fileStream.tellg());
    m_fileStream.seekg(0);
    CWMHeader header{};
    m_fileStream.read(reinterpret_cast<char*>(&header), sizeof(header));
    // The 64-bit factors keep the products from wrapping at 32 bits, where a huge count could look
    // small enough for the file. A file longer than needed is accepted.
    const std::uint64_t needed =
        sizeof(header) + 12ull * header.vertexCount + 4ull * header.indexCount;
    // Counts are checked against the file before anything is allocated from them.
    if (!m_fileStream || needed > size || header.vertexCount == 0 || header.indexCount == 0 ||
        header.indexCount % 3 != 0)
    {
        std::printf("Invalid cwm file(%s)\n", path.c_str());
        m_fileStream.close();
        return -1;
    }
    ProgressReporter reporter(progress, user);
    const float total = static_cast<float>(size);
    std::uint64_t position = sizeof(header);
    auto report = [&] { reporter.report(calcPercent(static_cast<float>(position), total)); };
    auto read = [&](char* bytes, std::size_t n) {
        position += n;
        return static_cast<bool>(m_fileStream.read(bytes, static_cast<std::streamsize>(n)));
    };
    report();
    mesh.vertices.resize(header.vertexCount);
    mesh.indices.resize(header.indexCount);
    // The order follows the file, and && skips the indices once a vertex block fails.
    const bool complete = moveInBlocks(mesh.vertices.data(), mesh.vertices.size(), read, report) &&
                          moveInBlocks(mesh.indices.data(), mesh.indices.size(), read, report);
    m_fileStream.close();
    // Each index must point at a loaded vertex, because generateNormal looks vertices up through
    // the indices.
    const bool indicesValid = std::all_of(mesh.indices.begin(), mesh.indices.end(),
                                          [&](std::uint32_t i) { return i < header.vertexCount; });
    if (!complete || !indicesValid || !verticesUsable(mesh.vertices))
    {
        std::printf("Invalid cwm file(%s)\n", path.c_str());
        mesh.clear();
        return -1;
    }
    reporter.finish();
    generateNormal(mesh);
    return 0;
}

} // namespace cwmesh
