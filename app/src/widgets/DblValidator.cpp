#include "widgets/DblValidator.h"

#include <cmath>

DblValidator::DblValidator(QObject* parent) : QDoubleValidator(parent)
{
    QLocale numbers = locale();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    setLocale(numbers);
}

void DblValidator::setRange(double bottom, double top, int decimals)
{
    m_bottom = bottom;
    m_top = top;
    const double scale = std::pow(10.0, decimals);
    QDoubleValidator::setRange((std::round(bottom * scale) - 0.01) / scale,
                               (std::round(top * scale) + 0.01) / scale, decimals);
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

double DblValidator::value(const QString& text) const
{
    bool ok = false;
    const double v = locale().toDouble(text.trimmed(), &ok);
    return ok && !std::isnan(v) ? v : 0.0;
}
