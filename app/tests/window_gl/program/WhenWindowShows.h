#pragma once

#include "utils/Singleton.h"
#include "widgets/MainWndAid.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QTimer>

#include <functional>

// Runs `step` once with the program's main window, as soon as that window shows: a test's
// steps act on the program as a user would, who has nothing to act on before.
inline void whenWindowShows(const std::function<void(QMainWindow*)>& step)
{
    auto* shown = new QTimer(qApp);
    QObject::connect(shown, &QTimer::timeout, qApp, [shown, step] {
        QMainWindow* window = Singleton<MainWndAid>::instance()->m_mainWnd;
        if (!window || !window->isVisible())
            return;
        shown->stop();
        shown->deleteLater();
        step(window);
    });
    shown->start(50);
}
