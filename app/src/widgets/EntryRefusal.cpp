#include "widgets/EntryRefusal.h"

#include "widgets/EntryBeforeAction.h"
#include "widgets/FieldNote.h"

#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QLineEdit>

bool EntryRefusal::leaves(const QFocusEvent* e)
{
    // A menu or another pop-up opening over the field keeps the focus where it is, and so does
    // the window losing the keyboard for a while (a drag, the grab of a menu, another window):
    // the user comes back to the entry as it was.
    return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

void EntryRefusal::regainKeyboard(QWidget* field)
{
    if (!field->isVisible())
        return;
    if (QGraphicsProxyWidget* proxy = field->window()->graphicsProxyWidget())
        proxy->setFocus(Qt::PopupFocusReason);
    field->setFocus(Qt::PopupFocusReason);
}

EntryRefusal::EntryRefusal(QLineEdit* edit, std::function<QString()> refusal)
    : QObject(edit), m_refusal(std::move(refusal)), m_held(edit->text()), m_given(edit->text())
{
    // A text the program sets is what the field holds; one the user types is not, until taken,
    // also where the field writes it anew as it is left ("210.0" as "210").
    // A new one shown ends what a refusal told; the text a refusal puts back does not.
    connect(edit, &QLineEdit::textEdited, this, [this] { m_pending = true; });
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        if (edit->isModified() || m_rewriting)
            return;
        m_pending = false;
        m_held = edit->text();
        if (m_puttingBack)
            return;
        m_given = m_held;
        if (FieldNote* note = FieldNote::find(edit))
            note->renewed();
    });
}

EntryRefusal* EntryRefusal::watcher(QLineEdit* edit)
{
    return edit->findChild<EntryRefusal*>(QString(), Qt::FindDirectChildrenOnly);
}

void EntryRefusal::watch(QLineEdit* edit, std::function<QString()> refusal)
{
    edit->installEventFilter(new EntryRefusal(edit, std::move(refusal)));
    EntryBeforeAction::install();
}

bool EntryRefusal::watched(const QLineEdit* edit) { return watcher(const_cast<QLineEdit*>(edit)) != nullptr; }

void EntryRefusal::takeTyped(QLineEdit* edit, bool byAction)
{
    // An entry an action took already (Apply) is the field's value, not one to take again.
    EntryRefusal* w = watcher(edit);
    if (!w || !w->m_pending)
        return;
    const QString message = w->m_refusal();
    if (message.isEmpty())
        keep(edit);
    else
        refuse(edit, message, byAction);
}

void EntryRefusal::refuse(QLineEdit* edit, const QString& message, bool byClick)
{
    if (EntryRefusal* w = watcher(edit)) {
        w->m_puttingBack = true;
        edit->setText(w->m_held);
        w->m_puttingBack = false;
        w->m_pending = false;
    }
    FieldNote::of(edit)->refuse(message, byClick);
}

void EntryRefusal::follow(QLineEdit* edit, const QString& text)
{
    EntryRefusal* w = watcher(edit);
    if (w) {
        w->m_held = text;
        w->m_given = text;
    }
    // An entry being typed, or taken and not yet sent, stays before the user's eyes.
    const bool pending = w ? w->m_pending : edit->isModified();
    if (!pending && edit->text() != text)
        edit->setText(text);
}

bool EntryRefusal::pending(const QLineEdit* edit)
{
    const EntryRefusal* w = watcher(const_cast<QLineEdit*>(edit));
    return w ? w->m_pending : edit->isModified();
}

void EntryRefusal::keep(QLineEdit* edit)
{
    EntryRefusal* w = watcher(edit);
    if (w)
        w->m_held = edit->text();
    // Only an entry the user typed takes the place of one refused: the text held, read again
    // by an action or left unchanged, keeps the note.
    if (edit->isModified() || (w && w->m_pending))
        FieldNote::of(edit)->renewed();
}

void EntryRefusal::hold(QLineEdit* edit)
{
    keep(edit);
    if (EntryRefusal* w = watcher(edit))
        w->m_pending = false;
}

bool EntryRefusal::eventFilter(QObject* watched, QEvent* e)
{
    auto* edit = static_cast<QLineEdit*>(watched);
    const auto* key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
    if (key && key->key() == Qt::Key_Escape && m_pending) {
        // The entry dropped: the field shows what the program gives it again.
        edit->setText(m_given);
        return true;
    }
    const bool confirms = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    const bool left = e->type() == QEvent::FocusOut && leaves(static_cast<QFocusEvent*>(e));
    if (!left && !confirms)
        return false;
    const QString message = m_refusal();
    if (message.isEmpty())
        keep(edit);
    else
        refuse(edit, message, left && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason);
    if (confirms && !message.isEmpty()) {
        // Not on to the dialog's default button: the entry was refused, not confirmed. The
        // keyboard stays, and what is typed next replaces the text held.
        edit->selectAll();
        return true;
    }
    // The line edit writes the text anew as it is left or confirmed (its validator's fixup):
    // the entry is still the user's, or the text put back still the one the refusal left.
    m_rewriting = true;
    static_cast<QObject*>(edit)->event(e);
    m_rewriting = false;
    if (!message.isEmpty())
        FieldNote::of(edit)->putBack();
    return true;
}
