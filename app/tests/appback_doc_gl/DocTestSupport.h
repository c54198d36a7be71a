#pragma once

#include "back/GraphMgr.h"
#include "back/UiStateMgr.h"

#include "GlTest.h"
#include "PrintFileFixtures.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "_3mfParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace doctest {

// The settings manager reads the home folder, so each test program gets one of its own
// before any manager exists.
inline const bool homeSet = [] {
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    return true;
}();

inline graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}

// Records the facade's public signals in the order they arrive, with the thread each one
// was emitted on.
class SignalLog : public QObject
{
public:
    explicit SignalLog(GraphMgr* g)
    {
        const std::pair<const char*, void (GraphMgr::*)()> signalTable[] = {
            {"projLoaded", &GraphMgr::projLoaded},
            {"gcodeLoaded", &GraphMgr::gcodeLoaded},
            {"modelRepaired", &GraphMgr::modelRepaired},
            {"modelCntChanged", &GraphMgr::modelCntChanged},
            {"pickedModelChanged", &GraphMgr::pickedModelChanged},
            {"pickedModelMoved", &GraphMgr::pickedModelMoved},
            {"pickedModelRotated", &GraphMgr::pickedModelRotated},
            {"pickedModelScaled", &GraphMgr::pickedModelScaled},
            {"pickedModelSizeReset", &GraphMgr::pickedModelSizeReset},
            {"pickedModelMirrored", &GraphMgr::pickedModelMirrored},
            {"pickedSupportChanged", &GraphMgr::pickedSupportChanged},
            {"projStateUpdated", &GraphMgr::projStateUpdated},
            {"sceneUpdated", &GraphMgr::sceneUpdated},
            {"undoRedoEdit", &GraphMgr::undoRedoEdit},
            {"cutPosChanged", &GraphMgr::cutPosChanged},
            {"cutMissed", &GraphMgr::cutMissed},
        };
        for (const auto& entry : signalTable) {
            const QString name = QString::fromLatin1(entry.first);
            connect(g, entry.second, this, [this, name] { add(name); }, Qt::DirectConnection);
        }
        connect(g, &GraphMgr::modelLoaded, this, [this] { add(QStringLiteral("modelLoaded")); },
                Qt::DirectConnection);
    }

    QStringList names;
    std::vector<QThread*> threads;

    void clear()
    {
        names.clear();
        threads.clear();
    }

private:
    void add(const QString& name)
    {
        names << name;
        threads.push_back(QThread::currentThread());
    }
};

// Runs `fn` on a thread with an OpenGL context sharing the view's, as the task thread
// does, then delivers what it queued for the GUI thread.
template <class Fn>
void onTaskThread(Fn fn)
{
    gltest::runInSharedContext(fn);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Small real files written into a folder of the test's own.
class DocFiles
{
public:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A 10 mm cube standing on the plate at the origin, as text STL; with fewer faces it is
    // open, a mesh with errors.
    QString cubeStl(const QString& name = QStringLiteral("cube.stl"), int faceCount = 12) const
    {
        static const float c[8][3] = {{0, 0, 0},   {10, 0, 0},  {10, 10, 0}, {0, 10, 0},
                                      {0, 0, 10},  {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
        static const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                         {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        QByteArray text = "solid cube\n";
        for (int n = 0; n < faceCount; ++n) {
            const auto& f = faces[n];
            text += " facet normal 0 0 0\n  outer loop\n";
            for (int i : f)
                text += QByteArray("   vertex ") + QByteArray::number(c[i][0]) + ' ' + QByteArray::number(c[i][1])
                        + ' ' + QByteArray::number(c[i][2]) + '\n';
            text += "  endloop\n endfacet\n";
        }
        text += "endsolid cube\n";
        return write(name, text);
    }

    // Three cubes side by side in one 3MF file.
    QString threeCubes3mf() const
    {
        const QString p = path(QStringLiteral("three.3mf"));
        auto cube = cwmesh::Simple3DObject::makeCube(8.0f);
        graph::_3mfParser::MeshInstances parts;
        for (int i = 0; i < 3; ++i) {
            cwmesh::Matrix4 placed;
            placed.setTrans(cwmesh::Vector3(-20.0f + 20.0f * static_cast<float>(i), 0, 4));
            parts.emplace_back(cube, placed);
        }
        EXPECT_EQ(graph::_3mfParser().saveModels(parts, p), 0);
        return p;
    }

    QString printFile() const
    {
        return write(QStringLiteral("print.gx"),
                     QByteArray::fromStdString(graph::test::gxBytes(
                         ";layer:0.2\nG1 X10 Y10 Z0.2 F600\nG1 X20 E1\nG1 Z0.4\nG1 X10 E2\n", 600, 1000, 0)));
    }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString p = path(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return p;
    }

private:
    QTemporaryDir m_dir;
};

// The facade and its state on an empty document in model editing, as the program starts.
class DocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui = Singleton<UiStateMgr>::instance();
        g = Singleton<GraphMgr>::instance();
        ui->setModelRotateMode(0, nullptr);
        ui->setModelEditMode(5, nullptr);
        ui->setSupportEditMode(0, nullptr);
        ui->setUiMode(0, nullptr);
        g->newProj();
        g->clearUndoStack();
        log = std::make_unique<SignalLog>(g);
    }

    // Loads a file on the task thread as the load task does; the relay's slot runs after.
    int load(const QString& path)
    {
        int code = -1;
        onTaskThread([&] { code = g->loadModel(path, nullptr, nullptr); });
        return code;
    }

    DocFiles files;
    GraphMgr* g = nullptr;
    UiStateMgr* ui = nullptr;
    std::unique_ptr<SignalLog> log;
};

} // namespace doctest
