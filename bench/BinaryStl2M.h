#pragma once

// The 2 M-triangle binary STL file (a torus of 1000 x 1000 steps) that the load benchmarks
// share, written on first use and removed at exit.
#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

class BinaryStl2M
{
public:
    static const std::string& path()
    {
        static BinaryStl2M file;
        return file.m_path;
    }

private:
    BinaryStl2M() : m_path("/tmp/cwbench_" + std::to_string(getpid()) + "_binary2m.stl")
    {
        const auto torus = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, 1000, 1000);
        cwmesh::MeshLoader::saveMesh(m_path, {{torus, cwmesh::Matrix4::identity}}, true, nullptr, nullptr);
    }
    ~BinaryStl2M() { std::remove(m_path.c_str()); }
    std::string m_path;
};

} // namespace
