#pragma once

#include "overlay/EditDlg.h"

#include <array>

class QPushButton;

// Assigns the picked models to one extruder of a two-extruder printer, or prints them with
// both as a duplicate or mirrored copy when the carriages move apart. Each choice stands
// beside a swatch of the model colour of its extruder.
class ExtruderDlg : public EditDlg
{
    Q_OBJECT

public:
    ExtruderDlg();

public slots:
    void onSetExtruder();
    void onModelUpdated();
    void onFontSizeChanged(int size);
    void onMachineIdChanged(int machineId);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    std::array<QWidget*, 4> m_swatches;
    std::array<QPushButton*, 4> m_buttons;
};
