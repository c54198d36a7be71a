/*
 * Stacks caption, slider and edit field in the owner's layout, then pins the owner's width to what
 * they ask for.
 */
#include "overlay/SliderColumn.h"

#include "utils/Utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

void setupSliderColumn(QWidget* owner, QLabel* caption, QSlider* slider, QLineEdit* edit)
{
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    edit->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(owner);
    for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(slider), static_cast<QWidget*>(edit)})
        column->addLayout(Utils::newCenterWgtsLayout(w, QBoxLayout::LeftToRight));
}

void fitSliderColumn(QWidget* owner)
{
    // Taken once from the present hint, so a later change of font or text needs another call.
    owner->setFixedWidth(owner->sizeHint().width());
}
