#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// Text that comes from outside the program (a printer's name, a server's message, a file
// name) is shown as the characters it holds and never read as markup: a printer on the
// network or a server on the way must not be able to draw in our windows or make the
// toolkit load images from local paths. Nor may it steer the display: control characters,
// the line and paragraph separators and the bidirectional overrides and isolates are left
// out, so that a name shows on one line in the order it was typed and a NUL cannot end it.
//
// Every message box of the program is made here, as plain text: its texts are joined from
// fixed texts and names that may come from anywhere, and the toolkit would guess markup in
// them. No box of the program needs markup in its own texts; one that does some day is
// built with set() and then made Qt::RichText explicitly, every outside part of its text
// passed through escaped().
class PlainText
{
public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;

    // The text without the characters that act on the display instead of showing.
    static QString shown(const QString& text);
    // The text as rich text that displays it literally, for a place that must stay rich.
    static QString escaped(const QString& text);
    // Sets `text` on `label` as plain text.
    static void set(QLabel& label, const QString& text);
    // Sets `text` on `box` as plain text, for a box with buttons of its own.
    static void set(QMessageBox& box, const QString& text);

    // A modal message box whose text is shown as plain text; returns the button pressed.
    static Button box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                      Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
    // The same box as the program ends, where the window still stands and the user who closes it
    // is there to read it (a close asked from the window, not from outside).
    static void boxAsTheWindowCloses(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                     const QString& text);
    static Button critical(QWidget* parent, const QString& title, const QString& text,
                           Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton)
    {
        return box(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
    }
    static Button warning(QWidget* parent, const QString& title, const QString& text,
                          Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton)
    {
        return box(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
    }
    static Button information(QWidget* parent, const QString& title, const QString& text,
                              Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton)
    {
        return box(QMessageBox::Information, parent, title, text, buttons, defaultButton);
    }
    // A question answered by one of `choices`, a button each, in order: the index of the one
    // pressed, or -1 when the box was closed otherwise. `escapeChoice` -1 names none.
    static int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices,
                      int defaultChoice, int escapeChoice);
    static Button question(QWidget* parent, const QString& title, const QString& text,
                           Buttons buttons = QMessageBox::Yes | QMessageBox::No,
                           Button defaultButton = QMessageBox::NoButton)
    {
        return box(QMessageBox::Question, parent, title, text, buttons, defaultButton);
    }
};
