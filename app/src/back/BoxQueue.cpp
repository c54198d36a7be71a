#include "back/BoxQueue.h"

#include "utils/ProgramEnd.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <QWindow>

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

// An unasked box runs its own loop, in which work queued before it goes on: a dialog that opens
// there (the first start's machine question) becomes the modal window on top, and the toolkit
// then blocks every click and key to the box, which the user still sees over it. The box, there
// first, is kept answerable instead: it becomes the newcomer's own window, above it and with the
// keyboard, and the newcomer is answered once the box is. An unasked box that comes over
// another, and a window the box itself opens, are left where they open.
class KeptAnswerable : public QObject
{
public:
    KeptAnswerable() { qApp->installEventFilter(this); s_kept.append(this); }
    ~KeptAnswerable() override
    {
        s_kept.removeOne(this);
        restore();
    }
    KeptAnswerable(const KeptAnswerable&) = delete;
    KeptAnswerable& operator=(const KeptAnswerable&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_box && watched->isWidgetType()) {
            auto* shown = static_cast<QWidget*>(watched);
            if (shown->isWindow() && shown->isModal())
                m_box = shown;
        } else if (event->type() == QEvent::WindowBlocked && m_box
                   && (watched == m_box || watched == m_box->windowHandle())) {
            // Queued: the toolkit is still making the newcomer modal.
            QMetaObject::invokeMethod(this, [this] { lift(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::WindowActivate && m_lifted && watched == m_newcomer) {
            // The window system gives the keyboard to the newcomer once it is mapped, after
            // the lift: it goes back to the box, which the newcomer waits for.
            QMetaObject::invokeMethod(this, [this] { giveKeyboard(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide && watched == m_box) {
            handBack();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isUnaskedBox(const QWidget* window)
    {
        for (const KeptAnswerable* kept : s_kept)
            if (kept->m_box == window)
                return true;
        return false;
    }

    bool isOwn(const QWidget* window) const
    {
        for (; window; window = window->parentWidget())
            if (window == m_box)
                return true;
        return false;
    }

    void lift()
    {
        QWidget* over = QApplication::activeModalWidget();
        if (!m_box || !m_box->isVisible() || !over || isUnaskedBox(over) || isOwn(over))
            return;
        QWindow* own = m_box->windowHandle();
        QWindow* newcomer = over->windowHandle();
        if (!own || !newcomer)
            return;
        if (!m_lifted)
            m_formerParent = own->transientParent();
        m_lifted = true;
        own->setTransientParent(newcomer);
        m_newcomer = over;
        giveKeyboard();
    }

    void giveKeyboard()
    {
        if (!m_lifted || !m_box || !m_box->isVisible())
            return;
        m_box->raise();
        m_box->activateWindow();
    }

    // The box answered, the window it stood over takes the keyboard, as the box had it.
    void handBack()
    {
        if (!m_lifted)
            return;
        restore();
        if (QWidget* newcomer = m_newcomer)
            QMetaObject::invokeMethod(
                newcomer, [newcomer] { if (newcomer->isVisible()) newcomer->activateWindow(); },
                Qt::QueuedConnection);
    }

    void restore()
    {
        if (!m_lifted || !m_box || !m_box->windowHandle())
            return;
        m_lifted = false;
        m_box->windowHandle()->setTransientParent(m_formerParent);
    }

    static QList<KeptAnswerable*> s_kept;
    QPointer<QWidget> m_box; // the first modal window shown while this lives
    QPointer<QWidget> m_newcomer; // the modal window opened in the box's loop, under it
    QPointer<QWindow> m_formerParent;
    bool m_lifted = false;
};

QList<KeptAnswerable*> KeptAnswerable::s_kept;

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
    const KeptAnswerable kept;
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
        const KeptAnswerable kept;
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
