#include "widgets/EmailValidator.h"

// Top-level domains run up to 63 letters (one DNS label), so that addresses under the
// newer long domains can be entered.
EmailValidator::EmailValidator(QObject* parent)
    : QValidator(parent), m_full(QStringLiteral("[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,63}")),
      m_partial(QStringLiteral("[a-z0-9._%+-]*@?[a-z0-9.-]*\\.?[a-z]*"))
{
}

QValidator::State EmailValidator::validate(QString& input, int&) const
{
    fixup(input);
    if (m_full.exactMatch(input))
        return Acceptable;
    if (m_partial.exactMatch(input))
        return Intermediate;
    return Invalid;
}

void EmailValidator::fixup(QString& input) const { input = input.trimmed().toLower(); }
