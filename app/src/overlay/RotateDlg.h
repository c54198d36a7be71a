#pragma once

#include "overlay/EditDlg.h"

#include "GraphTypes.h"
#include "base/Matrix4.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class ClampSpin;
class QCheckBox;
class QLabel;
class QPushButton;

// Turns the picked models by quarter turns or typed angles about X, Y or Z. The fields
// count only what was turned through them since the selection last changed or was turned
// by other means; a task or another mode that left the models as they were keeps them.
// Contour models turn about X and Y by half turns only.
class RotateDlg : public EditDlg
{
    Q_OBJECT

public:
    RotateDlg();

public slots:
    void onModelUpdated();
    void onPickedModelChanged();
    void onRotateX() { rotateAxis(0); }
    void onRotateY() { rotateAxis(1); }
    void onRotateZ() { rotateAxis(2); }
    void onSnapChanged(int state);
    void onFontSizeChanged(int size, int* pixels);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void rotateAxis(int axis);
    void setStep(int degrees);
    // The models read again: the fields start anew unless the picked models stand as the
    // pop-up last saw them.
    void onDocumentBack();
    // Read only while the document is free: a task may be changing the models.
    void rememberPlacements();

    std::array<QLabel*, 3> m_labels;
    std::array<QPushButton*, 3> m_plusBtns;
    std::array<QPushButton*, 3> m_minusBtns;
    std::array<ClampSpin*, 3> m_fields;
    QLabel* m_spacer;
    QCheckBox* m_surfaceChk;
    bool m_updating = false;
    // Whether the X and Y fields and the check box are open: no contour model is picked.
    bool m_noContour = true;
    std::array<float, 3> m_lastAngles = {0.0f, 0.0f, 0.0f};
    // The picked models and their placements as the fields last counted them.
    std::vector<std::pair<std::weak_ptr<graph::Model>, cwmesh::Matrix4>> m_seen;
};
