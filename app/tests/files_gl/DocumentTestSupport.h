#pragma once

#include "widgets/UnwrittenText.h"

#include <cerrno>

#include "../DocumentView.h"
#include "../ModalAnswer.h"
#include "../TestApplication.h"

#include "back/Application.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGLWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(", ").toStdString() << '}'; }

inline bool waitUntil(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline QGLWidget& testView()
{
    return documentView("files_gl_tests");
}

inline GraphMgr* graphMgr() { return Singleton<GraphMgr>::instance(); }
inline TaskMgr* taskMgr() { return Singleton<TaskMgr>::instance(); }
inline LoadDlgMgr* loadDlgMgr() { return Singleton<LoadDlgMgr>::instance(); }
inline ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }
inline QString text(int id) { return TextMgr::ts(TextId{id}); }

inline ModalAnswer::Action chooseFile(const QString& name)
{
    return ModalAnswer::pasteFileName(name);
}

// The end signals of the task runs the GUI thread sees, in order.
struct TaskEnds : QObject
{
    QStringList events;
    int stops = 0;

    TaskEnds()
    {
        connect(taskMgr(), &TaskMgr::taskErrored, this, [this](TaskBase*, TaskError e) {
            events << QStringLiteral("errored %1 %2").arg(e.code).arg(e.message);
        });
        connect(taskMgr(), &TaskMgr::taskFinished, this, [this] { events << "finished"; });
        connect(taskMgr(), &TaskMgr::taskAborted, this, [this] { events << "aborted"; });
        connect(taskMgr(), &TaskMgr::taskStoped, this, [this] { ++stops; });
    }
    bool waitStops(int count) { return waitUntil([this, count] { return stops >= count; }); }
};

inline QString errored(int code, int textId, const QString& name = QString())
{
    return QStringLiteral("errored %1 %2").arg(code).arg(
        name.isEmpty() ? text(textId) : text(textId) + QLatin1Char(' ') + name);
}

// A failed load's report: the file, then why.
inline QString loadFailed(const QString& file, const QString& reason)
{
    return errored(5, 537, file) + QLatin1Char('\n') + reason;
}

// Why a file that is not there failed, in the system's words.
inline QString noSuchFile()
{
    return UnwrittenText::cause(ENOENT);
}

// A document of its own per test, in a folder of its own; the user's answers to boxes
// are given by ModalAnswer.
class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testView().makeCurrent();
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }));
        Singleton<UiStateMgr>::instance()->setUiMode(0, nullptr);
        graphMgr()->newProj();
        config()->autoLayout = false;
        config()->loadFileDir = m_dir.path();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }));
        QCoreApplication::processEvents();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A closed cube, moved by (x, y, z).
    QString cube(const QString& name, float size = 10.0f, float x = 0, float y = 0, float z = 0)
    {
        auto mesh = cwmesh::Simple3DObject::makeCube(size);
        const cwmesh::Matrix4 m(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1);
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path(name).toStdString(), {{mesh, m}}, true, nullptr, nullptr), 0);
        return path(name);
    }
    // A cube with one side missing: a mesh with errors.
    QString openCube(const QString& name)
    {
        auto mesh = cwmesh::Simple3DObject::makeCube(10.0f);
        mesh->indices.resize(mesh->indices.size() - 6);
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path(name).toStdString(), {{mesh, cwmesh::Matrix4()}}, true,
                                               nullptr, nullptr), 0);
        return path(name);
    }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    static QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Loads through the load task and waits until it and the placing of its models are done.
    QStringList load(const QStringList& files)
    {
        LoadDlgMgr::s_loadTask.setFileList(files);
        return run(LoadDlgMgr::s_loadTask);
    }
    // Runs the task and returns its end signals once it has stopped.
    static QStringList run(TaskBase& task)
    {
        TaskEnds ends;
        EXPECT_TRUE(taskMgr()->doTask(&task));
        EXPECT_TRUE(ends.waitStops(1));
        QCoreApplication::processEvents();
        return ends.events;
    }
    int modelCount()
    {
        graph::ModelPtrs all;
        graphMgr()->getModelList(all);
        return static_cast<int>(all.size());
    }

    QTemporaryDir m_dir;
};
