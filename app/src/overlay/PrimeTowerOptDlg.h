#pragma once

#include "overlay/OptionDlg.h"

class ClampSpin;
class QLabel;

// Size and wall thickness of the prime tower, stored and applied to the scene on OK. The
// wall stays below half the tower, so the tower keeps an inner edge. Every opening starts
// from the stored values.
class PrimeTowerOptDlg : public OptionDlg
{
    Q_OBJECT

public:
    PrimeTowerOptDlg();

    ClampSpin* sizeBox() const { return m_size; }
    ClampSpin* thicknessBox() const { return m_thickness; }

public slots:
    int exec() override;
    void onSizeValueChanged(double size);
    void onSetDef() override;
    void onOk() override;

private:
    void translate() override;
    void relayout() override;
    void setupLayout();

    QLabel* m_sizeLbl;
    ClampSpin* m_size;
    QLabel* m_thicknessLbl;
    ClampSpin* m_thickness;
};
