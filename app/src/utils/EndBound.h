#pragma once

#include <QElapsedTimer>

#include <map>

// The bound of the program's end on its workers: `ms` of the time the program could work. A
// busy machine keeps a thread that is ready to run waiting for a processor; that wait, as the
// kernel counts it for each thread of the program, is not counted, so that an end the machine
// slowed down is not taken for a worker that does not end. A thread that waits for something
// that never comes is not kept waiting by the machine: for it the bound passes as on an idle
// machine, and however busy the machine, it passes within kMostStretch times `ms`.
class EndBound
{
public:
    explicit EndBound(int ms);

    // What is left of the bound, in ms; 0 once it has passed. Asked in turns: a thread's wait
    // is known only while the thread lives, and counts as far as it was read before it ended.
    int left();

    static constexpr int kMostStretch = 10;

private:
    // Adds what each thread of the process waited for a processor since it was last read.
    void readWaits();

    int m_ms;
    QElapsedTimer m_clock;
    qint64 m_waitedNs = 0;
    qint64 m_worked = 0; // ms counted so far
    std::map<long, qint64> m_threadWaits; // by thread id: its run-queue wait when last read
};
