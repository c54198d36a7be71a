#pragma once

#include <QDoubleSpinBox>

// A number field whose typed value beyond either end becomes that end when the field is
// left, instead of falling back to the value shown before. Empty text still restores the
// shown value.
class DblSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    // The range, single step and decimals, with the suffix "mm" and keyboard tracking on.
    DblSpinBox(double min, double max, double step, int decimals);

    void fixup(QString& input) const override;
};
