/*
 * Chooses the picture from the checked state, in setChecked() and on toggled, while the pointer
 * alters the look of an enabled, unchecked button only.
 */
#include "widgets/ImgRdoBtn.h"

ImgRdoBtn::ImgRdoBtn(int w, int h, const QString& normal, const QString& press, const QString& hover,
                     const QString& disable)
{
    m_images.load(normal, press, hover, disable);
    setFixedSize(w, h);
    // A click, or a sibling's check that unchecks this button, does not pass through this type's
    // setChecked(); the signal catches both.
    connect(this, &QRadioButton::toggled, this, &ImgRdoBtn::onToggle);
}

void ImgRdoBtn::setChecked(bool on)
{
    // Needed besides the signal, which is silent when the state stays the same.
    m_images.show(on ? ImgSet::Press : ImgSet::Normal, this);
    QAbstractButton::setChecked(on);
}

void ImgRdoBtn::setEnabled(bool on)
{
    m_images.show(m_images.enabledRole(on), this);
    QWidget::setEnabled(on);
}

void ImgRdoBtn::setDisabled(bool off) { setEnabled(!off); }

void ImgRdoBtn::onToggle(bool checked) { m_images.show(checked ? ImgSet::Press : ImgSet::Normal, this); }

void ImgRdoBtn::enterEvent(QEvent* e)
{
    if (isEnabled() && !isChecked())
        m_images.show(ImgSet::Hover, this);
    QRadioButton::enterEvent(e);
}

void ImgRdoBtn::leaveEvent(QEvent* e)
{
    if (isEnabled() && !isChecked())
        m_images.show(ImgSet::Normal, this);
    QRadioButton::leaveEvent(e);
}

void ImgRdoBtn::paintEvent(QPaintEvent*) { m_images.paint(this); }

bool ImgRdoBtn::hitButton(const QPoint& pos) const { return rect().contains(pos); }
