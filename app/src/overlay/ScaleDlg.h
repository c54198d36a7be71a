#pragma once

#include "overlay/EditDlg.h"
#include "overlay/ScaleMemory.h"

#include <array>
#include <utility>

class ClampSpin;
class QCheckBox;
class QLabel;
class QPushButton;

// The size of the picked models in millimetres and per cent; scales them by a typed size
// or percentage, uniformly or along one axis, between inches and millimetres, or to the
// largest size the build volume takes. The percentages count from the selection's box when
// it was picked, turned, mirrored, laid flat or reset, and follow every scaling from there:
// what a field shows is what typing it again keeps. Undo and redo bring back what the
// pop-up showed then, the units button included. A factor that would take another axis
// beyond what its fields show is refused, naming the range the typed field can take then.
class ScaleDlg : public EditDlg
{
    Q_OBJECT

public:
    ScaleDlg();

    // The fields show the models' size and its percentages; `again`: read anew after a time the
    // pop-up could not read them (ClampSpin::readAgain), not changed.
    void updateSpinVal(bool again = false);

public slots:
    void onModelUpdated();
    void onScaleX() { scaleAxis(0); }
    void onScaleY() { scaleAxis(1); }
    void onScaleZ() { scaleAxis(2); }
    void onInchMM();
    void onMaximum();
    void onFontSizeChanged(int size, int* pixels);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    // Takes the picked models' new state, then shows it; `again` as for updateSpinVal().
    void follow(ScaleMemory::Change change, bool again = false);
    void scaleAxis(int axis);
    // The factors every axis it scales can show in its fields: {low, high}, low above high
    // where no factor fits them all.
    std::pair<double, double> fittingRange(const float* size, int axis) const;
    // Tells the factor `f`, typed in `from`, as beyond what the other axes take; true then.
    bool refusedBeyondFit(QObject* from, int axis, float f, const float* size);
    // The percentages of the size the models have now, counted from the memory's base; then
    // both shown.
    void showSizes(bool again = false);

    std::array<QLabel*, 3> m_labels;
    std::array<ClampSpin*, 3> m_sizeFields;
    std::array<ClampSpin*, 3> m_percentFields;
    QLabel* m_spacer;
    QCheckBox* m_uniformChk;
    QPushButton* m_unitsBtn;
    QPushButton* m_maxBtn;
    bool m_updating = false;
    std::array<float, 3> m_percents = {0.0f, 0.0f, 0.0f};
    ScaleMemory m_memory;
    // What the units button does next: the way back once every picked model holds a
    // conversion from inches.
    bool m_inchToMm = true;
};
