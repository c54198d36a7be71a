#pragma once

#include "overlay/EditDlg.h"

#include "GraphTypes.h"

#include <array>
#include <memory>
#include <vector>

class ClampSpin;
class QCheckBox;
class QLabel;
class QPushButton;

// The size of the picked models in millimetres and per cent; scales them by a typed size
// or percentage, uniformly or along one axis, between inches and millimetres, or to the
// largest size the build volume takes. The percentages count from the size the selection
// had when it was picked and follow every change of size from there, undo and redo
// included; a factor the fields could not show is brought within their range, so that they
// always show the models' true size.
class ScaleDlg : public EditDlg
{
    Q_OBJECT

public:
    ScaleDlg();

    void updateSpinVal();

public slots:
    void onModelUpdated();
    void onScaleX() { scaleAxis(0); }
    void onScaleY() { scaleAxis(1); }
    void onScaleZ() { scaleAxis(2); }
    void onInchMM();
    void onMaximum();
    void onUiModeChanged(int mode, int lastMode);
    void onFontSizeChanged(int size, int* pixels);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void scaleAxis(int axis);
    // The factor brought within what the fields of every axis it scales can show.
    float fittingFactor(float f, const float* size, int axis) const;
    // The percentages of the size the models have now, counted from the size of the picked
    // models when they were picked; then both shown.
    void showSizes();
    bool pickedAsBefore(const graph::ModelPtrs& picked) const;

    std::array<QLabel*, 3> m_labels;
    std::array<ClampSpin*, 3> m_sizeFields;
    std::array<ClampSpin*, 3> m_percentFields;
    QLabel* m_spacer;
    QCheckBox* m_uniformChk;
    QPushButton* m_unitsBtn;
    QPushButton* m_maxBtn;
    bool m_updating = false;
    std::array<float, 3> m_percents = {0.0f, 0.0f, 0.0f};
    // The models the percentages count for, not kept alive by the pop-up, and their size
    // then: 100 %.
    std::vector<std::weak_ptr<graph::Model>> m_picked;
    std::array<float, 3> m_base = {0.0f, 0.0f, 0.0f};
    // What the units button does next; it belongs to the pop-up, not to the models.
    bool m_inchToMm = true;
};
