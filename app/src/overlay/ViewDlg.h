#pragma once

#include "overlay/EditDlg.h"

#include <array>

class QPushButton;

// Puts the camera into one of six fixed views, or home. Usable with or without a model.
class ViewDlg : public EditDlg
{
    Q_OBJECT

public:
    ViewDlg();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    std::array<QPushButton*, 6> m_buttons;
};
