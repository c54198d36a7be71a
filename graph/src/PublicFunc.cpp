/*
 * Gathers helpers for text, matrices, picking rays, boxes and polygons, many of them passed
 * straight on to MeshUtils. The window-space functions share one path: toGLMatrix turns the view
 * matrix into the layout GLU expects, then project or gluUnProject converts the points. Box
 * functions start from an empty extent and widen it point by point, so what they return for no
 * input is that starting extent. The model casts at the end differ in strictness: those on shared
 * pointers check the type, those on a GcodeId do not.
 */
#include "PublicFunc.h"

#include "MeshModel.h"
#include "Model.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "SlcModel.h"
#include "base/MeshUtils.h"

#include <GL/glu.h>

#include <QLocale>

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace graph
{

namespace
{

// Line breaks do not count as blank, so the trim functions leave a trailing newline and the blanks
// before it in place.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

cwmesh::AABB startBox()
{
    return cwmesh::AABB::invalid;
}

cwmesh::Vector3 project(const cwmesh::Vector3& p, const double* modelView, const double* projection,
                        const int* viewport)
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    gluProject(p.x, p.y, p.z, modelView, projection, viewport, &x, &y, &z);
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Where the edge from p to q crosses z = 0; the caller guarantees the two lie on different sides.
cwmesh::Vector3 plateCrossing(const cwmesh::Vector3& p, const cwmesh::Vector3& q)
{
    // With p.z = 3 and q.z = -1 the factor is 3 / 4, and 3 + (-4) * 0.75 gives z = 0. Differing
    // sides also keep the divisor from being zero.
    return p + (q - p) * (p.z / (p.z - q.z));
}

// Keeps the default locale's decimal sign but drops the thousands separators, so 1234.5 never
// gains a group mark. The option is set on a local copy and leaves the default locale alone.
QLocale fieldLocale()
{
    QLocale numbers;
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    return numbers;
}

} // namespace

// Returns a pointer into the caller's buffer, not a new string; a buffer from the heap must still
// be freed through its original pointer. The terminator is not blank, so it ends the loop.
char* PublicFunc::leftTrim(char* s)
{
    while (isBlank(*s))
        ++s;
    return s;
}

char* PublicFunc::rightTrim(char* s)
{
    // Comparing end with s first stops an all-blank string at its start, where it becomes empty.
    // The terminator is written into the buffer itself, so a string literal must not be passed.
    char* end = s + std::char_traits<char>::length(s);
    while (end > s && isBlank(end[-1]))
        --end;
    *end = '\0';
    return s;
}

char* PublicFunc::trim(char* s)
{
    return rightTrim(leftTrim(s));
}

std::string PublicFunc::toUpper(const std::string& s)
{
    return cwmesh::MeshUtils::toUpper(s);
}

std::string PublicFunc::toLower(const std::string& s)
{
    return cwmesh::MeshUtils::toLower(s);
}

std::string PublicFunc::getFileExt(const std::string& path)
{
    return cwmesh::MeshUtils::getFileExt(path);
}

std::string PublicFunc::getFilePath(const std::string& path)
{
    return cwmesh::MeshUtils::getFilePath(path);
}

std::string PublicFunc::getTimeString()
{
    return cwmesh::MeshUtils::getTimeString();
}

// Adds no line break of its own; the format has to bring one, and its placeholders must match the
// arguments as for printf.
void PublicFunc::printLog(const char* file, int line, const char* format, ...)
{
    std::printf("[%s, %d]: ", file, line);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

bool PublicFunc::openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write)
{
    return cwmesh::MeshUtils::openFileStream(stream, path, binary, write);
}

QString PublicFunc::numberText(double value, int decimals)
{
    return fieldLocale().toString(value, 'f', decimals);
}

// At most six significant digits rather than fixed decimals: 2.5 stays short, while 1234567 is
// rounded and turns to exponent form.
QString PublicFunc::numberText(double value)
{
    return fieldLocale().toString(value, 'g', 6);
}

// OpenGL stores matrices column by column, so m[0][3] lands in gl[12]. The target must have room
// for 16 doubles.
void PublicFunc::toGLMatrix(const cwmesh::Matrix4& m, double* gl)
{
    assert(gl && "glmat");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            gl[4 * c + r] = m[r][c];
}

cwmesh::Matrix4 PublicFunc::toMatrix(const double* gl)
{
    assert(gl && "glmat");
    cwmesh::Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = static_cast<float>(gl[4 * c + r]);
    return m;
}

cwmesh::Matrix3 PublicFunc::getNormalMatrix(const cwmesh::Matrix4& m)
{
    // The inverse transpose keeps normals perpendicular to their surfaces under uneven scaling,
    // which the plain matrix would not; the orthonormalising then takes the remaining scale out.
    cwmesh::Matrix3 n = m.getMatrix3().inverse(0.001f).transpose();
    n.orthonormalize();
    return n;
}

// Unprojects the window point at depth 0 and depth 1, giving its places on the near and far
// planes, and sends the ray from the first towards the second. The y of p must count upwards as in
// OpenGL, since nothing is flipped here.
cwmesh::Ray PublicFunc::getRay(const cwmesh::Vector2& p, const cwmesh::Matrix4& view, const int* viewport,
                               const double* projection)
{
    double modelView[16];
    toGLMatrix(view, modelView);
    // Window coordinates as they come: the unprojection takes the viewport's origin into
    // account itself, and a point between pixels stays between them.
    const double x = p.x;
    const double y = p.y;
    double nx = 0.0, ny = 0.0, nz = 0.0, fx = 0.0, fy = 0.0, fz = 0.0;
    gluUnProject(x, y, 0.0, modelView, projection, viewport, &nx, &ny, &nz);
    gluUnProject(x, y, 1.0, modelView, projection, viewport, &fx, &fy, &fz);
    const cwmesh::Vector3 nearPoint(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz));
    const cwmesh::Vector3 farPoint(static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fz));
    return cwmesh::Ray(nearPoint, (farPoint - nearPoint).normalisedCopy());
}

cwmesh::Ray PublicFunc::transformRay(const cwmesh::Ray& r, const cwmesh::Matrix4& m)
{
    return cwmesh::MeshUtils::transformRay(r, m);
}

cwmesh::Plane PublicFunc::transformPlane(const cwmesh::Plane& plane, const cwmesh::Matrix4& m)
{
    return cwmesh::MeshUtils::transformPlane(plane, m);
}

cwmesh::AABB PublicFunc::calcAABB(const std::vector<cwmesh::Vector3>& points, const cwmesh::Matrix4& m)
{
    return cwmesh::MeshUtils::calcAABB(points, m);
}

cwmesh::AABB PublicFunc::transformBox(const cwmesh::Matrix4& m, const cwmesh::AABB& box)
{
    cwmesh::AABB out = startBox();
    // Bits 0, 1 and 2 of i choose max over min for x, y and z, so i = 5 is max x, min y, max z.
    // All eight corners are needed because a rotation can make any of them the outermost.
    for (int i = 0; i < 8; ++i)
    {
        const cwmesh::Vector3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                     (i & 4) ? box.max.z : box.min.z);
        out.merge(m * corner);
    }
    return out;
}

cwmesh::AABB PublicFunc::getModelAABB(const ModelPtrs& models, bool withSupports)
{
    cwmesh::AABB box = startBox();
    for (const ModelPtr& model : models)
        box.merge(withSupports ? model->allAABB() : model->aabb());
    return box;
}

cwmesh::AABB PublicFunc::getModelAABB(const std::vector<std::shared_ptr<MeshModel>>& models)
{
    cwmesh::AABB box = startBox();
    for (const auto& model : models)
        box.merge(model->allAABB());
    return box;
}

void PublicFunc::projectAABB(const cwmesh::AABB& box, const cwmesh::Matrix4& view, const double* projection,
                             const int* viewport, cwmesh::Vector2& min, cwmesh::Vector2& max)
{
    double modelView[16];
    toGLMatrix(view, modelView);
    cwmesh::Vector3 lo(FLOAT_MAX, FLOAT_MAX, FLOAT_MAX);
    cwmesh::Vector3 hi(FLOAT_MIN, FLOAT_MIN, FLOAT_MIN);
    for (int i = 0; i < 8; ++i)
    {
        const cwmesh::Vector3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                     (i & 4) ? box.max.z : box.min.z);
        calcProjectionAABB(corner, modelView, projection, viewport, lo, hi);
    }
    min = cwmesh::Vector2(lo.x, lo.y);
    max = cwmesh::Vector2(hi.x, hi.y);
}

cwmesh::AABB PublicFunc::calcProjectionAABB(const std::shared_ptr<cwmesh::Mesh>& mesh,
                                            const cwmesh::Matrix4& model, const cwmesh::Matrix4& view,
                                            const double* projection, const int* viewport)
{
    double modelView[16];
    toGLMatrix(view, modelView);
    cwmesh::Vector3 lo(FLOAT_MAX, FLOAT_MAX, FLOAT_MAX);
    cwmesh::Vector3 hi(FLOAT_MIN, FLOAT_MIN, FLOAT_MIN);
    auto widen = [&](const cwmesh::Vector3& p) { calcProjectionAABB(p, modelView, projection, viewport, lo, hi); };

    // Vertices are placed once up front, since triangles share them through the indices.
    std::vector<cwmesh::Vector3> placed;
    placed.reserve(mesh->vertices.size());
    for (const cwmesh::Vector3& v : mesh->vertices)
        placed.push_back(model * v);

    for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
    {
        cwmesh::Vector3 low = placed[mesh->indices[i]];
        cwmesh::Vector3 mid = placed[mesh->indices[i + 1]];
        cwmesh::Vector3 high = placed[mesh->indices[i + 2]];
        // Heights are tested after placing, so z = 0 here is the plate. A triangle wholly below it
        // adds nothing, and a mesh with no other triangles returns the starting extent, whose min
        // lies above its max.
        const int below = (low.z < 0.0f) + (mid.z < 0.0f) + (high.z < 0.0f);
        if (below == 3)
            continue;
        if (below == 0)
        {
            widen(low);
            widen(mid);
            widen(high);
            continue;
        }
        // One or two corners are below here, so after sorting high is on or above the plate and
        // low beneath it, as plateCrossing requires.
        sortVertexByZ(low, mid, high);
        widen(high);
        widen(plateCrossing(high, low));
        widen(mid.z < 0.0f ? plateCrossing(high, mid) : plateCrossing(mid, low));
    }
    return cwmesh::AABB(lo, hi);
}

// Widens min and max in place, so the caller must set their starting values. Only x and y are
// touched; the z values stay as they came in.
void PublicFunc::calcProjectionAABB(const cwmesh::Vector3& p, const double* modelView, const double* projection,
                                    const int* viewport, cwmesh::Vector3& min, cwmesh::Vector3& max)
{
    const cwmesh::Vector3 w = project(p, modelView, projection, viewport);
    min.x = std::min(min.x, w.x);
    min.y = std::min(min.y, w.y);
    max.x = std::max(max.x, w.x);
    max.y = std::max(max.y, w.y);
}

cwmesh::Vector3 PublicFunc::sceneToViewport(const cwmesh::Vector3& p, const cwmesh::Matrix4& view,
                                            const double* projection, const int* viewport)
{
    double modelView[16];
    toGLMatrix(view, modelView);
    return project(p, modelView, projection, viewport);
}

// Reorders the caller's own variables. The third comparison is needed because the second can bring
// a smaller value into the middle: 3, 2, 1 becomes 2, 3, 1, then 2, 1, 3, then 1, 2, 3.
void PublicFunc::sortVertexByZ(cwmesh::Vector3& a, cwmesh::Vector3& b, cwmesh::Vector3& c)
{
    if (b.z < a.z)
        std::swap(a, b);
    if (c.z < b.z)
        std::swap(b, c);
    if (b.z < a.z)
        std::swap(a, b);
}

bool PublicFunc::isPointInPolygon(const cwmesh::Vector2& p, const std::vector<cwmesh::Vector2>& polygon)
{
    // Counts how often the outline winds around p. Edges join only neighbours in the list, so the
    // first point must be repeated at the end to close the outline, unlike in isPolygonClockwise.
    int wn = 0;
    for (std::size_t i = 1; i < polygon.size(); ++i)
    {
        const cwmesh::Vector2& a = polygon[i - 1];
        const cwmesh::Vector2& b = polygon[i];
        // Positive when p lies left of the edge from a to b. The tests below include one end
        // height and exclude the other, so a corner level with p is not counted twice. For p = (2,
        // 2) the edge (4, 0) to (4, 4) gives 8 and adds one.
        const float left = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y && b.y > p.y && left > 0.0f)
            ++wn;
        else if (a.y > p.y && b.y <= p.y && left < 0.0f)
            --wn;
    }
    return wn != 0;
}

bool PublicFunc::isPolygonClockwise(const std::vector<cwmesh::Vector2>& polygon)
{
    const std::size_t n = polygon.size();
    if (n < 3)
        return false;
    // Twice the signed area, negative for clockwise with y pointing up: (0, 0), (0, 1), (1, 0)
    // sums to -1. A repeated closing point adds zero, and an outline without area counts as not
    // clockwise.
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        const cwmesh::Vector2& a = polygon[i];
        const cwmesh::Vector2& b = polygon[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum < 0.0f;
}

// Gives null for a model of another kind; otherwise the result shares ownership with the pointer
// passed in.
std::shared_ptr<MeshModel> PublicFunc::modelToMeshModel(const ModelPtr& model)
{
    return std::dynamic_pointer_cast<MeshModel>(model);
}

std::shared_ptr<SlcModel> PublicFunc::modelToSlcModel(const ModelPtr& model)
{
    return std::dynamic_pointer_cast<SlcModel>(model);
}

std::shared_ptr<ScaffoldPlane> PublicFunc::modelToScaffoldPlane(const ModelPtr& model)
{
    return std::dynamic_pointer_cast<ScaffoldPlane>(model);
}

std::shared_ptr<ScaffoldSupport> PublicFunc::modelToScaffoldSupport(const ModelPtr& model)
{
    return std::dynamic_pointer_cast<ScaffoldSupport>(model);
}

// Every entry must be a MeshModel, so a mixed list has to be filtered beforehand. Order and length
// are kept.
std::vector<std::shared_ptr<MeshModel>> PublicFunc::modelToMeshModel(const ModelPtrs& models)
{
    std::vector<std::shared_ptr<MeshModel>> out;
    out.reserve(models.size());
    for (const ModelPtr& model : models)
    {
        auto mesh = modelToMeshModel(model);
        assert(mesh && "ptr");
        out.push_back(std::move(mesh));
    }
    return out;
}

// The cast is unchecked, and getSvgFromGcodeId reads the same field, so the caller must already
// know which kind the id refers to.
GcodeModel* PublicFunc::getGcodeFromGcodeId(const GcodeId& id)
{
    return static_cast<GcodeModel*>(id.model);
}

SvgModel* PublicFunc::getSvgFromGcodeId(const GcodeId& id)
{
    return static_cast<SvgModel*>(id.model);
}

} // namespace graph
