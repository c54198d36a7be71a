#include "overlay/SliderColumn.h"

#include "utils/Utils.h"
#include "widgets/FieldNote.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

void setupSliderColumn(QWidget* owner, QLabel* caption, QSlider* slider, QLineEdit* edit)
{
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    edit->setAlignment(Qt::AlignCenter);
    FieldNote* note = FieldNote::of(edit);
    note->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(owner);
    for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(slider), static_cast<QWidget*>(edit)})
        column->addLayout(Utils::newCenterWgtsLayout(w, QBoxLayout::LeftToRight));
    column->addWidget(note);
}

void fitSliderColumn(QWidget* owner, QLineEdit* edit)
{
    FieldNote* note = FieldNote::of(edit);
    // The note's lines are as wide as the column's other widgets let it be.
    note->setLineWidth(1);
    owner->setFixedWidth(owner->sizeHint().width());
    const QMargins margins = owner->layout()->contentsMargins();
    note->setLineWidth(owner->width() - margins.left() - margins.right());
}
