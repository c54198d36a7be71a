// Linked into every test program that opens widgets (cw_add_tests): each application object
// gets a guard that fails the running test when a modal window no answer of the test takes
// holds the program in its event loop, naming the window's title and text, and then closes
// the window so that the code waiting in it goes on and the test ends. Without it a box that
// opens before its answer is made (or one that no test expected) waits for a user forever.
#include "ModalGuard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// A window is failed once the guard has looked at it this many times, a tenth of a second
// apart, unanswered: three seconds on an idle machine, longer on a busy one, whose answers
// have then had as many turns of the event loop as on an idle one.
constexpr int kTickMs = 100;
constexpr int kTicksBeforeFailing = 30;

QString shownText(QWidget* window)
{
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        QString text = box->text();
        if (!box->informativeText().isEmpty())
            text += QLatin1Char('\n') + box->informativeText();
        return text;
    }
    QStringList labels;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            labels << label->text();
    return labels.join(QLatin1Char('\n'));
}

// A window with nothing to press waits for the program, not for the user (a task's progress):
// it closes by itself, and the time limit of the test covers it if it never does.
bool asksTheUser(QWidget* window)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->isEnabled())
            return true;
    return false;
}

class Guard : public QObject
{
public:
    explicit Guard(QObject* app) : QObject(app)
    {
        app->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, &Guard::look);
        m_timer.start(kTickMs);
    }

protected:
    // A window shown again is a new question: what took it last time does not take it now.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            watched->setProperty(modalguard::takenProperty(), QVariant());
        return QObject::eventFilter(watched, event);
    }

private:
    void look()
    {
        QWidget* window = stuckWindow();
        if (window != m_window) {
            m_window = window;
            m_ticks = 0;
            m_since.start();
        }
        if (!window || ++m_ticks < kTicksBeforeFailing)
            return;
        m_ticks = 0;
        fail(window);
    }

    // The modal window the program waits in that no answer has taken, if there is one.
    static QWidget* stuckWindow()
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        QWidget* window = QApplication::activeModalWidget();
        // A modal window shown without a loop of its own leaves the test running: it is the
        // test's to handle.
        if (!window || !window->isVisible() || QThread::currentThread()->loopLevel() == 0)
            return nullptr;
        if (modalguard::isTaken(window) || !asksTheUser(window))
            return nullptr;
        if (!qobject_cast<QMessageBox*>(window) && modalguard::pendingAnswers() > 0)
            return nullptr;
        return window;
    }

    void fail(QWidget* window)
    {
        ADD_FAILURE() << "A modal window that no answer of the test takes stayed open for "
                      << m_since.elapsed() << " ms; the test guard closes it.\n  title: "
                      << window->windowTitle().toStdString() << "\n  text: "
                      << shownText(window).toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            // done(), not reject(): a window may refuse to be rejected while it works.
            dialog->done(QDialog::Rejected);
            if (dialog->isVisible())
                dialog->hide();
        } else {
            window->close();
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_window;
    int m_ticks = 0;
    QElapsedTimer m_since;
};

void startGuard()
{
    new Guard(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startGuard)
