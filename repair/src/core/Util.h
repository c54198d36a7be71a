#pragma once

#include "core/AABB.h"
#include "core/Matrix3.h"
#include "core/Matrix4.h"
#include "core/Ray.h"
#include "core/Vector2.h"

#include <QString>
#include <list>
#include <string>

namespace cwrepair {

class FaceModel;
struct ModelDataInfo;

class Util
{
public:
    // In-place trims of blanks and tabs.
    static char* leftTrim(char* text);
    static char* rightTrim(char* text);
    static char* trim(char* text);
    static std::string toUpper(const std::string& s);
    static std::string toLower(const std::string& s);
    static std::string getFileExt(const std::string& path);
    static std::string getFilePath(const std::string& path);
    static std::string getTimeString();
    static std::string toNativeStdFilePath(const QString& path);
    // Writes "[file, line]: " and the formatted text to standard output, without a line break.
    static void printLog(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Column order as OpenGL expects: glmat[4 j + i] = m[i][j].
    static void toGLMatrix(const Matrix4& matrix, double* glmat);
    static Matrix3 getNormalMatrix(const Matrix4& matrix);
    static Ray transformRay(const Ray& ray, const Matrix4& matrix);
    static AABB transformBox(const Matrix4& matrix, const AABB& box);
    // Needs a current OpenGL context; point is in window coordinates, y from the bottom.
    static Ray getRay(const Vector2& point, const Matrix4& modelView);
    static AABB getTransformedAABB(const ModelDataInfo& dataInfo);
    static AABB getModelAABB(const std::list<FaceModel*>& models);
};

} // namespace cwrepair
