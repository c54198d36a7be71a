/*
 * Picks the parser for a file by its extension and turns the parser's result code into what
 * callers receive. For a load, the cut-short flag and the failure reason are copied out of the
 * parser, and the bounding box is made once the mesh is complete. For a save, the writer gets the
 * path that ReplacingFile hands out instead of the requested one, and commit is called only after
 * the writer has succeeded.
 */
#include "MeshLoader.h"

#include "CWMParser.h"
#include "ObjParser.h"
#include "ReplacingFile.h"
#include "StlParser.h"
#include "base/MeshUtils.h"

#include <cassert>
#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace cwmesh
{

std::shared_ptr<Mesh> MeshLoader::loadMesh(const std::string& path, ProgressCallback progress, void* user,
                                           bool* cutShort, ReadFailure* failure, const std::atomic<bool>* stop)
{
    // Reset before the first return, so a caller that reuses its variables sees no value from an
    // earlier load, even when the extension is refused.
    if (cutShort)
        *cutShort = false;
    if (failure)
        *failure = ReadFailure::none;
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "stl" && ext != "obj" && ext != "cwm")
        return nullptr;
    // Counts are checked against the file, but a genuinely huge file may still not fit in memory.
    try
    {
        // Created inside the try, so that a failed allocation of the mesh itself is caught too,
        // and a half-filled mesh is freed on the way out.
        auto mesh = std::make_shared<Mesh>(path);
        int result = -1;
        bool ended = false;
        ReadFailure why = ReadFailure::none;
        if (ext == "stl")
        {
            STLParser parser(user);
            parser.setStop(stop);
            result = parser.loadMesh(*mesh, path, progress);
            ended = parser.cutShort();
            why = parser.failure();
        }
        else if (ext == "obj")
        {
            ObjParser parser(user);
            result = parser.loadMesh(path, *mesh, progress);
            ended = parser.cutShort();
            why = parser.failure();
        }
        else
            result = CWMParser().load(*mesh, path, progress, user);
        // The CWM reader sets no reason, so a failure there reports ReadFailure::none.
        if (result != 0)
        {
            if (failure)
                *failure = why;
            return nullptr;
        }
        // A file that ended early still counts as a success; this flag is how the caller learns of
        // it.
        if (cutShort)
            *cutShort = ended;
        mesh->updateBoundingBox();
        return mesh;
    }
    catch (const std::bad_alloc&)
    {
        // `failure` stays at none here, as the reason never got copied out.
        std::printf("Not enough memory to read (%s)\n", path.c_str());
        return nullptr;
    }
}

int MeshLoader::saveMesh(const std::string& path, const MeshInstances& instances, bool binary,
                         ProgressCallback progress, void* user)
{
    // Nothing to write counts as success, and no file is opened or replaced.
    if (path.empty() || instances.empty())
        return 0;
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "stl" && ext != "obj" && ext != "cwm")
    {
        std::printf("File(%s) Is Not STL/OBJ File!", path.c_str());
        return -1;
    }
    // Opened only after the extension is accepted, so a refused name creates nothing.
    ReplacingFile file(path);
    if (!file.open())
    {
        std::printf("Cannot Write Beside (%s)!\n", path.c_str());
        return -1;
    }
    const std::string into = file.writePath();
    int result = -1;
    if (ext == "stl")
        result = STLParser(user).saveMesh(into, instances, binary, progress);
    else if (ext == "obj")
        result = ObjParser(user).saveMesh(into, instances, progress);
    else
        result = CWMParser().save(into, instances, progress, user);
    // The writers write nothing, and succeed, when there is nothing to write; an empty file
    // must not replace the user's.
    struct stat written;
    // The size is asked for after the writer has returned; ObjParser, for one, closes its stream
    // before that, so its buffered text is counted.
    if (result == 0 && ::fstat(file.handle(), &written) == 0 && written.st_size == 0)
        return 0;
    // The && keeps commit from running after a failed write.
    return result == 0 && file.commit() ? 0 : -1;
}

std::shared_ptr<slc_data_t> MeshLoader::loadSlcModel(const std::string& path, ProgressCallback progress, void* user)
{
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "slc")
    {
        std::printf("Unsupport slc file ext (%s)\n", ext.c_str());
        return nullptr;
    }
    auto model = std::make_shared<slc_data_t>();
    // A partly filled model is freed here and does not reach the caller.
    if (SlcParser().loadSlc(*model, path, progress, user) != 0)
    {
        std::printf("load slc model fail!\n");
        return nullptr;
    }
    return model;
}

int MeshLoader::saveSlcModel(const std::shared_ptr<slc_data_t>& model, const std::string& path, const Matrix4& m,
                             ProgressCallback progress, void* user)
{
    // The assert stops debug builds; the test below covers builds with NDEBUG, where the assert is
    // gone.
    assert(model);
    if (!model)
        return -1;
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "slc")
    {
        std::printf("Unsupport slc file ext (%s)\n", ext.c_str());
        return -1;
    }
    ReplacingFile file(path);
    if (!file.open())
    {
        std::printf("Fail To Open slc File(%s)!\n", path.c_str());
        return -1;
    }
    const int result = SlcParser().saveSlc(file.writePath(), *model, m, progress, user);
    // As in saveMesh, the new file takes its place only when writing and commit both succeed.
    return result == 0 && file.commit() ? 0 : -1;
}

} // namespace cwmesh
