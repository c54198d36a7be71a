#include "widgets/LinkButton.h"

#include <QDesktopServices>

LinkButton::LinkButton(QWidget* parent) : QPushButton(parent) {}

void LinkButton::setUrl(const QString& url) { m_url = QUrl(url, QUrl::TolerantMode); }

// An empty link is not valid, so the desktop is asked for nothing.
void LinkButton::mousePressEvent(QMouseEvent* e)
{
    QDesktopServices::openUrl(m_url);
    QPushButton::mousePressEvent(e);
}

void LinkButton::enterEvent(QEvent* e)
{
    setCursor(Qt::PointingHandCursor);
    QPushButton::enterEvent(e);
}

void LinkButton::leaveEvent(QEvent* e)
{
    setCursor(Qt::ArrowCursor);
    QPushButton::leaveEvent(e);
}
