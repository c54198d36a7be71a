/*
 * Reads text lines and numbers, hints at huge pages, and makes simple passes over vertices and
 * triangles for the mesh code. The one thing kept between calls is the locale object made on first
 * use. Index lists are taken as valid, so a caller drops bad corners first, as ObjParser does.
 */
#include "MeshIO.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <locale.h>
#include <stdlib.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace cwmesh
{

LineRead readTextLine(std::istream& in, std::string& line)
{
    std::getline(in, line);
    if (in.bad())
        return LineRead::failed;
    // Tested before fail(), since a read that finds nothing at the end sets both bits. A last line
    // without a line feed also comes back as end, with its text.
    if (in.eof())
        return LineRead::end;
    // Without end of file, only a line longer than a string can hold fails.
    return in.fail() ? LineRead::failed : LineRead::ok;
}

namespace
{
locale_t classicNumbers()
{
    // Made once and kept for the life of the process; if that fails it is 0 and the callers fall
    // back to the current locale.
    static const locale_t classic = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return classic;
}
} // namespace

float textToFloat(const char* text)
{
    const locale_t classic = classicNumbers();
    return classic ? strtof_l(text, nullptr, classic) : std::strtof(text, nullptr);
}

double textToDouble(const char* text)
{
    const locale_t classic = classicNumbers();
    return classic ? strtod_l(text, nullptr, classic) : std::strtod(text, nullptr);
}

void adviseHugePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t huge = std::uintptr_t(2) << 20;
    // The start rounds up and the end down: 3 MiB from address 1 MiB gives 2 to 4 MiB, one whole
    // page.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void transformVertices(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& m)
{
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = m * in[i];
}

void generateFaceNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                         const std::vector<std::uint32_t>& indices)
{
    const std::size_t count = indices.size() / 3;
    // Appended rather than resized: zeroing first would touch every page twice.
    normals.clear();
    normals.reserve(count);
    const Vector3* v = vertices.data();
    const std::uint32_t* idx = indices.data();
    for (std::size_t i = 0; i < count; ++i, idx += 3)
    {
        const Vector3& a = v[idx[0]];
        // Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
        normals.push_back((v[idx[1]] - a).crossProduct(v[idx[2]] - a).normalisedCopy());
    }
}

bool verticesUsable(const std::vector<Vector3>& vertices)
{
    return std::all_of(vertices.begin(), vertices.end(), vertexUsable);
}

} // namespace cwmesh
