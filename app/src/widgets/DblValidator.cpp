#include "widgets/DblValidator.h"

#include "PublicFunc.h"

#include <algorithm>
#include <cmath>

namespace {

QLocale withoutGroups(QLocale numbers)
{
    numbers.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return numbers;
}

} // namespace

DblValidator::DblValidator(QObject* parent) : QDoubleValidator(parent) { setLocale(withoutGroups(locale())); }

void DblValidator::setRange(double bottom, double top, int decimals)
{
    m_bottom = bottom;
    m_top = top;
    const double scale = std::pow(10.0, decimals);
    QDoubleValidator::setRange((std::round(bottom * scale) - 0.01) / scale,
                               (std::round(top * scale) + 0.01) / scale, decimals);
}

QValidator::State DblValidator::validate(QString& input, int& pos) const
{
    dotAsDecimalPoint(input, locale());
    return QDoubleValidator::validate(input, pos);
}

void DblValidator::fixup(QString& input) const
{
    double v = value(input);
    if (v > top())
        v = m_top;
    else if (v < bottom())
        v = m_bottom;
    input = text(v);
}

QString DblValidator::text(double value) const
{
    return locale().toString(value, 'f', decimals());
}

QString DblValidator::fieldText(double value, int decimals)
{
    return graph::PublicFunc::numberText(value, decimals);
}

QString DblValidator::fieldText(double value) { return graph::PublicFunc::numberText(value); }

double DblValidator::value(const QString& text) const
{
    QString number = text.trimmed();
    dotAsDecimalPoint(number, locale());
    bool ok = false;
    const double v = locale().toDouble(number, &ok);
    return ok && !std::isnan(v) ? v : 0.0;
}

void DblValidator::dotAsDecimalPoint(QString& text, const QLocale& locale, int from, int length)
{
    const QChar point = locale.decimalPoint();
    const int end = length < 0 ? text.size() : std::min(text.size(), from + length);
    for (int i = std::max(from, 0); i < end; ++i) {
        if (text[i] == QLatin1Char('.'))
            text[i] = point;
    }
}
