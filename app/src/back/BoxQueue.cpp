#include "back/BoxQueue.h"

#include "utils/ProgramEnd.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QList>
#include <QWidget>

namespace {

// Set while a box of the queue is open, also when it throws.
struct Showing
{
    explicit Showing(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Showing() { m_flag = false; }
    bool& m_flag;
};

// The queues of the program, and the holds alive; the window's thread alone uses them.
QList<BoxQueue*> s_queues;
int s_holds = 0;

} // namespace

BoxQueue::Hold::Hold() { ++s_holds; }

BoxQueue::Hold::~Hold()
{
    if (--s_holds > 0)
        return;
    for (BoxQueue* queue : s_queues)
        queue->wakeLater();
}

BoxQueue::BoxQueue() { s_queues.append(this); }

BoxQueue::~BoxQueue() { s_queues.removeOne(this); }

void BoxQueue::add(std::function<void()> box)
{
    m_boxes.push_back(std::move(box));
    next();
}

namespace {

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PlainText::box(icon, Singleton<MainWndAid>::instance()->m_mainWnd, title, text, QMessageBox::Ok);
}

} // namespace

void BoxQueue::tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    add([icon, title, text] { showBox(icon, title, text); });
}

void BoxQueue::tellAtOnce(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (s_holds > 0 && !ProgramEnd::begun())
        tell(icon, title, text);
    else
        showBox(icon, title, text);
}

void BoxQueue::runWaiting()
{
    for (BoxQueue* queue : s_queues)
        queue->next();
}

void BoxQueue::next()
{
    // A box open from here runs its own loop, in which more boxes are added: they wait. Once
    // the end has begun no box opens: nothing is held any more.
    const bool ending = ProgramEnd::begun();
    if (m_showing || (s_holds > 0 && !ending))
        return;
    while (!m_boxes.empty()) {
        QWidget* modal = ending ? nullptr : QApplication::activeModalWidget();
        if (modal) {
            watch(modal);
            return;
        }
        const std::function<void()> box = std::move(m_boxes.front());
        m_boxes.pop_front();
        const Showing showing(m_showing);
        box();
    }
}

void BoxQueue::watch(QWidget* modal)
{
    if (m_watched == modal)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = modal;
    modal->installEventFilter(this);
    connect(modal, &QObject::destroyed, this, &BoxQueue::wakeLater, Qt::UniqueConnection);
}

// Queued: the hidden window's own code (what follows its exec()) runs first, and a box it
// opens in turn is waited for as well.
void BoxQueue::wakeLater()
{
    QMetaObject::invokeMethod(this, &BoxQueue::next, Qt::QueuedConnection);
}

bool BoxQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::Hide) {
        m_watched->removeEventFilter(this);
        m_watched = nullptr;
        wakeLater();
    }
    return QObject::eventFilter(watched, event);
}
