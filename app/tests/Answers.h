#pragma once

#include "ModalAnswer.h"
#include "ModalGuard.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <vector>

// Answers the modal windows the code under test opens, one step after another: each step
// is offered the window shown and returns true once it has answered it. A step may open the
// next window itself (a file dialog asking before it replaces a file), so the next step is
// offered windows while one still acts. Records the title and, for message boxes, the text
// of every answered window, by step. Made before the action that opens the first window, it
// answers a sequence whose later windows open while the test still waits for an earlier one.
class Answers
{
public:
    explicit Answers(std::vector<ModalAnswer::Action> steps) : m_steps(std::move(steps))
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            titles << QString();
            texts << QString();
        }
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }
    int count() const { return m_next; }
    bool done() const { return m_next == static_cast<int>(m_steps.size()); }

    QStringList titles;
    QStringList texts;

private:
    // The step acts outside the timer's own call, since a timer does not fire again while
    // its call runs, and a step's action may wait in the next window.
    void poll()
    {
        QWidget* modal = ModalAnswer::waitingWindow();
        if (m_pending || done() || !modal || !modal->isVisible() || m_acting.contains(modal))
            return;
        const int step = m_next++;
        titles[step] = modal->windowTitle();
        const auto* box = qobject_cast<QMessageBox*>(modal);
        texts[step] = box ? box->text() : QString();
        m_pending = true;
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, &m_context, [this, step, target] {
            m_pending = false;
            m_acting << target;
            if (target)
                modalguard::markTaken(target); // the step may wait in it before it answers
            const bool answered = target && m_steps[step](target);
            m_acting.removeOne(target);
            if (!answered)
                modalguard::clearTaken(target);
            else if (done())
                m_waiting.done();
            if (!answered)
                m_next = step;
        });
    }

    std::vector<ModalAnswer::Action> m_steps;
    modalguard::PendingAnswer m_waiting;
    QObject m_context;
    bool m_pending = false;
    QList<QPointer<QWidget>> m_acting; // windows whose step has not returned yet
    int m_next = 0;
    QTimer m_timer;
};

