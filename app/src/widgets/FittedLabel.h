#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

class QFontMetrics;

// A one-line label that is read whole at any width it is given. A text joined from fixed words
// and names (a printer's, a file's) keeps its words whole where the room is short: the names
// give way, shortened in the middle, so that their beginning and end still tell them apart. A
// text without names is cut at its end. The whole text is the label's tooltip. Every text is
// shown as the characters it holds (PlainText).
class FittedLabel : public QLabel
{
    Q_OBJECT

public:
    // Fixed words with "%1", "%2" ... where the names go, in the names' order.
    struct Text
    {
        QString pattern;
        QStringList names;

        QString whole() const;
        // The text in no more than `width` pixels of `metrics`, as the label shows it.
        QString fitted(const QFontMetrics& metrics, int width) const;
    };

    FittedLabel();

    void setNamed(const Text& text);
    // A text the program does not word: a task's report, a machine's name.
    void setWhole(const QString& text);
    Text shownText() const { return m_text; }

    // The whole text's width, where the room allows; as little as the layout has to give.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void fit();

    Text m_text;
};
