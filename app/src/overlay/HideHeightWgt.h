#pragma once

#include <QWidget>

class DblValidator;
class QLabel;
class QLineEdit;
class QSlider;

// The clip height of support editing: the height, in steps of 0.1 mm, at which the scene
// clips the models, from their bottom to their top rounded outward to tenths. Each time
// support editing is entered, and after an undo or redo that changed the models' height
// range, it starts at the bottom.
class HideHeightWgt : public QWidget
{
    Q_OBJECT

public:
    HideHeightWgt();

    void updateHeightRange();

public slots:
    void onFontSizeChanged(int size);
    void onHeightChanged();
    void onUndoRedo();

private:
    void setupLayout();
    void connectEvent();
    // The models' height range rounded outward to tenths of a millimetre.
    static void heightRange(double& lo, double& hi);
    void applyRange(double lo, double hi);

    QLabel* m_caption;
    QSlider* m_slider;
    QLineEdit* m_edit;
    DblValidator* m_validator;
};
