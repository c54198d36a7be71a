#pragma once

#include "widgets/IpValidator.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <memory>

// One number field of the address editor. It hands the cursor to its neighbours: on a
// separator key, when no further digit fits, and when an arrow key runs over its edge; ':'
// hands it to the port. A pasted text with separators in it is an address for the editor to
// share out, not digits for this field.
//
// The port reads entries as every number field of the program does (IntValidator): what is
// typed stays as typed, and an entry that is no port number is refused as the field is left or
// Return pressed, with the balloon and the field's mark.
class _Ip4PartEdit : public QLineEdit
{
    Q_OBJECT

public:
    // The port takes no separator: a dot or comma typed there is part of its entry.
    _Ip4PartEdit(int bottom, int top, bool port = false);

    // Takes `s` only when the field's validator accepts it whole, in ASCII digits; called on
    // this type.
    void setText(const QString& s);
    bool accepts(const QString& s) const;
    // The port's entry as its number, into `value`; otherwise it is refused, and false.
    bool take(int& value);
    // The note of the last refused key while it shows, else null; for tests.
    const QLabel* refusalNote() const { return m_note && m_note->isVisible() ? m_note.get() : nullptr; }

signals:
    void curToEnd();
    void curToHome();
    void curToNext();
    void curToPre();
    void textFinished();
    void curToPort();
    void addressPasted(const QString& text);

public slots:
    void curInHead();
    void curInLast();
    void select();
    void onTextEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    int topDigits() const;
    // Why the port does not take `text`; empty where it does.
    QString refusal(const QString& text) const;
    // True when `text` holds a separator and went to the editor as an address.
    bool passAddress(const QString& text);
    // A key the field refused is told below it for a few seconds, with the range it takes: a
    // digit, sign or separator dropped unseen would leave another number than the one typed.
    // Not a tool tip: the toolkit hides those on the refused key's own release.
    void showRefusal();

    // Cleared when the field is entered by an automatic jump, so that a separator typed
    // out of habit right after the last digit does not jump a second time.
    bool m_sepAdvance = true;
    bool m_port;
    std::unique_ptr<QLabel> m_note;
    QTimer m_noteTime;
    std::unique_ptr<IntValidator> m_validator;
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
    // The parts and the port as numbers ("007" reads 7); an empty field gives an empty part.
    QString ip() const;
    QString port() const;
    QString text() const;
    // The port as typed, where it is a port number; otherwise it is refused, and false.
    bool takePort(int& port);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    // A pasted address: all four parts ("a.b.c.d", with ":port" or not) fill the whole
    // editor; fewer fill the fields from `field` on, and a ":port" goes to the port. A text
    // that does not fit, or with a piece its field does not take, changes nothing.
    void onAddressPasted(int field, const QString& text);

    _Ip4PartEdit m_parts[4];
    _Ip4PartEdit m_port;
};
