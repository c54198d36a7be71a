#include "widgets/IntValidator.h"

#include <QRegularExpression>

#include <limits>

namespace {

// A run of digits too long for any integer lies beyond the bound on its side; anything else
// that is no number reads as 0.
qlonglong beyondRange(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return 0;
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<qlonglong>::min()
                                             : std::numeric_limits<qlonglong>::max();
}

} // namespace

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent)
{
    QLocale numbers = locale();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    setLocale(numbers);
}

void IntValidator::fixup(QString& input) const
{
    // Read wide, so that a long run of digits clamps to the top instead of counting as no
    // number at all, and with the locale's group separators, so that a number put in with
    // them ("1,500") clamps by its size, not as the "1" before the separator.
    const QString trimmed = input.trimmed();
    bool ok = false;
    qlonglong value = locale().toLongLong(trimmed, &ok);
    if (!ok) {
        const QLocale grouped(locale().name());
        value = grouped.toLongLong(trimmed, &ok);
    }
    if (!ok)
        value = beyondRange(trimmed);
    if (value > top())
        input = text(top());
    else if (value < bottom())
        input = text(bottom());
    else
        input = text(int(value));
}

QString IntValidator::text(int value) const { return locale().toString(value); }

int IntValidator::value(const QString& text) const
{
    bool ok = false;
    const int v = locale().toInt(text.trimmed(), &ok);
    return ok ? v : 0;
}
