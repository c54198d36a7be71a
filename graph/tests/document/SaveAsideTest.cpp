#include "MeshLoader.h"
#include "ModelManagerImpl.h"
#include "ProjectManagerImpl.h"
#include "SaveAside.h"
#include "_3mfParser.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace graph;

namespace
{

// What an interrupted save leaves beside its target, and files of the user's that look alike.
class SaveAsideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Singleton<Scene>::instance()->m_scaffolds.assign(1, ScaffoldInfo());
    }
    void TearDown() override { Singleton<Scene>::instance()->m_scaffolds.assign(1, ScaffoldInfo()); }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString write(const QString& name, const QByteArray& bytes = "left over") const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    QString cube(const QString& name) const
    {
        const std::string file = path(name).toStdString();
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(file, {{cwmesh::Simple3DObject::makeCube(5), cwmesh::Matrix4()}}, true,
                                               nullptr, nullptr),
                  0);
        return path(name);
    }

    QTemporaryDir m_dir;
};

TEST_F(SaveAsideTest, OpeningAProjectRemovesItsUnfinishedCopyOnly)
{
    ProjectManagerImpl projects;
    ASSERT_EQ(projects.saveProject(path("p.vxp"), QImage(), QImage(), nullptr, nullptr), 0);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.vxp"});
    write("p.vxp.Ab12Cd.part");
    write("other.vxp.Ab12Cd.part");
    write("p.vxp.Ab12Cd.part2");
    write("p.vxp.tmp");
    ProjectPtr project;
    ASSERT_EQ(projects.openProject(project, path("p.vxp"), nullptr, nullptr), 0);
    EXPECT_FALSE(exists("p.vxp.Ab12Cd.part"));
    EXPECT_TRUE(exists("other.vxp.Ab12Cd.part"));
    EXPECT_TRUE(exists("p.vxp.Ab12Cd.part2"));
    EXPECT_TRUE(exists("p.vxp.tmp")) << "a name this program no longer writes may be the user's";
}

TEST_F(SaveAsideTest, SavingAProjectLeavesNoCopyBesideIt)
{
    ProjectManagerImpl projects;
    write("p.vxp.Q1w2E3.part", QByteArray(100000, 'x'));
    ASSERT_EQ(projects.saveProject(path("p.vxp"), QImage(), QImage(), nullptr, nullptr), 0);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.vxp"});
}

TEST_F(SaveAsideTest, OpeningAMeshRemovesTheCopiesOfItsOwnSavesOnly)
{
    const QString model = cube("part.stl");
    struct Row
    {
        const char* name;
        bool removed;
    };
    const Row rows[] = {
        {"part.stl.AbCdEf.part", true},   {"part.stl.Q1w2E3.part", true},  {"part.stl.AbCdE.part", false},
        {"part.stl.AbCdEfG.part", false}, {"part.obj.AbCdEf.part", false}, {".part-AbCdEf.stl", false},
        {"parts.stl.AbCdEf.part", false}, {"part.stl.tmp", false},
    };
    for (const Row& row : rows)
        write(row.name);
    ModelManagerImpl models;
    ModelPtrs loaded;
    bool faulty = false;
    ASSERT_EQ(models.loadModel(loaded, faulty, model, nullptr, nullptr), 0);
    for (const Row& row : rows)
        EXPECT_EQ(exists(row.name), !row.removed) << row.name;
    EXPECT_TRUE(exists("part.stl"));
}

// Every writer of the document layer, with a link to a sentinel at the name earlier versions
// wrote first and one at the target itself: the sentinel keeps its bytes and the target ends
// a regular file with the new content.
TEST_F(SaveAsideTest, NoWriterWritesThroughALinkBesideOrAtItsTarget)
{
    const auto cube = cwmesh::Simple3DObject::makeCube(5);
    auto slc = std::make_shared<cwmesh::slc_data_t>();
    slc->minZ = 0.3f;
    slc->layerThickness = 0.3f;
    slc->layers = {{{{0, 0}, {1, 0}, {1, 1}}}};
    const auto mesh = [&](const QString& file) {
        return cwmesh::MeshLoader::saveMesh(file.toStdString(), {{cube, cwmesh::Matrix4()}}, true, nullptr, nullptr);
    };
    struct Row
    {
        const char* target;
        const char* oldAside; // where the writer wrote first before
        std::function<int(const QString&)> save;
    };
    const Row rows[] = {
        {"p.vxp", "p.vxp.tmp",
         [](const QString& file) { return ProjectManagerImpl().saveProject(file, QImage(), QImage(), nullptr, nullptr); }},
        {"m.stl", ".m-AbCdEf.stl", mesh},
        {"m.obj", ".m-AbCdEf.obj", mesh},
        {"m.cwm", ".m-AbCdEf.cwm", mesh},
        {"m.3mf", ".m-AbCdEf.3mf",
         [&](const QString& file) { return _3mfParser().saveModels({{cube, cwmesh::Matrix4()}}, file); }},
        {"c.slc", "c.slc.tmp",
         [&](const QString& file) {
             return cwmesh::MeshLoader::saveSlcModel(slc, file.toStdString(), cwmesh::Matrix4(), nullptr, nullptr);
         }},
    };
    const QByteArray sentinel = "the user's own file";
    write("sentinel", sentinel);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.target);
        for (const char* link : {row.oldAside, row.target})
            ASSERT_TRUE(QFile::link(path("sentinel"), path(link))) << link;
        EXPECT_EQ(row.save(path(row.target)), 0);
        QFile file(path("sentinel"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), sentinel);
        const QFileInfo target(path(row.target));
        EXPECT_TRUE(target.isFile() && !target.isSymLink());
        EXPECT_GT(target.size(), 0);
        EXPECT_TRUE(QFileInfo(path(row.oldAside)).isSymLink());
    }
}

} // namespace
