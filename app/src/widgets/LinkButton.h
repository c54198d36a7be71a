#pragma once

#include <QPushButton>
#include <QUrl>

// A push button that opens its link with the desktop's handler when pressed.
class LinkButton : public QPushButton
{
    Q_OBJECT

public:
    explicit LinkButton(QWidget* parent);

    void setUrl(const QString& url);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QUrl m_url;
};
