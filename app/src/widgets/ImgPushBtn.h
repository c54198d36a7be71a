#pragma once

#include "widgets/ImgSet.h"

#include <QAbstractButton>

// A push button drawn entirely from pictures: normal, pressed, hovered and disabled.
class ImgPushBtn : public QAbstractButton
{
    Q_OBJECT

public:
    ImgPushBtn(int w, int h, const QString& normal, const QString& press, const QString& hover,
               const QString& disable);

    // These choose the picture as well, so they are called on this type.
    void setEnabled(bool on);
    void setDisabled(bool off);
    void resetImage(const QString& normal, const QString& press, const QString& hover,
                    const QString& disable);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;


    ImgSet m_images;
};
