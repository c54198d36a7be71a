#pragma once

class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

// The column of the narrow slider widgets beside the view: a caption that wraps, the slider
// and an edit field under each other, each centred in its row, and under the field its note
// (an entry the field did not take).
void setupSliderColumn(QWidget* owner, QLabel* caption, QSlider* slider, QLineEdit* edit);
// The column as narrow as its widgets allow, its note's lines broken to that width.
void fitSliderColumn(QWidget* owner, QLineEdit* edit);
