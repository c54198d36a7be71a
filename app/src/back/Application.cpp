#include "back/Application.h"

#include "back/LoadDlgMgr.h"

#include <QFileOpenEvent>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::event(QEvent* event)
{
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    // The desktop chose the file; the loader refuses it itself while a task runs. The
    // event counts as handled either way.
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    Singleton<LoadDlgMgr>::instance()->loadFile(file);
    return true;
}
