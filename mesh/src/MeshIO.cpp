#include "MeshIO.h"

#include <algorithm>
#include <cmath>

namespace cwmesh
{

LineRead readTextLine(std::istream& in, char (&buffer)[lineBufferSize])
{
    buffer[0] = '\0';
    in.getline(buffer, lineBufferSize);
    if (in.bad())
        return LineRead::failed;
    if (in.eof())
        return LineRead::end;
    if (in.fail())
    {
        // The buffer filled before the line feed: drop the rest of this line.
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return in.bad() ? LineRead::failed : LineRead::tooLong;
    }
    return LineRead::ok;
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
    normals.resize(count);
    const Vector3* v = vertices.data();
    const std::uint32_t* idx = indices.data();
    for (std::size_t i = 0; i < count; ++i, idx += 3)
    {
        const Vector3& a = v[idx[0]];
        normals[i] = (v[idx[1]] - a).crossProduct(v[idx[2]] - a).normalisedCopy();
    }
}

bool vertexUsable(const Vector3& v)
{
    const float limit = 1e9f;
    // Written so that NaN fails too.
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

bool verticesUsable(const std::vector<Vector3>& vertices)
{
    return std::all_of(vertices.begin(), vertices.end(), vertexUsable);
}

} // namespace cwmesh
