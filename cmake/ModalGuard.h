#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

// What the answerers of the tests (ModalAnswer and its kin) tell the modal guard that every
// widget test program runs (ModalGuard.cpp). The guard fails the running test when a modal
// window that no answer takes holds the program in its own event loop, names the window and
// closes it: a box that comes before its answer was made ends the test instead of hanging it.
namespace modalguard {

inline const char* takenProperty() { return "modalGuardTaken"; }
inline const char* pendingProperty() { return "modalGuardPendingAnswers"; }

// An answer took `window`: the guard leaves it alone until it is shown again.
inline void markTaken(QWidget* window)
{
    if (window)
        window->setProperty(takenProperty(), true);
}

// An answer that looked at `window` first and then left it to another.
inline void clearTaken(QWidget* window)
{
    if (window)
        window->setProperty(takenProperty(), QVariant());
}

inline bool isTaken(const QWidget* window) { return window->property(takenProperty()).toBool(); }

// Answers still waiting for their window. While one waits, a window other than a message box
// may be one it waits to act on later (a form still fetching what it shows), so only message
// boxes, which nothing but an answer closes, are failed then.
inline int pendingAnswers()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(pendingProperty()).toInt() : 0;
}

// Counts one answer as waiting from construction until done() or destruction.
class PendingAnswer
{
public:
    PendingAnswer() : m_app(QCoreApplication::instance()) { add(1); }
    ~PendingAnswer() { done(); }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    void done()
    {
        if (m_waiting)
            add(-1);
        m_waiting = false;
    }

private:
    void add(int n)
    {
        if (m_app && QCoreApplication::instance() == m_app)
            m_app->setProperty(pendingProperty(), m_app->property(pendingProperty()).toInt() + n);
    }

    QPointer<QCoreApplication> m_app;
    bool m_waiting = true;
};

} // namespace modalguard
