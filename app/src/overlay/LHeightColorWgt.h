#pragma once

#include <QWidget>

// The legend of the layer-height colours: ten bands from 10% at the top to 100% at the
// bottom.
class LHeightColorWgt : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* e) override;
};
