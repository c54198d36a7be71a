#pragma once

#include "back/Application.h"

#include <QFile>
#include <QTemporaryDir>

// The process-wide managers read the real home and temporary folders, so a test program
// points both at a folder of its own first and uses the offscreen platform.
inline Application& testApp()
{
    static QTemporaryDir root;
    static int argc = 1;
    static char name[] = "appback_tests";
    static char* argv[] = {name, nullptr};
    static Application* instance = [] {
        qputenv("HOME", QFile::encodeName(root.path()));
        qputenv("TMPDIR", QFile::encodeName(root.path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new Application(argc, argv); // lives as long as the managers
    }();
    return *instance;
}
