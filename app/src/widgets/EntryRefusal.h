#pragma once

#include <QObject>

#include <functional>

class QFocusEvent;
class QLineEdit;

// Refuses an entry of a line edit as soon as the user leaves the field or presses Return in
// it: the field shows the text it held before the entry again, and its note (FieldNote) says
// what was not taken and why, until the field shows a new text. Nothing else waits on it.
//
// Only a real leave confirms an entry (leaves()): a menu or other pop-up opening over the field
// (its own context menu, to paste into an emptied field) keeps the entry as it is.
class EntryRefusal : public QObject
{
    Q_OBJECT

public:
    // Tells what `refusal` returns for `edit` (nothing when empty) when the edit is left or
    // Return is pressed in it, and puts back the text the edit held: the one the program set
    // last, or the last entry taken.
    static void watch(QLineEdit* edit, std::function<QString()> refusal);
    // Puts back the text `edit` held before the refused entry and tells the refusal, for an
    // action that reads the field. `byClick`: the field was left for a click elsewhere in its
    // window (FieldNote::refusedByThisClick()).
    static void refuse(QLineEdit* edit, const QString& message, bool byClick = false);
    // A field that shows a value the program keeps up to date (a printer's): `text` is what it
    // holds from now on, shown at once unless the user typed an entry in the field, and put
    // back when that entry is refused.
    static void follow(QLineEdit* edit, const QString& text);
    // The text `edit` shows is the one it holds: an entry an action took, no longer pending.
    static void hold(QLineEdit* edit);
    // Whether `edit` shows an entry the user typed that no action has taken yet: from the first
    // key until Apply (hold()), Escape, a refusal or a text the program sets.
    static bool pending(const QLineEdit* edit);
    // Whether `edit`'s entries are refused as it is left (watch()).
    static bool watched(const QLineEdit* edit);
    // Takes or refuses the entry the user typed in `edit` as leaving it would, for an action
    // that leaves the keyboard in it; `byAction`: the refusal answers that action.
    static void takeTyped(QLineEdit* edit, bool byAction);
    // Whether the focus change `e` is the user leaving the field, which confirms the entry.
    static bool leaves(const QFocusEvent* e);
    // The keyboard back to `field` once its own menu has closed: over the 3D view the menu is
    // drawn into the view and takes the view's keyboard along, which would leave the keys of
    // the entry (Return after a paste) to the view.
    static void regainKeyboard(QWidget* field);

private:
    EntryRefusal(QLineEdit* edit, std::function<QString()> refusal);
    bool eventFilter(QObject* watched, QEvent* e) override;
    static EntryRefusal* watcher(QLineEdit* edit);
    // The entry `edit` shows is the one a refused entry goes back to; it stays pending.
    static void keep(QLineEdit* edit);

    std::function<QString()> m_refusal;
    // What a refused entry goes back to: the text the program set last, or the last entry taken.
    QString m_held;
    // What the program gave the field last, which Escape goes back to.
    QString m_given;
    bool m_pending = false;
    bool m_puttingBack = false;
    bool m_rewriting = false;
};
