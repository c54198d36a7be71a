#include "widgets/ClampSpin.h"

#include <cmath>

void ClampSpin::init(double minimum, double maximum, double step, int decimals, const QString& suffix)
{
    setDecimals(decimals);
    setRange(minimum, maximum);
    setSingleStep(step);
    setSuffix(suffix);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

bool ClampSpin::parse(const QString& text, double& value) const
{
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    number = number.trimmed();
    bool ok = false;
    value = locale().toDouble(number, &ok);
    return ok && std::isfinite(value);
}

QValidator::State ClampSpin::validate(QString& text, int& pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(text, pos);
    double value = 0.0;
    // Out of range is only a step on the way: the end of the range takes it at fixup.
    if (state == QValidator::Invalid && parse(text, value))
        return QValidator::Intermediate;
    return state;
}

void ClampSpin::fixup(QString& text) const
{
    double typed = 0.0;
    const double value = parse(text, typed) ? qBound(minimum(), typed, maximum()) : this->value();
    text = prefix() + textFromValue(value) + suffix();
}
