#include "back/TermSignal.h"

#include "back/SliceMgr.h"
#include "utils/Singleton.h"

#include "Com.h"
#include "FrameCut.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The handler may only do what is safe in a signal handler: it writes a byte, which the
// event loop reads, and marks the end for the printer links, which read it on their own
// threads: the window's thread may be busy for seconds (drawing a frame in software), and a
// print must not start meanwhile. It cuts that frame short too, so that the event loop
// sees the byte within the end's bound.
int s_pipe[2] = {-1, -1};

// The requests to end: a logout or shutdown, the terminal that started the program going
// away, an interrupt typed there. Each ends the program the same way.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

void onTerm(int)
{
    const int saved = errno;
    com::Com::set_program_ending(true);
    graph::FrameCut::set(true);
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
    // Started with a signal blocked (a parent's choice the program inherits), it would never
    // reach the handler: one that is already waiting comes in at once.
    sigset_t term;
    sigemptyset(&term);
    for (const int number : kEndSignals) {
        ::sigaction(number, &action, nullptr);
        sigaddset(&term, number);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
}

TermSignal::~TermSignal()
{
    if (m_kept)
        return;
    for (const int number : kEndSignals)
        std::signal(number, SIG_DFL);
    // The end it marked goes with the handler: a program that goes on (a test) starts prints.
    com::Com::set_program_ending(false);
    graph::FrameCut::set(false);
}

bool TermSignal::receivedNow()
{
    pollfd pending{s_pipe[0], POLLIN, 0};
    if (!m_received && m_notifier && ::poll(&pending, 1, 0) == 1)
        onSignal();
    return m_received;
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
