#pragma once

#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

// Text that comes from outside the program (a printer's name, a server's message, a file
// name) is shown as the characters it holds and never read as markup: a printer on the
// network or a server on the way must not be able to draw in our windows or make the
// toolkit load images from local paths. Every box and label that shows such text goes
// through here.
class PlainText
{
public:
    // The text as rich text that displays it literally, for a place that must stay rich.
    static QString escaped(const QString& text);
    // Sets `text` on `label` as plain text.
    static void set(QLabel& label, const QString& text);
    // A modal message box whose text is shown as plain text; returns the button pressed.
    static QMessageBox::StandardButton box(QMessageBox::Icon icon, QWidget* parent,
                                           const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title,
                                                const QString& text)
    {
        return box(QMessageBox::Critical, parent, title, text);
    }
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                               const QString& text)
    {
        return box(QMessageBox::Warning, parent, title, text);
    }
};
