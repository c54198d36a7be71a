/*
 * Turns STL files, text or binary, into a mesh of shared vertices and writes placed meshes back
 * out. loadMesh peeks at the file with isBinary, opens it again and runs one of two readers; both
 * weld equal corners to one index through a WeldMap and end in finishRead. saveMesh runs one of
 * two writers, both fed by forEachPlacedTriangle. All of them use the one m_stream, so a parser
 * handles one file at a time. m_failure and m_cutShort describe the last load, and a non-null
 * m_stop is polled to give a load up.
 */
#include "StlParser.h"

#include "ReplacingFile.h"
#include "base/MeshUtils.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace cwmesh
{

namespace
{
// Twelve 4-byte floats (the normal and three corners) and two more bytes.
const std::size_t kRecordSize = 50;
// 80 bytes of free text and the 4-byte triangle count.
const std::size_t kHeaderSize = 84;
const char* const kAsciiName = "Calderwynd_EXPORT_STL";

// upperWord must be in capitals, as only text is converted. A text shorter than the word ends the
// loop at its terminator. This is a prefix test: "facets" matches "FACET" too, so a caller that
// needs the whole word looks at the character after it.
bool startsWithWord(const char* text, const char* upperWord)
{
    for (; *upperWord; ++text, ++upperWord)
    {
        if (std::toupper(static_cast<unsigned char>(*text)) != *upperWord)
            return false;
    }
    return true;
}

// The cast matters: isspace is undefined for a negative char. A carriage return counts as blank,
// so lines ending in CR LF split like any others.
bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Splits the line in place at white space; returns the number of tokens, keeping the first four.
int tokenize(char* line, char* (&tokens)[4])
{
    int count = 0;
    char* p = line;
    while (*p)
    {
        while (*p && isBlank(*p))
            ++p;
        if (!*p)
            break;
        // Words past the fourth are still counted and cut, so "facet normal 0 0 1" gives 5;
        // entries past the count stay as the caller set them.
        if (count < 4)
            tokens[count] = p;
        ++count;
        while (*p && !isBlank(*p))
            ++p;
        // Steps past the terminator just written, but not past the one that ends the line.
        if (*p)
            *p++ = '\0';
    }
    return count;
}

// The normal written beside each triangle, from the corners as written.
Vector3 writtenNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    // Same direction as (p1 - p0) x (p2 - p0): the two second edges differ by p1 - p0, whose
    // product with itself is zero.
    return (p1 - p0).crossProduct(p2 - p1).normalisedCopy();
}

// Must count exactly what forEachPlacedTriangle emits, passing over null meshes and spare indices
// the same way: the binary count field is written from this number before any record.
std::size_t totalTriangles(const MeshInstances& instances)
{
    std::size_t total = 0;
    for (const auto& instance : instances)
    {
        if (instance.first)
            total += instance.first->indices.size() / 3;
    }
    return total;
}

// Calls emit(P0, P1, P2) for every placed triangle of every instance, in list order.
template <typename Emit> void forEachPlacedTriangle(const MeshInstances& instances, Emit&& emit)
{
    std::vector<Vector3> placed;
    for (const auto& instance : instances)
    {
        if (!instance.first)
            continue;
        const Mesh& mesh = *instance.first;
        transformVertices(placed, mesh.vertices, instance.second);
        // A placement with a negative determinant mirrors the mesh and so reverses its winding;
        // the flag goes to orderedCorners so that the corner order can make up for it.
        const bool mirrored = instance.second.determinant() < 0.0f;
        const std::size_t count = mesh.indices.size() / 3;
        for (std::size_t t = 0; t < count; ++t)
        {
            std::uint32_t c[3];
            orderedCorners(&mesh.indices[3 * t], mirrored, c);
            emit(placed[c[0]], placed[c[1]], placed[c[2]]);
        }
    }
}
} // namespace

namespace
{
// Cannot clash with a filled slot: an index stays below half the capacity, so the highest of its
// bits is zero.
const std::uint32_t kEmptySlot = 0xFFFFFFFFu;

// Two corners are one vertex when their _Vertex3 keys are equal, even if their floats differ. key
// must be the key of v.
bool sameKey(const Vector3& stored, const Vector3& v, const _Vertex3& key)
{
    // Equal bits give equal keys; only differing bits (e.g. 0.0 and -0.0) need the keys computed.
    return std::memcmp(&stored, &v, sizeof(Vector3)) == 0 || _Vertex3(stored) == key;
}
} // namespace

// Starts at a power of two, which the slot masks need, and at no less than twice the expected
// vertices, so up to that number the table does not grow: 3000 gives 8192 slots.
STLParser::WeldMap::WeldMap(std::size_t expectedVertices)
{
    std::size_t capacity = 1024;
    while (capacity < 2 * expectedVertices)
        capacity *= 2;
    resize(capacity);
}

// Leaves every slot empty and carries no entries over; grow puts them back. capacity must be a
// power of two.
void STLParser::WeldMap::resize(std::size_t capacity)
{
    std::vector<std::uint32_t> slots(capacity, kEmptySlot);
    m_slots.swap(slots);
    // At most half the slots are used, so an index needs one bit less than a slot number; the
    // bits above it carry part of the hash.
    int indexBits = 0;
    // 1024 slots give 10 index bits and a tag mask of 0xFFFFFC00.
    while ((std::size_t(1) << indexBits) < capacity)
        ++indexBits;
    // Shifting a 32-bit value by 32 is undefined; with that many slots no bits are left for a tag,
    // and each filled slot met is compared by its vertex.
    m_tagMask = indexBits >= 32 ? 0 : ~((std::uint32_t(1) << indexBits) - 1);
}

// Only a hint to the processor: it changes no state, and a slot fetched before a grow costs time,
// not correctness.
void STLParser::WeldMap::prefetch(std::uint64_t hash) const
{
    __builtin_prefetch(m_slots.data() + (hash & (m_slots.size() - 1)));
}

// Linear probing: low hash bits choose the first slot, high ones give the tag, and the search
// moves on until it meets the key or an empty slot. The first corner with a key becomes the
// vertex; later ones get its index. vertices must be the same list on every call, start empty and
// grow only here, because slots hold indices into it and the bound on those indices rests on
// m_count.
std::uint32_t STLParser::WeldMap::findOrAdd(const _Vertex3& key, std::uint64_t hash, const Vector3& v,
                                            std::vector<Vector3>& vertices)
{
    // Comes before mask and tag are taken, as both change with the size. Keeping half the slots
    // empty also makes sure the probe ends. With 1024 slots, the call made at 512 entries doubles
    // them.
    if (2 * (m_count + 1) > m_slots.size())
        grow(vertices);
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32) & m_tagMask;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const std::uint32_t value = m_slots[slot];
        if (value == kEmptySlot)
        {
            const auto added = static_cast<std::uint32_t>(vertices.size());
            vertices.push_back(v);
            m_slots[slot] = tag | added;
            ++m_count;
            return added;
        }
        const std::uint32_t index = value & ~m_tagMask;
        // The tag test comes first because it needs only the slot; the vertex is fetched from
        // memory just when the tag agrees.
        if ((value & m_tagMask) == tag && sameKey(vertices[index], v, key))
            return index;
    }
}

// Slots keep only part of a hash, so each one is computed anew from its vertex. m_count stays as
// it is, since the same entries move over.
void STLParser::WeldMap::grow(const std::vector<Vector3>& vertices)
{
    const std::size_t capacity = 2 * m_slots.size();
    const std::vector<std::uint32_t> old = std::move(m_slots);
    // Taken before resize, which replaces m_tagMask: the old slots must be split at the old width.
    const std::uint32_t oldIndexMask = ~m_tagMask;
    resize(capacity);
    const std::size_t mask = m_slots.size() - 1;
    for (std::uint32_t value : old)
    {
        if (value == kEmptySlot)
            continue;
        const std::uint32_t index = value & oldIndexMask;
        const std::uint64_t hash = HashFunc()(_Vertex3(vertices[index]));
        std::size_t slot = hash & mask;
        // No key comparison is needed here, as the entries are already distinct.
        while (m_slots[slot] != kEmptySlot)
            slot = (slot + 1) & mask;
        m_slots[slot] = (static_cast<std::uint32_t>(hash >> 32) & m_tagMask) | index;
    }
}

namespace
{
// A closed surface has about half as many vertices as triangles (two more per separate part),
// so this room usually holds the whole list without growing it.
std::size_t expectedVertices(std::size_t triangles)
{
    // 12800 triangles give 6400 + 200 + 16 = 6616. A guess that is too low costs a reallocation,
    // nothing else.
    return triangles / 2 + triangles / 64 + 16;
}

// Skips the 12-byte normal. The copy goes through memcpy because records of 50 bytes leave floats
// at unaligned addresses.
Vector3 recordCorner(const char* record, int corner)
{
    Vector3 v;
    std::memcpy(&v, record + 12 + 12 * corner, sizeof(v));
    return v;
}

// Welds the corners of `count` binary records in file order, advancing the progress once per
// record. The keys of a group are computed first so that the map slots of the corners a little
// ahead can be fetched from memory while the current one is welded. False when a corner cannot be
// keyed; the progress of its record is still counted, as when welding corner by corner.
bool weldRecords(const char* records, std::size_t count, Mesh& mesh, STLParser::WeldMap& map,
                 ProgressReporter& reporter)
{
    const std::size_t group = 256;
    const std::size_t lead = 32;
    _Vertex3 keys[3 * group];
    std::uint64_t hashes[3 * group];
    for (std::size_t first = 0; first < count; first += group)
    {
        const std::size_t n = std::min(group, count - first);
        const char* base = records + first * kRecordSize;
        std::size_t keyed = 0;
        for (; keyed < 3 * n; ++keyed)
        {
            // keyed counts corners, not records: 7 is corner 1 of record 2.
            const Vector3 v = recordCorner(base + keyed / 3 * kRecordSize, static_cast<int>(keyed % 3));
            // Ends the keying at the first unusable corner; those before it are still welded, and
            // the loop below returns false on reaching it.
            if (!vertexUsable(v))
                break;
            keys[keyed] = _Vertex3(v);
            hashes[keyed] = STLParser::HashFunc()(keys[keyed]);
        }
        // The first corners have no earlier turn of the loop in which to be fetched.
        for (std::size_t c = 0; c < std::min(lead, keyed); ++c)
            map.prefetch(hashes[c]);
        for (std::size_t c = 0; c < 3 * n; ++c)
        {
            // Not reached when every corner was keyed, since keyed is then 3 * n.
            if (c == keyed)
            {
                reporter.advance();
                return false;
            }
            if (c + lead < keyed)
                map.prefetch(hashes[c + lead]);
            // Read again because the mesh stores the corner as written, not its key.
            const Vector3 v = recordCorner(base + c / 3 * kRecordSize, static_cast<int>(c % 3));
            mesh.indices.push_back(map.findOrAdd(keys[c], hashes[c], v, mesh.vertices));
            if (c % 3 == 2)
                reporter.advance();
        }
    }
    return true;
}
} // namespace

STLParser::~STLParser()
{
    if (m_stream.is_open())
        m_stream.close();
}

bool STLParser::openStream(const std::string& path, bool binary, bool forWrite)
{
    return MeshUtils::openFileStream(m_stream, path, binary, forWrite);
}

// False when the stream stands failed, after an open that did not succeed too. The state is read
// before the close and again after it, as closing writes out what is still buffered and can itself
// fail.
bool STLParser::closeStream()
{
    if (!m_stream.is_open())
        return !m_stream.fail();
    const bool wasGood = !m_stream.bad() && !m_stream.fail();
    m_stream.close();
    return wasGood && !m_stream.fail();
}

// A name from writePath passes without the extension. The length test keeps size() - 4 from
// wrapping on short names.
bool STLParser::isSTLFile(const std::string& path) const
{
    if ((path.size() >= 4 && MeshUtils::toUpper(path.substr(path.size() - 4)) == ".STL") ||
        ReplacingFile::isWritePath(path))
        return true;
    std::printf("File (%s) Is Not STL!\n", path.c_str());
    return false;
}

int STLParser::loadMesh(Mesh& mesh, const std::string& path, ProgressCallback progress)
{
    std::printf("Begin LoadMesh\n");
    // Both outcome fields are reset first, so a -1 with ReadFailure::none means that the name was
    // refused, the file did not open or the load was stopped.
    m_cutShort = false;
    m_failure = ReadFailure::none;
    // Not an STL path is a failure: an untouched mesh must not pass for a loaded one.
    if (!isSTLFile(path))
        return -1;
    // Must come before the open below: isBinary opens and closes the same stream.
    const bool binary = isBinary(path);
    // A file that does not open still goes through the reader, which fails on the closed
    // stream, so the counts are reported as for any other read.
    openStream(path, binary, false);
    const int result = binary ? loadBinaryMesh(mesh, progress) : loadAsciiMesh(mesh, progress);
    closeStream();
    std::printf("Vertex Count: %lu\n", static_cast<unsigned long>(mesh.vertices.size()));
    std::printf("Triangle Count: %lu\n", static_cast<unsigned long>(mesh.triangleCount()));
    return result;
}

// Text only if the first two lines readLine gives begin with "solid" and "facet", in any case;
// both are asked for because a binary header may itself begin with "solid". A file that cannot be
// opened counts as binary, and the binary reader then fails on the closed stream.
bool STLParser::isBinary(const std::string& path)
{
    if (!openStream(path, false, false))
        return true;
    const std::string first = MeshUtils::toUpper(readLine().substr(0, 5));
    const std::string second = MeshUtils::toUpper(readLine().substr(0, 5));
    closeStream();
    return !(first == "SOLID" && second == "FACET");
}

// Passes over lines of white space alone and returns the next one trimmed. A line read with status
// end or failed comes back untrimmed, possibly empty.
std::string STLParser::readLine()
{
    std::string buffer;
    for (;;)
    {
        const LineRead status = readTextLine(m_stream, buffer);
        if (status == LineRead::end || status == LineRead::failed || buffer.empty())
            return buffer;
        const char* line = MeshUtils::trim(&buffer[0]);
        if (line[0] != '\0')
            return line;
    }
}

// Counts ahead so that loadAsciiMesh can size its lists, scale the progress and tell a file that
// broke off. The stream is rewound before and after.
std::size_t STLParser::getAsciiFacetNumber()
{
    if (!m_stream.is_open())
        return 0;
    // Comes before seekg because a seek on a failed stream does nothing; the same holds for the
    // pair after the loop.
    m_stream.clear();
    m_stream.seekg(0);
    std::size_t count = 0;
    std::string buffer;
    for (LineRead status = LineRead::ok; status == LineRead::ok;)
    {
        status = readTextLine(m_stream, buffer);
        // A line that arrives with status end is still counted; only a failed read is not.
        if (status != LineRead::failed && startsWithWord(MeshUtils::trim(&buffer[0]), "FACET"))
            ++count;
    }
    m_stream.clear();
    m_stream.seekg(0);
    return count;
}

// Refuses an unusable corner before a key is made of it and then leaves both lists as they were.
// The text reader comes this way; the binary one computes its hashes ahead in weldRecords.
bool STLParser::insertVertex(std::vector<Vector3>& vertices, std::vector<std::uint32_t>& indices,
                             WeldMap& map, const Vector3& v)
{
    if (!vertexUsable(v))
        return false;
    indices.push_back(map.findOrAdd(_Vertex3(v), v, vertices));
    return true;
}

void STLParser::generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<std::uint32_t>& indices)
{
    generateFaceNormals(normals, vertices, indices);
}

void STLParser::transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& m)
{
    transformVertices(out, in, m);
}

// Common end of both readers: on failure it clears the mesh, so that no half-read model is left to
// the caller, and on success it drops spare memory and makes the normals if they are wanted.
int STLParser::finishRead(Mesh& mesh, WeldMap& map, ProgressReporter& progress, bool keyedAll)
{
    // Gives the table's memory back before the shrink and the normals ask for more.
    map = WeldMap();
    if (!keyedAll)
    {
        m_failure = ReadFailure::badCoordinate;
        std::printf("STL file has a vertex coordinate that is not a number or beyond 1e9 mm\n");
        mesh.clear();
        return -1;
    }
    // Corners of an incomplete last triangle form no face.
    mesh.indices.resize(mesh.indices.size() / 3 * 3);
    // Covers one or two corners in all as well: 2 / 3 * 3 leaves 0.
    if (mesh.indices.empty())
    {
        m_failure = ReadFailure::noFaces;
        mesh.clear();
        return -1;
    }
    mesh.vertices.shrink_to_fit();
    if (m_makeNormals)
        generateNormals(mesh.normals, mesh.vertices, mesh.indices);
    progress.finish();
    return 0;
}

// Works in two passes, a count of the facet lines and then the reading. Only vertex lines build
// the mesh: three in succession make a face whatever stands between them, and the normals written
// in the file are ignored.
int STLParser::loadAsciiMesh(Mesh& mesh, ProgressCallback progress)
{
    mesh.clear();
    if (!m_stream.is_open())
        return -1;
    const std::size_t facets = getAsciiFacetNumber();
    if (facets == 0)
    {
        m_failure = ReadFailure::noFaces;
        return -1;
    }
    mesh.vertices.reserve(expectedVertices(facets));
    mesh.indices.reserve(3 * facets);
    WeldMap map(facets / 2);
    // One step per corner: 200 facets give 600 steps of a sixth of a percent.
    ProgressReporter reporter(progress, m_user, 100.0 / (3.0 * static_cast<double>(facets)));
    bool keyedAll = true;
    std::string buffer;
    buffer.reserve(lineReserve);
    // The line that comes with status end is still worked on before the loop stops.
    for (LineRead status = LineRead::ok; status != LineRead::end && keyedAll;)
    {
        // A stop leaves m_failure at none, which tells it from a broken file.
        if (m_stop && *m_stop)
        {
            mesh.clear();
            return -1;
        }
        status = readTextLine(m_stream, buffer);
        if (status == LineRead::failed)
        {
            m_failure = ReadFailure::unreadable;
            mesh.clear();
            return -1;
        }
        // A vertex line has four words, the keyword and three numbers; shorter ones such as "outer
        // loop" are passed over.
        char* tokens[4] = {};
        if (tokenize(&buffer[0], tokens) < 4)
            continue;
        if (startsWithWord(tokens[0], "ENDSOLID") && tokens[0][8] == '\0')
            break;
        // tokenize has cut the word, so a terminator at position 6 shows that it is exactly
        // "vertex".
        if (!startsWithWord(tokens[0], "VERTEX") || tokens[0][6] != '\0')
            continue;
        const Vector3 v(textToFloat(tokens[1]), textToFloat(tokens[2]), textToFloat(tokens[3]));
        keyedAll = insertVertex(mesh.vertices, mesh.indices, map, v);
        reporter.advance();
    }
    // A face begun and not finished, or begun with no corner read, is where the file broke off.
    m_cutShort = mesh.indices.size() % 3 != 0 || mesh.indices.size() / 3 < facets;
    return finishRead(mesh, map, reporter, keyedAll);
}

// The header's count is believed only if it is not zero and the file is long enough for it;
// otherwise the number of whole records present is used. Records beyond a smaller count are not
// read.
int STLParser::loadBinaryMesh(Mesh& mesh, ProgressCallback progress)
{
    mesh.clear();
    if (!m_stream.is_open())
        return -1;
    m_stream.clear();
    m_stream.seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(m_stream.tellg());
    m_stream.seekg(80);
    // The count is unsigned: a header claiming 2^31 faces or more claims more than the file holds.
    std::uint32_t count = 0;
    m_stream.read(reinterpret_cast<char*>(&count), sizeof(count));
    // A file of 684 bytes holds (684 - 84) / 50 = 12 records; a partial one at the end is dropped.
    // The size test comes first because kRecordSize is unsigned and would turn a negative
    // difference into a huge one.
    const std::int64_t fits = size < static_cast<std::int64_t>(kHeaderSize)
                                  ? 0
                                  : (size - static_cast<std::int64_t>(kHeaderSize)) / kRecordSize;
    // Set before count is lowered and before clear, which would hide a failed read of the count. A
    // claim of 20 faces where 12 fit is a file cut short.
    m_cutShort = m_stream && count > fits;
    if (!m_stream || count == 0 || count > fits)
    {
        std::printf("triangle size too large(%lu), modify it to %lld\n", static_cast<unsigned long>(count),
                    static_cast<long long>(fits));
        // With room for no record the count becomes 0, the loop below does not run and finishRead
        // reports that there are no faces.
        count = static_cast<std::uint32_t>(std::min<std::int64_t>(fits, UINT32_MAX));
        m_stream.clear();
        m_stream.seekg(kHeaderSize);
    }
    const auto triangles = static_cast<std::size_t>(count);
    mesh.vertices.reserve(expectedVertices(triangles));
    mesh.indices.reserve(3 * triangles);
    WeldMap map(triangles / 2);
    ProgressReporter reporter(progress, m_user, triangles ? 100.0 / static_cast<double>(triangles) : 0.0);
    bool keyedAll = true;
    // Records come in large batches: one stream call per record costs more than the welding.
    const std::size_t batch = 16384;
    // At most 16384 * 50 = 819200 bytes, used again for each batch.
    std::vector<char> records(std::min(triangles, batch) * kRecordSize);
    for (std::size_t t = 0; t < triangles && keyedAll;)
    {
        const std::size_t n = std::min(batch, triangles - t);
        // Asked once per batch, so a stop takes effect after at most 16384 records.
        const bool stopped = m_stop && *m_stop;
        if (stopped || !m_stream.read(records.data(), static_cast<std::streamsize>(n * kRecordSize)))
        {
            // The records fit in the file: one that does not come is the system's failure.
            m_failure = stopped ? ReadFailure::none : ReadFailure::unreadable;
            mesh.clear();
            return -1;
        }
        keyedAll = weldRecords(records.data(), n, mesh, map, reporter);
        t += n;
    }
    return finishRead(mesh, map, reporter, keyedAll);
}

// With no instances this returns 0 and touches no file, before the name is even looked at.
int STLParser::saveMesh(const std::string& path, const MeshInstances& instances, bool binary,
                        ProgressCallback progress)
{
    if (instances.empty())
        return 0;
    if (!isSTLFile(path))
        return -1;
    if (!openStream(path, binary, true))
        return -1;
    const int result = binary ? writeBinaryMesh(instances, progress) : writeAsciiMesh(instances, progress);
    // Closed whatever the writer returned, and the answer counts: the last buffered bytes may fail
    // only here.
    const bool streamGood = closeStream();
    return result == 0 && streamGood ? 0 : -1;
}

int STLParser::writeAsciiMesh(const MeshInstances& instances, ProgressCallback progress)
{
    if (instances.empty() || !m_stream.is_open())
        return -1;
    const std::size_t total = totalTriangles(instances);
    ProgressReporter reporter(progress, m_user, total ? 100.0f / static_cast<float>(total) : 0.0);
    std::ostream& out = m_stream;
    out << "solid " << kAsciiName << '\n';
    forEachPlacedTriangle(instances,
                          [&](const Vector3& p0, const Vector3& p1, const Vector3& p2)
                          {
                              // Worked out from the placed corners, not taken from the mesh, so it
                              // follows the placement's turning, scaling and mirroring.
                              const Vector3 n = writtenNormal(p0, p1, p2);
                              out << "  facet normal " << n.x << ' ' << n.y << ' ' << n.z << '\n'
                                  << "    outer loop\n";
                              for (const Vector3* p : {&p0, &p1, &p2})
                                  out << "      vertex " << p->x << ' ' << p->y << ' ' << p->z << '\n';
                              out << "    endloop\n  endfacet\n";
                              reporter.advance();
                          });
    out << "endsolid " << kAsciiName << '\n';
    reporter.finish();
    // A failed write leaves its mark on the stream and the ones after it do nothing, so one test
    // at the end covers them all.
    return out.good() ? 0 : -1;
}

int STLParser::writeBinaryMesh(const MeshInstances& instances, ProgressCallback progress)
{
    if (instances.empty() || !m_stream.is_open())
        return -1;
    const std::size_t total = totalTriangles(instances);
    // The file's count field has 32 bits, so a larger total cannot be stated.
    if (total > UINT32_MAX)
        return -1;
    char header[80] = {};
    // Longer text is cut at 80 bytes and shorter text is followed by zeros. It must not begin with
    // "solid", the word isBinary takes as a sign of a text file.
    const std::string text = "calderwynd stl export: " + MeshUtils::getTimeString();
    std::memcpy(header, text.data(), std::min(text.size(), sizeof(header)));
    m_stream.write(header, sizeof(header));
    const auto count = static_cast<std::uint32_t>(total);
    m_stream.write(reinterpret_cast<const char*>(&count), sizeof(count));
    ProgressReporter reporter(progress, m_user, total ? 100.0f / static_cast<float>(total) : 0.0);
    // Records are gathered and handed over some thousands at a time: a million small
    // writes cost more than the file itself.
    const std::size_t batch = 20000;
    std::vector<char> records;
    records.reserve(std::min<std::size_t>(total, batch) * kRecordSize);
    forEachPlacedTriangle(instances,
                          [&](const Vector3& p0, const Vector3& p1, const Vector3& p2)
                          {
                              // Starts as zeros, so the two bytes after the fields stay zero. The
                              // copy relies on Vector3 being three adjoining 4-byte floats, 48
                              // bytes for the four fields.
                              char record[kRecordSize] = {};
                              const Vector3 fields[4] = {writtenNormal(p0, p1, p2), p0, p1, p2};
                              std::memcpy(record, fields, sizeof(fields));
                              records.insert(records.end(), record, record + kRecordSize);
                              // The buffer grows by exactly one record at a time, so the equality
                              // cannot be missed; 20000 records make 1000000 bytes.
                              if (records.size() == batch * kRecordSize)
                              {
                                  m_stream.write(records.data(), static_cast<std::streamsize>(records.size()));
                                  records.clear();
                              }
                              reporter.advance();
                          });
    // The records left in the last, partly filled batch, possibly none; without this write they
    // would be lost.
    m_stream.write(records.data(), static_cast<std::streamsize>(records.size()));
    reporter.finish();
    return m_stream.good() ? 0 : -1;
}

} // namespace cwmesh
