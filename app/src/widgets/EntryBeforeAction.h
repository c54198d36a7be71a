#pragma once

#include <QObject>

class QWidget;

// Takes or refuses the entry typed in the number field that has the keyboard before an action
// that does not take the keyboard from it acts: a shortcut (Ctrl+S), a menu item, or a click on
// a button that takes no focus. Each would otherwise act on the value the field held before,
// and the typed value would be lost without a word. A refusal this way is the answer of the
// shortcut or click, as of a click that leaves the field (FieldNote::refusedByThisClick()).
class EntryBeforeAction : public QObject
{
    Q_OBJECT

public:
    // Watches the whole program, once.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    EntryBeforeAction();
    // Takes the entry of `field`, where it is one.
    void take(QWidget* field, bool byAction);
};
