#include "back/TermSignal.h"

#include "back/SliceMgr.h"
#include "utils/Singleton.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only do what is safe in a signal handler: it writes a byte, which the
// event loop reads.
int s_pipe[2] = {-1, -1};

void onTerm(int)
{
    const int saved = errno;
    const char byte = 'T';
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TermSignal::TermSignal(QObject* parent) : QObject(parent)
{
    if (s_pipe[0] < 0 && ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TermSignal::onSignal);
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

TermSignal::~TermSignal()
{
    std::signal(SIGTERM, SIG_DFL);
}

void TermSignal::onSignal()
{
    char bytes[16];
    while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
    }
    m_received = true;
    Singleton<SliceMgr>::instance()->abortSlice();
    emit received();
}
