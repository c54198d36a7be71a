#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QAbstractButton;
class QEvent;
class QFocusEvent;
class QLineEdit;
class QMessageBox;
class QWidget;

// Tells an entry a number field refuses as soon as the user leaves the field or presses
// Return, in a box that opens without a loop of its own: the focus change or key press that
// brought the refusal is still being handled.
//
// One box at a time, in front of the window the field shows in (for a panel over the 3D view,
// the view's window): a refusal that comes while another is told waits for it and is told
// next, never dropped. While a refusal of a window is waiting or open, that window takes no
// keys, wheel turns, presses or context menus, so nothing is typed or applied behind the box;
// a press there brings the box back to the front. The box holds no window itself: a modal one
// would drop every click in its window, and a button that stops something (a jog, a print) is
// never guarded and takes its first press while the box is open. A guarded button (OK, "+",
// Forward) does not: the press that took the focus from the field never acts on the value the
// field kept in place of the refused entry. The same refusal of the same window is told once,
// also where an action checks a field the user just left. Once the box is closed, the keyboard
// goes back to the refused field, its value selected for the next entry.
//
// Only a real leave confirms an entry (leaves()): a menu or other pop-up opening over the field
// (its own context menu, to paste into an emptied field) keeps the entry as it is.
class EntryRefusal : public QObject
{
    Q_OBJECT

public:
    static void tell(QWidget* field, const QString& message);
    // Puts back the text `edit` held before the refused entry (see watch()) and tells the
    // refusal, for an action that reads the field, in turn as tell() does (once).
    static void refuse(QLineEdit* edit, const QString& message);
    // True while a refusal's box is about to open, open, or waiting its turn.
    static bool told();
    // Tells what `refusal` returns for `edit` (nothing when empty) when the edit is left or
    // Return is pressed in it, and puts back the text the edit held: the one the program set
    // last, or the last entry taken.
    static void watch(QLineEdit* edit, std::function<QString()> refusal);
    // The text `edit` shows is the one it holds: an entry an action took.
    static void hold(QLineEdit* edit);
    // Makes `button` ignore a press that comes while a refusal of its window is being told.
    static void guard(QAbstractButton* button);
    // Whether the focus change `e` is the user leaving the field, which confirms the entry.
    static bool leaves(const QFocusEvent* e);

private:
    struct Waiting
    {
        QPointer<QWidget> window;
        QPointer<QWidget> field;
        QString message;
    };

    EntryRefusal(QObject* parent, std::function<QString()> refusal, QLineEdit* edit);
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Input to a window with a refusal waiting or open, which it must not take.
    static bool blocked(QObject* watched, const QEvent* e);
    static bool refusedWindow(const QWidget* window);
    static EntryRefusal* watcher(QLineEdit* edit);
    static void next();
    // The keyboard back to the field whose refusal was told.
    static void returnTo(QWidget* field);

    std::function<QString()> m_refusal;
    QString m_held;

    static QPointer<QMessageBox> s_box;
    static QPointer<QWidget> s_window;
    static QPointer<QWidget> s_field;
    static QString s_message;
    static std::deque<Waiting> s_waiting;
};
