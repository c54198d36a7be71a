#pragma once

#include <QRegExp>
#include <QValidator>

// Validator of an e-mail address field. What is typed is trimmed and lower-cased in the
// field itself; a complete address is Acceptable, a text that can still become one is
// Intermediate, anything with a character no address may hold is Invalid.
class EmailValidator : public QValidator
{
    Q_OBJECT

public:
    explicit EmailValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    QRegExp m_full;
    QRegExp m_partial;
};
