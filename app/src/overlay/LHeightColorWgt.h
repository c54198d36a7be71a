#pragma once

#include <QWidget>

// The legend of the layer-height colours: ten bands from 10% at the top to 100% at the
// bottom.
class LHeightColorWgt : public QWidget
{
public:
    using QWidget::QWidget;

    // The words of band 1 to 10, in the locale's digits as the ratio field writes them.
    static QString bandText(int band);

protected:
    void paintEvent(QPaintEvent* e) override;
};
