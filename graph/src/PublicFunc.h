#pragma once

#include "GcodeId.h"
#include "GraphTypes.h"
#include "base/AABB.h"
#include "base/Matrix3.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "base/Plane.h"
#include "base/Ray.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <QString>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace graph
{

class GcodeModel;
class SlcModel;
class ScaffoldPlane;
class ScaffoldSupport;
class SvgModel;

// Stateless helpers of the document layer. OpenGL matrices are 16 doubles in column
// order; window coordinates are those of gluProject with the given projection and viewport.
class PublicFunc
{
public:
    // Pointer to the first character that is neither blank nor tab; s is unchanged.
    static char* leftTrim(char* s);
    // Cuts s after its last character that is neither blank nor tab.
    static char* rightTrim(char* s);
    static char* trim(char* s);
    static std::string toUpper(const std::string& s);
    static std::string toLower(const std::string& s);
    static std::string getFileExt(const std::string& path);
    static std::string getFilePath(const std::string& path);
    static std::string getTimeString();
    static void printLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    static bool openFileStream(std::fstream& stream, const std::string& path, bool binary, bool write);
    // A number as the user's fields write it: the default locale's decimal point and no group
    // separator, so that a text copied back into a field reads as the same number.
    static QString numberText(double value, int decimals);
    // The same with the decimals the number needs, up to six significant digits.
    static QString numberText(double value);

    static void toGLMatrix(const cwmesh::Matrix4& m, double* gl);
    static cwmesh::Matrix4 toMatrix(const double* gl);
    static cwmesh::Matrix3 getNormalMatrix(const cwmesh::Matrix4& m);
    static cwmesh::Ray getRay(const cwmesh::Vector2& p, const cwmesh::Matrix4& view, const int* viewport,
                              const double* projection);
    static cwmesh::Ray transformRay(const cwmesh::Ray& r, const cwmesh::Matrix4& m);
    static cwmesh::Plane transformPlane(const cwmesh::Plane& plane, const cwmesh::Matrix4& m);

    static cwmesh::AABB calcAABB(const std::vector<cwmesh::Vector3>& points, const cwmesh::Matrix4& m);
    static cwmesh::AABB transformBox(const cwmesh::Matrix4& m, const cwmesh::AABB& box);
    static cwmesh::AABB getModelAABB(const ModelPtrs& models, bool withSupports);
    static cwmesh::AABB getModelAABB(const std::vector<std::shared_ptr<MeshModel>>& models);
    static void projectAABB(const cwmesh::AABB& box, const cwmesh::Matrix4& view, const double* projection,
                            const int* viewport, cwmesh::Vector2& min, cwmesh::Vector2& max);
    // Window box of the part of the placed mesh at or above the build plate.
    static cwmesh::AABB calcProjectionAABB(const std::shared_ptr<cwmesh::Mesh>& mesh, const cwmesh::Matrix4& model,
                                           const cwmesh::Matrix4& view, const double* projection,
                                           const int* viewport);
    static void calcProjectionAABB(const cwmesh::Vector3& p, const double* modelView, const double* projection,
                                   const int* viewport, cwmesh::Vector3& min, cwmesh::Vector3& max);
    static cwmesh::Vector3 sceneToViewport(const cwmesh::Vector3& p, const cwmesh::Matrix4& view,
                                           const double* projection, const int* viewport);
    static void sortVertexByZ(cwmesh::Vector3& a, cwmesh::Vector3& b, cwmesh::Vector3& c);

    // The last point is not joined back to the first: a closed polygon repeats it.
    static bool isPointInPolygon(const cwmesh::Vector2& p, const std::vector<cwmesh::Vector2>& polygon);
    static bool isPolygonClockwise(const std::vector<cwmesh::Vector2>& polygon);

    static std::shared_ptr<MeshModel> modelToMeshModel(const ModelPtr& model);
    static std::shared_ptr<SlcModel> modelToSlcModel(const ModelPtr& model);
    static std::shared_ptr<ScaffoldPlane> modelToScaffoldPlane(const ModelPtr& model);
    static std::shared_ptr<ScaffoldSupport> modelToScaffoldSupport(const ModelPtr& model);
    // Only where every entry is a mesh model.
    static std::vector<std::shared_ptr<MeshModel>> modelToMeshModel(const ModelPtrs& models);
    // The caller checks the id's kind first.
    static GcodeModel* getGcodeFromGcodeId(const GcodeId& id);
    static SvgModel* getSvgFromGcodeId(const GcodeId& id);
};

} // namespace graph
