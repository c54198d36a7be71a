#pragma once

#include "TestApplication.h"

#include "back/Application.h"
#include "back/GraphMgr.h"
#include "back/TaskMgr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QWindow>

// The program's set-up for tests of the document: a shown OpenGL view whose context the
// document is built in and the task thread shares, on the X server of the test script.
// One per test program.
inline QGLWidget& documentView(const char* programName)
{
    static QGLWidget* view = [programName] {
        testApplication<Application>(programName, false);
        auto* v = new QGLWidget;
        v->resize(160, 120);
        v->show();
        QElapsedTimer timer;
        timer.start();
        while (!(v->windowHandle() && v->windowHandle()->isExposed()) && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        v->makeCurrent();
        Singleton<GraphMgr>::instance();
        Singleton<TaskMgr>::instance()->init(v->context());
        v->makeCurrent();
        return v;
    }();
    return *view;
}
