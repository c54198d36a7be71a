#ifndef ENGINE_SLICE_SUPPORT_H
#define ENGINE_SLICE_SUPPORT_H

#include "config/ConfigParser.h"
#include "config/DiskFile.h"
#include "front/SliceProfile.h"

#include "MeshModel.h"
#include "Support.h"
#include "base/Mesh.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Names in failure messages, not their UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Real models, the real slicer engine and a watch on the processes a run leaves.
namespace engine_test {

// An axis-aligned box standing on the plate, centred on (cx, cy), faces outward.
inline std::shared_ptr<cwmesh::Mesh> boxMesh(float cx, float cy, float sx, float sy, float sz)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                mesh->vertices.emplace_back(cx + (dx - 0.5f) * sx, cy + (dy - 0.5f) * sy, dz * sz);
    mesh->indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->generateNormal();
    mesh->updateBoundingBox();
    mesh->displayLists = {0}; // never drawn here
    return mesh;
}

// A sphere standing on the plate at the origin: about 2 rings x segments triangles.
inline std::shared_ptr<cwmesh::Mesh> sphereMesh(float radius, int rings, int segments)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double phi = M_PI * r / rings, theta = 2 * M_PI * s / segments;
            mesh->vertices.emplace_back(float(radius * std::sin(phi) * std::cos(theta)),
                                        float(radius * std::sin(phi) * std::sin(theta)),
                                        float(radius - radius * std::cos(phi)));
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const auto a = std::uint32_t(r * segments + s);
            const auto b = std::uint32_t(r * segments + (s + 1) % segments);
            const auto c = a + std::uint32_t(segments), d = b + std::uint32_t(segments);
            if (r > 0)
                mesh->indices.insert(mesh->indices.end(), {a, c, b});
            if (r < rings - 1)
                mesh->indices.insert(mesh->indices.end(), {b, c, d});
        }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    mesh->displayLists = {0};
    return mesh;
}

inline graph::ModelPtr meshModel(const std::shared_ptr<cwmesh::Mesh>& mesh,
                                 graph::ExtruderType head = graph::ET_NONE)
{
    auto model = std::make_shared<graph::MeshModel>(mesh);
    model->setExtruder(head, false);
    return model;
}

inline graph::ModelPtr cubeModel(float size = 20.0f, float cx = 0.0f,
                                 graph::ExtruderType head = graph::ET_NONE)
{
    return meshModel(boxMesh(cx, 0.0f, size, size, size), head);
}

// A support of one small column beside the model.
inline void addSupport(const graph::ModelPtr& model)
{
    auto support = std::make_shared<graph::Support>();
    support->addRenderMesh(boxMesh(0.0f, 0.0f, 1.0f, 1.0f, 5.0f), cwmesh::Matrix4());
    model->addSupport(support);
}

// The engine with its base configuration, for the build volume of the larger machine.
inline engine::SliceProfile realProfile(const QString& tempDir)
{
    engine::SliceProfile profile;
    profile.slicerPath = QStringLiteral(ENGINE_SLICER_EXE);
    profile.configPath = QStringLiteral(ENGINE_DEFAULT_CFG);
    profile.tempDir = tempDir;
    profile.maxSizeX = 280.0f;
    profile.maxSizeY = 250.0f;
    profile.maxSizeZ = 300.0f;
    cwslicer::ConfigParser().load(std::make_shared<cwslicer::DiskFile>(ENGINE_DEFAULT_CFG),
                                  profile.config);
    return profile;
}

// The files a run of this process names ("CWTemp..._<pid>...").
inline QStringList ownTempFiles(const QString& dir)
{
    const QString pid = QString::number(::getpid());
    QStringList own;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("CWTemp*")}, QDir::Files))
        if (name.contains(QLatin1Char('_') + pid))
            own << name;
    return own;
}

// The running children of this process (zombies are reaped and not counted). With the
// process a subreaper, the orphaned children of an engine count as well.
inline std::vector<int> liveChildren()
{
    std::vector<int> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos || close + 4 > text.size())
            continue;
        char state = text[close + 2];
        const int parent = std::atoi(text.c_str() + close + 4);
        if (parent != ::getpid())
            continue;
        if (state == 'Z')
            ::waitpid(pid, nullptr, WNOHANG);
        else
            children.push_back(pid);
    }
    return children;
}

// Waits up to 2 s for every child to be gone.
inline std::vector<int> childrenLeft()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<int> left = liveChildren();
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = liveChildren();
    }
    return left;
}

// Orphans of an engine become children of the test, so none can go unseen.
inline void becomeSubreaper()
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

} // namespace engine_test

#endif
