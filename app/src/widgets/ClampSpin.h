#pragma once

#include "widgets/NumberRule.h"

#include <QDoubleSpinBox>
#include <QPointer>

class FieldNote;

// A number field that reads what is typed as every number field of the program reads it
// (NumberRule) and never keeps a number it cannot show. An entry that is no number, could
// mean two numbers or lies outside the range is told in the field's note (FieldNote) as the
// field is left or Return is pressed, and the field goes back to the value it held before the
// entry: no bound ever takes the place of what was typed. Arrows and the wheel step within the
// range as in any spin box.
class ClampSpin : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit ClampSpin(QWidget* parent = nullptr);

    void init(double minimum, double maximum, double step, int decimals, const QString& suffix);
    // The spin box's own. A value the program gives ends what a refusal told, also where it is
    // the value shown (defaults restored over it), but the one put back after tellOutside().
    void setValue(double value);
    // A value read again from what the field stands for (the models once a save is over): the
    // value the field shows already leaves what a refusal told, and an entry typed, in place.
    void readAgain(double value);

    // A sentence the refusal adds after the range, for a bound set by something the field
    // does not show.
    void setRangeNote(const QString& note) { m_note = note; }

    // Keeps the field within `bottom`..`top`, which the field called `by` sets. A value given
    // to the field that this no longer holds is brought within it, and the note beside the
    // field says so; that value comes back as soon as `bottom`..`top` holds it again. Where
    // `narrows`, that is the field's range, and a refusal of an entry beyond it names `by`;
    // otherwise the field keeps its own range and an entry beyond the bounds is taken (the
    // field `by` follows it in turn).
    void follow(double bottom, double top, const QString& by, bool narrows = true);
    // The field's note, marked while the field holds another value than the one given to it or
    // an entry was refused.
    FieldNote* followNote();
    // The value the field shows is now the one given to it, as where its dialog stored it: the
    // note goes, and a later widening no longer brings back the value it replaced.
    void settle();

    // Takes or refuses the entry the user typed as leaving the field would, for an action that
    // leaves the keyboard in it (a shortcut, a menu item); `byAction`: a refusal answers that
    // action. True where nothing typed is pending or the entry was taken.
    bool takeTyped(bool byAction);

    // The message that refuses what the field holds; empty when it holds a number in range.
    QString refusal() const;
    // Tells in the field's note that the value the field took lies outside `bottom`..`top`, a
    // range something beside the field narrows (`note` says what); the caller puts the value
    // back.
    void tellOutside(double bottom, double top, const QString& note);

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    double valueFromText(const QString& text) const override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    NumberRule rule() const;
    NumberRule rule(double bottom, double top, const QString& note) const;
    // `text` without prefix and suffix.
    QString number(const QString& text) const;
    // Tells an entry the field refuses and puts back the value held before it; false then.
    // `byClick`: the field was left for a click elsewhere in its window.
    bool takeEntry(bool byClick);

    void showFollowNote();
    FieldNote* note();

    QString m_note;
    // The value the user or the program gave the field, which a field it follows may have
    // moved it from.
    double m_own = 0.0;
    bool m_following = false;
    QString m_followedBy;
    QPointer<FieldNote> m_fieldNote;
    // The value before the entry being typed, which a refused entry leaves in place.
    double m_before = 0.0;
    // The next value shown is the one an owner puts back after tellOutside().
    bool m_puttingBack = false;
    // A key typed is under way: a value it sets (keyboard tracking) is an entry, not held.
    bool m_keying = false;
};
