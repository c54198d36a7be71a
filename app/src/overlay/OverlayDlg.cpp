/*
 * Fills the panel with its colour and consumes mouse presses.
 */
#include "overlay/OverlayDlg.h"

#include <QMouseEvent>
#include <QPainter>

OverlayDlg::OverlayDlg(QColor fill) : QDialog(nullptr), m_fill(fill) {}

void OverlayDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
}

void OverlayDlg::mousePressEvent(QMouseEvent* e)
{
    QDialog::mousePressEvent(e);
    // QWidget's handler ignores the press, so accepting it must come last.
    e->accept();
}
