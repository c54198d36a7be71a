#pragma once

#include <QObject>

class QSocketNotifier;

// A request to end the program from outside (SIGTERM: a logout, a shutdown; SIGHUP: its
// terminal gone; SIGINT: an interrupt typed there) ends it the way
// closing the window does, without the questions nobody is there to answer. Left to the
// default action the signal would end the process at once, and a slicing run with it,
// leaving the run's files behind and its engine running. Here the printer links are told at
// once that no print starts any more, a running slice is told to stop at once (its engine
// ends and the run removes its files), then `received` asks the window to end the rest of
// the work and quit.
// One at a time: the handler is installed while an instance lives.
class TermSignal : public QObject
{
    Q_OBJECT

public:
    explicit TermSignal(QObject* parent = nullptr);
    // Puts the default action back, unless kept.
    ~TermSignal() override;

    // For the program's own handler: once it goes, the program is ending, and a signal that
    // comes then is taken as that same end. The handler stays until the process is gone: the
    // default action would end the process before it released what it holds in the system.
    void keepToTheEnd() { m_kept = true; }

    // Once the signal came, whatever waits to begin (the main loop) is not begun.
    bool wasReceived() const { return m_received; }
    // As wasReceived, with a signal sent but not yet seen by an event loop handled now: for a
    // step that would begin work before any loop runs.
    bool receivedNow();

signals:
    void received();

private slots:
    void onSignal();

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
    bool m_kept = false;
};
