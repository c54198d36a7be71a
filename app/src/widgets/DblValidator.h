#pragma once

#include "widgets/NumberRule.h"

#include <QDoubleValidator>

// A decimal line edit's check and reading. What the user types stays in the field as typed
// until it reads as a number: no key is dropped. An entry reads as every number field of the
// program reads it (NumberRule), rounded to the validator's decimals; an entry that is no
// number, or lies outside the range, is refused with a message by the field's owner
// (refusal()), never replaced by a bound, unless the field corrects its entries (setCorrecting()).
//
// Texts are written in the validator's own locale without group separators, so that what
// the field shows reads back as the number its owner uses.
class DblValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    explicit DblValidator(QObject* parent = nullptr);

    // A sentence the refusal adds after the range, for a bound set by something the field
    // does not show.
    void setRangeNote(const QString& note) { m_note = note; }
    State validate(QString& input, int& pos) const override;
    // Writes an entry that reads as a number in range as the field writes numbers; leaves
    // anything else as it is, for the owner to refuse.
    // A field whose entries are corrected, not refused: fixup() writes the number in range
    // nearest to what was typed (NumberRule::nearest()), which the field then takes.
    void setCorrecting(bool correcting) { m_correcting = correcting; }
    void fixup(QString& input) const override;

    NumberRule::Entry read(const QString& text) const;
    // The message that refuses `text`; empty when it reads as a number in range.
    QString refusal(const QString& text) const;

    // A number in the validator's locale with its decimals, and back; a text that is not a
    // number in range reads as 0.
    QString text(double value) const;
    double value(const QString& text) const;
    // A number as the fields write it, for the lists, labels and messages beside them: in
    // the default locale, with `decimals` decimals and no group separators.
    static QString fieldText(double value, int decimals);
    // The same for a number no field rounded (read from a file or a printer, or worked out):
    // with the decimals it needs, up to six significant digits.
    static QString fieldText(double value);

private:
    NumberRule rule() const;

    bool m_correcting = false;

    QString m_note;
};
