#pragma once

#include "ModelManagerImpl.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace graph::test
{

// A model manager with a folder of its own per test, and its printed lines caught.
class ManagerFiles
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Runs work with standard output captured into `output`.
    template <class Work>
    auto quiet(Work&& work)
    {
        testing::internal::CaptureStdout();
        auto result = work();
        output = testing::internal::GetCapturedStdout();
        return result;
    }

    ModelManagerImpl manager;
    std::string output;

private:
    QTemporaryDir m_dir;
};

// Six times the enclosed volume, placed by m: positive when the triangles face outward.
inline double signedVolume(const cwmesh::Mesh& mesh, const cwmesh::Matrix4& m = cwmesh::Matrix4())
{
    double volume = 0.0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
    {
        cwmesh::Vector3 a, b, c;
        mesh.getTriangle(t, a, b, c);
        volume += (m * a).dotProduct((m * b).crossProduct(m * c));
    }
    return volume;
}

} // namespace graph::test
