/*
 * Reads and writes OBJ text. Loading passes over the file twice: getStatCount counts for the
 * reservations, then readStatements appends vertices and triangles line by line. A face of more
 * than three corners is split at once if its vertices are known, otherwise it waits in m_pending
 * until the whole file is read. Only then are triangles with bad corners dropped, coordinates
 * checked and normals made, and each of these steps needs the one before. Saving writes the placed
 * vertices of all instances first, then the faces, with one running vertex number.
 */
#include "ObjParser.h"

#include "ReplacingFile.h"
#include "base/MeshUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cwmesh
{

namespace
{
bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

const char* skipBlanksAndTabs(const char* p)
{
    while (isBlankOrTab(*p))
        ++p;
    return p;
}

// Reads the integer at the start of the token and moves past the token.
long readCorner(const char*& p)
{
    // atol stops at the first character that is not a digit, so 7/2/5 gives 7 and the rest of the
    // token is skipped. A token without a number gives 0.
    const long value = std::atol(p);
    while (*p && !isBlankOrTab(*p))
        ++p;
    // Leaves p at the next token or at the end of the string, so callers test *p to see whether
    // more follows.
    p = skipBlanksAndTabs(p);
    return value;
}

// A positive number past vertexCount is let through, as its vertex may still come later in the
// file; a negative one must name a vertex already read. A number that passes never turns into
// invalidIndex itself.
std::uint32_t cornerIndex(long number, std::size_t vertexCount)
{
    // OBJ counts from 1; -k is the k-th vertex back from the last one read so far; 0 names none.
    if (number >= 1 && number <= static_cast<long>(ObjParser::invalidIndex))
        return static_cast<std::uint32_t>(number - 1);
    // Adding 1 before negating keeps the smallest long from overflowing. With 10 vertices, -1
    // gives 9, -10 gives 0, and -11 is refused.
    if (number < 0 && static_cast<unsigned long>(-(number + 1)) < vertexCount)
        return static_cast<std::uint32_t>(vertexCount - static_cast<std::size_t>(-(number + 1)) - 1);
    return ObjParser::invalidIndex;
}

// The blank after the letter keeps "vn" and "vt" lines from being taken for vertices.
bool isStatement(const char* line, char lower)
{
    return (line[0] == lower || line[0] == lower - ('a' - 'A')) && line[1] == ' ';
}

// Keeps the triangles whose corners all name a vertex; returns how many were dropped.
std::size_t dropInvalidTriangles(std::vector<std::uint32_t>& indices, std::size_t vertexCount)
{
    std::size_t kept = 0;
    const std::size_t count = indices.size() / 3;
    for (std::size_t t = 0; t < count; ++t)
    {
        const std::uint32_t* tri = &indices[3 * t];
        if (tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount)
        {
            // `kept` never runs ahead of t, so no triangle is overwritten before it is looked at.
            // While nothing has been dropped, source and target are the same place, which memmove
            // allows.
            std::memmove(&indices[3 * kept], tri, 3 * sizeof(std::uint32_t));
            ++kept;
        }
    }
    indices.resize(3 * kept);
    return count - kept;
}
} // namespace

bool ObjParser::checkFileType(const std::string& path) const
{
    // A path handed out by ReplacingFile is not judged by its ending; MeshLoader::saveMesh has
    // already judged the user's own path.
    if (ReplacingFile::isWritePath(path))
        return true;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
    {
        std::printf("ObjParser: Unsupport File Type!\n");
        return false;
    }
    const std::string ext = path.substr(dot + 1);
    if (MeshUtils::toUpper(ext) == "OBJ")
        return true;
    std::printf("ObjParser: Unsupport File Type (%s)!\n", ext.c_str());
    return false;
}

bool ObjParser::openStream(std::fstream& stream, const std::string& path, bool forWrite) const
{
    return MeshUtils::openFileStream(stream, path, false, forWrite);
}

void ObjParser::getStatCount(std::fstream& stream, std::size_t& lines, std::size_t& vertices,
                             std::size_t& triangles) const
{
    // The counts only size the reservations and the progress step, so a read error here just ends
    // the counting, without a report.
    lines = vertices = triangles = 0;
    stream.clear();
    stream.seekg(0);
    std::string buffer;
    for (LineRead status = LineRead::ok; status == LineRead::ok;)
    {
        status = readTextLine(stream, buffer);
        if (status == LineRead::failed || buffer.empty())
            continue;
        ++lines;
        const char* line = MeshUtils::leftTrim(&buffer[0]);
        if (std::strlen(line) <= 2 || line[1] != ' ')
            continue;
        if (line[0] == 'v' || line[0] == 'V')
            ++vertices;
        else if (line[0] == 'f' || line[0] == 'F')
        {
            // A face of n corners splits into n - 2 triangles: five tokens count as 3. Fewer than
            // three count as 0, since the unsigned subtraction would wrap.
            std::size_t tokens = 0;
            for (const char* p = skipBlanksAndTabs(line + 2); *p; ++tokens)
                readCorner(p);
            triangles += tokens >= 3 ? tokens - 2 : 0;
        }
    }
    // Reading to the end leaves the stream's end and fail bits set, and seekg does nothing on a
    // failed stream, so they are cleared first.
    stream.clear();
    stream.seekg(0);
}

void ObjParser::insertVertex(std::vector<Vector3>& vertices, const char* text) const
{
    // Only a blank ends a number here, as the format's writers put one between values.
    auto next = [](const char*& p) {
        // Moves to the next value and tells whether there is one. A line with fewer than three
        // values therefore adds no vertex, and values after the third are ignored.
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
        return *p != '\0';
    };
    const char* p = skipBlanksAndTabs(text);
    if (!*p)
        return;
    const double x = textToDouble(p);
    if (!next(p))
        return;
    const double y = textToDouble(p);
    if (!next(p))
        return;
    const double z = textToDouble(p);
    vertices.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

bool ObjParser::insertIndex(std::vector<std::uint32_t>& indices, const char* text,
                            const std::vector<Vector3>& vertices)
{
    const char* p = skipBlanksAndTabs(text);
    long corners[3];
    // Three corners are read before anything is stored, so a false return leaves indices
    // unchanged; readStatements takes it as the sign of a broken-off face.
    for (long& corner : corners)
    {
        if (!*p)
            return false;
        corner = readCorner(p);
    }
    // The number of vertices read so far, which negative corner numbers count back from.
    const std::size_t vertexCount = vertices.size();
    const std::uint32_t a = cornerIndex(corners[0], vertexCount), b = cornerIndex(corners[1], vertexCount),
                        c = cornerIndex(corners[2], vertexCount);
    // The common case, a plain triangle, goes straight in. Its corners may still be unknown here;
    // dropInvalidTriangles judges them after loading.
    if (!*p)
    {
        indices.insert(indices.end(), {a, b, c});
        return true;
    }
    // A member, so its room is reused from face to face.
    m_corners.assign({a, b, c});
    while (*p)
    {
        // A token reading 0 names no corner, such as a carriage return after a blank at the end.
        const long number = readCorner(p);
        if (number != 0)
            m_corners.push_back(cornerIndex(number, vertexCount));
    }
    addFace(indices, vertices);
    return true;
}

void ObjParser::addFace(std::vector<std::uint32_t>& indices, const std::vector<Vector3>& vertices)
{
    // Splitting by shape needs the positions of all corners, so `known` tells whether each of them
    // names a vertex already read.
    bool known = true;
    for (std::uint32_t corner : m_corners)
    {
        if (corner == invalidIndex)
        {
            // Its shape cannot be known; the triangles with that corner are dropped at the end.
            FaceSplitter::appendFan(m_corners.data(), m_corners.size(), indices);
            return;
        }
        known = known && corner < vertices.size();
    }
    // Three corners remain when the tokens after them all read 0; no split is needed then.
    if (m_corners.size() == 3)
        indices.insert(indices.end(), m_corners.begin(), m_corners.end());
    else if (known)
        m_splitter.split(vertices, m_corners.data(), m_corners.size(), indices);
    else
    {
        // Remembers where in indices the triangles of this face belong, and where its corners
        // start in the shared list.
        m_pending.push_back({indices.size(), m_pendingCorners.size(), m_corners.size()});
        m_pendingCorners.insert(m_pendingCorners.end(), m_corners.begin(), m_corners.end());
    }
}

void ObjParser::splitPendingFaces(std::vector<std::uint32_t>& indices, const std::vector<Vector3>& vertices)
{
    if (m_pending.empty())
        return;
    std::vector<std::uint32_t> all;
    // Each waiting face has more than three corners, so the subtraction cannot wrap: faces of 4
    // and 5 corners give 9 - 4 = 5 triangles, 15 indices.
    all.reserve(indices.size() + 3 * (m_pendingCorners.size() - 2 * m_pending.size()));
    std::size_t copied = 0;
    for (const PendingFace& face : m_pending)
    {
        // Copies the triangles read between the last waiting face and this one, which keeps the
        // triangles in file order. `at` never falls from face to face, because indices only grows
        // while reading.
        all.insert(all.end(), indices.begin() + copied, indices.begin() + face.at);
        copied = face.at;
        const std::uint32_t* corners = &m_pendingCorners[face.first];
        // All vertices are read by now, so a corner still out of range names none.
        if (std::all_of(corners, corners + face.count, [&](std::uint32_t c) { return c < vertices.size(); }))
            m_splitter.split(vertices, corners, face.count, all);
        else
            FaceSplitter::appendFan(corners, face.count, all); // dropped whole or in part at the end
    }
    all.insert(all.end(), indices.begin() + copied, indices.end());
    // Swapped in only at the end, as the `at` positions refer to the old list.
    indices.swap(all);
    m_pending.clear();
    m_pendingCorners.clear();
}

void ObjParser::generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<std::uint32_t>& indices)
{
    generateFaceNormals(normals, vertices, indices);
}

std::size_t ObjParser::getInsertLines(const MeshInstances& instances)
{
    std::size_t total = 0;
    for (const auto& instance : instances)
    {
        if (instance.first)
            total += instance.first->vertices.size() + instance.first->normals.size() + instance.first->indices.size() / 3;
    }
    return total;
}

int ObjParser::loadMesh(const std::string& path, Mesh& mesh, ProgressCallback progress)
{
    // Cleared here because one parser may load several files, and faces left waiting by a failed
    // load must not enter the next mesh.
    m_failure = ReadFailure::none;
    m_pending.clear();
    m_pendingCorners.clear();
    std::fstream stream;
    if (!checkFileType(path) || !openStream(stream, path, false))
        return -1;
    std::size_t lines = 0, vertexLines = 0, triangles = 0;
    getStatCount(stream, lines, vertexLines, triangles);
    mesh.vertices.reserve(mesh.vertices.size() + vertexLines);
    mesh.indices.reserve(mesh.indices.size() + 3 * triangles);
    // A file with no countable lines gets a step of 0 instead of a division by zero.
    if (!readStatements(stream, mesh, ProgressReporter(progress, m_user, lines ? 100.0f / static_cast<float>(lines) : 0.0)))
        return -1;
    stream.close();
    const std::size_t faces = m_faces;
    // Must run after the last vertex is read and before the dropping, which moves triangles and
    // would make the remembered positions wrong.
    splitPendingFaces(mesh.indices, mesh.vertices);
    const std::size_t dropped = dropInvalidTriangles(mesh.indices, mesh.vertices.size());
    if (dropped > 0)
        std::printf("ObjParser: dropped %lu faces whose corners name no vertex\n", static_cast<unsigned long>(dropped));
    // One bad coordinate fails the whole load, even if no triangle uses that vertex.
    if (!verticesUsable(mesh.vertices))
        return fail(ReadFailure::badCoordinate, "a vertex coordinate is not a number or beyond 1e9 mm");
    if (mesh.vertices.empty() || mesh.indices.empty())
    {
        // Faces whose corners all name vertices, split into nothing: each lies on a line.
        const bool flat = faces > 0 && dropped == 0 && !mesh.vertices.empty();
        return fail(flat ? ReadFailure::noArea : ReadFailure::noFaces, flat ? "no face has an area" : "no face read");
    }
    // Normals are made from the final triangle list, so they match it one to one and every index
    // is in range.
    generateNormals(mesh.normals, mesh.vertices, mesh.indices);
    ProgressReporter(progress, m_user).finish();
    return 0;
}

bool ObjParser::readStatements(std::fstream& stream, Mesh& mesh, ProgressReporter reporter)
{
    std::string buffer;
    buffer.reserve(lineReserve);
    // Whether the last statement read was a face of fewer than three corners: a file that
    // ends on one broke off inside it.
    m_cutShort = false;
    m_faces = 0;
    // The read that meets the end of the file is still worked through, so a last line without a
    // line feed is not lost.
    for (LineRead status = LineRead::ok; status != LineRead::end;)
    {
        status = readTextLine(stream, buffer);
        if (status == LineRead::failed)
        {
            fail(ReadFailure::unreadable, "the file could not be read to its end");
            return false;
        }
        if (buffer.empty())
            continue;
        const char* line = buffer.c_str();
        // A lone "f" counts as a face too: the file may have ended right after the letter.
        const bool face = isStatement(line, 'f') || ((line[0] == 'f' || line[0] == 'F') && !line[1]);
        // Set anew for each line that is not empty, so a short face in the middle of the file is
        // forgotten by the next statement, while "f 1 2" as the last one leaves it true.
        m_cutShort = face && !insertIndex(mesh.indices, line + 1, mesh.vertices);
        m_faces += face && !m_cutShort;
        // Two characters or fewer cannot hold a vertex.
        if (buffer.size() <= 2)
            continue;
        reporter.advance();
        if (isStatement(line, 'v'))
            insertVertex(mesh.vertices, line + 1);
    }
    return true;
}

// Returns -1 so that loadMesh can record, print and leave in one statement.
int ObjParser::fail(ReadFailure failure, const char* why)
{
    m_failure = failure;
    std::printf("ObjParser: %s\n", why);
    return -1;
}

int ObjParser::saveMesh(const std::string& path, const MeshInstances& instances, ProgressCallback progress)
{
    std::fstream stream;
    if (!checkFileType(path) || !openStream(stream, path, true))
        return -1;
    const std::size_t total = getInsertLines(instances);
    ProgressReporter reporter(progress, m_user, total ? 100.0 / static_cast<double>(total) : 0.0);
    stream << "# solid Calderwynd export OBJ\n\n# begin vertex\n";
    // Kept outside the loop so that its room is reused from instance to instance.
    std::vector<Vector3> placed;
    for (const auto& instance : instances)
    {
        if (!instance.first)
            continue;
        transformVertices(placed, instance.first->vertices, instance.second);
        for (const Vector3& v : placed)
        {
            stream << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
            reporter.advance();
        }
    }
    stream << "# end vertex\n# begin facet\n";
    // OBJ numbers vertices through the whole file: after an instance of 8 vertices, corner 0 of
    // the next is written as 8 + 0 + 1 = 9. Empty instances must be skipped in both loops alike,
    // or the numbers would shift.
    std::uint64_t base = 0;
    for (const auto& instance : instances)
    {
        if (!instance.first)
            continue;
        const Mesh& mesh = *instance.first;
        // A negative determinant means the matrix mirrors, which turns the winding round; swapping
        // two corners turns it back.
        const bool mirrored = instance.second.determinant() < 0.0f;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        {
            std::uint32_t c[3];
            orderedCorners(&mesh.indices[t], mirrored, c);
            // readCorner reads a token such as 9// back as 9 and skips the blank at the end.
            stream << "f " << base + c[0] + 1 << "// " << base + c[1] + 1 << "// " << base + c[2] + 1 << "// \n";
            reporter.advance();
        }
        base += mesh.vertices.size();
    }
    stream << "# end facet\n";
    // Taken before closing, which writes out what is still buffered and may fail in its turn, on a
    // full disk for example; that is why the stream is tested again afterwards.
    const bool written = stream.good();
    stream.close();
    if (!written || stream.fail())
        return -1;
    reporter.finish();
    return 0;
}

} // namespace cwmesh
