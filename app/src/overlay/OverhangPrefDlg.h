#pragma once

#include "widgets/ConfigDlg.h"

class ClampSpin;
class QLabel;

// The angle from which the 3D view marks model surfaces as steep overhangs. The main window
// builds it at start, which puts the stored angle into the view.
class OverhangPrefDlg : public ConfigDlg
{
public:
    explicit OverhangPrefDlg(QWidget* parent);

    ClampSpin* angleBox() const { return m_angle; }

    int exec() override;
    void onFontSizeChanged(int size);
    void onOk();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();

    QLabel* m_angleLbl;
    ClampSpin* m_angle;
};
