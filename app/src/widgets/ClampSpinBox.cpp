#include "widgets/ClampSpinBox.h"

#include <algorithm>

ClampSpinBox::ClampSpinBox(double min, double max, int decimals, const QString& suffix, bool keyboardTracking)
{
    setDecimals(decimals);
    setRange(min, max);
    setSingleStep(1);
    setSuffix(suffix);
    setKeyboardTracking(keyboardTracking);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

bool ClampSpinBox::number(const QString& input, double& value) const
{
    QString s = input;
    if (!prefix().isEmpty() && s.startsWith(prefix()))
        s.remove(0, prefix().size());
    if (!suffix().isEmpty() && s.endsWith(suffix()))
        s.chop(suffix().size());
    s = s.trimmed();
    bool ok = false;
    value = locale().toDouble(s, &ok);
    return ok;
}

// The base refuses keys that leave the range, so "12000" could not be typed to be clamped.
QValidator::State ClampSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    double v = 0;
    if (state == QValidator::Invalid && number(input, v) && (v < minimum() || v > maximum()))
        return QValidator::Intermediate;
    return state;
}

// Runs on Return and focus loss with a text that is not acceptable. Left alone, the base
// would put a cleared field to the bound nearest zero and a number beyond the range to zero.
void ClampSpinBox::fixup(QString& input) const
{
    double v = 0;
    if (number(input, v))
        input = textFromValue(std::clamp(v, minimum(), maximum()));
    else
        input = textFromValue(value());
}
