#pragma once

#include "widgets/ImgSet.h"

#include <QRadioButton>
#include <QRect>

// A tool button drawn from pictures that opens a pop-up on a second click: the first click
// selects it, the next one expands it, a third collapses it. Only the hit square at its
// top-left reacts to the mouse, so the rest of the button can carry an expand arrow.
class ImgExpandBtn : public QRadioButton
{
    Q_OBJECT

public:
    ImgExpandBtn(int w, int h, int hitW, int hitH, const QString& normal, const QString& press,
                 const QString& hover, const QString& expand, const QString& disable);

    // Height `a`, width `b`.
    void setHitSize(int a, int b);
    void setReadyed(bool r);
    bool isReadyed() const { return m_ready; }
    bool isExpanded() const { return m_expanded; }
    // These choose the picture as well, so they are called on this type.
    void setChecked(bool on);
    void setEnabled(bool on);
    void setDisabled(bool off);
    // Expands without a click; emits readyed only, since the caller opens the pop-up.
    void setExpanded(bool e);
    // The pop-up closed: drop the expanded look unless the pointer is still on the button.
    void updateExpandPix();

signals:
    void expanded(bool expand);
    void readyed(bool ready);

public slots:
    void onClick();
    void onToggle(bool checked);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_expanded = false;
    bool m_ready = false;
    bool m_hovered = false;
    QRect m_hitRect;
    ImgSet m_images;
};
