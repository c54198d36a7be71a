#pragma once

#include "widgets/IpValidator.h"

#include <QLineEdit>

// One number field of the address editor. It hands the cursor to its neighbours: on a
// separator key, when no further digit fits, and when an arrow key runs over its edge.
class _Ip4PartEdit : public QLineEdit
{
    Q_OBJECT

public:
    _Ip4PartEdit(int bottom, int top);

    // Takes `s` only when the field's validator accepts it whole; called on this type.
    void setText(const QString& s);

signals:
    void curToEnd();
    void curToHome();
    void curToNext();
    void curToPre();
    void textFinished();

public slots:
    void curInHead();
    void curInLast();
    void select();
    void onTextEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int topDigits() const;

    // Cleared when the field is entered by an automatic jump, so that a separator typed
    // out of habit right after the last digit does not jump a second time.
    bool m_sepAdvance = true;
    IpValidator m_validator;
};

// Edits an IPv4 address and a port as one line: four octet fields and a port field behind
// fixed separators. The line edit itself only frames them; its own text stays empty.
class Ip4Edit : public QLineEdit
{
    Q_OBJECT

public:
    Ip4Edit(const QString& ip, const QString& port);

    // Each piece goes through its field's check; a piece the field refuses leaves that
    // field as it was. A text of another shape changes nothing.
    void setIp(const QString& ip);
    void setPort(const QString& port);
    // "a.b.c.d:port"
    void setText(const QString& text);
    QString ip() const;
    QString port() const;
    QString text() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    void setupLayout();
    void connectEvent();

    _Ip4PartEdit m_parts[4];
    _Ip4PartEdit m_port;
};
