/*
 * Collects stateless helpers for trimming and splitting text, taking paths apart, logging, opening
 * files, and moving boxes, rays and planes between spaces. The C string functions edit the
 * caller's buffer and pass null through, so they can be chained. The direction of the matrix
 * differs between the placement helpers: transformRay applies the one it gets, while
 * transformPlane takes the mesh's placement and works backwards through it.
 */
#include "base/MeshUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include <sys/stat.h>

namespace cwmesh
{

namespace
{
bool isSpace(char c)
{
    // The cast matters because isspace is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string mapBytes(const std::string& str, int (*fn)(int))
{
    std::string out = str;
    for (char& c : out)
        c = static_cast<char>(fn(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

char* MeshUtils::leftTrim(char* text)
{
    if (!text)
        return nullptr;
    const char* start = text;
    while (*start && isSpace(*start))
        ++start;
    // Shifts the text instead of advancing the pointer, so the caller keeps the address it
    // allocated. Source and target overlap, hence memmove, and the + 1 carries the terminator
    // along.
    if (start != text)
        std::memmove(text, start, std::strlen(start) + 1);
    return text;
}

char* MeshUtils::rightTrim(char* text)
{
    if (!text)
        return nullptr;
    std::size_t len = std::strlen(text);
    while (len > 0 && isSpace(text[len - 1]))
        --len;
    text[len] = '\0';
    return text;
}

char* MeshUtils::trim(char* text)
{
    return rightTrim(leftTrim(text));
}

std::string& MeshUtils::trim(std::string& str)
{
    const auto first = std::find_if_not(str.begin(), str.end(), isSpace);
    str.erase(str.begin(), first);
    const auto last = std::find_if_not(str.rbegin(), str.rend(), isSpace);
    // last.base() is the position just after the last kept character. For text of spaces only, the
    // first erase has already emptied the string and this one removes nothing.
    str.erase(last.base(), str.end());
    return str;
}

std::vector<std::string> MeshUtils::split(const std::string& str)
{
    std::istringstream in(str);
    std::vector<std::string> words;
    std::string word;
    // Extraction skips runs of whitespace, so no empty words arise and blank text gives an empty
    // vector.
    while (in >> word)
        words.push_back(word);
    return words;
}

std::string MeshUtils::toUpper(const std::string& str)
{
    return mapBytes(str, std::toupper);
}

std::string MeshUtils::toLower(const std::string& str)
{
    return mapBytes(str, std::tolower);
}

std::string MeshUtils::getFileExt(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "a.b/part" has no extension, while
    // "a.b/part.STL" gives "stl".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return toLower(path.substr(dot + 1));
}

std::string MeshUtils::getFilePath(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "/Data/Part.STL" gives "/data", and a file directly under the root gives an empty string.
    return toLower(slash == std::string::npos ? path : path.substr(0, slash));
}

std::string MeshUtils::getTimeString()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[80];
    const std::size_t len = std::strftime(buffer, sizeof(buffer), "%Y%m%d %I:%M:%S", &local);
    return std::string(buffer, len);
}

void MeshUtils::printLog(const char* file, int line, const char* format, ...)
{
    std::printf("[%s, %d]: ", file, line);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

AABB MeshUtils::calcAABB(const std::vector<Vector3>& vertices, const Matrix4& m)
{
    AABB box = AABB::invalid;
    if (m[3][0] != 0.0f || m[3][1] != 0.0f || m[3][2] != 0.0f || m[3][3] != 1.0f)
    {
        // The general operator divides by w, which a projective matrix needs. An empty vertex list
        // returns the invalid box on either path.
        for (const Vector3& p : vertices)
            box.merge(m * p);
        return box;
    }
    // Placements are affine: w is exactly 1, so leaving out the division changes no bit,
    // and the plain loop is several times faster on the large meshes a drag boxes at every
    // mouse move.
    float lo[3] = {box.min.x, box.min.y, box.min.z};
    float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (const Vector3& p : vertices)
        for (int r = 0; r < 3; ++r)
        {
            const float v = m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + m[r][3];
            lo[r] = std::min(lo[r], v);
            hi[r] = std::max(hi[r], v);
        }
    return AABB({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
}

Ray MeshUtils::transformRay(const Ray& ray, const Matrix4& m)
{
    // m must already lead from the ray's space to the wanted one; for a world ray and a mesh that
    // is the inverse of the placement. Mapping two points and subtracting cancels the translation.
    // The direction is made unit again, so under a scale of 2 a distance of 10 along the old ray
    // is 20 along the new.
    const Vector3 origin = m * ray.origin;
    const Vector3 far = m * (ray.origin + ray.direction * 100.0f);
    return Ray(origin, (far - origin).normalisedCopy());
}

// A point q of the mesh lies on the plane where n . (L q + t) + d = 0, L the linear part of m
// and t its translation: its normal there is the transpose of L times n. Orthonormalising L
// first would turn the plane under uneven scale, cutting the mesh away from where it was shown.
Plane MeshUtils::transformPlane(const Plane& plane, const Matrix4& m)
{
    // Example: the plane z = 10 has normal (0, 0, 1) and d = -10. With scale 2 and a z shift of 4,
    // the normal becomes (0, 0, 2) and d = 4 - 10 = -6. Dividing by 2 gives d = -3, the plane z =
    // 3, and indeed 2 * 3 + 4 = 10.
    const Vector3 normal = m.getMatrix3().transpose() * plane.normal;
    const float d = plane.normal.dotProduct(m.getTrans()) + plane.d;
    const float length = normal.length();
    // Written as a negation so that a NaN length also skips the division.
    if (!(length > 0.0f))
        return Plane(normal, d);
    return Plane(normal / length, d / length);
}

Matrix3 MeshUtils::getNormalMatrix(const Matrix4& m)
{
    Matrix3 block = m.getMatrix3();
    // Removing scale first brings the determinant to +-1 for independent columns, so even a tiny
    // scale passes the tolerance of the inverse.
    block.orthonormalize();
    return block.inverse(0.001f).transpose();
}

bool MeshUtils::openFileStream(std::fstream& stream, const std::string& path, bool inBinary, bool forWrite)
{
    // open fails on a stream that is already open, so one object can be reused for several files
    // only after this close.
    if (stream.is_open())
        stream.close();
    std::ios::openmode mode = forWrite ? (std::ios::out | std::ios::trunc) : std::ios::in;
    if (inBinary)
        mode |= std::ios::binary;
    stream.clear();
    if (!forWrite && !isRegularFile(path))
    {
        // The flags were just cleared, so the failure is set by hand; callers that test the stream
        // instead of the result see it too.
        stream.setstate(std::ios::failbit);
        return false;
    }
    stream.open(path, mode);
    return stream.is_open();
}

bool MeshUtils::isRegularFile(const std::string& path)
{
    struct stat info;
    // A path that cannot be examined, such as a missing one, counts as not regular.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace cwmesh
