/*
 * Picks a picture for mouse and enable changes through ImgSet::show(), then lets the base class do
 * the button's work; paintEvent() draws whichever was picked last.
 */
#include "widgets/ImgPushBtn.h"

#include <QMouseEvent>

ImgPushBtn::ImgPushBtn(int w, int h, const QString& normal, const QString& press, const QString& hover,
                       const QString& disable)
{
    resetImage(normal, press, hover, disable);
    setFixedSize(w, h);
}

void ImgPushBtn::setEnabled(bool on)
{
    m_images.show(m_images.enabledRole(on), this);
    QWidget::setEnabled(on);
}

void ImgPushBtn::setDisabled(bool off) { setEnabled(!off); }

void ImgPushBtn::resetImage(const QString& normal, const QString& press, const QString& hover,
                            const QString& disable)
{
    m_images.load(normal, press, hover, disable);
    // Loading leaves the current role as it is, so show() would see no change; the repaint has to
    // be asked for here.
    update();
}

void ImgPushBtn::mousePressEvent(QMouseEvent* e)
{
    m_images.show(ImgSet::Press, this);
    QAbstractButton::mousePressEvent(e);
}

void ImgPushBtn::mouseReleaseEvent(QMouseEvent* e)
{
    // Chosen before the base call, which emits clicked: a slot that disables this button then has
    // the last word on the picture.
    m_images.show(hitButton(e->pos()) ? ImgSet::Hover : ImgSet::Normal, this);
    QAbstractButton::mouseReleaseEvent(e);
}

void ImgPushBtn::mouseMoveEvent(QMouseEvent* e)
{
    if (!rect().contains(e->pos()))
        m_images.show(ImgSet::Normal, this);
    QAbstractButton::mouseMoveEvent(e);
}

void ImgPushBtn::enterEvent(QEvent* e)
{
    if (isEnabled())
        m_images.show(ImgSet::Hover, this);
    QAbstractButton::enterEvent(e);
}

void ImgPushBtn::leaveEvent(QEvent* e)
{
    if (isEnabled())
        m_images.show(ImgSet::Normal, this);
    QAbstractButton::leaveEvent(e);
}

void ImgPushBtn::paintEvent(QPaintEvent*) { m_images.paint(this); }
