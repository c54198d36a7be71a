#include "front/EngineProcess.h"

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace engine {

EngineProcess::EngineProcess() : m_parent(QCoreApplication::applicationPid()) {}

// Runs in the new process before the engine's program replaces it. The signal comes when the
// thread that started the process ends; the engine is always waited for by that thread.
void EngineProcess::setupChildProcess()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent already gone by now would never send the signal.
    if (::getppid() != pid_t(m_parent))
        ::_exit(127);
#endif
}

} // namespace engine
