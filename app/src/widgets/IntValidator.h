#pragma once

#include <QIntValidator>

class QLineEdit;
class QWidget;

// An integer field's check and reading. What the user types stays in the field as typed
// until it reads as a number: no key is dropped, since a dropped decimal point or sign would
// change the number ("60.5" would become 605). An entry reads as its locale says, with the
// dot a decimal point wherever it cannot group thousands, as in the program's decimal
// fields, and is rounded as they round; an entry that is no number, or lies outside the
// range, is refused with a message by the field's owner, never replaced by a bound.
//
// Texts are written in the validator's own locale without group separators, so that the
// field shows the number its owner sends.
class IntValidator : public QIntValidator
{
    Q_OBJECT

public:
    // What an entry reads as.
    enum Reading { Number, Empty, NotNumber, Below, Above };
    struct Entry
    {
        Reading reading;
        // The entry's number, rounded; meaningful for Number, Below and Above.
        double value;
    };

    IntValidator(int bottom, int top, QObject* parent);

    State validate(QString& input, int& pos) const override;
    // Writes an entry that reads as a number in range as that number; leaves anything else
    // as it is, for the owner to refuse.
    void fixup(QString& input) const override;

    Entry read(const QString& text) const;
    // The message that refuses `text`; empty when it reads as a number in range.
    QString refusal(const QString& text) const;
    // Reads `field`: a number in range is written back as the field shows numbers and
    // returned in `value`; anything else is refused with a message over `parent`.
    bool take(QLineEdit* field, QWidget* parent, int& value) const;

    // A number in the validator's locale, and back; a text that is not such a number in
    // range reads as 0.
    QString text(int value) const;
    int value(const QString& text) const;
};
