#include "widgets/EntryBeforeAction.h"

#include "widgets/ClampSpin.h"
#include "widgets/EntryRefusal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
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

// The window `w` lies in as the user sees it: the one of the view a panel is drawn into.
const QWidget* shownWindow(const QWidget* w)
{
    const QWidget* window = w->window();
    while (QGraphicsProxyWidget* proxy = window->graphicsProxyWidget()) {
        if (!proxy->scene() || proxy->scene()->views().isEmpty())
            break;
        window = proxy->scene()->views().first()->window();
    }
    return window;
}

// The number field that has the keyboard in `window`, or has it again once the window is
// active, also inside a panel drawn into a view; null where no number field has it.
QWidget* fieldWithKeyboard(const QWidget* window)
{
    QWidget* w = window ? window->focusWidget() : nullptr;
    while (auto* view = qobject_cast<QGraphicsView*>(w)) {
        QGraphicsItem* item = view->scene() ? view->scene()->focusItem() : nullptr;
        auto* proxy = item && item->isWidget() ? qobject_cast<QGraphicsProxyWidget*>(item->toGraphicsObject())
                                                : nullptr;
        w = proxy && proxy->widget() ? proxy->widget()->focusWidget() : nullptr;
    }
    return numberField(w);
}

// The window a menu was opened from: a menu is a window of its own, found by its parents.
const QWidget* ownerWindow(const QMenu* menu)
{
    const QWidget* w = menu;
    while (qobject_cast<const QMenu*>(w) && w->parentWidget())
        w = w->parentWidget();
    return qobject_cast<const QMenu*>(w) ? QApplication::activeWindow() : shownWindow(w);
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

void EntryBeforeAction::take(QWidget* field, bool byAction)
{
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
    case QEvent::Shortcut:
        // A shortcut acts in the window whose keys it took: only an entry typed there waits for
        // it, never one left in another window.
        take(fieldWithKeyboard(QApplication::activeWindow()), true);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress: {
        auto* menu = qobject_cast<QMenu*>(watched);
        QWidget* field = menu ? fieldWithKeyboard(ownerWindow(menu)) : nullptr;
        if (choosesItem(watched, e, field))
            take(field, false);
        break;
    }
    case QEvent::MouseButtonPress: {
        // A button that takes the keyboard leaves the field, which takes the entry then.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        const bool takesNoKeyboard = button && !(button->focusPolicy() & Qt::ClickFocus);
        QWidget* field = takesNoKeyboard ? fieldWithKeyboard(shownWindow(button)) : nullptr;
        if (field && !field->isAncestorOf(button))
            take(field, true);
        break;
    }
    default:
        break;
    }
    return false;
}
