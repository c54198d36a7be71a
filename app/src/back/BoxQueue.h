#pragma once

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
// been answered. GUI thread only.
//
// A close under way holds every queue (Hold): a box opened inside the close's own waits (the
// save it asked for) would hold the close until someone pressed OK. The boxes wait for the
// close; once it went through, the program's end sends their texts to the log.
class BoxQueue : public QObject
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
