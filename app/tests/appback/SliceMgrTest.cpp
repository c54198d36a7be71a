#include "TestApp.h"

#include "back/SliceMgr.h"

#include "config/ConfigParser.h"
#include "config/DiskFile.h"
#include "front/Slicer.h"

#include "MeshModel.h"
#include "base/Mesh.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

// A 20 mm cube standing on the plate's centre.
graph::ModelPtrs cube()
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                mesh->vertices.emplace_back((dx - 0.5f) * 20.0f, (dy - 0.5f) * 20.0f, dz * 20.0f);
    mesh->indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->generateNormal();
    mesh->updateBoundingBox();
    mesh->displayLists = {0}; // never drawn here
    return {std::make_shared<graph::MeshModel>(mesh)};
}

class SliceMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApp();
        profile.slicerPath = QStringLiteral(SLICER_EXE);
        profile.configPath = QStringLiteral(SLICER_CFG);
        profile.tempDir = m_dir.filePath(QStringLiteral("work"));
        profile.maxSizeX = 280.0f;
        profile.maxSizeY = 250.0f;
        profile.maxSizeZ = 300.0f;
        cwslicer::ConfigParser().load(std::make_shared<cwslicer::DiskFile>(SLICER_CFG), profile.config);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    static void record(int percent, void* user) { static_cast<SliceMgrTest*>(user)->percents.push_back(percent); }

    engine::SliceProfile profile;
    std::vector<int> percents;

private:
    QTemporaryDir m_dir;
};

quint32 u32At(const QByteArray& bytes, int offset)
{
    QDataStream s(bytes.mid(offset, 4));
    s.setByteOrder(QDataStream::LittleEndian);
    quint32 value = 0;
    s >> value;
    return value;
}

TEST_F(SliceMgrTest, OneThumbnailFormWritesThePrinterFile)
{
    SliceMgr mgr;
    graph::ModelPtrs models = cube();
    QImage thumb(80, 60, QImage::Format_RGB32);
    thumb.fill(Qt::green);

    ASSERT_EQ(mgr.slice(models, profile, &thumb, path("cube.gx"), &SliceMgrTest::record, this), 0)
        << mgr.errorString().toStdString();
    EXPECT_EQ(mgr.errorString(), "");
    EXPECT_EQ(percents.back(), 100);
    QFile file(path("cube.gx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_GT(u32At(bytes, 20), 58u) << "the thumbnail is in";
    EXPECT_EQ(u32At(bytes, 24), u32At(bytes, 20)) << "no second thumbnail";
}

// The error text belongs to the last run: a failure sets it with its cause, a stop and a
// success clear it.
TEST_F(SliceMgrTest, ErrorTextFollowsTheLastRun)
{
    SliceMgr mgr;
    EXPECT_EQ(mgr.abortSlice(), 0) << "before any run";
    graph::ModelPtrs models = cube();
    engine::SliceProfile missing = profile;
    missing.slicerPath = path("none.exe");

    EXPECT_EQ(mgr.slice(models, missing, nullptr, nullptr, path("a.gx"), nullptr, nullptr), 4);
    EXPECT_EQ(mgr.errorString(),
              "Process Operation Fail\nthe slicer engine " + path("none.exe") + " does not exist");

    std::thread([&] { EXPECT_EQ(mgr.abortSlice(), 0); }).join(); // the engine of the failed run
    EXPECT_EQ(mgr.slice(models, profile, nullptr, nullptr, path("a.gx"), nullptr, nullptr), 0);
    EXPECT_EQ(mgr.errorString(), "");

    graph::ModelPtrs none;
    EXPECT_EQ(mgr.slice(none, profile, nullptr, nullptr, path("b.gx"), nullptr, nullptr), -1);
    EXPECT_TRUE(mgr.errorString().startsWith("Unknown Fail\nnothing to print")) << mgr.errorString().toStdString();
}

TEST_F(SliceMgrTest, WithoutASlicerEveryRunFails)
{
    SliceMgr mgr{std::unique_ptr<engine::Slicer>()};
    graph::ModelPtrs models = cube();
    EXPECT_EQ(mgr.slice(models, profile, nullptr, path("a.gx"), nullptr, nullptr), -1);
    EXPECT_EQ(mgr.errorString(), "Unknown Fail");
    EXPECT_EQ(mgr.abortSlice(), 0);
    EXPECT_FALSE(QFile::exists(path("a.gx")));
}

} // namespace
