#include "widgets/EntryRefusal.h"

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
    : QObject(edit), m_refusal(std::move(refusal)), m_held(edit->text())
{
    // A text the program sets is what the field holds; one the user types is not, until taken.
    // A new one shown ends what a refusal told; the text a refusal puts back does not.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        if (edit->isModified())
            return;
        m_held = edit->text();
        if (FieldNote* note = m_puttingBack ? nullptr : FieldNote::find(edit))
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
}

void EntryRefusal::refuse(QLineEdit* edit, const QString& message, bool byClick)
{
    if (EntryRefusal* w = watcher(edit)) {
        w->m_puttingBack = true;
        edit->setText(w->m_held);
        w->m_puttingBack = false;
    }
    FieldNote::of(edit)->refuse(message, byClick);
}

void EntryRefusal::follow(QLineEdit* edit, const QString& text)
{
    if (EntryRefusal* w = watcher(edit))
        w->m_held = text;
    // An entry being typed, or taken and not yet sent, stays before the user's eyes.
    if (!edit->isModified() && edit->text() != text)
        edit->setText(text);
}

void EntryRefusal::hold(QLineEdit* edit)
{
    if (EntryRefusal* w = watcher(edit))
        w->m_held = edit->text();
    // Only an entry the user typed takes the place of one refused: the text held, read again
    // by an action or left unchanged, keeps the note.
    if (edit->isModified())
        FieldNote::of(edit)->renewed();
}

bool EntryRefusal::eventFilter(QObject* watched, QEvent* e)
{
    auto* edit = static_cast<QLineEdit*>(watched);
    const auto* key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
    const bool confirms = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    const bool left = e->type() == QEvent::FocusOut && leaves(static_cast<QFocusEvent*>(e));
    if (!left && !confirms)
        return false;
    const QString message = m_refusal();
    if (message.isEmpty()) {
        hold(edit);
        return false;
    }
    refuse(edit, message, left && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason);
    // Not on to the dialog's default button: the entry was refused, not confirmed. The keyboard
    // stays, and what is typed next replaces the text held.
    if (confirms)
        edit->selectAll();
    return confirms;
}
