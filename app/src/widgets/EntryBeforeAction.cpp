#include "widgets/EntryBeforeAction.h"

#include "widgets/ClampSpin.h"
#include "widgets/EntryRefusal.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The number field `w` belongs to: a ClampSpin, its own text, or a line edit whose entries are
// refused (EntryRefusal); null for any other widget.
QWidget* numberField(QObject* w)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (auto* spin = qobject_cast<ClampSpin*>(edit->parentWidget()))
            return spin;
        return EntryRefusal::watched(edit) ? edit : nullptr;
    }
    return qobject_cast<ClampSpin*>(w);
}

// A menu item chosen by a click or a key, but in the field's own menu (Paste), which edits the
// entry.
bool choosesItem(QObject* watched, const QEvent* e, const QWidget* field)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !field)
        return false;
    // A menu is a window of its own: its owner is found by its parents.
    for (const QObject* o = menu->parent(); o; o = o->parent())
        if (o == field)
            return false;
    if (e->type() == QEvent::MouseButtonRelease) {
        const QAction* a = menu->actionAt(static_cast<const QMouseEvent*>(e)->pos());
        return a && a->isEnabled() && !a->menu() && !a->isSeparator();
    }
    const auto* key = static_cast<const QKeyEvent*>(e);
    return e->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

} // namespace

EntryBeforeAction::EntryBeforeAction() : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

void EntryBeforeAction::install()
{
    static EntryBeforeAction* watcher = new EntryBeforeAction;
    Q_UNUSED(watcher);
}

void EntryBeforeAction::take(bool byAction)
{
    QWidget* field = m_field;
    if (!field || !field->isVisible())
        return;
    if (auto* spin = qobject_cast<ClampSpin*>(field))
        spin->takeTyped(byAction);
    else
        EntryRefusal::takeTyped(static_cast<QLineEdit*>(field), byAction);
}

bool EntryBeforeAction::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::FocusIn:
        if (QWidget* field = numberField(watched))
            m_field = field;
        break;
    case QEvent::Shortcut:
        take(true);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        if (choosesItem(watched, e, m_field))
            take(false);
        break;
    case QEvent::MouseButtonPress: {
        // A button that takes the keyboard leaves the field, which takes the entry then.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && !(button->focusPolicy() & Qt::ClickFocus) && m_field && !m_field->isAncestorOf(button))
            take(true);
        break;
    }
    default:
        break;
    }
    return false;
}
