#pragma once

#include <QString>
#include <QVector>

#include <array>

class ClampSpin;
class QLabel;
class QVBoxLayout;
class QWidget;

// The X, Y and Z rows the move, rotate and scale pop-ups share: a fixed label, the row's
// own widgets, then a stretch.
namespace axisrows {

extern const std::array<const char*, 3> kNames;

std::array<QLabel*, 3> makeLabels();
// A field of the edit pop-ups; with keyboard tracking every keystroke counts.
ClampSpin* makeField(double min, double max, int decimals, const QString& suffix, bool tracking);
// Three fields with the same settings.
std::array<ClampSpin*, 3> makeFields(double min, double max, int decimals, const QString& suffix);
// Appends one row per axis to `column`; `widgets(axis)` lists the row's widgets after the label.
template <class RowWidgets>
void addRows(QVBoxLayout* column, const std::array<QLabel*, 3>& labels, RowWidgets widgets);
// The labels' font from the second size of the pixel set.
void setLabelFont(std::initializer_list<QLabel*> labels, const int* pixels);

} // namespace axisrows

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

template <class RowWidgets>
void axisrows::addRows(QVBoxLayout* column, const std::array<QLabel*, 3>& labels, RowWidgets widgets)
{
    for (int axis = 0; axis < 3; ++axis) {
        auto* row = new QHBoxLayout;
        row->addWidget(labels[axis]);
        for (QWidget* w : widgets(axis))
            row->addWidget(w);
        row->addStretch(1);
        column->addLayout(row);
    }
}
