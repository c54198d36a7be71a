#include "widgets/ImgExpandBtn.h"

#include <QMouseEvent>

ImgExpandBtn::ImgExpandBtn(int w, int h, int hitW, int hitH, const QString& normal, const QString& press,
                           const QString& hover, const QString& expand, const QString& disable)
    : m_hitRect(0, 0, hitW, hitH)
{
    m_images.load(normal, press, hover, disable);
    m_images.load(ImgSet::Expand, expand);
    setFixedSize(w, h);
    connect(this, &QAbstractButton::clicked, this, &ImgExpandBtn::onClick);
    connect(this, &QAbstractButton::toggled, this, &ImgExpandBtn::onToggle);
}

void ImgExpandBtn::setHitSize(int a, int b) { m_hitRect.setSize(QSize(b, a)); }

void ImgExpandBtn::setReadyed(bool r) { m_ready = r; }

void ImgExpandBtn::setChecked(bool on)
{
    if (on)
        m_ready = true;
    m_images.show(on ? ImgSet::Press : ImgSet::Normal, this);
    QAbstractButton::setChecked(on);
}

void ImgExpandBtn::setEnabled(bool on)
{
    if (on != isEnabled())
        m_images.show(m_images.enabledRole(on), this);
    QWidget::setEnabled(on);
}

void ImgExpandBtn::setDisabled(bool off) { setEnabled(!off); }

void ImgExpandBtn::setExpanded(bool e)
{
    if (e == m_expanded)
        return;
    if (e) {
        QAbstractButton::setChecked(true);
        m_ready = true;
        m_images.show(ImgSet::Expand, this);
    } else {
        m_images.show(ImgSet::Press, this);
    }
    m_expanded = e;
    emit readyed(e);
}

void ImgExpandBtn::updateExpandPix()
{
    if (!m_hovered && m_images.current() == ImgSet::Expand)
        m_images.show(ImgSet::Press, this);
}

// Runs after the click itself has checked the button. With the group passing readyed on,
// a click on another button while one is expanded selects and expands it at once.
void ImgExpandBtn::onClick()
{
    if (m_expanded) {
        m_expanded = false;
        emit expanded(false);
        emit readyed(false);
    } else if (m_ready) {
        m_expanded = true;
        m_images.show(ImgSet::Expand, this);
        emit expanded(true);
        emit readyed(true);
    } else if (isChecked()) {
        m_ready = true;
    }
}

void ImgExpandBtn::onToggle(bool checked)
{
    if (checked) {
        m_images.show(ImgSet::Press, this);
        return;
    }
    if (m_expanded) {
        m_expanded = false;
        emit expanded(false);
    }
    m_ready = false;
    m_images.show(ImgSet::Normal, this);
}

// A radio button tracks the mouse, so the look follows the pointer even with no mouse
// button held: inside the hit square a checked button offers to expand.
void ImgExpandBtn::mouseMoveEvent(QMouseEvent* e)
{
    m_hovered = true;
    if (m_expanded)
        return;
    const bool inside = m_hitRect.contains(e->pos());
    if (isChecked())
        m_images.show(inside ? ImgSet::Expand : ImgSet::Press, this);
    else
        m_images.show(inside ? ImgSet::Hover : ImgSet::Normal, this);
}

void ImgExpandBtn::leaveEvent(QEvent* e)
{
    m_hovered = false;
    if (isEnabled() && !m_expanded)
        m_images.show(isChecked() ? ImgSet::Press : ImgSet::Normal, this);
    QRadioButton::leaveEvent(e);
}

void ImgExpandBtn::paintEvent(QPaintEvent*) { m_images.paint(this); }

bool ImgExpandBtn::hitButton(const QPoint& pos) const { return m_hitRect.contains(pos); }
