#pragma once

#include "utils/Singleton.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QWidget;

// Questions about what was just loaded come while the user may be answering another box
// (the machine choice at first start, a load failure, the question about the file before),
// and the loads of several files end close together. A box opened over another hides the
// one below and leaves the user to answer without knowing which file is asked about. Here
// each box waits until no modal window is open, then runs; the next one waits until it has
// been answered. A dialog that opens inside a box's own loop (work queued before the box) opens
// under it: the box keeps the keyboard and the mouse until it is answered. GUI thread only.
//
// A close under way holds every queue (Hold): a box opened inside the close's own waits (the
// save it asked for, a print's end after its abort) would hold the close until someone
// pressed OK. The boxes wait for the close; once the program's end has begun, they run at once
// and their texts go to the log (see ProgramEnd).
//
// The program's one queue (Singleton<BoxQueue>) takes every box that comes unasked: the
// questions about what was loaded, and the failures the workers report.
class BoxQueue : public QObject, public Singleton<BoxQueue>
{
    Q_OBJECT

public:
    // While one lives, no queue opens a box; when the last goes, the queues go on.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

    BoxQueue();
    ~BoxQueue() override;

    // Runs `box` at once when nothing is open or waiting; otherwise after those.
    void add(std::function<void()> box);
    // A message box with an OK button, on the main window.
    void tell(QMessageBox::Icon icon, const QString& title, const QString& text);
    // The same box about a printer, which may print or offer a file while the user reads
    // another window, or about what a printer chosen there changed (the machine): it opens at
    // once, over any other, unless a close holds the queues.
    void tellAtOnce(QMessageBox::Icon icon, const QString& title, const QString& text);
    // Once the program's end has begun: the boxes still waiting run now, none held any more,
    // so that their texts reach the log before the program ends.
    static void runWaiting();
    // The boxes not shown yet.
    int waiting() const { return int(m_boxes.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void next();
    void watch(QWidget* modal);
    void wakeLater();

    std::deque<std::function<void()>> m_boxes;
    QPointer<QWidget> m_watched; // the modal window the next box waits for
    bool m_showing = false;
};
