/*
 * Gathers stateless helpers for text, paths, logging, matrices, rays and bounding boxes. The box
 * functions carry points through a matrix and merge them one by one with growBox, while the ray
 * functions carry two points and rebuild the direction from them. Only getRay depends on outside
 * OpenGL state, reading the current viewport and projection.
 */
#include "core/Util.h"

#include "core/Assert.h"
#include "core/FaceModel.h"
#include "core/ModelData.h"
#include "core/ModelDataInfo.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QDir>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace cwrepair {

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string mapBytes(const std::string& s, int (*fn)(int))
{
    // The cast to unsigned char is needed because the C case functions are undefined for negative
    // values other than EOF, which plain char can hold for bytes above 127.
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(fn(static_cast<unsigned char>(c)));
    return out;
}

void growBox(AABB& box, const Vector3& p)
{
    box.merge(AABB(p, p));
}
} // namespace

char* Util::leftTrim(char* text)
{
    size_t start = 0;
    while (isBlank(text[start]))
        ++start;
    // Source and target overlap, hence memmove. The extra byte moves the terminator along: for two
    // blanks and "ab", three bytes move.
    if (start > 0)
        std::memmove(text, text + start, std::strlen(text + start) + 1);
    return text;
}

char* Util::rightTrim(char* text)
{
    size_t len = std::strlen(text);
    while (len > 0 && isBlank(text[len - 1]))
        --len;
    text[len] = '\0';
    return text;
}

char* Util::trim(char* text)
{
    // Trimming the right end first leaves fewer bytes to move; text of blanks alone is already
    // empty when leftTrim sees it.
    return leftTrim(rightTrim(text));
}

std::string Util::toUpper(const std::string& s)
{
    return mapBytes(s, &::toupper);
}

std::string Util::toLower(const std::string& s)
{
    return mapBytes(s, &::tolower);
}

std::string Util::getFileExt(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    return toLower(path.substr(dot + 1));
}

std::string Util::getFilePath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return toLower(slash == std::string::npos ? path : path.substr(0, slash));
}

std::string Util::getTimeString()
{
    char buffer[80] = {0};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(buffer, sizeof(buffer) - 1, "%Y%m%d %I:%M:%S", &local);
    return buffer;
}

std::string Util::toNativeStdFilePath(const QString& path)
{
    // Form D splits accented letters, so "é" leaves as "e" plus a combining accent, three UTF-8
    // bytes instead of two. Compare the result only with paths in the same form.
    return QDir::toNativeSeparators(path).normalized(QString::NormalizationForm_D).toUtf8().toStdString();
}

void Util::printLog(const char* file, int line, const char* format, ...)
{
    std::printf("[%s, %d]: ", file, line);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void Util::toGLMatrix(const Matrix4& matrix, double* glmat)
{
    CWREPAIR_ASSERT(glmat);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            glmat[4 * j + i] = matrix[i][j];
}

Matrix3 Util::getNormalMatrix(const Matrix4& matrix)
{
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling: a
    // scale of (2, 1, 1) gives (0.5, 1, 1). Transformed normals may need normalising again.
    return matrix.extract3x3Matrix().Inverse(1e-06f).Transpose();
}

Ray Util::transformRay(const Ray& ray, const Matrix4& matrix)
{
    // The matrix leads into the ray's space, so its inverse brings the ray back. Subtracting two
    // transformed points cancels the translation, which must not affect a direction.
    const Matrix4 inv = matrix.inverse();
    const Vector3 origin = inv * ray.getOrigin();
    const Vector3 far = inv * (ray.getOrigin() + ray.getDirection() * 100.0f);
    return Ray(origin, (far - origin).normalisedCopy());
}

AABB Util::transformBox(const Matrix4& matrix, const AABB& box)
{
    AABB out = AABB::invalidAABB;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner pick the maximum for x, y and z: corner 5 takes maximum x, minimum y
        // and maximum z. All eight are needed because a rotation can make any of them an extreme.
        const Vector3 p((corner & 1) ? box.getMax().x : box.getMin().x,
                        (corner & 2) ? box.getMax().y : box.getMin().y,
                        (corner & 4) ? box.getMax().z : box.getMin().z);
        growBox(out, matrix * p);
    }
    return out;
}

Ray Util::getRay(const Vector2& point, const Matrix4& modelView)
{
    GLint viewport[4];
    GLdouble projection[16];
    GLdouble model[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    toGLMatrix(modelView, model);

    const double wx = static_cast<int>(point.x) - viewport[0];
    const double wy = static_cast<int>(point.y) - viewport[1];
    GLdouble nx, ny, nz, fx, fy, fz;
    // Depth 0 is the near plane and depth 1 the far plane, so the ray starts on the near plane, in
    // the space that modelView maps from.
    gluUnProject(wx, wy, 0.0, model, projection, viewport, &nx, &ny, &nz);
    gluUnProject(wx, wy, 1.0, model, projection, viewport, &fx, &fy, &fz);
    const Vector3 nearPoint{float(nx), float(ny), float(nz)};
    const Vector3 farPoint{float(fx), float(fy), float(fz)};
    return Ray(nearPoint, (farPoint - nearPoint).normalisedCopy());
}

AABB Util::getTransformedAABB(const ModelDataInfo& dataInfo)
{
    CWREPAIR_ASSERT(dataInfo.data);
    AABB out = AABB::invalidAABB;
    // Transforming each position gives a box at least as tight as transforming the corners of the
    // untransformed box. Without positions the result is AABB::invalidAABB.
    for (const Vector3& p : dataInfo.data->getPositions())
        growBox(out, dataInfo.transform * p);
    return out;
}

AABB Util::getModelAABB(const std::list<FaceModel*>& models)
{
    AABB out = AABB::invalidAABB;
    for (const FaceModel* model : models)
        out.merge(model->getAABB());
    return out;
}

} // namespace cwrepair
