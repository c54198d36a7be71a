#include "widgets/EntryRefusal.h"

#include "back/TextMgr.h"
#include "widgets/PlainText.h"

#include <QAbstractButton>
#include <QApplication>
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
        return true;
    default:
        return isPress(e);
    }
}

} // namespace

QPointer<QMessageBox> EntryRefusal::s_box;
QPointer<QWidget> EntryRefusal::s_window;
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
    QWidget* window = field->window();
    const auto same = [window, &message](const Waiting& w) { return w.window == window && w.message == message; };
    if ((!s_box.isNull() && s_window == window && s_message == message)
        || std::any_of(s_waiting.begin(), s_waiting.end(), same))
        return;
    s_waiting.push_back({window, message});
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
        s_message = w.message;
        s_box = PlainText::warnLater(w.window, TextMgr::ts(TextId{37}), w.message);
        // Told until the user closes it, not until the toolkit gets round to deleting it; a box
        // that goes with its window unanswered lets the next one come too.
        if (s_box) {
            connect(s_box, &QDialog::finished, s_box, [] {
                s_box.clear();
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
    if (told())
        tell(edit, message);
    else
        PlainText::warning(edit->window(), TextMgr::ts(TextId{37}), message, QMessageBox::Ok);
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
    if (!widget || !isInput(e) || !told() || !refusedWindow(widget->window()))
        return false;
    auto* button = qobject_cast<QAbstractButton*>(widget);
    return !(button && isPress(e) && !button->property(kGuarded).toBool());
}

bool EntryRefusal::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_refusal)
        return blocked(watched, e);
    const auto* key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
    const bool confirms = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    if (e->type() != QEvent::FocusOut && !confirms)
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
