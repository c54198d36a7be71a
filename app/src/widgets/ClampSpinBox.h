#pragma once

#include <QDoubleSpinBox>

// A decimal field that never turns a mistyped entry into a surprise value: a number beyond
// either end may be typed and becomes the nearest end on Return or when the field loses the
// focus, and an emptied field shows its value again without emitting a change. Numbers are
// read in the field's locale ("12,5" under German is 12.5).
class ClampSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    ClampSpinBox(double min, double max, int decimals, const QString& suffix, bool keyboardTracking);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    // The number in `input` without prefix and suffix; false when there is none.
    bool number(const QString& input, double& value) const;
};
