#pragma once

#include "MeshIO.h"
#include "SlcParser.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"

#include <atomic>
#include <memory>
#include <string>

namespace cwmesh
{

// The one entry point for mesh and contour files: picks the reader or writer by the
// lower-cased extension ("stl", "obj", "cwm", "slc"). Failed reads give an empty pointer.
class MeshLoader
{
public:
    // The mesh is named by the full path and carries its bounding box. `cutShort`, when
    // given, tells whether the file ended before all its faces, the mesh holding those read;
    // `failure`, after a failure, why, where the reader can tell. An STL read ends early, as a
    // failure, once `stop` is set.
    static std::shared_ptr<Mesh> loadMesh(const std::string& path, ProgressCallback progress, void* user,
                                          bool* cutShort = nullptr, ReadFailure* failure = nullptr,
                                          const std::atomic<bool>* stop = nullptr);
    // `binary` chooses binary over ASCII STL. 0 success, -1 failure. Both savers replace the
    // file through ReplacingFile: a failure leaves an earlier file at path whole.
    static int saveMesh(const std::string& path, const MeshInstances& instances, bool binary,
                        ProgressCallback progress, void* user);
    static std::shared_ptr<slc_data_t> loadSlcModel(const std::string& path, ProgressCallback progress, void* user);
    static int saveSlcModel(const std::shared_ptr<slc_data_t>& model, const std::string& path, const Matrix4& m,
                            ProgressCallback progress, void* user);
};

} // namespace cwmesh
