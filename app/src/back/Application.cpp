#include "back/Application.h"

#include <QFileOpenEvent>

#include <cstdio>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::event(QEvent* event)
{
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    // The file loader arrives with the main window; until then the request is only
    // noted in the log. The event counts as handled either way.
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    std::printf("Open request before the file loader exists: %s\n", file.toUtf8().constData());
    return true;
}
