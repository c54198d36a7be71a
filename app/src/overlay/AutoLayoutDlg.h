#pragma once

#include "widgets/ConfigDlg.h"

class ClampSpin;
class QLabel;

// Asks for the gap between models and arranges every model of the document on the plate.
// OK is the only button; the window's close control arranges nothing. The gap chosen stays
// for the next opening.
class AutoLayoutDlg : public ConfigDlg
{
    Q_OBJECT

public:
    explicit AutoLayoutDlg(QWidget* parent);

    void translate();

protected:
    void changeEvent(QEvent* e) override;

private:
    QLabel* m_spacingLbl;
    ClampSpin* m_spacing;
};
