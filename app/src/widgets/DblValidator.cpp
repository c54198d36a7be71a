/*
 * Checks and rewrites line edit text through a NumberRule built anew for each call, so a changed
 * range, decimals or note counts at once.
 */
#include "widgets/DblValidator.h"

#include "PublicFunc.h"

DblValidator::DblValidator(QObject* parent) : QDoubleValidator(parent)
{
    // locale() returns a copy, so the options take effect only once it is set back.
    QLocale numbers = locale();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    setLocale(numbers);
}

NumberRule DblValidator::rule() const
{
    NumberRule r(locale(), bottom(), top(), decimals());
    r.setNote(m_note);
    return r;
}

QValidator::State DblValidator::validate(QString& input, int&) const
{
    const NumberRule::Entry e = read(input);
    // A number in range but written otherwise than text() writes it is Intermediate too, which
    // makes QLineEdit call fixup() on Return or focus loss to rewrite it.
    return e.reading == NumberRule::Number && input == text(e.value) ? Acceptable : Intermediate;
}

void DblValidator::fixup(QString& input) const
{
    if (m_correcting)
    {
        input = text(rule().nearest(input));
        return;
    }
    const NumberRule::Entry e = read(input);
    if (e.reading == NumberRule::Number)
        input = text(e.value);
}

NumberRule::Entry DblValidator::read(const QString& text) const { return rule().read(text); }

QString DblValidator::refusal(const QString& text) const { return rule().refusal(text); }

QString DblValidator::text(double value) const { return rule().text(value); }

double DblValidator::value(const QString& text) const
{
    const NumberRule::Entry e = read(text);
    // An entry of zero also gives 0.0; read() or refusal() tells the two apart.
    return e.reading == NumberRule::Number ? e.value : 0.0;
}

QString DblValidator::fieldText(double value, int decimals)
{
    return graph::PublicFunc::numberText(value, decimals);
}

QString DblValidator::fieldText(double value) { return graph::PublicFunc::numberText(value); }
