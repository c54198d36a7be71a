#pragma once

#include "widgets/NumberRule.h"

#include <QIntValidator>

class QLineEdit;

// An integer field's check and reading. What the user types stays in the field as typed
// until it reads as a number: no key is dropped, since a dropped decimal point or sign would
// change the number ("60.5" would become 605). An entry reads as every number field of the
// program reads it (NumberRule); an entry that is no number, has a fraction, or lies outside
// the range, is refused with a message by the field's owner, never replaced by
// a bound, unless the field corrects its entries (setCorrecting()).
//
// Texts are written in the validator's own locale without group separators, so that the
// field shows the number its owner sends.
class IntValidator : public QIntValidator
{
    Q_OBJECT

public:
    using Entry = NumberRule::Entry;

    IntValidator(int bottom, int top, QObject* parent);

    State validate(QString& input, int& pos) const override;
    // Writes an entry that reads as a number in range as that number; leaves anything else
    // as it is, for the owner to refuse.
    // A field whose entries are corrected, not refused: fixup() writes the number in range
    // nearest to what was typed (NumberRule::nearest()), which the field then takes.
    void setCorrecting(bool correcting) { m_correcting = correcting; }
    void fixup(QString& input) const override;

    Entry read(const QString& text) const;
    // The message that refuses `text`; empty when it reads as a number in range.
    QString refusal(const QString& text) const;
    // Reads `field`: a number in range is written back as the field shows numbers and
    // returned in `value`; anything else is told (once, also where the field has just told it
    // as it was left) and the field shows what it held again. False as well for the click
    // that refused an entry as it left the field (FieldNote::refusedByThisClick()), and while
    // the field stands refused with nothing typed since, which is told again
    // (FieldNote::refusedStill()).
    bool take(QLineEdit* field, int& value) const;
    // Tells an entry of `field` it refuses as soon as the field is left or Return pressed.
    void watch(QLineEdit* field) const;

    // A number in the validator's locale, and back; a text that is not such a number in
    // range reads as 0.
    QString text(int value) const;
    int value(const QString& text) const;

private:
    NumberRule rule() const;

    bool m_correcting = false;
};
