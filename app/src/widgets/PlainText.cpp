#include "widgets/PlainText.h"

#include "utils/ProgramEnd.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Tab and line feed lay text out; every other control character shows as a box or acts
// on the line, the line and paragraph separators break a line where a name has none, and
// the overrides and isolates reorder what follows them.
bool actsOnTheDisplay(QChar c)
{
    const ushort u = c.unicode();
    if (u == '\t' || u == '\n')
        return false;
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E)
           || (u >= 0x2066 && u <= 0x2069);
}

// Once the program's end has begun no box opens: it would wait for an answer nobody gives,
// and the end with it. Its text goes to the log instead.
bool logInsteadOfBox(const QString& title, const QString& text)
{
    if (!ProgramEnd::begun())
        return false;
    qWarning("Not shown as the program ends: %s: %s", qUtf8Printable(PlainText::shown(title)),
             qUtf8Printable(PlainText::shown(text)));
    return true;
}

QPushButton* firstAccepting(const QMessageBox& box)
{
    for (uint b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
        auto* button = qobject_cast<QPushButton*>(box.button(QMessageBox::StandardButton(b)));
        if (button && box.buttonRole(button) == QMessageBox::AcceptRole)
            return button;
    }
    return nullptr;
}

} // namespace

QString PlainText::shown(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!actsOnTheDisplay(c))
            out += c;
    }
    return out;
}

QString PlainText::escaped(const QString& text)
{
    QString html = shown(text).toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return html;
}

void PlainText::set(QLabel& label, const QString& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(shown(text));
}

void PlainText::set(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(shown(text));
    // The box wraps a long line only once its own show handling has run, after the screen
    // fit has measured it: measured as one line wider than the screen, its page went into
    // a scroll area that kept that width, and the box then fixed itself narrower, the
    // buttons cut off past its right edge. Wrapping from the start, it is measured as shown.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setWordWrap(true);
}

void PlainText::boxAsTheWindowCloses(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                     const QString& text)
{
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
    set(box, text);
    box.exec();
}

QMessageBox::StandardButton PlainText::box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, Buttons buttons, Button defaultButton)
{
    if (logInsteadOfBox(title, text))
        return QMessageBox::Cancel;
    // The text comes only after the format: the toolkit reads a text as markup as soon as
    // it is set.
    QMessageBox box(icon, title, QString(), buttons, parent);
    set(box, text);
    // As the toolkit's own boxes: without a default named, the first accepting button is it.
    box.setDefaultButton(defaultButton != QMessageBox::NoButton
                             ? qobject_cast<QPushButton*>(box.button(defaultButton))
                             : firstAccepting(box));
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

int PlainText::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& choices,
                      int defaultChoice, int escapeChoice)
{
    if (logInsteadOfBox(title, text))
        return escapeChoice;
    QMessageBox box(QMessageBox::Question, title, QString(), QMessageBox::NoButton, parent);
    set(box, text);
    QList<QPushButton*> buttons;
    for (const QString& choice : choices)
        buttons << box.addButton(choice, QMessageBox::ActionRole);
    box.setDefaultButton(buttons.value(defaultChoice));
    box.setEscapeButton(buttons.value(escapeChoice));
    box.exec();
    return buttons.indexOf(static_cast<QPushButton*>(box.clickedButton()));
}
