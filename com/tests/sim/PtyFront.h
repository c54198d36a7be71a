#pragma once

#include "Printer.h"

#include <atomic>
#include <string>
#include <thread>

namespace comsim
{
// The printer behind a pseudo-terminal: the line protocol on the master side; the slave's
// path is what a serial transport opens.
class PtyFront
{
public:
    explicit PtyFront(Printer& printer);
    ~PtyFront();
    PtyFront(const PtyFront&) = delete;
    PtyFront& operator=(const PtyFront&) = delete;

    const std::string& slave_path() const { return m_path; }

private:
    void run();

    Printer& m_printer;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace comsim
