#include "MeshLoader.h"
#include "ReplacingFile.h"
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

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A save of target in a process of its own: it begins, names its temporary file and, when
// `finish`, waits to be told to go on and commits; otherwise it ends there, as a process
// killed mid-save does. The save is waited for on destruction.
class SaveInProcess
{
public:
    SaveInProcess(const std::string& target, bool finish)
    {
        int named[2], go[2];
        if (::pipe(named) != 0 || ::pipe(go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(named[0]);
            ::close(go[1]);
            cwmesh::ReplacingFile file(target);
            if (!file.open() || !file.write("new", 3))
                ::_exit(2);
            const std::string name = QFileInfo(QString::fromStdString(file.temporaryPath())).fileName().toStdString();
            if (::write(named[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
                ::_exit(2);
            ::close(named[1]);
            if (!finish)
                ::_exit(0);
            char byte = 0;
            ::read(go[0], &byte, 1);
            ::_exit(byte == 'g' && file.commit() ? 0 : 1);
        }
        ::close(named[1]);
        ::close(go[0]);
        m_go = go[1];
        char buffer[512];
        for (ssize_t n; (n = ::read(named[0], buffer, sizeof buffer)) > 0;)
            m_temporary.append(buffer, static_cast<std::size_t>(n));
        ::close(named[0]);
        if (!finish)
            m_status = wait();
    }
    ~SaveInProcess() { wait(); }
    // The name of its temporary file beside the target.
    QString temporary() const { return QString::fromStdString(m_temporary); }
    // The exit status: 0 for a save that went through.
    int finish()
    {
        if (m_go >= 0 && ::write(m_go, "g", 1) != 1)
            return -1;
        return wait();
    }

private:
    int wait()
    {
        if (m_go >= 0)
            ::close(m_go);
        m_go = -1;
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        return m_status;
    }

    pid_t m_pid = -1;
    int m_go = -1;
    int m_status = -1;
    std::string m_temporary;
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

// Another copy of the program saving the same file keeps its temporary file, and its save goes
// through; the one a save that ended midway left is removed.
TEST_F(SaveAsideTest, ARunningSavesCopyIsKeptAndAnEndedOnesRemoved)
{
    const QString target = write("p.vxp", "old");
    SaveInProcess ended(target.toStdString(), false);
    SaveInProcess running(target.toStdString(), true);
    ASSERT_FALSE(ended.temporary().isEmpty());
    ASSERT_FALSE(running.temporary().isEmpty());
    ASSERT_TRUE(exists(ended.temporary()));
    write("p.vxp.Ab12Cd.part"); // left by a version that did not lock its copies

    EXPECT_EQ(SaveAside::removeLeftovers(target), 2);
    EXPECT_FALSE(exists(ended.temporary()));
    EXPECT_FALSE(exists("p.vxp.Ab12Cd.part"));
    EXPECT_TRUE(exists(running.temporary()));
    EXPECT_EQ(running.finish(), 0);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("new"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.vxp"});
}

// Every writer of the document layer, with a link to a sentinel at the name earlier versions
// wrote first and one at the target itself that leads to the user's private file in another
// folder (as dotfile managers link them): the sentinel keeps its bytes, the target stays a link,
// and the file it leads to gets the new content and stays the user's alone.
TEST_F(SaveAsideTest, EveryWriterReplacesTheFileALinkAtItsTargetLeadsToAndNothingElse)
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
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("kept"));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.target);
        const QString linked = write(QStringLiteral("kept/") + row.target, "old");
        ASSERT_TRUE(QFile::setPermissions(linked, QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_TRUE(QFile::link(path("sentinel"), path(row.oldAside)));
        ASSERT_TRUE(QFile::link(QStringLiteral("kept/") + row.target, path(row.target)));
        EXPECT_EQ(row.save(path(row.target)), 0);
        QFile file(path("sentinel"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), sentinel);
        EXPECT_TRUE(QFileInfo(path(row.target)).isSymLink());
        const QFileInfo target(linked);
        EXPECT_TRUE(target.isFile() && !target.isSymLink());
        EXPECT_GT(target.size(), 3);
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(linked).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_TRUE(QFileInfo(path(row.oldAside)).isSymLink());
        EXPECT_EQ(QDir(path("kept")).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

} // namespace
