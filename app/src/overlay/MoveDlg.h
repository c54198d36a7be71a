#pragma once

#include "overlay/EditDlg.h"

#include <array>

class ClampSpin;
class QLabel;
class QPushButton;

// Where the picked models stand (centre of their box in X and Y, its bottom in Z), and
// moves them to typed coordinates, onto the plate or to its centre.
class MoveDlg : public EditDlg
{
    Q_OBJECT

public:
    MoveDlg();

public slots:
    void onModelUpdated();
    void onMoveX() { moveAxis(0); }
    void onMoveY() { moveAxis(1); }
    void onMoveZ() { moveAxis(2); }
    void onUpdatedZSpin();
    void onFontSizeChanged(int size, int* pixels);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void moveAxis(int axis);
    // The fields show where the models stand; `again`: read anew, not moved (ClampSpin::readAgain).
    void showPositions(bool again);

    std::array<QLabel*, 3> m_labels;
    std::array<ClampSpin*, 3> m_fields;
    QPushButton* m_platformBtn;
    QPushButton* m_centerBtn;
    // Set while the pop-up writes its fields or moves the models itself.
    bool m_updating = false;
};
