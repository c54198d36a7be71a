#include "MeshLoader.h"

#include "CWMParser.h"
#include "ObjParser.h"
#include "StlParser.h"
#include "base/MeshUtils.h"

#include <cassert>
#include <cstdio>
#include <new>

namespace cwmesh
{

std::shared_ptr<Mesh> MeshLoader::loadMesh(const std::string& path, ProgressCallback progress, void* user,
                                           bool* cutShort)
{
    if (cutShort)
        *cutShort = false;
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "stl" && ext != "obj" && ext != "cwm")
        return nullptr;
    // Counts are checked against the file, but a genuinely huge file may still not fit in memory.
    try
    {
        auto mesh = std::make_shared<Mesh>(path);
        int result = -1;
        bool ended = false;
        if (ext == "stl")
        {
            STLParser parser(user);
            result = parser.loadMesh(*mesh, path, progress);
            ended = parser.cutShort();
        }
        else if (ext == "obj")
        {
            ObjParser parser(user);
            result = parser.loadMesh(path, *mesh, progress);
            ended = parser.cutShort();
        }
        else
            result = CWMParser().load(*mesh, path, progress, user);
        if (result != 0)
            return nullptr;
        if (cutShort)
            *cutShort = ended;
        mesh->updateBoundingBox();
        return mesh;
    }
    catch (const std::bad_alloc&)
    {
        std::printf("Not enough memory to read (%s)\n", path.c_str());
        return nullptr;
    }
}

int MeshLoader::saveMesh(const std::string& path, const MeshInstances& instances, bool binary,
                         ProgressCallback progress, void* user)
{
    if (path.empty() || instances.empty())
        return 0;
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext == "stl")
        return STLParser(user).saveMesh(path, instances, binary, progress);
    if (ext == "obj")
        return ObjParser(user).saveMesh(path, instances, progress);
    if (ext == "cwm")
        return CWMParser().save(path, instances, progress, user);
    std::printf("File(%s) Is Not STL/OBJ File!", path.c_str());
    return -1;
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
    assert(model);
    if (!model)
        return -1;
    const std::string ext = MeshUtils::getFileExt(path);
    if (ext != "slc")
    {
        std::printf("Unsupport slc file ext (%s)\n", ext.c_str());
        return -1;
    }
    return SlcParser().saveSlc(path, *model, m, progress, user);
}

} // namespace cwmesh
