#include "overlay/LHeightColorWgt.h"

#include "back/VarLHeightMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/UnitText.h"

#include <QPainter>

QString LHeightColorWgt::bandText(int band) { return DblValidator::fieldText(10 * band, 0) + UnitText::percent(); }

// Each band is drawn to the bottom edge and the next one over its lower part, so the last
// band takes what the integer division leaves over.
void LHeightColorWgt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    for (int i = 1; i <= 10; ++i) {
        const int y = (i - 1) * h / 10;
        painter.setPen(Qt::NoPen);
        painter.setBrush(VarLHeightMgr::getLayerHeightColor(i));
        painter.drawRect(QRect(QPoint(0, y), QPoint(w - 1, y + h - 1)));
        painter.setPen(Qt::white);
        painter.drawText(QPoint(w / 10, y + h / 10 - w / 10), bandText(i));
    }
}
