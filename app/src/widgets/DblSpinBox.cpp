/*
 * A millimetre field whose fixup() clamps a number to the range and leaves text that is no number
 * to the base class.
 */
#include "widgets/DblSpinBox.h"

#include <algorithm>

DblSpinBox::DblSpinBox(double min, double max, double step, int decimals)
{
    setDecimals(decimals);
    setRange(min, max);
    setSingleStep(step);
    setSuffix(QStringLiteral("mm"));
    setKeyboardTracking(true);
}

void DblSpinBox::fixup(QString& input) const
{
    QDoubleSpinBox::fixup(input);
    QString number = input;
    if (number.endsWith(suffix()))
        number.chop(suffix().size());
    // With a maximum of 100 and one decimal, "250mm" is read as 250 and becomes "100.0mm".
    number = number.trimmed();
    bool ok = false;
    const double typed = locale().toDouble(number, &ok);
    if (ok)
        input = textFromValue(std::clamp(typed, minimum(), maximum())) + suffix();
}
