#pragma once

#include <QDoubleSpinBox>

// A number field that never keeps what it cannot show: a typed
// value beyond either end becomes that end, and emptied text gets the shown value back
// (the toolkit's own box would refuse the keys, or take the minimum). A typed dot is the
// decimal point in every locale.
class ClampSpin : public QDoubleSpinBox
{
    Q_OBJECT

public:
    using QDoubleSpinBox::QDoubleSpinBox;

    void init(double minimum, double maximum, double step, int decimals, const QString& suffix);

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

private:
    void dotAsDecimalPoint(QString& text) const;
    // The number in `text` without prefix and suffix, in the field's locale.
    bool parse(const QString& text, double& value) const;
};
