#pragma once

class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

// The column of the narrow slider widgets beside the view: a caption that wraps, the slider
// and an edit field under each other, each centred in its row.
void setupSliderColumn(QWidget* owner, QLabel* caption, QSlider* slider, QLineEdit* edit);
// The column as narrow as its widgets allow.
void fitSliderColumn(QWidget* owner);
