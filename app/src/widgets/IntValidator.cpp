#include "widgets/IntValidator.h"

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

void IntValidator::fixup(QString& input) const
{
    // Read wide, so that a long run of digits clamps to the top instead of counting as no
    // number at all.
    bool ok = false;
    qlonglong value = input.toLongLong(&ok, 10);
    if (!ok)
        value = 0;
    if (value > top())
        input = QString::number(top());
    else if (value < bottom())
        input = QString::number(bottom());
    else
        input.setNum(double(value), 'g', 6);
}
