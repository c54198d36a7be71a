#pragma once

#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "base/Vector3.h"

#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cwmesh
{

// Progress of all long operations; may be empty. Readers report 100 at the end.
using ProgressCallback = void (*)(int percent, void* user);

// A mesh placed by its matrix; writers put all instances of a list into one file.
using MeshInstance = std::pair<std::shared_ptr<Mesh>, Matrix4>;
using MeshInstances = std::vector<MeshInstance>;

// Accumulates fractional steps and reports each whole percent at most once, never 0.
class ProgressReporter
{
public:
    ProgressReporter(ProgressCallback callback, void* user, double step = 0.0)
        : m_callback(callback), m_user(user), m_step(step)
    {
    }

    void advance()
    {
        m_sum += m_step;
        reportIfHigher(static_cast<int>(m_sum));
    }
    void reportIfHigher(int percent)
    {
        if (percent > m_last)
        {
            m_last = percent;
            report(percent);
        }
    }
    // Unconditional, for formats that report after every block.
    void report(int percent) const
    {
        if (m_callback)
            m_callback(percent, m_user);
    }
    void finish() const { report(100); }

private:
    ProgressCallback m_callback;
    void* m_user;
    double m_step;
    double m_sum = 0.0;
    int m_last = 0;
};

// Result of reading one text line.
enum class LineRead
{
    ok,    // a whole line (without its line feed) is in the string
    end,   // end of file reached during this read; the string holds what was read
    failed // the stream reported an error, or the line would not fit in memory
};

// Reads a line of any length. Modelling programs write a face of hundreds of corners on one line:
// a line cut short would lose the face. The string keeps its room from line to line, so a reader
// that reuses it allocates only for its longest line.
LineRead readTextLine(std::istream& in, std::string& line);
// Room a line string starts with: it holds a vertex or a triangle without growing.
constexpr std::size_t lineReserve = 256;

// Why a reader gave no mesh, as far as it can tell.
enum class ReadFailure
{
    none,          // no reason known beyond the result
    unreadable,    // the system failed to read the file part way
    noFaces,       // no face could be read: the file is empty, damaged or of another kind
    noArea,        // faces were read, but each has its corners on one line or in one point
    badCoordinate, // a vertex coordinate is not a number or lies beyond 1e9 mm
};

// strtof and atof of text in mesh files, which always writes "." as decimal point: the
// application runs under the user's locale, whose LC_NUMERIC may want a comma instead.
float textToFloat(const char* text);
double textToDouble(const char* text);

// Asks for huge pages behind the whole 2 MiB pages of a buffer: on first touch, millions of
// 4 KiB page faults can cost more than the work on a large buffer. A hint only. The readers
// do without: on a busy machine gathering the huge pages cost them more than it saved.
void adviseHugePages(void* data, std::size_t bytes);

// Reserves room for n elements, hinting huge pages for a large buffer.
template <typename T> void reserveLarge(std::vector<T>& v, std::size_t n)
{
    v.reserve(n);
    adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

// Placed copy of the vertices: each transformed as a point, w divided out.
void transformVertices(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& m);

// One unit normal per whole triangle: (b - a) x (c - a), zero for degenerate triangles.
void generateFaceNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                         const std::vector<std::uint32_t>& indices);

// Coordinates that geometry code (and the welding key) can work with: finite and within +-1e9 mm.
inline bool vertexUsable(const Vector3& v)
{
    const float limit = 1e9f;
    // Written so that NaN fails too.
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}
bool verticesUsable(const std::vector<Vector3>& vertices);

// Triangle corners written in the order that keeps mirrored instances facing outward.
inline void orderedCorners(const std::uint32_t* tri, bool mirrored, std::uint32_t (&out)[3])
{
    out[0] = tri[0];
    out[1] = mirrored ? tri[2] : tri[1];
    out[2] = mirrored ? tri[1] : tri[2];
}

} // namespace cwmesh
