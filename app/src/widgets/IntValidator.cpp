/*
 * Checks and reads whole-number entries through a NumberRule made from the validator's locale and
 * range. validate() never answers Invalid, so typing is not blocked; fixup() brings a readable
 * entry to the form text() writes, and take() either hands out the value or has EntryRefusal
 * refuse the entry.
 */
#include "widgets/IntValidator.h"

#include "widgets/EntryRefusal.h"
#include "widgets/FieldNote.h"

#include <QLineEdit>

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent)
{
    QLocale numbers = locale();
    // Without group separators 1000 is written "1000", the one form validate() compares with.
    numbers.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    setLocale(numbers);
}

QValidator::State IntValidator::validate(QString& input, int&) const
{
    const Entry e = read(input);
    // The text must match exactly: if "007" reads as 7, it is still Intermediate, and fixup() can
    // rewrite it as "7".
    return e.reading == NumberRule::Number && input == text(int(e.value)) ? Acceptable : Intermediate;
}

void IntValidator::fixup(QString& input) const
{
    if (m_correcting)
    {
        input = text(int(rule().nearest(input)));
        return;
    }
    const Entry e = read(input);
    if (e.reading == NumberRule::Number)
        input = text(int(e.value));
}

// Built on each call, so a later change of range or locale takes effect.
NumberRule IntValidator::rule() const { return NumberRule(locale(), bottom(), top(), 0); }

IntValidator::Entry IntValidator::read(const QString& text) const { return rule().read(text); }

QString IntValidator::refusal(const QString& text) const { return rule().refusal(text); }

bool IntValidator::take(QLineEdit* field, int& value) const
{
    // The click that refused an entry as it left the field gets the note for an answer: the
    // field shows a value the user has not seen act yet.
    if (FieldNote::refusedByThisClick(field) || FieldNote::refusedStill(field))
        return false;
    const QString typed = field->text();
    const QString refused = refusal(typed);
    if (!refused.isEmpty()) {
        EntryRefusal::refuse(field, refused);
        return false;
    }
    // Reached only by an accepted entry; on refusal the caller's value stays untouched.
    value = int(read(typed).value);
    EntryRefusal::hold(field);
    field->setText(text(value));
    return true;
}

void IntValidator::watch(QLineEdit* field) const
{
    EntryRefusal::watch(field, [this, field] { return refusal(field->text()); });
}

QString IntValidator::text(int value) const { return locale().toString(value); }

int IntValidator::value(const QString& text) const
{
    const Entry e = read(text);
    // An entry that is no number also gives 0, so the result alone cannot tell it from a typed 0.
    return e.reading == NumberRule::Number ? int(e.value) : 0;
}
