#pragma once

#include "base/AABB.h"
#include "base/Matrix3.h"
#include "base/Matrix4.h"
#include "base/Plane.h"
#include "base/Ray.h"
#include "base/Vector3.h"

#include <fstream>
#include <string>
#include <vector>

namespace cwmesh
{

// Text, file-name, logging and placement helpers shared by the readers, writers and geometry code.
class MeshUtils
{
public:
    // In place on a C string; null gives null.
    static char* leftTrim(char* text);
    static char* rightTrim(char* text);
    static char* trim(char* text);
    static std::string& trim(std::string& str);
    static std::vector<std::string> split(const std::string& str);
    static std::string toUpper(const std::string& str);
    static std::string toLower(const std::string& str);
    // Lower-cased text after the last "."; empty without one.
    static std::string getFileExt(const std::string& path);
    // Lower-cased text before the last "/"; the whole path without one.
    static std::string getFilePath(const std::string& path);
    static std::string getTimeString();
    // "[file, line]: " then the message, without a newline.
    static void printLog(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    static AABB calcAABB(const std::vector<Vector3>& vertices, const Matrix4& m);
    // Ray and plane of world space expressed in the space of the mesh that m places.
    static Ray transformRay(const Ray& ray, const Matrix4& m);
    static Plane transformPlane(const Plane& plane, const Matrix4& m);
    static Matrix3 getNormalMatrix(const Matrix4& m);
    // Opening for reading succeeds only for a regular file (links followed): a directory, FIFO
    // or device would block the open or read as endless or enormous data.
    static bool openFileStream(std::fstream& stream, const std::string& path, bool inBinary, bool forWrite);
    static bool isRegularFile(const std::string& path);
};

} // namespace cwmesh
