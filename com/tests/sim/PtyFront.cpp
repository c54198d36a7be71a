#include "PtyFront.h"

#include "Session.h"

#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace comsim
{
PtyFront::PtyFront(Printer& printer) : m_printer(printer)
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("simulated printer cannot open a pseudo-terminal");
    m_path = name;
    for (int fd : {m_master, m_slave})
    {
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    m_thread = std::thread([this] { run(); });
}

PtyFront::~PtyFront()
{
    m_stop = true;
    m_thread.join();
    close(m_master);
    close(m_slave);
}

void PtyFront::run()
{
    // The slave end stays open here, so the master reads no hang-up between users.
    while (!m_stop)
    {
        Session session(m_printer, m_master, Session::Upload::Raw, false);
        if (session.run(m_stop, nullptr) != Session::End::Stopped)
            usleep(20000);
    }
}

} // namespace comsim
