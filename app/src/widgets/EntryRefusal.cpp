#include "widgets/EntryRefusal.h"

#include "back/TextMgr.h"
#include "widgets/PlainText.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

namespace {

const char* const kGuarded = "guardedByEntryRefusal";

bool isPress(const QEvent* e)
{
    return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
}

bool isInput(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return isPress(e);
    }
}

// The view a window embedded in a graphics scene shows in, if it is.
QGraphicsView* viewOf(const QWidget* window)
{
    const QGraphicsProxyWidget* proxy = window->graphicsProxyWidget();
    const QGraphicsScene* scene = proxy ? proxy->scene() : nullptr;
    return scene && !scene->views().isEmpty() ? scene->views().first() : nullptr;
}

// The window the user sees `widget` in: a panel over the 3D view is a window of its own only
// to the toolkit, and a box parented to it would be drawn into the view.
QWidget* shownWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    while (QGraphicsView* view = viewOf(window))
        window = view->window();
    return window;
}

} // namespace

bool EntryRefusal::leaves(const QFocusEvent* e)
{
    // A menu or another pop-up opening over the field keeps the focus where it is, and so does
    // the window losing the keyboard for a while (a drag, the grab of a menu, another window):
    // the user comes back to the entry as it was.
    return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

namespace {

bool realLeave(const QEvent* e)
{
    return e->type() == QEvent::FocusOut && EntryRefusal::leaves(static_cast<const QFocusEvent*>(e));
}

} // namespace

QPointer<QMessageBox> EntryRefusal::s_box;
QPointer<QWidget> EntryRefusal::s_window;
QPointer<QWidget> EntryRefusal::s_field;
QString EntryRefusal::s_message;
std::deque<EntryRefusal::Waiting> EntryRefusal::s_waiting;

EntryRefusal::EntryRefusal(QObject* parent, std::function<QString()> refusal, QLineEdit* edit)
    : QObject(parent), m_refusal(std::move(refusal))
{
    if (!edit)
        return;
    m_held = edit->text();
    // A text the program sets is what the field holds; one the user types is not, until taken.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        if (!edit->isModified())
            m_held = edit->text();
    });
}

void EntryRefusal::tell(QWidget* field, const QString& message)
{
    // One filter for the whole program, made at the first refusal.
    static EntryRefusal* const input = [] {
        auto* filter = new EntryRefusal(qApp, {}, nullptr);
        qApp->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(input);
    QWidget* window = shownWindow(field);
    const auto same = [window, &message](const Waiting& w) { return w.window == window && w.message == message; };
    if ((!s_box.isNull() && s_window == window && s_message == message)
        || std::any_of(s_waiting.begin(), s_waiting.end(), same))
        return;
    s_waiting.push_back({window, field, message});
    if (s_box.isNull())
        next();
}

void EntryRefusal::next()
{
    while (s_box.isNull() && !s_waiting.empty()) {
        const Waiting w = s_waiting.front();
        s_waiting.pop_front();
        if (!w.window)
            continue;
        s_window = w.window;
        s_field = w.field;
        s_message = w.message;
        s_box = PlainText::warnLater(w.window, TextMgr::ts(TextId{37}), w.message);
        // Told until the user closes it, not until the toolkit gets round to deleting it; a box
        // that goes with its window unanswered lets the next one come too.
        if (s_box) {
            connect(s_box, &QDialog::finished, s_box, [] {
                s_box.clear();
                returnTo(s_field);
                next();
            });
            // The address only: the box is being destroyed.
            connect(s_box, &QObject::destroyed, qApp, [box = s_box.data()] {
                if (s_box.data() == box)
                    s_box.clear();
                next();
            });
        }
    }
}

void EntryRefusal::returnTo(QWidget* field)
{
    if (!field || !field->isVisible() || !field->isEnabled())
        return;
    // Outward from the field: the view a panel shows in holds the focus of its own window.
    for (QWidget* window = field->window(); QGraphicsView* view = viewOf(window); window = view->window())
        view->setFocus(Qt::OtherFocusReason);
    // Without a window manager nothing else gives the window back the keyboard.
    shownWindow(field)->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        spin->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
}

bool EntryRefusal::told() { return !s_box.isNull() || !s_waiting.empty(); }

EntryRefusal* EntryRefusal::watcher(QLineEdit* edit)
{
    return edit->findChild<EntryRefusal*>(QString(), Qt::FindDirectChildrenOnly);
}

void EntryRefusal::hold(QLineEdit* edit)
{
    if (EntryRefusal* w = watcher(edit))
        w->m_held = edit->text();
}

void EntryRefusal::refuse(QLineEdit* edit, const QString& message)
{
    if (EntryRefusal* w = watcher(edit))
        edit->setText(w->m_held);
    tell(edit, message);
}

void EntryRefusal::watch(QLineEdit* edit, std::function<QString()> refusal)
{
    edit->installEventFilter(new EntryRefusal(edit, std::move(refusal), edit));
}

void EntryRefusal::guard(QAbstractButton* button) { button->setProperty(kGuarded, true); }

bool EntryRefusal::refusedWindow(const QWidget* window)
{
    if (!s_box.isNull() && s_window == window)
        return true;
    return std::any_of(s_waiting.begin(), s_waiting.end(), [window](const Waiting& w) { return w.window == window; });
}

bool EntryRefusal::blocked(QObject* watched, const QEvent* e)
{
    auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    if (!widget || !isInput(e) || !told() || !refusedWindow(shownWindow(widget)))
        return false;
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button && isPress(e) && !button->property(kGuarded).toBool())
        return false;
    // The user looks for the box: it comes back in front of the window.
    if (isPress(e) && s_box && s_window == shownWindow(widget)) {
        s_box->raise();
        s_box->activateWindow();
    }
    return true;
}

bool EntryRefusal::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_refusal)
        return blocked(watched, e);
    const auto* key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
    const bool confirms = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    if (!realLeave(e) && !confirms)
        return false;
    auto* edit = static_cast<QLineEdit*>(watched);
    const QString message = m_refusal();
    if (message.isEmpty()) {
        m_held = edit->text();
        return false;
    }
    edit->setText(m_held);
    tell(edit, message);
    // Not on to the dialog's default button: the entry was refused, not confirmed.
    return confirms;
}
