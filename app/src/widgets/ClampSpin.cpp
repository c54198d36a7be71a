#include "widgets/ClampSpin.h"

#include "widgets/DblValidator.h"

#include <algorithm>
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
    dotAsDecimalPoint(number);
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    number = number.trimmed();
    bool ok = false;
    value = locale().toDouble(number, &ok);
    return ok && std::isfinite(value);
}

// The toolkit's box would read a dot under German as a thousands mark: "0.21" as 21.
void ClampSpin::dotAsDecimalPoint(QString& text) const
{
    const int from = text.startsWith(prefix()) ? prefix().size() : 0;
    const int end = text.endsWith(suffix()) ? text.size() - suffix().size() : text.size();
    DblValidator::dotAsDecimalPoint(text, locale(), from, std::max(end - from, 0));
}

QValidator::State ClampSpin::validate(QString& text, int& pos) const
{
    dotAsDecimalPoint(text);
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
