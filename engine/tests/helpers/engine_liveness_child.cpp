// Stands in for a second running instance of the program in the liveness tests: it makes its
// liveness mark, says "ready", and keeps the mark until its standard input closes. Started
// with "forced", it then ends as the program's forced end does: without its exit handlers,
// its mark removed first. Started with "engine PROGRAM ARGS...", it starts PROGRAM as the
// program starts a slicer engine, says "engine <pid>" and waits to be killed. Started with
// "late", it says "pid <pid>" and makes its mark only once a line comes on its standard input.
// Started with "slicing FOLDER", it stands where a slice run stands when the program is killed:
// its mark made and the run's model, settings and partial output written into FOLDER.
#include "Singleton.h"
#include "front/EngineProcess.h"
#include "front/TempFileMgr.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int runEngine(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(3);
    engine::EngineProcess engine;
    engine.start(app.arguments().at(2), args);
    if (!engine.waitForStarted(-1))
        return 1;
    std::printf("engine %lld\n", static_cast<long long>(engine.processId()));
    std::fflush(stdout);
    engine.waitForFinished(-1);
    return 0;
}

// The files a slice run holds while its engine works, named as the run names them.
bool writeRunFiles(const char* folder)
{
    engine::TempFileMgr* files = graph::Singleton<engine::TempFileMgr>::instance();
    files->setPath(QFile::decodeName(folder));
    for (const char* name : {"CWTemp0.cwm", "CWTempConf.cfg", "CWTemp.gcode"}) {
        QFile file(files->getTempFile(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "engine") == 0)
        return runEngine(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "late") == 0) {
        std::printf("pid %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
        std::fflush(stdout);
        if (std::getchar() == EOF)
            return 0;
    }
    graph::Singleton<engine::TempFileMgr>::instance();
    if (argc > 2 && std::strcmp(argv[1], "slicing") == 0 && !writeRunFiles(argv[2]))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (argc > 1 && std::strcmp(argv[1], "forced") == 0) {
        engine::TempFileMgr::releaseMark();
        std::_Exit(70);
    }
    return 0;
}
