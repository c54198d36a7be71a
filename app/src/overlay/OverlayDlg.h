#pragma once

#include <QColor>
#include <QDialog>

// A panel over the 3D view painted as one filled rectangle of its colour, alpha included.
// It is made without a parent and placed in a layout of an overlay widget, which turns it
// into an ordinary child widget.
//
// A press on the panel is taken by it: the models the panel hides or tints cannot be picked
// or dropped through it.
class OverlayDlg : public QDialog
{
public:
    explicit OverlayDlg(QColor fill);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    const QColor m_fill;
};
