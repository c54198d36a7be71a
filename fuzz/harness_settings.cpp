// The settings file, read at start-up and written back.
#include "FuzzTarget.h"
#include "GuiApplication.h"

#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"

#include <QDir>
#include <QString>

#include <filesystem>

CW_FUZZ_TARGET(settings)
{
    cwfuzz::ensureGuiApplication();
    const QString base = QString::fromStdString(cwfuzz::workDir());
    // Made once per process, since workDir() stays the same, and before writeInput, which creates
    // no folders and aborts when it cannot open its file.
    static const bool folders = QDir(base).mkpath("home/.Strativo") && QDir(base).mkpath("home/Documents") &&
                                QDir(base).mkpath("tmp") && QDir(base).mkpath("app");
    (void)folders;
    cwfuzz::writeInput(data, size, "home/.Strativo/config");
    // The home path must match the folder the input was just written under.
    const PathMgr paths(base + "/app", base + "/home", base + "/tmp");
    ConfigMgr config(paths);
    return 0;
}
